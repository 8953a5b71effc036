// A small menu of text buttons that opens beside the item it is opened from,
// above everything else in the window (a card may be narrower than its
// menu). A click outside or a chosen entry closes it.
import QtQuick
import ".."

Item {
    id: menu
    // Each entry: {title, identifier, action (a function)}.
    property var entries: []
    property string identifier: ""
    readonly property bool opened: sheet.visible

    function open(from) {
        const root = from.Window.window ? from.Window.window.contentItem : from
        catcher.parent = root
        const origin = from.mapToItem(root, 0, from.height + 2)
        sheet.x = Math.max(0, Math.min(origin.x, root.width - sheet.width))
        sheet.y = Math.max(0, Math.min(origin.y, root.height - sheet.height))
        catcher.visible = true
    }
    function close() { catcher.visible = false }

    MouseArea {
        id: catcher
        visible: false
        anchors.fill: parent
        z: 10000
        acceptedButtons: Qt.AllButtons
        onPressed: menu.close()
        Rectangle {
            id: sheet
            objectName: menu.identifier
            visible: catcher.visible
            width: column.implicitWidth + 8
            height: column.implicitHeight + 8
            radius: 7
            color: "#f0202020"
            border.color: "#33ffffff"
            MouseArea { anchors.fill: parent } // a click on the sheet stays inside
            Column {
                id: column
                x: 4
                y: 4
                spacing: 2
                Repeater {
                    model: menu.entries
                    PluginTextButton {
                        objectName: modelData.identifier
                        label: modelData.title
                        onActivated: {
                            menu.close()
                            modelData.action()
                        }
                    }
                }
            }
        }
    }
}
