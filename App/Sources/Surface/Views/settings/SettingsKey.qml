// A console key: raised when idle, sunk when pressed or selected, with the
// attention badge or the selected dot in its corner.
import QtQuick

Rectangle {
    id: key
    property string title: ""
    property bool selected: false
    property bool attention: false
    property bool selectedDot: false
    property string identifier: ""
    signal activated()

    objectName: identifier
    height: 62
    radius: 13
    readonly property bool down: selected || area.pressed
    color: down ? "#161618" : "#343436"
    border.color: selected ? "#2f6e5e" : "#1f1f21"
    Accessible.role: Accessible.Button
    Accessible.name: title

    Text {
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: key.title
        color: !key.enabled ? "#8e8e93" : (key.selected ? "#63e6be" : "white")
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }
    Rectangle {
        visible: key.selectedDot
        width: 6; height: 6; radius: 3
        color: "#63e6be"
        anchors.top: parent.top; anchors.right: parent.right; anchors.margins: 9
    }
    Text {
        visible: key.attention
        objectName: key.identifier + ".attention"
        text: "!"
        color: "orange"
        font.pixelSize: 11
        font.weight: Font.Bold
        anchors.top: parent.top; anchors.right: parent.right; anchors.margins: 7
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: key.activated()
    }
}
