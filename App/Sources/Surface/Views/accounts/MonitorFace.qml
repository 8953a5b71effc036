// The monitor face every overview card wears: a bezel framing the screen
// rectangle the readout is placed in, and the status lamp at its top edge.
// Geometry and lamp come from the model; the face only draws them.
import QtQuick

Item {
    id: face

    property var screen: ({ x: 0, y: 0, width: 0, height: 0 })
    property string lamp: "unknown"
    property bool current: false
    property bool hovered: false

    Rectangle {
        objectName: "bezel"
        anchors.fill: parent
        radius: 10
        color: "#232326"
        border.width: face.current ? 2 : 1
        border.color: face.current ? "#34c759" : face.hovered ? Qt.rgba(1, 1, 1, 0.32) : Qt.rgba(1, 1, 1, 0.14)
    }
    Rectangle {
        objectName: "screen"
        x: face.screen.x
        y: face.screen.y
        width: face.screen.width
        height: face.screen.height
        radius: 5
        color: "#111114"
        border.color: Qt.rgba(1, 1, 1, 0.06)
    }
    Rectangle {
        objectName: "lamp"
        anchors.top: parent.top
        anchors.topMargin: Math.max(2, face.screen.y / 2 - 2)
        anchors.horizontalCenter: parent.horizontalCenter
        width: 5
        height: 5
        radius: 2.5
        color: face.lamp === "running" ? "#34c759"
             : face.lamp === "standby" ? "#0a84ff"
             : face.lamp === "connectionFailed" ? "#ff453a" : "#636366"
    }
}
