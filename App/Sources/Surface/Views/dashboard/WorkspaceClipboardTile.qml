// The clipboard card of the workspace home: the latest saved texts, one
// line each, made as they come into view, each copied back with a click on
// its text or its copy button;
// or one button that opens the clipboard (in place on the home). Everything it shows and
// whether the rows may be clicked comes from panelModel.clipboard.home.
import QtQuick
import Tessory.Shell 1.0
import ".."

Item {
    id: tile
    required property var dashboardModel
    readonly property var home: panelModel.clipboard.home
    readonly property real rowPitch: 34 + 4

    objectName: "tessory.clipboard.home.preview"
    Accessible.role: Accessible.List
    onHomeChanged: scroll.showRemembered()

    // The rows are made as they come into view, in the service's order, 4
    // apart; the list keeps the rows it already made when the home is read
    // again (only what came or went changes). At rest it stands on whole
    // rows: the one that would be cut at its foot waits below, the cue
    // saying there is more.
    ListView {
        id: scroll
        objectName: "tessory.clipboard.home.list"
        width: parent.width
        height: ShellRules.scrollViewOnWholeRows(tile.height, count, 34, spacing)
        // Where it may end, for whoever checks that it stops on whole rows.
        readonly property var lineEnds: ShellRules.scrollEndsBelowRows(count, 34, spacing)
        clip: true
        spacing: 4
        boundsBehavior: Flickable.StopAtBounds
        visible: count > 0
        model: panelModel.clipboard.homeRowList

        // The row the service remembers is shown at the top, or the newest
        // when it remembers none; a scroll reports the row now at the top.
        function showRemembered() {
            const rows = tile.home.rows
            for (let index = 0; index < rows.length; ++index) {
                if (rows[index].id === tile.home.scrollItem) {
                    scroll.positionViewAtIndex(index, ListView.Beginning)
                    return
                }
            }
            if (rows.length > 0) scroll.positionViewAtBeginning()
        }
        onMovementEnded: {
            const rows = tile.home.rows
            let index = scroll.indexAt(1, scroll.contentY + tile.rowPitch / 2)
            if (index < 0) index = scroll.indexAt(1, scroll.contentY + tile.rowPitch / 2 + scroll.spacing)
            if (index >= 0 && index < rows.length) panelModel.clipboard.rememberHomeScrollItem(rows[index].id)
        }

        delegate: Rectangle {
            id: row
            required property var entry
            width: ListView.view ? ListView.view.width : 0
            height: 34
            radius: 7
            color: entry.color
            opacity: tile.home.rowsEnabled ? 1 : 0.5

            Text {
                id: content
                // The saved text on one line, cut at its end when too long.
                readonly property bool layoutMayElide: true
                objectName: row.entry.contentIdentifier
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.right: copy.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: row.entry.text
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 12
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.Button
                Accessible.name: row.entry.text
                Accessible.description: tile.home.copyHint
                // The saved time alone, without the page rows' prefix.
                property string accessibleValue: row.entry.savedTime || ""
                // Off with the copy button, to assistive technologies too.
                enabled: tile.home.rowsEnabled
                Accessible.onPressAction: if (enabled) panelModel.clipboard.copyHome(row.entry.id)
                MouseArea {
                    anchors.fill: parent
                    onClicked: panelModel.clipboard.copyHome(row.entry.id)
                }
            }
            // The copy button: the catalogue's copy with the
            // workspace pointer glyph, purple, 15 across.
            IconButton {
                id: copy
                objectName: row.entry.copyIdentifier
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 44
                height: 16
                role: "copy"
                iconSize: 11
                accent: "#bf5af2"
                // On the row's own colour: the symbol keeps 3:1 on it.
                ground: row.color
                feedbackDiameter: 15
                label: tile.home.copyLabel
                help: tile.home.copyHint
                enabled: tile.home.rowsEnabled
                onActivated: panelModel.clipboard.copyHome(row.entry.id)
            }
        }
    }

    // Nothing to list: the way to the clipboard, in the middle of the card
    // (the card frames its content centred), not stranded at its top.
    Item {
        objectName: "tessory.clipboard.home.open"
        visible: scroll.count === 0
        width: tile.width
        anchors.verticalCenter: parent.verticalCenter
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
    // A row cut at the card's bottom is a list that scrolls: its bar and
    // fade say so.
    ScrollCue {
        objectName: "tessory.clipboard.home.scroll-cue"
        flickable: scroll
    }
}
