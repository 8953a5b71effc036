// The accounts overview: a one-line header that scrolls sideways where it
// does not fit (the saved accounts' summary, the recognition of the current
// login, "Manage", opening ChatGPT and a status update), then the grid of
// expandable account cards and the add tile. The grid is as wide as the
// panel model's account grid width, at the page's leading edge; the model
// packs the cards around the expanded one in that width and says where each
// sits. Between them, one line for each account operation whose records are
// still kept, worded by the model.
import QtQuick
import Tessory.Shell 1.0
import ".."
import "../accounts"

Item {
    id: page

    property var model: panelModel.accounts
    readonly property var overview: model.overview
    readonly property var header: overview.header || ({})
    readonly property var faces: model.overviewFaces || ({})
    readonly property int readinessDelay: overview.readinessDelay || 0
    readonly property bool reducedMotion: overview.reduceMotion === true
    // A card expands or collapses: for the next 0.22 s the cards and the add
    // tile ease (in and out) to the places the model gives them. Only then:
    // the page's first layout or a new width places them at once.
    readonly property string expandedID: model.overviewExpandedID || ""
    property bool easing: false
    onExpandedIDChanged: {
        if (page.reducedMotion) return
        page.easing = true
        easeEnd.restart()
    }
    Timer {
        id: easeEnd
        interval: 260
        onTriggered: page.easing = false
    }

    objectName: "tessory.account.overview"
    // The grid's width: the page asks for as much as its grid takes.
    readonly property real gridWidth: Math.max(1, overview.availableWidth || 1)
    implicitWidth: gridWidth
    readonly property var prompts: overview.prompts || ({})
    implicitHeight: headerBottom + 10 + promptColumn.height + pendingColumn.anchors.topMargin + pendingColumn.height +
                    grid.height + 16

    // The header: one line 26 high. Its texts lead, its buttons trail; where
    // the page is too narrow for both the line scrolls sideways (no scroll
    // bar; a fade over the edge beyond which more lies), so no text moves
    // to a second line or is cut.
    Flickable {
        id: headerRow
        objectName: "tessory.account.overview-header"
        width: parent.width
        height: 26
        readonly property var fit: page.model.overviewHeaderScroll(width, texts.width, buttons.width)
        contentWidth: fit.contentWidth || width
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: fit.overflows === true
        clip: true
        // A control the keyboard reaches off the line's view scrolls into it.
        function reveal(item) {
            if (!item || !fit.overflows) return
            const left = item.mapToItem(headerRow.contentItem, 0, 0).x
            contentX = ShellRules.scrollShowing(contentX, width, contentWidth, left, left + item.width)
        }

        Row {
            id: texts
            height: headerRow.height
            spacing: 8
            // The service's mark beside its name; the name's help covers both.
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                ShellIcon {
                    id: titleMark
                    objectName: "tessory.account.overview-logo"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    role: "chatgpt"
                    color: "white"
                    preserveForeground: true
                    Accessible.ignored: true
                    HoverHandler { id: markHover }
                }
                Text {
                    id: titleText
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.header.title || ""
                    color: "white"
                    font.pixelSize: 13
                    font.weight: Font.Bold
                    // Its help (how the current login is observed) is read with it.
                    Accessible.description: page.header.help || ""
                    HoverHandler { id: titleHover }
                    HelpTip { target: titleText; text: page.header.help || ""; shown: titleHover.hovered || markHover.hovered }
                }
            }
            // The saved accounts' summary.
            Text {
                id: summaryText
                objectName: "tessory.account.overview-summary"
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                visible: text.length > 0
                text: page.header.summary || ""
                color: "#b0b0b0"
                font.pixelSize: 11
            }
            // The recognition of the desktop login. While the desktop reading
            // lacks its permission, the line is the button that asks for it:
            // the same words, drawn bright, pressed like a borderless button.
            Text {
                id: recognitionText
                textFormat: Text.PlainText
                readonly property bool asks: page.header.asksPermission === true
                objectName: asks ? "tessory.account.gui-display-permission" : "tessory.account.gui-display-status"
                anchors.verticalCenter: parent.verticalCenter
                visible: text.length > 0
                Accessible.role: asks ? Accessible.Button : Accessible.StaticText
                Accessible.name: text
                Accessible.description: page.header.help || ""
                Accessible.onPressAction: if (asks && live) page.model.requestGUIDisplayPermission()
                // Off while the controller is busy or an update installs; its help
                // still shows on hover.
                readonly property bool live: !asks || page.header.permissionEnabled === true
                opacity: live ? (permissionPress.pressed ? 0.7 : 1) : 0.45
                font.underline: asks && recognitionHover.hovered && live
                MouseArea {
                    id: permissionPress
                    anchors.fill: parent
                    visible: recognitionText.asks
                    enabled: recognitionText.asks && recognitionText.live
                    cursorShape: Qt.PointingHandCursor
                    onClicked: page.model.requestGUIDisplayPermission()
                }
                text: page.header.recognition || ""
                color: asks ? "white" : "#8e8e93"
                font.pixelSize: 11
                HoverHandler { id: recognitionHover }
                HelpTip {
                    target: recognitionText
                    text: page.header.help || ""
                    shown: recognitionHover.hovered
                }
            }
            AccountButton {
                id: retry
                objectName: "tessory.account.pending-retry"
                anchors.verticalCenter: parent.verticalCenter
                visible: page.header.retryVisible === true
                enabled: page.header.retryEnabled === true
                text: page.header.retryLabel || ""
                help: page.header.retryHelp || ""
                onActiveFocusChanged: if (activeFocus) headerRow.reveal(retry)
                onClicked: page.model.retrySave()
            }
        }
        Row {
            id: buttons
            x: headerRow.contentWidth - width
            anchors.verticalCenter: parent.verticalCenter
            // The header's own spacing: one row with the texts, its spacer between.
            spacing: 8
            AccountButton {
                id: queueReset
                objectName: "tessory.account.queue-reset"
                visible: page.header.queueResetVisible === true
                enabled: page.header.queueResetEnabled === true
                text: page.header.queueResetLabel || ""
                help: page.header.queueResetHelp || ""
                onActiveFocusChanged: if (activeFocus) headerRow.reveal(queueReset)
                onClicked: page.model.resetAccountQueue()
            }
            // A plain button: no plate at rest.
            AccountButton {
                id: manage
                objectName: "tessory.account.manage"
                text: page.header.manageLabel || ""
                restOpacity: 0
                onActiveFocusChanged: if (activeFocus) headerRow.reveal(manage)
                onClicked: page.model.openAccountManagement()
            }
            AccountButton {
                id: openApp
                objectName: "tessory.chatgpt.open-app"
                text: page.header.openLabel || ""
                icon: "circle-user-round"
                iconSize: 14
                // The icon buttons show a plate under the pointer only.
                restOpacity: 0
                help: page.header.openHelp || ""
                visible: page.header.openShown !== false
                enabled: page.header.openEnabled === true
                onActiveFocusChanged: if (activeFocus) headerRow.reveal(openApp)
                onClicked: page.model.openDesktopApplication()
            }
            AccountButton {
                id: refresh
                text: page.header.refreshLabel || ""
                icon: "refresh-cw"
                iconSize: 14
                restOpacity: 0
                // Off while an update installs, and then it says so.
                help: page.header.refreshHelp || ""
                enabled: page.header.refreshEnabled === true
                onActiveFocusChanged: if (activeFocus) headerRow.reveal(refresh)
                onClicked: page.model.refreshOverview()
            }
        }
    }
    // The header's cue while it runs past the page: a fade over each edge
    // beyond which more lies, as wide as what is still hidden there (the
    // scroll views' own rule), no bar. Takes no clicks, is not announced.
    Item {
        id: headerCue
        objectName: "tessory.account.overview-header-cue"
        x: headerRow.x
        y: headerRow.y
        width: headerRow.width
        height: headerRow.height
        visible: headerRow.fit.overflows === true && headerRow.width > 0
        enabled: false
        property bool layoutOverlay: true
        property bool layoutCovers: true
        Accessible.ignored: true
        readonly property var fades: visible
            ? ShellRules.scrollFades(headerRow.contentX - headerRow.originX, headerRow.width, headerRow.contentWidth)
            : ({ below: 0, above: 0 })
        Rectangle {
            objectName: "scrollCueTrailing"
            property bool layoutOverlay: true
            visible: headerCue.fades.below > 0
            anchors.right: parent.right
            height: parent.height
            width: headerCue.fades.below
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0) }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.55) }
            }
        }
        Rectangle {
            objectName: "scrollCueLeading"
            property bool layoutOverlay: true
            visible: headerCue.fades.above > 0
            height: parent.height
            width: headerCue.fades.above
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.45) }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0) }
            }
        }
    }
    readonly property real headerBottom: headerRow.height

    // The discovered login's question and the running sign-in's cancel.
    Column {
        id: promptColumn
        y: page.headerBottom + 10
        width: parent.width
        spacing: 6
        Text {
            textFormat: Text.PlainText
            visible: page.prompts.discoveredVisible === true
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.prompts.discoveredQuestion || ""
            color: "white"
            font.pixelSize: 12
        }
        Row {
            visible: page.prompts.discoveredVisible === true
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16
            enabled: page.prompts.discoveredEnabled === true
            AccountButton {
                objectName: "tessory.account.overview.discovered-allow"
                text: page.prompts.discoveredAllow || ""
                enabled: page.prompts.discoveredAllowEnabled !== false
                help: page.prompts.discoveredAllowHelp || ""
                onClicked: page.model.allowDiscoveredLogin()
            }
            AccountButton {
                text: page.prompts.discoveredReject || ""
                onClicked: page.model.rejectDiscoveredLogin()
            }
        }
        // The running sign-in's line, then its cancel button under it.
        Column {
            objectName: "tessory.account.overview.cancel-prompt"
            visible: page.prompts.cancelVisible === true
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            Text {
                textFormat: Text.PlainText
                visible: text.length > 0
                anchors.horizontalCenter: parent.horizontalCenter
                text: page.prompts.authorizingText || ""
                color: "#b0b0b0"
                font.pixelSize: 12
            }
            AccountButton {
                anchors.horizontalCenter: parent.horizontalCenter
                text: page.prompts.cancelTitle || ""
                onClicked: page.model.cancelOperation()
            }
        }
    }

    // The kept records of unfinished account operations, one status each,
    // wrapped rather than cut.
    Column {
        id: pendingColumn
        anchors.top: promptColumn.bottom
        anchors.topMargin: pendingLines.count > 0 ? 10 : 0
        width: parent.width
        spacing: 4
        Repeater {
            id: pendingLines
            model: page.overview.pendingStatuses || []
            delegate: Text {
                objectName: "tessory.account.pending-status." + (index + 1)
                textFormat: Text.PlainText
                width: pendingColumn.width
                text: modelData
                color: "#8e8e93"
                font.pixelSize: 11
                wrapMode: Text.Wrap
            }
        }
    }

    Item {
        id: grid
        objectName: "tessory.account.overview-grid"
        anchors.top: pendingColumn.bottom
        anchors.topMargin: 18
        width: page.gridWidth
        height: page.overview.gridHeight || 0

        // One card per row, by account: a card keeps its items and view
        // state (readiness, hover) while its values change, and only the
        // bindings of the values that changed are evaluated again.
        Repeater {
            id: cards
            model: page.model.overviewTiles
            delegate: ExpandableAccountCard {
                tile: model
                readinessDelay: page.readinessDelay
                reduceMotion: page.reducedMotion
                live: page.overview.live !== false
                interactive: page.overview.interactive !== false
                monitor: page.faces[tile.faceKey] || ({})
                x: (tile.frame || {}).x || 0
                y: (tile.frame || {}).y || 0
                // The expanded card, and one easing back, above its neighbours.
                z: tile.expanded || easing ? 1 : 0
                eases: page.easing
                modelExpandedID: page.expandedID
                Behavior on x { enabled: page.easing; NumberAnimation { duration: 220; easing.type: Easing.InOutQuad } }
                Behavior on y { enabled: page.easing; NumberAnimation { duration: 220; easing.type: Easing.InOutQuad } }
            }
        }

        // The add tile: opens the add choice. Tab reaches it after the
        // cards; Return or Space open the choice on the key's press.
        Item {
            id: addTile
            objectName: "tessory.account.add-tile"
            readonly property var add: page.overview.add || ({ frame: {} })
            readonly property bool disabled: add.disabled === true
            property bool keyboardPressed: false
            readonly property bool pressed: (addMouse.pressed || keyboardPressed) && !disabled
            x: add.frame.x || 0
            y: add.frame.y || 0
            Behavior on x { enabled: page.easing; NumberAnimation { duration: 220; easing.type: Easing.InOutQuad } }
            Behavior on y { enabled: page.easing; NumberAnimation { duration: 220; easing.type: Easing.InOutQuad } }
            width: add.tileSize || 0
            height: (add.tileSize || 0) + 28

            Item {
                id: addButton
                objectName: "tessory.account.add-tail"
                y: 28
                width: parent.width
                height: parent.width
                enabled: !addTile.disabled
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: addTile.add.label || ""
                Accessible.description: addTile.add.hint || ""
                Accessible.focusable: true
                Accessible.onPressAction: addTile.activate()
                onActiveFocusChanged: if (!activeFocus) addTile.keyboardPressed = false
                Keys.onPressed: function (event) {
                    if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter && event.key !== Qt.Key_Space) return
                    event.accepted = true
                    if (event.isAutoRepeat || addTile.disabled) return
                    addTile.keyboardPressed = true
                    addTile.activate()
                }
                Keys.onReleased: function (event) {
                    if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter && event.key !== Qt.Key_Space) return
                    event.accepted = true
                    if (!event.isAutoRepeat) addTile.keyboardPressed = false
                }

                // The press feedback: a little smaller and brighter.
                scale: addTile.pressed && !page.reducedMotion ? 0.93 : 1
                Behavior on scale {
                    enabled: !page.reducedMotion
                    NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
                }
                // The plate's outline stands half a point inside the tile: an
                // outline on the tile's own edge is drawn in the pixel past
                // it, which the page's edge cuts when the row fills the page.
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 0.5
                    radius: 10
                    color: addTile.pressed ? Qt.rgba(1, 1, 1, 0.16) : "transparent"
                    border.width: 1
                    border.color: Qt.rgba(0.94, 0.91, 0.80,
                                          page.model.addTileOutlineOpacity(addTile.disabled, addHover.hovered))
                }
                Loader {
                    anchors.centerIn: parent
                    width: 23
                    height: 23
                    source: "../ShellIcon.qml"
                    onLoaded: {
                        item.role = "plus"
                        item.interactive = true
                        item.color = Qt.rgba(0.94, 0.91, 0.80, 1)
                        item.width = 23
                        item.height = 23
                        item.buttonHovered = Qt.binding(function () { return addHover.hovered && !addTile.disabled })
                        item.buttonPressed = Qt.binding(function () { return addTile.pressed })
                    }
                }
                // The focus ring, inside the tile's edge.
                Rectangle {
                    objectName: "focusRing"
                    visible: addButton.activeFocus
                    anchors.fill: parent
                    anchors.margins: 3
                    radius: 7
                    color: "transparent"
                    border.color: "white"
                    border.width: 2
                    enabled: false
                }
                HoverHandler { id: addHover }
                MouseArea {
                    id: addMouse
                    anchors.fill: parent
                    enabled: !addTile.disabled
                    onClicked: addTile.activate()
                }
                HelpTip {
                    target: addButton
                    text: addTile.add.hint || ""
                    shown: addHover.hovered
                }
            }

            function activate() {
                if (addTile.disabled) return
                addButton.forceActiveFocus()
                page.model.openOverviewAdd()
            }
        }
    }
}
