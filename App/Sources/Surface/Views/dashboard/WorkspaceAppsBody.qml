// The pinned applications' entry row, the card's body while the module is
// not expanded: the module's glyph, its title and the add button, which
// opens the picker above the dock (as the dock's own add button does) and
// has the installed applications read again, each press afresh.
import QtQuick
import ".."

Item {
    id: entry
    required property var dashboardModel
    readonly property var dockModel: dashboardModel.dock
    readonly property var v: dockModel.values
    objectName: "tessory.workspace.apps.body"
    implicitHeight: 32

    Row {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5
        WorkspaceModuleGlyph {
            id: glyph
            module: "apps"
            size: 15
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "tessory.workspace.apps.title"
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, parent.width - glyph.width - add.width - 2 * parent.spacing - 2)
            text: entry.v.label || ""
            color: "white"
            font.pixelSize: 11
            // Bold: the Chinese face has no semibold of its own.
            font.weight: Font.Bold
            // Shrinks a little (to 0.92 of its size) before it is cut.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 10
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Item {
            id: add
            width: 24
            height: 24
            anchors.verticalCenter: parent.verticalCenter
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: Qt.rgba(1, 1, 1, 0.12)
                opacity: addButton.enabled ? 1 : 0.45
            }
            IconButton {
                id: addButton
                objectName: "tessory.workspace.apps.add"
                anchors.fill: parent
                role: "plus"
                iconSize: 12
                symbolWeight: "semibold"
                baseOpacity: 0
                // Round: drawn inside its disc, and only the disc takes the
                // pointer (its frame's corners do nothing).
                plateRadius: width / 2
                containmentMask: QtObject {
                    function contains(point: point): bool {
                        return entry.dockModel.discContains(addButton.width, addButton.height, point.x, point.y)
                    }
                }
                label: entry.v.addLabel || ""
                help: entry.v.addLabel || ""
                enabled: entry.v.entryAddEnabled === true
                onActivated: entry.dashboardModel.pickApplication()
            }
        }
    }
}
