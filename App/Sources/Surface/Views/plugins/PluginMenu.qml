// A small menu of text buttons that opens beside the item it is opened from,
// above everything else in the window (a card may be narrower than its
// menu). A click outside or a chosen entry closes it. Its buttons are made
// again only when what they show changes: the catalogue reports often (a
// refresh when the window becomes active, say), and a button made again
// under a press would lose the click.
import QtQuick
import ".."

Item {
    id: menu
    // Each entry: {title, identifier, action (a function)}.
    property var entries: []
    property string identifier: ""
    readonly property bool opened: sheet.visible
    // The entries the buttons show; an entry's action is read from `entries`.
    property var drawn: []
    function sameAsDrawn() {
        if (drawn.length !== entries.length) return false
        for (let index = 0; index < entries.length; ++index) {
            if (drawn[index].title !== entries[index].title || drawn[index].identifier !== entries[index].identifier)
                return false
        }
        return true
    }
    onEntriesChanged: if (!sameAsDrawn()) drawn = entries
    Component.onCompleted: if (!sameAsDrawn()) drawn = entries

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
                    model: menu.drawn
                    PluginTextButton {
                        required property var modelData
                        required property int index
                        objectName: modelData.identifier
                        label: modelData.title
                        onActivated: {
                            const entry = menu.entries[index]
                            menu.close()
                            if (entry) entry.action()
                        }
                    }
                }
            }
        }
    }
}
