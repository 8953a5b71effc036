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
    // After the publication: a scroll that ends as the list is placed
    // reports again, which publishes again.
    onHomeChanged: Qt.callLater(scroll.showRemembered)

    // The text buttons' feedback, as the icon environment decides it for a
    // workspace button without a glyph: the label brightens under the
    // pointer and darkens while pressed; off, the button is drawn faint.
    function buttonLook(enabled, hovered, pressed) {
        const icons = panelModel.icons
        return icons ? (icons.revision, icons.buttonLook(enabled, true, icons.expandedVisible, icons.windowVisible,
                                                         hovered, pressed, true, 0, 0))
                     : ({ opacity: enabled ? 1 : 0.45, brightness: 0, hoverActive: false, pressActive: false })
    }
    function brightened(color, brightness) {
        const c = Qt.color(color)
        return Qt.rgba(Math.max(0, Math.min(1, c.r + brightness)), Math.max(0, Math.min(1, c.g + brightness)),
                       Math.max(0, Math.min(1, c.b + brightness)), c.a)
    }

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
        // The list is placed again only when the remembered row or the rows
        // change, and not under the user's hand: the home is published again
        // for many other reasons, which would throw a scroll back.
        property string placed: ""
        function showRemembered() {
            const rows = tile.home.rows
            const key = (tile.home.scrollItem || "") + "|" + rows.map(row => row.id).join(",")
            if (key === scroll.placed || scroll.moving || scroll.count !== rows.length) return
            scroll.placed = key
            for (let index = 0; index < rows.length; ++index) {
                if (rows[index].id === tile.home.scrollItem) {
                    scroll.positionViewAtIndex(index, ListView.Beginning)
                    return
                }
            }
            if (rows.length > 0) scroll.positionViewAtBeginning()
        }
        // The row now at the top, or none, as the clipboard works it out.
        onMovementEnded: {
            panelModel.clipboard.rememberHomeScrollOffset(scroll.contentY - scroll.originY, 34, spacing)
            Qt.callLater(scroll.showRemembered)
        }
        onCountChanged: Qt.callLater(scroll.showRemembered)

        delegate: Rectangle {
            id: row
            required property var entry
            width: ListView.view ? ListView.view.width : 0
            height: 34
            radius: 7
            color: entry.color

            // Off, the row keeps its colour and its two buttons are drawn
            // faint (the copy symbol no fainter than keeps it 3:1 on the row).
            Text {
                id: content
                // The saved text on one line, cut at its end when too long.
                readonly property bool layoutMayElide: true
                readonly property var look: tile.buttonLook(enabled, contentMouse.containsMouse, contentMouse.pressed)
                objectName: row.entry.contentIdentifier
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.right: copy.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: row.entry.text
                textFormat: Text.PlainText
                color: tile.brightened("white", look.brightness)
                opacity: look.opacity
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
                    id: contentMouse
                    anchors.fill: parent
                    hoverEnabled: true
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

    // Nothing to list: the way to the clipboard, the list's one entry, where
    // the clipboard places it (its label with 10 around it).
    Item {
        id: openButton
        objectName: "tessory.clipboard.home.open"
        visible: scroll.count === 0
        readonly property var look: tile.buttonLook(enabled, emptyMouse.containsMouse, emptyMouse.pressed)
        readonly property string label: tile.home.emptyStateText
        readonly property rect place: panelModel.clipboard.homeEmptyStatePlace(tile.width, empty.implicitWidth,
                                                                                empty.implicitHeight)
        opacity: look.opacity
        x: place.x
        y: place.y
        width: place.width
        height: visible ? place.height : 0
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: panelModel.openWorkspaceClipboard()
        // The catalogue's clipboard list before the text.
        Row {
            id: empty
            anchors.centerIn: parent
            spacing: 5
            ShellIcon {
                id: emptyIcon
                objectName: "tessory.clipboard.home.open.icon"
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                role: "clipboard-list"
                // In the colour of its role (the user's icon colour when one is chosen).
                color: panelModel.icons ? (panelModel.icons.revision, panelModel.icons.roleColor(role)) : "white"
                brightness: openButton.look.brightness
                interactive: true
                enabled: openButton.enabled
                buttonHovered: openButton.look.hoverActive
                buttonPressed: openButton.look.pressActive
                Accessible.ignored: true
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                // Cut at its end rather than past the card.
                width: Math.min(implicitWidth, Math.max(0, tile.width - 20 - emptyIcon.width - empty.spacing))
                elide: Text.ElideRight
                readonly property bool layoutMayElide: true
                text: openButton.label
                textFormat: Text.PlainText
                color: tile.brightened("#99ffffff", openButton.look.brightness)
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
