// One row of the notes list: the title and, for a note held read-only or
// locked, its badge. A row that cannot be read does not open.
import QtQuick

Item {
    id: row
    required property var modelData
    readonly property var row: modelData
    signal opened()

    implicitHeight: 40
    Accessible.role: Accessible.ListItem
    Accessible.name: row.row.title

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: "white"
        opacity: row.row.selected ? 0.16 : mouse.containsMouse && row.row.opens ? 0.08 : 0
    }
    Column {
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 8
        Text {
            textFormat: Text.PlainText
            width: parent.width
            text: row.row.title
            color: row.row.opens ? "white" : Qt.rgba(1, 1, 1, 0.5)
            font.pixelSize: 13
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            width: parent.width
            visible: row.row.badge.length > 0
            text: row.row.badge
            color: "#ffcc66"
            font.pixelSize: 10
            elide: Text.ElideRight
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: row.row.opens
        onClicked: row.opened()
    }
}
