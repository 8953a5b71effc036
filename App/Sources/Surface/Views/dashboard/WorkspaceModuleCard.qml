// One module card: its ground, its title with the action row the model
// decided, and the module's body for the planned presentation. Compact and
// icon cards show only the title; a click on one asks for its expansion.
import QtQuick
import ".."
import "../accounts"
import "../notes"
import "../pages" as Pages
import Tessory.Shell 1.0

Item {
    id: card
    required property string module
    required property string presentation
    required property var dashboardModel
    property url fileSectionSource: ""
    property url pluginsSource: ""
    readonly property string title: dashboardModel.moduleTitle(module)
    // Which view draws the module in its planned presentation, and whether
    // the plan was made with it as the expansion in force: the model's
    // rule, given with the plan.
    property string plannedView: ""
    property bool plannedExpansion: false
    // A compact accounts card is the unified ChatGPT card's compact form: it
    // draws its own heading, status and plugins toggle. The accounts in
    // force are their own expanded card, also in a compact frame.
    readonly property bool compactAccounts: plannedView === "unifiedCompactAccounts"
    // A tile only where the model made one of the planned module: the user
    // is always its card, and the expansion in force (the plugins' unified
    // card on the board, any other module's own card) keeps its view
    // whatever size its frame kept.
    readonly property bool reduced: plannedView === "minimizedTile"
    // The accounts are expanded in place when that expansion is in force,
    // whatever presentation their frame kept.
    readonly property bool accountsExpanded: module === "accounts" && dashboardModel.values.expandedModule === "accounts"
    // The expansion in force draws its expanded body, also in a frame the
    // plan could not enlarge (a panel grown smaller since).
    readonly property bool expandedCard: presentation === "expanded" || accountsExpanded
        || (plannedExpansion && plannedView === "moduleCard")
    // The frame follows the body the card holds, so a body on its way out
    // never measures itself in the frame of the one coming in.
    // An account dialog (the add choice, the import form) takes the
    // expanded accounts' frame, the one it is opened in.
    readonly property bool accountsDialog: body.sourceComponent === accountDialog
    // The unified ChatGPT card (the accounts, or the plugins on the board
    // without them) lays itself out inside its own padding of 12 and 5.
    readonly property bool unified: compactAccounts
        || (body.sourceComponent === accountsBody && !reduced)
        || body.sourceComponent === pluginsBoard
    // The user's normal view and the pinned applications' entry are drawn
    // without the card's frame.
    readonly property bool plainView: !reduced && !expandedCard && (module === "user" || module === "apps")
    readonly property bool fullCard: !reduced && !unified && !plainView
    // The frame the model decided for a full card: its title row, where its
    // actions sit, its paddings and its body.
    // Any other card reads a frame with nothing in it, never a missing
    // value: a card kept alive from plan to plan meets moments where its
    // body has changed before the frame follows it (the accounts expanded
    // in place), or, on its way out, where it has lost its module.
    readonly property var noFrame: ({titleRow: "none", titleRowHeight: 0, actions: "none", verticalPadding: 0,
                                     topInset: 0, body: "scrolling", accountsSpacing: 0, minimumContentHeight: 0,
                                     measuresContent: false})
    readonly property var frame: {
        const decided = fullCard ? dashboardModel.cardFrame(module, expandedCard || accountsDialog) : null
        return decided && decided.body !== undefined ? decided : noFrame
    }
    readonly property string actionsPlace: fullCard ? frame.actions : "none"
    readonly property real padSide: module === "user" && plainView ? 10 : 12
    readonly property real padTop: fullCard ? frame.verticalPadding
        : module === "user" && plainView ? 8 : 5
    readonly property real titleRowHeight: fullCard ? frame.titleRowHeight : 0
    // While the language guide stands over the card's top, the card's
    // content starts under it, so the guide hides none of it, where the card
    // keeps room under it for its title row, its actions and a line of its
    // body (the file section: its whole tray, whose plate stays where it
    // is). A card too short for that keeps its content in place under the
    // opaque guide, its corner's actions left out while the guide stands
    // over their place (never stood inside its body), and a body that lays
    // out its words lays them in the part the guide leaves (`guideCovers`).
    // Where the guide only reaches into its trailing corner, the corner's
    // actions move in from under it instead.
    readonly property real leastRoomUnderGuide: padTop + topInset
        + (titleRowHeight > 0 ? titleRowHeight + 6 : 0)
        + (module === "files" && body.item ? body.item.implicitHeight : 20)
    readonly property var guideClearance: {
        const guides = panelModel.guides
        if (!guides || !guides.languageGuideShown || guides.languageGuideDrawnBox.width <= 0 || !card.parent)
            return {top: 0, trailing: 0, covered: 0}
        return guides.clearanceUnderLanguageGuide(card.parent.mapToItem(null, card.x, card.y, card.width, card.height),
                                                  leastRoomUnderGuide)
    }
    // How far into the body the guide reaches over a card that keeps its
    // content in place (0: it reaches nothing there).
    readonly property real guideCovers: Math.max(guideClearance.covered - bodyTop, 0)
    readonly property real topRoom: Math.max(padTop, guideClearance.top)
    readonly property real bodyTop: topRoom + (titleRowHeight > 0 ? titleRowHeight + 6 : 0)
    readonly property real bodyHeight: Math.max(height - bodyTop - padTop, 0)
    readonly property real topInset: fullCard ? frame.topInset : 0
    // The clipboard card moved under the guide leaves out its corner strip
    // (its "Show all", where the guide stands) only where the room under the
    // strip would hold none of its rows whole.
    readonly property bool guideTakesCornerStrip: module === "clipboard" && guideClearance.top > 0 && topInset > 0
        && panelModel.clipboard.home.rows.length > 0
        && panelModel.guides.cornerStripGivesWayUnderLanguageGuide(bodyHeight - topInset, topInset, 34)
    readonly property bool scrollingBody: !fullCard || frame.body === "scrolling"
    // An expanded accounts card's content stands under its header row (18
    // high): the tabs' own row, or for a dialog the row of the collapse.
    readonly property real contentTop: (guideTakesCornerStrip ? 0 : topInset)
        + (fullCard && frame.body === "accountsSplit" && accountsDialog ? 18 + frame.accountsSpacing : 0)
    default property alias content: face.data

    objectName: "tessory.workspace.card." + module
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    // The pointer drags this card: it floats over the others on a shadow.
    property bool lifted: false
    // False while the launcher shelf draws the ground under this card: the
    // card then draws only its light.
    property bool ownGround: true
    // The drag's shadow is made when the card is first lifted and kept for
    // later lifts (its picture with it): a card never dragged makes none.
    Loader {
        id: liftShadowHolder
        property bool wanted: false
        readonly property bool lifted: card.lifted
        onLiftedChanged: if (lifted) wanted = true
        active: wanted || card.lifted
        sourceComponent: Canvas {
            id: liftShadow
            objectName: "tessory.workspace.drag-shadow." + card.module
            readonly property var shadow: card.dashboardModel.draggedCardShadow()
            readonly property real reach: shadow.radius + Math.abs(shadow.dy) + 2
            visible: card.lifted
            x: -reach
            y: -reach
            width: card.width + 2 * reach
            height: card.height + 2 * reach
            Accessible.ignored: true
            // The blur costs tens of milliseconds in software: it is painted for
            // a lifted card, once for each size (a resize clears a canvas), never
            // for the hidden shadows of every card as the home is made or resized.
            property size paintedFor: Qt.size(0, 0)
            onVisibleChanged: if (visible && (paintedFor.width !== width || paintedFor.height !== height)) requestPaint()
            onWidthChanged: { paintedFor = Qt.size(0, 0); if (visible) requestPaint() }
            onHeightChanged: { paintedFor = Qt.size(0, 0); if (visible) requestPaint() }
            onPaint: {
                if (!visible) return
                paintedFor = Qt.size(width, height)
                const ctx = getContext("2d")
                ctx.reset()
                ctx.shadowColor = Qt.rgba(0, 0, 0, shadow.opacity)
                ctx.shadowBlur = shadow.radius
                ctx.shadowOffsetX = shadow.dx
                ctx.shadowOffsetY = shadow.dy
                // The card's own opaque surface covers the shape; only its
                // shadow shows around it.
                ctx.fillStyle = "#2a2a2e"
                ctx.beginPath()
                ctx.roundedRect(reach, reach, card.width, card.height, 18, 18)
                ctx.fill()
            }
        }
    }
    // The card's lit ground, its shadows reaching past the card's edges,
    // with the pointer's soft light in this card's own coordinates.
    WorkspaceModuleSurface {
        id: surface
        objectName: "tessory.workspace.surface." + card.module
        readonly property var location: {
            const light = card.dashboardModel.values.light
            return light !== undefined && light.module === card.module ? ({x: light.x, y: light.y}) : ({})
        }
        property bool lit: false
        x: -shadowReach
        y: -shadowReach
        width: card.width + 2 * shadowReach
        height: card.height + 2 * shadowReach
        expanded: card.presentation === "expanded"
        groundShown: card.ownGround
        Accessible.ignored: true
        function follow() {
            const step = card.dashboardModel.cardLightStep(lit, lightX, lightY, location)
            glide.duration = step.centreMs
            fade.duration = step.fadeMs
            lightX = step.x
            lightY = step.y
            lit = step.lit
        }
        onLocationChanged: follow()
        Component.onCompleted: follow()
        Behavior on lightX { enabled: glide.duration > 0; NumberAnimation { id: glide; easing.type: Easing.OutQuad } }
        Behavior on lightY { enabled: glide.duration > 0; NumberAnimation { duration: glide.duration; easing.type: Easing.OutQuad } }
        lightOpacity: lit ? 1 : 0
        Behavior on lightOpacity { enabled: fade.duration > 0; NumberAnimation { id: fade; easing.type: Easing.OutQuad } }
    }
    // A tile is one button: its title and glyph move with the pointer.
    WorkspaceProfileFeedback {
        id: tileFeedback
        active: card.reduced && !card.compactAccounts
        enabled: tileButton.enabled
        hovered: tileButton.containsMouse
        pressed: tileButton.pressed
    }
    // What the card holds, clipped to its frame.
    Item {
        id: face
        anchors.fill: parent
        clip: true
        scale: tileFeedback.motion.scale
        transform: Translate { y: tileFeedback.motion.offsetY }
    }

    // What a tile alone shows (its glyph, its title row) and the arrangement
    // notice are made while the card shows them: the home makes its cards
    // on its first opening, a frame's share at a time.
    // An icon tile is its module's glyph alone.
    Loader {
        active: card.reduced && !card.compactAccounts && card.presentation === "icon"
        anchors.fill: parent
        sourceComponent: WorkspaceModuleGlyph {
            objectName: "tessory.workspace.glyph." + card.module
            module: card.module
            size: 20
        }
    }

    // A tile's title: its glyph (compact) and its name.
    // The tile is padded 6 at its sides and 4 at its top.
    Loader {
        id: titleRow
        active: card.reduced && !card.compactAccounts && card.presentation !== "icon"
        x: 6
        y: 4
        width: card.width - 12
        // As high as its glyph and title: the status under it keeps the
        // tile's padding of 4 at the bottom of a tile of 40.
        height: item ? item.implicitHeight : 0
        sourceComponent: Row {
            objectName: titleRow.visible ? "tessory.workspace.tile-row." + card.module : ""
            spacing: 5
            WorkspaceModuleGlyph {
                width: 14
                anchors.verticalCenter: parent.verticalCenter
                module: card.module
                size: 13
            }
            Text {
                textFormat: Text.PlainText
                objectName: titleRow.visible ? "tessory.workspace.title." + card.module : ""
                width: titleRow.width - 19
                text: card.title
                color: tileFeedback.white(0.94)
                font.pixelSize: 11
                font.weight: Font.Bold
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    // A full card's heading row (notes, apps, plugins): the module's glyph
    // and title, at least 4 before the actions. The plugins' heading opens
    // the plugins page; it stays drawn, faint, while that page is closed.
    Item {
        id: headingRow
        objectName: visible ? "tessory.workspace.heading." + card.module : ""
        visible: card.fullCard && card.frame.titleRow === "heading"
        x: card.padSide
        y: card.topRoom
        width: card.width - 2 * card.padSide
        height: card.titleRowHeight
        readonly property var control: {
            const controls = panelModel.rail.controls || []
            for (let i = 0; i < controls.length; ++i)
                if (controls[i].identifier === "tessory.workspace.chatgpt-plugins") return controls[i]
            return ({})
        }
        readonly property bool opens: card.module === "plugins"
        // Its glyph, title and the plugins' opening are made as a piece of
        // their own, while the card has the row (not while it is visible: a
        // closed panel hides it, and the next opening would make it again).
        Loader {
            anchors.fill: parent
            active: card.fullCard && card.frame.titleRow === "heading"
            sourceComponent: Item {
                // The plugins' heading is a button: its glyph and title move
                // with the pointer as the workspace's buttons do.
                WorkspaceProfileFeedback {
                    id: headingFeedback
                    active: headingRow.opens
                    enabled: heading.enabled
                    hovered: headingMouse.containsMouse
                    pressed: headingMouse.pressed
                }
                Row {
                    id: heading
                    objectName: headingRow.opens && card.fullCard ? "tessory.workspace.plugin-open" : ""
                    enabled: !headingRow.opens || headingRow.control.enabled === true
                    opacity: enabled ? 1 : 0.45
                    scale: headingFeedback.motion.scale
                    transform: Translate { y: headingFeedback.motion.offsetY }
                    // The room the heading has before the actions, at least 4 apart.
                    readonly property real room: Math.max(headingRow.width - (actions.visible ? actions.width + 4 : 0), 0)
                    spacing: 6
                    height: parent.height
                    Accessible.role: headingRow.opens ? Accessible.Button : Accessible.Heading
                    Accessible.name: card.title
                    Accessible.onPressAction: if (headingRow.opens && enabled) panelModel.rail.activate("tessory.workspace.chatgpt-plugins")
                    WorkspaceModuleGlyph {
                        width: 16
                        anchors.verticalCenter: parent.verticalCenter
                        module: card.module
                        size: 16
                    }
                    Text {
                        id: titleText
                        textFormat: Text.PlainText
                        objectName: card.fullCard ? "tessory.workspace.title." + card.module : ""
                        width: Math.max(Math.min(implicitWidth, heading.room - 22), 0)
                        height: parent.height
                        text: card.title
                        color: headingFeedback.white(1)
                        font.pixelSize: 12
                        // Semibold would leave the Chinese regular (its face has no such
                        // weight): bold in both scripts.
                        font.weight: Font.Bold
                        // Short of room it shrinks to 0.8 of its size, then ends.
                        fontSizeMode: Text.HorizontalFit
                        // The panel's face is wider than the one the heading was sized for:
                        // it may shrink to 9 (0.75 of its size) before it ends.
                        minimumPixelSize: 9
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                    }
                }
                MouseArea {
                    id: headingMouse
                    visible: headingRow.opens
                    enabled: heading.enabled
                    hoverEnabled: true
                    width: heading.width
                    height: heading.height
                    onClicked: panelModel.rail.activate("tessory.workspace.chatgpt-plugins")
                }
            }
        }
    }

    // The card's actions, once: in its title row, over its body's
    // top-trailing corner, or beside the expanded accounts' header.
    // Made as a piece of its own, while the card has a place for them.
    Loader {
        id: actions
        // Left out while the guide stands over their place.
        visible: active && !(card.guideClearance.covered > 0 && y + height <= card.guideClearance.covered)
            && !card.guideTakesCornerStrip
        active: card.actionsPlace !== "none"
        sourceComponent: WorkspaceCardActionRow {
            module: card.module
            title: card.title
            dashboardModel: card.dashboardModel
        }
        z: 3
        x: card.width - Math.max(card.padSide, card.guideClearance.trailing) - width
        y: card.actionsPlace === "titleRow" ? card.topRoom + (card.titleRowHeight - height) / 2
         : card.actionsPlace === "accountsHeader" ? card.bodyTop + (18 - height) / 2
         : card.bodyTop
    }

    // A compact card's short status under its title (a track title or a
    // city is shown as it is).
    Text {
        id: tileStatus
        readonly property string status: (card.dashboardModel.values, panelModel.files.count,
                                          panelModel.nativeModules.music, panelModel.nativeModules.weather,
                                          panelModel.nativeModules.apps, panelModel.notes.rows,
                                          panelModel.clipboard.home,
                                          card.dashboardModel.minimizedStatus(card.module))
        // The compact accounts card's status is the unified card's own.
        objectName: card.compactAccounts ? "" : "tessory.workspace.compact-status." + card.module
        visible: card.reduced && !card.compactAccounts && card.presentation === "compact" && text.length > 0
        x: 6
        y: titleRow.y + titleRow.height + 3
        width: card.width - 12
        // A clipboard without items offers its empty-state hint.
        text: status.length > 0 ? status
            : card.module === "clipboard" ? panelModel.clipboard.home.emptyStateText : ""
        textFormat: Text.PlainText
        color: "#99ffffff"
        font.pixelSize: 11
        // One line, cut at its end.
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    // A tile's button: the files open their page, any other module its
    // detail; locked while a card is dragged or notes work holds the panel.
    MouseArea {
        id: tileButton
        objectName: card.reduced && !card.compactAccounts ? "tessory.workspace.minimized." + card.module : ""
        // Above the weather's credit, which is a link of its own.
        width: parent.width
        height: tileCredit.active ? Math.max(tileCredit.y - 2, 0) : parent.height
        hoverEnabled: enabled
        enabled: card.reduced && !card.compactAccounts
                 && !(card.dashboardModel.values, panelModel.workspace.values, card.dashboardModel.tileLocked(card.module))
        onClicked: card.dashboardModel.presentDetail(card.module)
        Accessible.role: Accessible.Button
        Accessible.name: card.title + " · " + tileStatus.status
        Accessible.description: tileHelp.text
        Accessible.onPressAction: card.dashboardModel.presentDetail(card.module)
    }
    // The tile's help on hover (a locked tile's too): its title, or on the
    // first board module's tile the arrangement's notice.
    HoverHandler { id: tileHover; enabled: card.reduced && !card.compactAccounts }
    HelpTip {
        id: tileHelp
        target: card
        text: card.reduced && !card.compactAccounts
              ? (card.dashboardModel.values, panelModel.workspace.values, card.dashboardModel.tileHelp(card.module)) : ""
        shown: tileHover.hovered && text !== "" && !(tileCredit.item && tileCredit.item.hovered)
    }
    // The weather's compact tile ends on its data credit (the mark alone),
    // while there is a snapshot: at the tile's foot, inside its padding.
    Loader {
        id: tileCredit
        active: card.reduced && !card.compactAccounts
                && (panelModel.nativeModules.weather,
                    card.dashboardModel.tileShowsWeatherAttribution(card.module, card.presentation))
        x: 6
        y: card.height - 4 - height
        width: item ? Math.min(item.implicitWidth, card.width - 12) : 0
        height: item ? item.implicitHeight : 0
        sourceComponent: WorkspaceWeatherAttribution {
            dashboardModel: card.dashboardModel
            showsLabel: false
        }
    }

    // The arrangement's notice and its reload, on the first board module's
    // card while that card scrolls its body (not the user's or the pinned
    // applications' plain views, the accounts, nor the collapsed notes).
    readonly property string arrangementNotice: panelModel.workspace.values.notice || ""
    readonly property bool showsArrangementNotice: arrangementNotice.length > 0 && card.fullCard
        && card.frame.body === "scrolling"
        && (panelModel.workspace.values, card.dashboardModel.arrangementNoticeModule()) === card.module

    // An expanded card's content is at least its module's height and
    // scrolls when the card is lower.
    readonly property real expandedMinimum: card.fullCard ? card.frame.minimumContentHeight : 0
    readonly property var bodyLineStarts: body.item && body.item.lineStarts !== undefined
        ? body.item.lineStarts.map(start => body.y + start) : []
    // Where the view may end at rest, so the card's foot cuts nothing
    // across: under the arrangement notice's text and its reload (the body
    // then waits below them, whole, for the scroll), and where a body that
    // tells them (the weather detail) lets it end.
    readonly property var bodyLineEnds: {
        const ends = body.item && body.item.lineEnds !== undefined ? body.item.lineEnds.map(end => body.y + end) : []
        if (noticeBlocks.length === 0) return ends
        return ShellRules.scrollEndsBelowBlocks(noticeBlocks.concat([body.y, body.y + body.height])).concat(ends)
    }
    // The arrangement notice's rows as blocks, each one's top and bottom in turn.
    readonly property var noticeBlocks: {
        const rows = noticeRows.visible && noticeRows.item ? noticeRows.item.children : []
        const blocks = []
        for (let i = 0; i < rows.length; ++i) {
            const row = rows[i]
            if (!row.visible || row.height <= 0) continue
            const top = row.mapToItem(stack, 0, 0).y
            blocks.push(top, top + row.height)
        }
        return blocks
    }
    // The blocks of a body that tells them (the weather detail), under the
    // arrangement notice's rows, each block's top and bottom in turn: the
    // view takes its whole room where its foot cuts none of them.
    readonly property var bodyBlocks: body.item && body.item.lineBlocks !== undefined
        ? noticeBlocks.concat(body.item.lineBlocks.map(edge => body.y + edge)) : []
    // What the body draws, not only the height it was given: a body
    // taller than its room (a notice above it took some) scrolls and is
    // cut at the card instead of running out of it.
    // The file section scrolls its own tray: its preferred height never
    // makes the card scroll (the plate fills the room under the actions);
    // nor does the notes detail's, which draws the height it was given
    // (at least the least it reported): no empty room below its buttons.
    readonly property real bodyContentHeight: Math.max(stack.height, card.contentTop + (body.item && card.module !== "files"
                                                        && !(card.module === "notes" && card.expandedCard)
                                                        ? body.item.implicitHeight : 0))
    // The body region under the title row: a scroll view over the notice
    // rows and the content, the collapsed notes framed to it, or the
    // expanded accounts' header over their content.
    Flickable {
        id: bodyScroll
        x: card.padSide
        y: card.bodyTop
        width: card.width - 2 * card.padSide
        // Where its lines end, for the layout check: the room left under
        // the view holds no next line whole.
        readonly property var lineEnds: card.bodyLineEnds
        height: !card.scrollingBody ? card.bodyHeight
                : card.bodyBlocks.length > 0
                ? ShellRules.scrollViewOnWholeBlocks(card.bodyHeight, card.bodyContentHeight, card.bodyBlocks)
                : ShellRules.scrollViewOnWholeLines(card.bodyHeight, card.bodyContentHeight, card.bodyLineEnds)
        contentWidth: width
        // A body that tells where its lines start (the weather detail) ends
        // its scroll with the top above one of them, not across it.
        contentHeight: card.scrollingBody
                       ? ShellRules.scrollContentEndingOnLine(card.bodyContentHeight, height, card.bodyLineStarts)
                       : height
        interactive: contentHeight > height + 0.5
        boundsBehavior: Flickable.StopAtBounds
        clip: interactive
        onContentHeightChanged: if (card.shownSpan) card.placeShownSpan()
        // While the body scrolls its content gives way to the bar, which then
        // stands inside the body rather than over its fields and buttons that
        // run to its edge (the notes editor and its Save); a body that sizes
        // its card (the notes) keeps that room throughout. Whether it scrolls
        // is taken a turn after it changes, not bound: the content's height
        // follows its width.
        property bool scrolled: false
        onInteractiveChanged: Qt.callLater(function() { if (bodyScroll) bodyScroll.scrolled = bodyScroll.interactive })
        readonly property real contentRoom: ShellRules.scrollContentBesideBar(width, scrolled, card.fullCard
                                                                              && card.frame.measuresContent === true)
    Column {
        id: stack
        width: bodyScroll.contentRoom
        topPadding: card.contentTop
        spacing: 6
    Loader {
        id: noticeRows
        active: card.showsArrangementNotice
        // Out of the stack's spacing while it shows nothing.
        visible: active
        width: parent.width
        sourceComponent: Column {
            // Named on the one card that shows it.
            objectName: noticeRows.visible ? "tessory.workspace.arrangement-notice" : ""
            spacing: 6
            WrappedText {
                textFormat: Text.PlainText
                // Clear of the actions over the body's corner.
                width: card.dashboardModel.noticeTextWidth(card.module, card.expandedCard, noticeRows.width,
                                                           actions.visible ? actions.width : 0)
                plainText: (card.dashboardModel.values.language, card.dashboardModel.text(card.arrangementNotice))
                color: "#bbffffff"
                font.pixelSize: 11
                wrapMode: Text.Wrap
            }
            WorkspaceTextButton {
                objectName: noticeRows.visible ? "tessory.workspace.arrangement.reload" : ""
                maximumWidth: noticeRows.width
                label: (card.dashboardModel.values.language, card.dashboardModel.text("重新读取排列"))
                enabled: (panelModel.workspace.values.pointerSource || "") === ""
                         && panelModel.workspace.values.moduleDragInFlight !== true
                onActivated: panelModel.workspace.reloadArrangement()
            }
        }
    }
    Loader {
        id: body
        objectName: "tessory.workspace.card-body." + card.module
        width: bodyScroll.contentRoom
        // The room under the inset, at least an expanded module's minimum
        // (the expanded notes at least what their rows and browser need).
        height: card.fullCard
                ? card.dashboardModel.cardContentHeight(card.module, card.expandedCard, card.bodyHeight - card.contentTop,
                                                        card.frame.measuresContent === true && body.item
                                                        ? (body.item.leastHeight !== undefined ? body.item.leastHeight
                                                                                               : body.item.implicitHeight)
                                                        : -1)
                : Math.max(card.bodyHeight - card.contentTop, 0)
        active: !card.reduced
        sourceComponent: {
            switch (card.module) {
            case "music": return card.expandedCard ? musicDetail : musicBody
            case "weather": return card.expandedCard ? weatherDetail : weatherBody
            case "user": return userBody
            case "apps": return card.expandedCard ? appsDetail : appsBody
            case "clipboard": return card.expandedCard ? clipboardDetail : clipboardBody
            case "notes": return card.expandedCard ? notesDetail : notesBody
            case "accounts":
                if (card.compactAccounts) return accountsCompact
                // Read again when a dialog opens or closes.
                panelModel.accounts.interaction
                if (card.dashboardModel.accountCardBody() === "dialog") return accountDialog
                return card.accountsExpanded ? accountsInline : accountsBody
            case "files": return slotBody
            // On the board the plugins are the unified card's plugins panel;
            // where they are drawn as a card of their own, their own list.
            case "plugins": return card.plannedView === "unifiedCard" ? pluginsBoard : slotBody
            default: return captionBody
            }
        }
    }
    }

    }
    // Scrolls the body so the span [top, bottom] of `item` (a part of it)
    // shows whole, clear of the fades. The body's column takes its new
    // height only when it is next laid out: until the span lies inside the
    // scrolled content it is shown again as that grows.
    property var shownSpan: null
    function showBodySpan(item, top, bottom) {
        shownSpan = {item: item, top: top, bottom: bottom}
        placeShownSpan()
    }
    function placeShownSpan() {
        const span = shownSpan
        if (!span || !span.item) {
            shownSpan = null
            return
        }
        const at = span.item.mapToItem(bodyScroll.contentItem, 0, span.top).y
        const end = at + span.bottom - span.top
        bodyScroll.contentY = ShellRules.scrollShowing(bodyScroll.contentY, bodyScroll.height, bodyScroll.contentHeight,
                                                       at, end, bodyCue.showsFades)
        if (end <= bodyScroll.contentHeight + 0.5) shownSpan = null
    }
    // A body that runs past its card (an expanded module's least height in a
    // lower card) shows where it stands and that more lies below, its bar
    // in the room the body's content leaves it.
    ScrollCue {
        id: bodyCue
        objectName: "tessory.workspace.card-cue." + card.module
        flickable: bodyScroll
        // The expanded notes hold scroll views of their own (the list, the
        // editor) that stand at the card's edges when it scrolls: a fade
        // there is a dark band over their first line. The bar says it.
        showsFades: !(card.module === "notes" && card.expandedCard)
    }

    Component {
        id: accountsBody
        WorkspaceChatGPTCard {
            dashboardModel: card.dashboardModel
            module: card.module
            pluginsSource: card.pluginsSource
            cardWidth: card.width
            cardHeight: card.height
        }
    }
    Component {
        id: accountsCompact
        WorkspaceChatGPTCard {
            dashboardModel: card.dashboardModel
            module: "accounts"
            compactAccounts: true
            pluginsSource: card.pluginsSource
        }
    }
    Component {
        id: accountsInline
        WorkspaceAccountInline {
            dashboardModel: card.dashboardModel
            headerBand: 18 + card.frame.accountsSpacing
            // The header leaves the collapse its room, 8 apart.
            headerWidth: Math.max(bodyScroll.width - (actions.visible ? actions.width + 8 : 0), 0)
            cardWidth: card.width
            cardHeight: card.height
        }
    }
    Component {
        id: pluginsBoard
        WorkspaceChatGPTCard { dashboardModel: card.dashboardModel; module: "plugins"; pluginsSource: card.pluginsSource }
    }
    // The account dialogs keep the size they have on a page; in a card lower
    // than a dialog needs, the import form's editor gives way first, and
    // below a dialog's least height it scrolls, so its text stays readable
    // and every control in reach.
    Component {
        id: accountDialog
        Item {
            // The home grows until the dialog has its own height here; only
            // where the screen has no more room does it scroll.
            readonly property real shortfall: dialog.implicitHeight - holder.height
            // The report runs a turn later, when the dialog may already be
            // gone (the form closed, the view torn down) and with it the
            // names it reads: then there is nothing to report.
            property bool alive: true
            onShortfallChanged: Qt.callLater(report)
            Component.onCompleted: Qt.callLater(report)
            Component.onDestruction: alive = false
            function report() {
                if (!alive || typeof panelModel === "undefined" || !panelModel || !holder) return
                if (holder.height > 0) panelModel.accounts.reportCardRoom(dialog.implicitHeight, holder.height)
            }
            Flickable {
                id: holder
                anchors.fill: parent
                clip: true
                contentWidth: width
                contentHeight: Math.max(height, dialog.leastHeight)
                boundsBehavior: Flickable.StopAtBounds
                AccountInteractionContent {
                    id: dialog
                    // The import form takes the height it needs, in the
                    // middle of a card taller than that, so no empty band
                    // opens inside it; the other dialogs centre themselves.
                    readonly property bool ownHeight: values.kind === "import" && implicitHeight > 0
                    width: holder.width
                    height: ownHeight ? Math.max(Math.min(holder.height, implicitHeight), leastHeight)
                                      : holder.contentHeight
                    y: (holder.contentHeight - height) / 2
                }
            }
            // The form runs past the card: its bar and fade say so.
            ScrollCue {
                objectName: "tessory.workspace.account-dialog.cue"
                flickable: holder
            }
        }
    }
    Component { id: musicDetail; WorkspaceMusicDetail { dashboardModel: card.dashboardModel } }
    Component { id: weatherDetail; WorkspaceWeatherDetail { dashboardModel: card.dashboardModel } }
    Component {
        id: notesDetail
        NotesModuleView {
            notes: panelModel.notes
            // The room under the title row, not the scroll view's height,
            // which follows the content this sizes.
            sightHeight: Math.max(card.bodyHeight - card.contentTop, 0)
            onEditorPlaced: (top, bottom) => card.showBodySpan(this, top, bottom)
        }
    }
    Component { id: userBody; WorkspaceUserCard { dashboardModel: card.dashboardModel; viewHeight: bodyScroll.height; expanded: card.expandedCard } }
    Component { id: musicBody; WorkspaceMusicRow { dashboardModel: card.dashboardModel } }
    Component { id: weatherBody; WorkspaceWeatherBody { dashboardModel: card.dashboardModel } }
    Component { id: appsBody; WorkspaceAppsBody { dashboardModel: card.dashboardModel } }
    Component { id: appsDetail; WorkspaceAppsDetail { dashboardModel: card.dashboardModel } }
    // The saved texts take no click while an update installs.
    Component {
        id: clipboardBody
        WorkspaceClipboardTile {
            dashboardModel: card.dashboardModel
            enabled: card.dashboardModel.values.utilityActionsDisabled !== true
        }
    }
    // The expanded clipboard card is the history itself, filling the card;
    // each time it appears is a new visit of the list.
    Component { id: clipboardDetail; Pages.ClipboardPage { implicitHeight: 0 } }
    Component { id: notesBody; QuickNoteView { notes: panelModel.notes; dashboardModel: card.dashboardModel } }
    Component {
        id: slotBody
        Loader {
            source: card.module === "files" ? card.fileSectionSource : card.pluginsSource
            // The plugins' own list follows the card's planned presentation;
            // its "Show all" asks for the plugins card expanded, with the
            // room notice when the home has no room for it.
            onLoaded: {
                if (card.module === "files" && item.guideCovers !== undefined)
                    item.guideCovers = Qt.binding(() => Math.max(card.guideCovers - card.contentTop, 0))
                if (card.module !== "plugins") return
                item.presentation = Qt.binding(() => card.presentation)
                item.showAllAvailable = true
                item.showAllRequested.connect(() => card.dashboardModel.requestExpansion("plugins", true))
            }
        }
    }
    Component {
        id: captionBody
        Text {
            textFormat: Text.PlainText
            text: (card.dashboardModel.values.language, card.dashboardModel.text("显示全部"))
            color: "#99ffffff"
            font.pixelSize: 11
        }
    }
}
