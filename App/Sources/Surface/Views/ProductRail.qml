// The rail of global controls beside the page. Its controls come with the
// workspace; until then it is an empty frame.
import QtQuick

Item {
    id: rail
    Accessible.role: Accessible.Grouping
    Accessible.name: "tessory.workspace.global-actions"

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: "transparent"
        border.color: Qt.rgba(1, 1, 1, 0.12)
        border.width: 1
    }
}
