// The workspace dashboard: one card per frame of the viewport plan, placed
// where panelModel.dashboard planned it for this size, in the planned
// presentation. The plan, the expansion and every card's row come from the
// model; the view only draws them and forwards the user's choices. It tells
// the model while it is shown, so the modules' services run only then.
// While the arrangement is unlocked every card but the user's and the notes'
// carries a drag surface; after each layout (and at each press on one) the
// cards' frames as drawn go to the arrangement, which decides the drag.
import QtQuick
import ".."
import "../workspace"
import Tessory.Shell 1.0

Item {
    id: dashboard
    objectName: "tessory.workspace.dashboard"
    property var dashboardModel: panelModel.dashboard
    // Filled at merge by the pages that own these modules.
    property url fileSectionSource: ""
    property url pluginsSource: ""
    property var cards: []
    // The planned card of each module, by its name.
    property var planMap: ({})
    property bool planInsufficient: false
    property var promotionFrame: ({})
    property var launcherShelf: ({})
    readonly property bool appsEnabled: (panelModel.workspace.values.enabledModules || []).indexOf("apps") >= 0
    readonly property bool arrangementUnlocked: panelModel.workspace.values.arrangementUnlocked === true
    readonly property var feed: dashboardModel.arrangement
    // The dragged card ("" when none) and where it floats in the canvas.
    readonly property string draggedModule: feed.values.source || ""
    // The launcher dock's own height below the canvas (0 while it is not
    // attached; the panel grows by it).
    readonly property real dockHeight: appsEnabled ? Math.max(dashboardModel.dock.values.height || 0, 0) : 0
    onDockHeightChanged: replan()

    // How long the cards and the drop placeholder glide to the plan just
    // made: the model's rule for what changed (none for a resize).
    property int cardMotionMs: 0
    // How the cards glide to the plan just made: in and out, for a new
    // order or expansion.
    readonly property var cardGlide: ({milliseconds: cardMotionMs, easesOut: false})
    property string plannedExpansion: ""
    function replan() {
        // Cards are rebuilt only when the plan changed, so their state lasts.
        const next = dashboardModel.plan(width, Math.max(canvas.height, 0))
        if (JSON.stringify(next) !== JSON.stringify(cards)) {
            const byModule = {}
            for (let index = 0; index < next.length; ++index) byModule[next[index].module] = next[index]
            const order = list => list.map(card => card.module).join(" ")
            const expansion = dashboardModel.values.expandedModule || ""
            cardMotionMs = dashboardModel.cardMotion(cards.length > 0 && order(next) !== order(cards),
                                                     cards.length > 0 && expansion !== plannedExpansion)
            plannedExpansion = expansion
            cards = next
            // A card whose module leaves the plan goes before the plan does.
            const staying = placedModules.filter(module => byModule[module] !== undefined)
            if (staying.length !== placedModules.length) placedModules = staying
            planMap = byModule
            placeCards(next)
        }
        planInsufficient = dashboardModel.lastPlanInsufficient()
        const promotion = dashboardModel.promotionFrame()
        if (JSON.stringify(promotion) !== JSON.stringify(promotionFrame)) promotionFrame = promotion
        const shelf = dashboardModel.launcherShelf()
        if (JSON.stringify(shelf) !== JSON.stringify(launcherShelf)) launcherShelf = shelf
        reportGeometry()
    }
    // The modules whose cards are drawn: a card stays the same item from
    // plan to plan (a new order or expansion moves it), so it glides to its
    // new place; only a module that comes or goes makes or drops one, and the
    // cards are then made again in the plan's order.
    property var placedModules: []
    function placeCards(next) {
        const names = next.map(card => card.module)
        if (names.slice().sort().join(" ") !== placedModules.slice().sort().join(" ")) placedModules = names
    }
    // The planned frames where the canvas draws them, the canvas, the area
    // above the dock and the hosting root, all in the root's own coordinates:
    // the panel's window shows a part of its root, moved by the window's
    // origin, and grows and shrinks with the contour (during a drag too),
    // while the root and the cards on it stay where they are.
    function reportGeometry() {
        const content = dashboard.Window.contentItem
        if (!content) return
        const root = content.children.length === 1 ? content.children[0] : content
        const frames = []
        for (let index = 0; index < cards.length; ++index) {
            const card = cards[index]
            const r = canvas.mapToItem(root, card.x, card.y, card.width, card.height)
            frames.push({module: card.module, x: r.x, y: r.y, width: r.width, height: r.height})
        }
        feed.report(frames, canvas.mapToItem(root, 0, 0, canvas.width, canvas.height),
                    dashboard.mapToItem(root, 0, 0, dashboard.width, Math.max(dashboard.height - dockHeight, 0)),
                    Qt.rect(0, 0, root.width, root.height))
    }
    onWidthChanged: replan()
    onHeightChanged: replan()
    property string drawnLanguage: ""
    Connections {
        target: dashboard.dashboardModel
        function onChanged() {
            // Every card is drawn again in a new language (not while the
            // first cards are still being made).
            if (dashboard.drawnLanguage !== "" && dashboard.drawnLanguage !== dashboard.dashboardModel.values.language) {
                dashboard.drawnLanguage = dashboard.dashboardModel.values.language
                dashboard.cards = []
                dashboard.placedModules = []
            }
            dashboard.replan()
        }
    }
    Connections {
        target: panelModel.workspace
        function onChanged() { dashboard.replan() }
    }
    Component.onCompleted: {
        drawnLanguage = dashboardModel.values.language
        dashboardModel.setShown(true)
        replan()
    }
    Component.onDestruction: dashboardModel.setShown(false)

    Item {
        id: canvas
        objectName: "tessory.workspace.canvas"
        anchors.fill: parent
        anchors.topMargin: 8
        // Later, not inside the change of the notice that moved it.
        onHeightChanged: Qt.callLater(dashboard.replan)
        anchors.bottomMargin: 7 + dashboard.dockHeight

        // The light follows the pointer over the cards; it never takes a hit.
        HoverHandler {
            id: hover
            onPointChanged: dashboard.dashboardModel.trackPointer(point.position.x, point.position.y)
            onHoveredChanged: if (!hovered) dashboard.dashboardModel.clearLight()
        }

        // The promotion slot (the daily news while they are shown), never
        // while the arrangement is unlocked.
        Loader {
            objectName: "tessory.workspace.promotion-frame"
            active: dashboard.promotionFrame.width !== undefined && !dashboard.arrangementUnlocked
            visible: active
            x: dashboard.promotionFrame.x || 0
            y: dashboard.promotionFrame.y || 0
            z: 1
            width: dashboard.promotionFrame.width || 0
            height: dashboard.promotionFrame.height || 0
            source: "../promotions/WorkspaceNewsOrPromotion.qml"
        }
        // While the cards are being arranged the slot shows no promotion,
        // only its place: a card's ground holding a recess where the
        // promotion comes back, so the board keeps no hole there.
        WorkspaceModuleSurface {
            id: promotionPlace
            objectName: "tessory.workspace.promotion-place"
            readonly property real reach: shadowReach
            visible: dashboard.promotionFrame.width !== undefined && dashboard.arrangementUnlocked
            x: (dashboard.promotionFrame.x || 0) - reach
            y: (dashboard.promotionFrame.y || 0) - reach
            z: 1
            width: (dashboard.promotionFrame.width || 0) + 2 * reach
            height: (dashboard.promotionFrame.height || 0) + 2 * reach
            expanded: false
            Accessible.ignored: true
            WorkspaceInsetSurface {
                x: promotionPlace.reach + 12
                y: promotionPlace.reach + 12
                width: Math.max(0, (dashboard.promotionFrame.width || 0) - 24)
                height: Math.max(0, (dashboard.promotionFrame.height || 0) - 24)
                radius: 12
                shadowScale: 1
            }
        }

        // The launcher shelf: one ground under the apps and plugins cards
        // stacked as one column, while no card is dragged.
        WorkspaceModuleSurface {
            objectName: "tessory.workspace.launcher-shelf"
            readonly property real reach: shadowReach
            visible: dashboard.launcherShelf.width !== undefined && dashboard.draggedModule === ""
            x: (dashboard.launcherShelf.x || 0) - reach
            y: (dashboard.launcherShelf.y || 0) - reach
            width: (dashboard.launcherShelf.width || 0) + 2 * reach
            height: (dashboard.launcherShelf.height || 0) + 2 * reach
            expanded: false
            Accessible.ignored: true
        }

        // Where the dragged card was planned: the place it will take, a
        // recess in the card's contour with the accent's faint light.
        WorkspaceInsetSurface {
            readonly property var planned: dashboard.planMap[dashboard.draggedModule]
            objectName: "tessory.workspace.drop-placeholder"
            visible: dashboard.draggedModule !== "" && planned !== undefined
            x: planned ? planned.x : 0
            y: planned ? planned.y : 0
            width: planned ? planned.width : 0
            height: planned ? planned.height : 0
            radius: 18
            shadowScale: 1
            highlight: Qt.rgba(0.04, 0.52, 1, 0.14)
            Behavior on x { enabled: dashboard.cardMotionMs > 0; NumberAnimation { duration: dashboard.cardMotionMs; easing.type: Easing.InOutQuad } }
            Behavior on y { enabled: dashboard.cardMotionMs > 0; NumberAnimation { duration: dashboard.cardMotionMs; easing.type: Easing.InOutQuad } }
        }

        Repeater {
            model: dashboard.placedModules
            delegate: WorkspaceModuleCard {
                id: placed
                required property string modelData
                readonly property var planned: dashboard.planMap[modelData] || ({})
                readonly property bool dragged: dashboard.draggedModule === modelData
                                                && dashboard.feed.values.x !== undefined
                // Where the plan puts it first; from then on `placeCard` moves it.
                x: planned.x || 0
                y: planned.y || 0
                width: planned.width || 0
                height: planned.height || 0
                z: dragged ? 10 : 0
                lifted: dragged
                module: modelData
                presentation: planned.presentation || "normal"
                plannedView: planned.view || ""
                plannedExpansion: planned.expansionInForce === true
                dashboardModel: dashboard.dashboardModel
                fileSectionSource: dashboard.fileSectionSource
                pluginsSource: dashboard.pluginsSource
                ownGround: (dashboard.launcherShelf,
                            dashboard.dashboardModel.cardDrawsOwnSurface(modelData, dashboard.draggedModule !== ""))
                // Rearranging: no card acts; dragging: no card takes a hit.
                enabled: !dashboard.arrangementUnlocked && dashboard.draggedModule === ""

                // How the card last went to its place ({milliseconds,
                // easesOut}); the dragged card follows the pointer from where
                // it began, unanimated, and glides to its place when dropped.
                property var lastGlide: ({milliseconds: 0, easesOut: false})
                readonly property bool gliding: glideAnimation.running
                property bool floatedLast: false
                function floatsNow() {
                    const values = dashboard.feed.values
                    return (values.source || "") === modelData && values.x !== undefined
                }
                function placeCard(planMotion) {
                    if (planned.width === undefined) return
                    const floats = floatsNow()
                    let motion = planMotion
                    if (floats || floatedLast)
                        motion = dashboard.dashboardModel.cardGlide(false, false, floats !== floatedLast, floats)
                    floatedLast = floats
                    const values = dashboard.feed.values
                    const toX = floats ? values.x : planned.x
                    const toY = floats ? values.y : planned.y
                    glideAnimation.stop()
                    lastGlide = motion
                    if (motion.milliseconds > 0 && (x !== toX || y !== toY || width !== planned.width || height !== planned.height)) {
                        glideX.to = toX
                        glideY.to = toY
                        glideWidth.to = planned.width
                        glideHeight.to = planned.height
                        glideAnimation.start()
                    } else {
                        x = toX
                        y = toY
                        width = planned.width
                        height = planned.height
                    }
                }
                onPlannedChanged: placeCard(dashboard.cardGlide)
                Connections {
                    target: dashboard.feed
                    function onChanged() {
                        if (placed.floatedLast || placed.floatsNow()) placed.placeCard({milliseconds: 0, easesOut: false})
                    }
                }
                ParallelAnimation {
                    id: glideAnimation
                    readonly property int easing: placed.lastGlide.easesOut ? Easing.OutQuad : Easing.InOutQuad
                    NumberAnimation { id: glideX; target: placed; property: "x"; duration: placed.lastGlide.milliseconds; easing.type: glideAnimation.easing }
                    NumberAnimation { id: glideY; target: placed; property: "y"; duration: placed.lastGlide.milliseconds; easing.type: glideAnimation.easing }
                    NumberAnimation { id: glideWidth; target: placed; property: "width"; duration: placed.lastGlide.milliseconds; easing.type: glideAnimation.easing }
                    NumberAnimation { id: glideHeight; target: placed; property: "height"; duration: placed.lastGlide.milliseconds; easing.type: glideAnimation.easing }
                }
            }
        }

        // Over every card but the user's and the notes' while rearranging.
        Repeater {
            model: dashboard.arrangementUnlocked ? dashboard.cards : []
            delegate: WorkspaceModuleDragSurface {
                required property var modelData
                visible: modelData.module !== "user" && modelData.module !== "notes"
                enabled: visible
                x: modelData.x
                y: modelData.y
                z: 11
                width: modelData.width
                height: modelData.height
                surface: visible ? dashboard.feed.dragSurface(modelData.module, this) : null
                label: (dashboard.dashboardModel.values.language, dashboard.dashboardModel.text("拖动调整模块顺序")) + " · "
                       + dashboard.dashboardModel.moduleTitle(modelData.module)
                onArmed: dashboard.reportGeometry()
            }
        }
    }

    // The pinned applications under the canvas, with the picker above it.
    WorkspaceLauncherDock {
        anchors.fill: parent
        z: 10
        dashboardModel: dashboard.dashboardModel
        appsEnabled: dashboard.appsEnabled
        dockHeight: dashboard.dockHeight
        cardTops: {
            const tops = dashboard.cards.map(card => canvas.y + card.y)
            if (dashboard.promotionFrame && dashboard.promotionFrame.y !== undefined)
                tops.push(canvas.y + dashboard.promotionFrame.y)
            return tops
        }
    }

    // The applications module's failure, above the dock; it takes no hits.
    // Its words are the dashboard's notice rule: an English user never
    // reads a Chinese failure (one without an English entry reads as the
    // generic service message).
    Rectangle {
        readonly property var appsState: panelModel.nativeModules.apps.state || ({})
        readonly property string text: (dashboard.dashboardModel.values.language,
                                        dashboard.dashboardModel.noticeText(appsState.source || ""))
        objectName: "tessory.workspace.apps.feedback"
        visible: dashboard.dashboardModel.values.servicesVisible && dashboard.appsEnabled
                 && appsState["case"] === "failed" && (appsState.source || "").length > 0
        z: 15
        anchors.bottom: parent.bottom
        anchors.bottomMargin: dashboard.dockHeight + 6
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(feedback.implicitWidth + 24, Math.max(Math.min(dashboard.width - 16, 420), 0))
        height: feedback.implicitHeight + 12
        radius: 8
        color: "#ee2a2a2e"
        WrappedText {
            id: feedback
            textFormat: Text.PlainText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 24)
            plainText: parent.text
            color: "white"
            font.pixelSize: 11
            wrapMode: Text.Wrap
        }
    }

    Column {
        objectName: "tessory.workspace.empty"
        // No module on the board and no dock: a board whose cards find no
        // room is not empty (the no-room notice speaks then).
        visible: (panelModel.workspace.values.enabledModules, dashboard.dashboardModel.values.expandedModule,
                  dashboard.dashboardModel.showsEmptyState(dashboard.dockHeight))
        anchors.centerIn: parent
        spacing: 10
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: (dashboard.dashboardModel.values.language, dashboard.dashboardModel.text("请到设置启用模块"))
            color: "#99ffffff"
            font.pixelSize: 12
        }
        ShellTextButton {
            objectName: "tessory.workspace.manage-modules"
            anchors.horizontalCenter: parent.horizontalCenter
            label: (dashboard.dashboardModel.values.language, dashboard.dashboardModel.text("管理模块"))
            onActivated: panelModel.navigation.openPage("moduleSettings")
        }
    }
    // The no-room notice lies over the cards at the canvas's foot; it takes
    // no hits. Its ground is the material's colour at full strength, edged
    // with a hairline: with no blur to wash out what lies under it, a card's
    // words would read through a translucent one and mix with its own.
    Rectangle {
        id: insufficientSpace
        objectName: "tessory.workspace.insufficient-space"
        readonly property string text: notice.plainText
        readonly property bool layoutOverlay: true
        // Read as the notice it is; nothing to press.
        Accessible.role: Accessible.StaticText
        Accessible.name: notice.plainText
        visible: dashboard.dashboardModel.values.detailNeedsMoreSpace || dashboard.planInsufficient
        z: 20
        // The canvas's foot.
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 7 + dashboard.dockHeight
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(notice.implicitWidth + 16, canvas.width)
        height: notice.implicitHeight + 8
        radius: 7
        color: "#2c2c2e"
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.12)
        WrappedText {
            id: notice
            textFormat: Text.PlainText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, canvas.width - 16)
            plainText: (dashboard.dashboardModel.values.language, dashboard.dashboardModel.text("当前可用空间不足，请扩大面板后重试。"))
            color: "white"
            font.pixelSize: 11
            wrapMode: Text.Wrap
        }
    }
}
