// The frame of one page. The home and the AI page draw themselves; every
// other page stands under a title row (its back button, the plugin glyph on
// "plugins", the title) and a divider, its body loaded by the page's name
// ("accountOverview" → pages/AccountOverviewPage.qml). A body that scrolls
// is sized to its natural height up to the room below the chrome, with a
// cue while more of it lies beyond the panel's edge. Sizes are measured
// here and handed to the model, which sizes the panel.
import QtQuick
import Tessory.Shell 1.0

Item {
    id: frame
    property string pageName
    property string language
    readonly property var navigation: panelModel.navigation
    readonly property url component: ShellRules.pageComponent(pageName)
    readonly property bool framed: navigation.hasPageFrame
    readonly property string layout: navigation.bodyLayout
    readonly property real inset: 24
    readonly property real titleHeight: 28
    readonly property real rowSpacing: 16
    // The title row, the divider and the spacing between the three rows.
    readonly property real chromeHeight: titleHeight + rowSpacing + 1 + rowSpacing
    // The overview's status strip under the body.
    readonly property real statusHeight: navigation.hasInlineStatusStrip ? 28 : 0

    // An account dialog (removal, import, add) takes the place of the body
    // of every page but the home, which shows it in its accounts card.
    readonly property bool accountDialog: pageName !== "home" && (panelModel.accounts.interaction.kind || "") !== ""

    Accessible.role: Accessible.Pane
    Accessible.name: framed ? navigation.title : ""

    // The login item may change outside the application: each framed page
    // that comes on screen reads it again, so the settings show its state.
    readonly property string framedPage: framed ? pageName : ""
    onFramedPageChanged: if (framedPage !== "") Qt.callLater(panelModel.settings.refreshLaunchAtLogin)
    Component.onCompleted: if (framedPage !== "") Qt.callLater(panelModel.settings.refreshLaunchAtLogin)

    // ---- the title row and divider ----
    Item {
        id: titleRow
        objectName: "pageTitleRow"
        visible: frame.framed && !frame.accountDialog
        x: frame.inset
        width: Math.max(frame.width - 2 * frame.inset, 1)
        height: frame.titleHeight

        Row {
            id: titleGroup
            anchors.centerIn: parent
            spacing: 6
            // The ChatGPT plugin's glyph before its page's title.
            ChatGPTPluginGlyph {
                objectName: "pagePluginGlyph"
                visible: frame.pageName === "plugins"
                anchors.verticalCenter: parent.verticalCenter
                size: 16
            }
            Text {
                objectName: "pageTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: frame.navigation.title
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 13
                font.weight: Font.Bold
            }
        }
        IconButton {
            objectName: "tessory.page.back"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: 28
            height: 28
            role: "chevron-left"
            iconSize: 13
            label: frame.navigation.backLabel
            help: frame.navigation.backLabel
            onActivated: frame.navigation.back()
        }
    }
    Rectangle {
        objectName: "pageDivider"
        visible: titleRow.visible
        x: frame.inset
        y: frame.titleHeight + frame.rowSpacing
        width: titleRow.width
        height: 1
        color: Qt.rgba(1, 1, 1, 0.12)
    }

    // ---- the body ----
    Item {
        id: bodyArea
        objectName: "pageBodyArea"
        visible: !frame.accountDialog
        x: frame.framed ? frame.inset : 0
        y: frame.framed ? frame.chromeHeight : 0
        width: frame.framed ? Math.max(frame.width - 2 * frame.inset, 1) : frame.width
        height: Math.max(frame.height - y - frame.statusHeight, 1)

        Flickable {
            id: scroller
            objectName: "pageScroller"
            readonly property bool scrolls: frame.layout === "scrolling"
            // A scrolling body is laid out at its ideal width capped by the
            // room inside the page's insets, and measured only there; one
            // without a width of its own takes the page's.
            readonly property real bodyWidth: loader.item && loader.item.implicitWidth > 0
                ? ShellRules.naturalLayoutWidth(loader.item.implicitWidth, frame.navigation.bodyMaximumWidth)
                : frame.navigation.scrollBodyWidth
            anchors.horizontalCenter: parent.horizontalCenter
            width: scrolls ? Math.min(bodyWidth, parent.width) : parent.width
            height: scrolls ? Math.min(frame.navigation.bodyViewportHeight, parent.height) : parent.height
            contentWidth: width
            contentHeight: scrolls ? (loader.item ? loader.item.implicitHeight + 8 : 0) : height
            interactive: scrolls && contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            clip: scrolls

            Loader {
                id: loader
                objectName: frame.pageName === "settings" || frame.pageName === "files"
                    ? "tessory.settings.panel" : ""
                y: scroller.scrolls ? 4 : 0
                // While the panel is still narrower than that width the body
                // takes what there is, and is not measured there.
                width: scroller.width
                height: scroller.scrolls ? (item ? item.implicitHeight : 0) : scroller.height
                active: frame.component.toString() !== ""
                source: frame.component
                // The first page comes with the expanded content, while the first
                // morph runs: its type is compiled off the main thread and its items
                // made between the frames. A later page replaces the shown one at once.
                asynchronous: !madeOnce
                property bool madeOnce: false
                // The identity of what was loaded, so a late size of the page just
                // left never counts for the next one.
                property string identity
                // The page it was loaded for: the same page measured again under
                // another language or panel width takes the new identity.
                property string loadedPage
                onWidthChanged: if (item) Qt.callLater(frame.reportSize)
                onLoaded: {
                    madeOnce = true
                    loadedPage = frame.pageName
                    identity = panelModel.pageMeasurementIdentity()
                    // After the page switch that loaded it has settled.
                    Qt.callLater(frame.reportSize)
                }
            }
        }
        ScrollCue {
            objectName: "pageScrollCue"
            flickable: scroller
        }
        // The accounts overview scrolls once to the card the user expanded
        // there, centred at its size at rest, after the page has laid it out
        // (the model says when and where; the card eases in the meantime).
        readonly property string overviewScrollEntry: frame.pageName === "accountOverview"
            ? (panelModel.accounts.overview.scrollEntry || "") : ""
        onOverviewScrollEntryChanged: if (overviewScrollEntry !== "") Qt.callLater(scrollToOverviewEntry)
        function findCard(item, name) {
            if (!item) return null
            if (item.objectName === name) return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findCard(item.children[i], name)
                if (found) return found
            }
            return null
        }
        function scrollToOverviewEntry() {
            const target = panelModel.accounts.overviewScrollTarget()
            if (target === "" || !scroller.scrolls) return
            const card = findCard(loader.item, "tessory.account.card." + target)
            if (!card || !card.parent) return
            const rest = card.tile && card.tile.frame ? card.tile.frame : ({ y: card.y })
            const top = card.parent.mapToItem(loader, 0, rest.y || 0).y + loader.y
            scroller.contentY = panelModel.accounts.overviewCentredScroll(top, 28 + (card.restFaceHeight || 0),
                                                                          scroller.height, scroller.contentHeight)
            panelModel.accounts.overviewScrolled()
        }
    }
    // One or two lines of status, the whole text in its accessible
    // description and its hover help; the strip keeps its height when it
    // says nothing.
    Item {
        id: inlineStatus
        objectName: "tessory.surface.inline-status"
        visible: frame.statusHeight > 0 && !frame.accountDialog
        x: bodyArea.x
        y: bodyArea.y + bodyArea.height
        width: bodyArea.width
        height: frame.statusHeight
        Accessible.role: Accessible.StaticText
        Accessible.name: frame.navigation.inlineStatus
        Accessible.description: frame.navigation.inlineStatus
        Accessible.ignored: frame.navigation.inlineStatus === ""
        HoverHandler { id: statusHover }
        HelpTip {
            target: inlineStatus
            text: frame.navigation.inlineStatus
            shown: statusHover.hovered
        }
        WrappedText {
            objectName: "inlineStatusText"
            readonly property real layoutMinimumPixelSize: 10
            anchors.fill: parent
            plainText: frame.navigation.inlineStatus
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: "#8e8e93"
            font.pixelSize: 10
        }
    }

    Connections {
        target: loader.item
        ignoreUnknownSignals: true
        function onImplicitWidthChanged() { Qt.callLater(frame.reportSize) }
        function onImplicitHeightChanged() { Qt.callLater(frame.reportSize) }
    }
    // The viewport follows the measured body; the panel follows the viewport.
    Connections {
        target: frame.navigation
        function onChanged() {
            Qt.callLater(frame.reportSize)
            Qt.callLater(frame.reportModalSize)
        }
    }

    // A change of language or of the panel's width leaves the page loaded but
    // asks for its sizes under a new identity: measured again, not left at
    // the default that would cut its body.
    function followIdentity() {
        if (loader.item && loader.loadedPage === frame.pageName)
            loader.identity = panelModel.pageMeasurementIdentity()
    }
    function reportSize() {
        followIdentity()
        if (!loader.item) return
        if (frame.layout === "scrolling") {
            settleLayout(loader.item)
            panelModel.recordPageBodyNaturalSize(loader.identity, loader.item.implicitWidth, loader.width,
                                                 loader.item.implicitHeight + 8)
        }
        reportPanelSize()
    }
    function reportPanelSize() {
        followIdentity()
        if (!loader.item || loader.identity !== panelModel.pageMeasurementIdentity()) return
        if (!frame.framed) {
            panelModel.recordPageNaturalSize(loader.identity, loader.item.implicitWidth, loader.item.implicitHeight)
            return
        }
        const bodyHeight = frame.layout === "scrolling" ? frame.navigation.bodyViewportHeight : loader.item.implicitHeight
        const width = Math.max(loader.item.implicitWidth, titleGroup.implicitWidth + 2 * 36) + 2 * frame.inset
        panelModel.recordPageNaturalSize(loader.identity, width, frame.chromeHeight + bodyHeight + frame.statusHeight)
    }

    // The dialog takes its natural size: laid out at its ideal width capped
    // by the widest a page may be (a dialog that fills what it is given asks
    // for that widest), centred in the page, and measured there, under the
    // identity of the dialogs open now. Its height at any other width, such
    // as the page's while the panel still moves, is never reported.
    Loader {
        id: dialogLoader
        objectName: "accountDialog"
        readonly property real idealWidth: item && item.implicitWidth > 0 ? item.implicitWidth : Number.MAX_VALUE
        width: ShellRules.naturalLayoutWidth(idealWidth, frame.navigation.naturalMaximumWidth)
        height: frame.height
        x: Math.round((frame.width - width) / 2)
        active: frame.accountDialog
        source: "accounts/AccountInteractionContent.qml"
        onLoaded: Qt.callLater(frame.reportModalSize)
        onWidthChanged: Qt.callLater(frame.reportModalSize)
    }
    Connections {
        target: dialogLoader.item
        ignoreUnknownSignals: true
        function onImplicitWidthChanged() { Qt.callLater(frame.reportModalSize) }
        function onImplicitHeightChanged() { Qt.callLater(frame.reportModalSize) }
    }
    Connections {
        target: panelModel.accounts
        ignoreUnknownSignals: true
        function onInteractionChanged() { Qt.callLater(frame.reportModalSize) }
    }
    // Places the rows of `item` at its present width now rather than at the
    // next frame, innermost first: a column's height read next is the one it
    // has at this width, not the one it had at the last. Only the positioners
    // (Column, Row, Grid, Flow) wait for the frame to place their children.
    function settleLayout(item) {
        for (let i = 0; i < item.children.length; ++i) settleLayout(item.children[i])
        if ("populate" in item) item.ensurePolished()
    }
    function reportModalSize() {
        const item = dialogLoader.item
        if (!frame.accountDialog || !item) return
        settleLayout(item)
        if (item.implicitHeight <= 0) return
        panelModel.recordModalNaturalSize(panelModel.modalMeasurementIdentity(), dialogLoader.idealWidth,
                                          item.width, item.implicitHeight)
    }
}
