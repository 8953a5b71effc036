// The clipboard card of the workspace home: the latest saved texts, one
// line each, each copied back with a click on its text or its copy button;
// or one button that opens the clipboard (in place on the home). Everything it shows and
// whether the rows may be clicked comes from panelModel.clipboard.home.
import QtQuick
import ".."

Item {
    id: tile
    required property var dashboardModel
    readonly property var home: panelModel.clipboard.home
    readonly property real rowPitch: 34 + 4

    objectName: "tessory.clipboard.home.preview"
    Accessible.role: Accessible.List
    onHomeChanged: scroll.showRemembered()

    Flickable {
        id: scroll
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: list.height
        boundsBehavior: Flickable.StopAtBounds

        // The row the service remembers is shown at the top; a scroll reports the
        // row now at the top.
        function showRemembered() {
            const rows = tile.home.rows
            for (let index = 0; index < rows.length; ++index) {
                if (rows[index].id === tile.home.scrollItem) {
                    scroll.contentY = Math.min(index * tile.rowPitch, Math.max(scroll.contentHeight - scroll.height, 0))
                    return
                }
            }
        }
        onMovementEnded: {
            const rows = tile.home.rows
            const index = Math.floor((scroll.contentY + tile.rowPitch / 2) / tile.rowPitch)
            if (index >= 0 && index < rows.length) panelModel.clipboard.rememberHomeScrollItem(rows[index].id)
        }

        Column {
            id: list
            width: tile.width
            spacing: 4
            // Made while the panel opens, the rows come a few at a time, the
            // oldest first: none shows until every one is made, so the top
            // row is always the newest.
            visible: rows.made === rows.count

            Repeater {
                id: rows
                property int made: 0
                onItemAdded: made += 1
                onItemRemoved: made -= 1
                model: tile.home.rows
                delegate: Rectangle {
                    id: row
                    required property var modelData
                    width: list.width
                    height: 34
                    radius: 7
                    color: modelData.color
                    opacity: tile.home.rowsEnabled ? 1 : 0.5

                    Text {
                        id: content
                        // The saved text on one line, cut at its end when too long.
                        readonly property bool layoutMayElide: true
                        objectName: row.modelData.contentIdentifier
                        anchors.left: parent.left
                        anchors.leftMargin: 10
                        anchors.right: copy.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.modelData.text
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 12
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        Accessible.role: Accessible.Button
                        Accessible.name: row.modelData.text
                        Accessible.description: tile.home.copyHint
                        // The saved time alone, without the page rows' prefix.
                        property string accessibleValue: row.modelData.savedTime || ""
                        // Off with the copy button, to assistive technologies too.
                        enabled: tile.home.rowsEnabled
                        Accessible.onPressAction: if (enabled) panelModel.clipboard.copyHome(row.modelData.id)
                        MouseArea {
                            anchors.fill: parent
                            onClicked: panelModel.clipboard.copyHome(row.modelData.id)
                        }
                    }
                    // The copy button: the catalogue's copy with the
                    // workspace pointer glyph, purple, 15 across.
                    IconButton {
                        id: copy
                        objectName: row.modelData.copyIdentifier
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        width: 44
                        height: 16
                        role: "copy"
                        iconSize: 11
                        accent: "#bf5af2"
                        feedbackDiameter: 15
                        label: tile.home.copyLabel
                        help: tile.home.copyHint
                        enabled: tile.home.rowsEnabled
                        onActivated: panelModel.clipboard.copyHome(row.modelData.id)
                    }
                }
            }

            // Nothing to list: the way to the clipboard.
            Item {
                objectName: "tessory.clipboard.home.open"
                visible: tile.home.rows.length === 0
                width: list.width
                height: visible ? empty.implicitHeight + 20 : 0
                Accessible.role: Accessible.Button
                Accessible.name: tile.home.emptyStateText
                Accessible.onPressAction: panelModel.openWorkspaceClipboard()
                // The catalogue's clipboard list before the text.
                Row {
                    id: empty
                    anchors.centerIn: parent
                    spacing: 5
                    ShellIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14
                        height: 14
                        role: "clipboard-list"
                        color: "#99ffffff"
                        interactive: true
                        buttonHovered: emptyMouse.containsMouse
                        Accessible.ignored: true
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: tile.home.emptyStateText
                        textFormat: Text.PlainText
                        color: "#99ffffff"
                        font.pixelSize: 11
                    }
                }
                MouseArea {
                    id: emptyMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: panelModel.openWorkspaceClipboard()
                }
            }
        }
    }
    // A row cut at the card's bottom is a list that scrolls: its bar and
    // fade say so.
    ScrollCue {
        objectName: "tessory.clipboard.home.scroll-cue"
        flickable: scroll
    }
}
