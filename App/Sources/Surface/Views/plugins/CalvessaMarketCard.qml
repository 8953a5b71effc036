// The market card of the official Codex plugin: its logo with the install
// ring, the one-line status and the actions of the state, in three styles:
// "dashboard" and "compact" inside the plugin grid (expanded while the grid's
// selection holds it, so its back button returns to the grid), "directory"
// on the plugin page (its own expansion). Which layout a size gets, every
// text and every button come from panelModel.plugins; a button sends its
// action name back.
import QtQuick
import ".."
import "../promotions"

Item {
    id: card
    property var plugins: panelModel.plugins
    readonly property var compactModel: panelModel.compact
    property string style: "directory"
    // A host-owned selection: while given, it is the card's expansion, and
    // the card writes to it through selectionWritten instead of its own.
    property bool hasSelection: false
    property bool selected: false
    property bool showsCompactDetailName: false
    property bool initiallyExpanded: false
    property bool ownExpanded: initiallyExpanded
    signal selectionWritten(bool value)

    readonly property bool expanded: hasSelection ? selected : ownExpanded
    // On screen: the panel shows and is headed for the control centre.
    readonly property bool onScreen: compactModel.motionVisible && compactModel.targetStage === "controlCenter"
    readonly property bool still: plugins.artworkHoldsStill(onScreen, false, compactModel.reducedMotion)
    readonly property bool installing: plugins.progressKind !== "none"
    readonly property string layout: style === "directory"
        ? (plugins.directoryNarrow(width) ? "directoryNarrow" : "directoryWide")
        : expanded ? plugins.expandedLayout(style, width, height) : plugins.collapsedTile(style, width, height)

    objectName: style === "directory" ? "tessory.market.directory" : "tessory.workspace.plugin-catalog"
    implicitWidth: 320
    // A host that leaves the height open gets room for the roomy layout.
    implicitHeight: style === "directory" ? Math.max(125, body.implicitHeight)
                                          : expanded ? Math.max(88, body.implicitHeight) : body.implicitHeight

    function toggle() {
        if (hasSelection) selectionWritten(!selected)
        else ownExpanded = !ownExpanded
    }
    function collapse() {
        if (hasSelection) selectionWritten(false)
        else ownExpanded = false
    }

    // A card without a host selection keeps the catalogue fresh itself: when
    // it comes on screen and when the panel's window becomes the active one.
    // Any card going off screen suspends an install (never a refresh).
    onOnScreenChanged: {
        if (onScreen) { if (!hasSelection) plugins.refreshCatalog() }
        else plugins.setCatalogShown(false)
    }
    Component.onCompleted: if (onScreen && !hasSelection) plugins.refreshCatalog()
    Component.onDestruction: plugins.setCatalogShown(false)
    Connections {
        target: card.Window.window
        function onActiveChanged() {
            if (card.Window.window.active && card.onScreen && !card.hasSelection) card.plugins.refreshCatalog()
        }
    }

    Loader {
        id: body
        width: card.width
        height: card.style === "directory" ? Math.max(card.height, implicitHeight) : card.height
        sourceComponent: {
            switch (card.layout) {
            case "directoryNarrow": return directoryNarrow
            case "directoryWide": return directoryWide
            case "installing": return installingLayout
            case "narrowest": return narrowestLayout
            case "roomy": return roomyLayout
            case "middle": return middleLayout
            case "labelled": return labelledTile
            case "bare": return bareTile
            default: return launcherTile
            }
        }
    }

    // --- Shared pieces -----------------------------------------------------

    component PluginButton: PluginIconButton {
        objectName: "tessory.market.calvessa"
        name: card.plugins.brandName
        description: card.plugins.status
        help: card.plugins.brandName + " · " + card.plugins.status
        onActivated: card.toggle()
    }
    component BackButton: PluginIconButton {
        objectName: "tessory.market.calvessa.back"
        width: 20
        height: 20
        symbol: "chevron.left"
        symbolSize: 10
        accent: "#0a84ff"
        feedbackDiameter: 17
        name: card.plugins.backLabel
        onActivated: card.collapse()
    }
    component Artwork: PluginArtwork {
        reduceMotion: card.still
    }
    component DetailName: Text {
        textFormat: Text.PlainText
        text: card.plugins.brandName
        color: "white"
        font.pixelSize: 11
        font.weight: Font.Bold
        maximumLineCount: 1
        elide: Text.ElideRight
    }
    component StatusText: Text {
        id: statusText
        objectName: "tessory.market.calvessa.status"
        text: card.plugins.status
        textFormat: Text.PlainText
        color: "#99ffffff"
        // A small secondary line, under the panel's usual least size.
        readonly property real layoutMinimumPixelSize: 10
        font.pixelSize: 10
        wrapMode: Text.Wrap
        Accessible.description: text
        HoverHandler { id: statusTextHover }
        HelpTip { target: statusText; text: statusText.text; shown: statusTextHover.hovered }
    }
    component ScrollableStatus: Flickable {
        id: status
        property bool centred: true
        property bool showsName: false
        clip: true
        contentWidth: width
        contentHeight: statusColumn.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: statusColumn
            width: status.width
            spacing: 1
            DetailName {
                visible: status.showsName
                width: parent.width
                horizontalAlignment: status.centred ? Text.AlignHCenter : Text.AlignLeft
            }
            StatusText {
                width: parent.width
                horizontalAlignment: status.centred ? Text.AlignHCenter : Text.AlignLeft
            }
        }
    }
    // The roomy layouts' text buttons, wrapping where the card is narrow.
    component TextControls: Flow {
        spacing: 4
        Repeater {
            model: card.plugins.actions
            PluginTextButton {
                objectName: modelData.identifier
                label: modelData.title
                onActivated: card.plugins.start(modelData.action)
            }
        }
    }
    component ActionControls: Row {
        id: controls
        property bool iconOnly: false
        spacing: 4
        Repeater {
            model: card.plugins.actions
            Loader {
                sourceComponent: controls.iconOnly ? iconAction : textAction
                property var button: modelData
            }
        }
    }
    Component {
        id: textAction
        PluginTextButton {
            objectName: button.identifier
            label: button.title
            onActivated: card.plugins.start(button.action)
        }
    }
    Component {
        id: iconAction
        PluginIconButton {
            objectName: button.identifier
            width: 22
            height: 20
            symbol: button.symbol
            accent: "#0a84ff"
            feedbackDiameter: 18
            name: button.title
            help: button.title
            onActivated: card.plugins.start(button.action)
        }
    }
    // The installed plugin's actions behind one symbol, where no room is left.
    component ActionsMenu: PluginIconButton {
        id: menuButton
        objectName: "tessory.market.calvessa.actions"
        width: 20
        height: 20
        symbol: "ellipsis.circle"
        name: card.plugins.actionsMenuLabel
        onActivated: menu.opened ? menu.close() : menu.open(menuButton)
        PluginMenu {
            id: menu
            identifier: "tessory.market.calvessa.actions-menu"
            entries: card.plugins.actions.map(button => ({
                title: button.title, identifier: button.identifier, action: () => card.plugins.start(button.action)
            }))
        }
    }

    // --- Collapsed ---------------------------------------------------------

    Component {
        id: launcherTile
        Item {
            implicitWidth: 58
            implicitHeight: 66
            PluginButton {
                id: tileButton
                width: 58
                height: 66
                WorkspaceLauncherTile {
                    title: card.plugins.brandName
                    indicator: Component {
                        Rectangle {
                            width: 4
                            height: 4
                            radius: 2
                            color: card.plugins.indicator === "clear" ? "transparent" : card.plugins.indicator
                        }
                    }
                    artwork: Component { Artwork { size: 42; ringSize: 44; hovered: tileButton.hovered; pressed: tileButton.pressed } }
                }
            }
        }
    }
    Component {
        id: labelledTile
        Item {
            implicitHeight: 50
            PluginButton {
                id: labelled
                anchors.centerIn: parent
                width: 58
                height: 50
                Column {
                    anchors.centerIn: parent
                    spacing: 1
                    Artwork { anchors.horizontalCenter: parent.horizontalCenter; size: 29; ringSize: 35; hovered: labelled.hovered; pressed: labelled.pressed }
                    Text {
                        textFormat: Text.PlainText
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: card.plugins.brandName
                        color: "white"
                        font.pixelSize: 11
                        maximumLineCount: 1
                    }
                }
            }
        }
    }
    Component {
        id: bareTile
        Item {
            implicitHeight: 40
            PluginButton {
                id: bare
                anchors.centerIn: parent
                width: 40
                height: 40
                Artwork { anchors.centerIn: parent; size: 32; ringSize: 40; hovered: bare.hovered; pressed: bare.pressed }
            }
        }
    }

    // --- Expanded (dashboard and compact) ----------------------------------

    Component {
        id: installingLayout
        Item {
            implicitHeight: 34
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                BackButton { anchors.verticalCenter: parent.verticalCenter }
                Artwork { anchors.verticalCenter: parent.verticalCenter; size: 28; ringSize: 34 }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(card.width - 70, 20)
                    spacing: 1
                    DetailName { visible: card.showsCompactDetailName }
                    StatusText { width: parent.width }
                }
            }
        }
    }
    Component {
        id: narrowestLayout
        Column {
            spacing: 1
            DovrelleLogo { anchors.horizontalCenter: parent.horizontalCenter; size: 20 }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 0
                BackButton {}
                Loader {
                    sourceComponent: card.plugins.state === "installed" ? actionsMenu : iconControls
                }
            }
            ScrollableStatus {
                width: card.width
                height: Math.max(card.height - 44, 12)
                centred: true
                showsName: card.showsCompactDetailName
            }
        }
    }
    Component { id: actionsMenu; ActionsMenu {} }
    Component { id: iconControls; ActionControls { iconOnly: true } }
    Component {
        id: roomyLayout
        Column {
            spacing: 3
            // The back button sits at the trailing end.
            Item {
                width: card.width
                height: 20
                DovrelleLogo { id: roomyLogo; anchors.verticalCenter: parent.verticalCenter; size: 20 }
                DetailName {
                    anchors.left: roomyLogo.right
                    anchors.leftMargin: 4
                    anchors.right: roomyBack.left
                    anchors.rightMargin: 4
                    anchors.verticalCenter: parent.verticalCenter
                }
                BackButton { id: roomyBack; anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter }
            }
            TextControls { width: card.width }
            ScrollableStatus {
                width: card.width
                height: Math.max(card.height - 60, 12)
                centred: false
            }
        }
    }
    Component {
        id: middleLayout
        Column {
            spacing: 1
            leftPadding: card.style === "compact" ? 3 : 0
            rightPadding: leftPadding
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 0
                BackButton { anchors.verticalCenter: parent.verticalCenter }
                DovrelleLogo { anchors.verticalCenter: parent.verticalCenter; size: 20 }
                ActionControls { anchors.verticalCenter: parent.verticalCenter; iconOnly: card.plugins.middleActionsIconOnly(card.width) }
            }
            ScrollableStatus {
                width: card.width - 2 * parent.leftPadding
                height: Math.max(card.height - 32, 12)
                centred: true
                showsName: card.showsCompactDetailName
            }
        }
    }

    // --- Directory (the plugin page) ---------------------------------------

    Component {
        id: directoryNarrow
        Item {
            implicitHeight: 125
            PluginIconButton {
                id: narrowButton
                objectName: "tessory.market.calvessa"
                anchors.centerIn: parent
                width: 54
                height: 54
                name: card.plugins.brandName
                description: card.plugins.status
                onActivated: narrowMenu.opened ? narrowMenu.close() : narrowMenu.open(narrowButton)
                Artwork { anchors.centerIn: parent; size: 46; ringSize: 54; hovered: narrowButton.hovered; pressed: narrowButton.pressed }
                PluginMenu {
                    id: narrowMenu
                    identifier: "tessory.market.calvessa.menu"
                    entries: [{title: card.plugins.brandName + " · " + card.plugins.status, identifier: "tessory.market.calvessa.menu-status",
                               action: () => {}}].concat(card.installing ? [] : card.plugins.actions.map(button => ({
                        title: button.title, identifier: button.identifier, action: () => card.plugins.start(button.action)
                    })))
                }
            }
        }
    }
    Component {
        id: directoryWide
        Row {
            spacing: 12
            PluginButton {
                id: wideButton
                width: 54
                height: 54
                Artwork { anchors.centerIn: parent; size: 46; ringSize: 54; hovered: wideButton.hovered; pressed: wideButton.pressed }
            }
            Column {
                width: card.width - 66
                spacing: 3
                Text {
                    textFormat: Text.PlainText
                    text: card.plugins.brandName
                    color: "white"
                    font.pixelSize: 11
                    font.weight: Font.Bold
                    maximumLineCount: 1
                }
                Text {
                    id: lineStatus
                    objectName: "tessory.market.calvessa.status"
                    width: parent.width
                    text: card.plugins.status
                    textFormat: Text.PlainText
                    color: "#99ffffff"
                    readonly property real layoutMinimumPixelSize: 10
                    font.pixelSize: 10
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    Accessible.description: text
                    HoverHandler { id: lineStatusHover }
                    HelpTip { target: lineStatus; text: lineStatus.text; shown: lineStatusHover.hovered }
                }
                TextControls {
                    width: parent.width
                    visible: card.expanded && !card.installing
                }
            }
        }
    }
}
