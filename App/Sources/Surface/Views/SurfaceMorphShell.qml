// The shell body: the glass that follows the animated contour, pinned to the
// top centre of the final frame, and the two content layers that keep the
// final frame: the compact strip at the top and the control centre's
// product content. Each layer's opacity, clicks and accessibility come from
// the model's phase values; the lengths from ShellRules.
import QtQuick
import Tessory.Shell 1.0

Item {
    id: shell

    // The identity boundary's summary; its channel label names the surface.
    required property var boundary
    objectName: boundary.identifier
    readonly property var compact: panelModel.compact
    readonly property string page: panelModel.navigation.page
    readonly property var metrics: ShellRules.metrics(page, compact.expandedWidth, compact.expandedHeight,
                                                      compact.surfaceWidth, compact.maximumSurfaceWidth,
                                                      compact.screenEdgeInset)
    readonly property var hover: ShellRules.hoverEffect(compact.hoverEffectActive, compact.reducedMotion)
    readonly property bool leavingStrip: compact.targetStage === "quick" || compact.targetStage === "controlCenter"
                                         || compact.stage === "quick" || compact.stage === "controlCenter"
                                         || compact.expansion > 0
    // From when anything first heads away from the strip until the panel
    // has been back at the strip for a while (PanelContent decides).
    Binding { target: PanelContent; property: "leavingStrip"; value: shell.leavingStrip }
    Binding { target: PanelContent; property: "page"; value: shell.page }
    Binding { target: PanelContent; property: "window"; value: shell.Window.window }
    readonly property bool expandedContentWanted: PanelContent.retained
    // The shown page's type, compiled on the engine's loading thread from the
    // moment the content is wanted, beside the making of the frame around it
    // (whose page loader would otherwise start it only once that frame is made).
    property var pageTypeInAdvance: null
    onExpandedContentWantedChanged: {
        const source = ShellRules.pageComponent(page)
        if (!expandedContentWanted)
            pageTypeInAdvance = null
        else if (pageTypeInAdvance === null && source.toString() !== "")
            pageTypeInAdvance = Qt.createComponent(source, Component.Asynchronous)
    }

    // The final frame; the glass below follows the rendered contour inside it.
    width: Math.max(metrics.fallbackWidth, compact.surfaceWidth)
    height: Math.max(metrics.fallbackHeight, compact.surfaceHeight)
    opacity: compact.shellOpacity
    enabled: compact.hitTestEnabled
    focus: true
    Keys.onEscapePressed: (event) => { event.accepted = panelModel.escape() }
    // The shell holds the keys, so Return on the open quit card is heard here:
    // it cancels the quit while the card's buttons take input.
    Keys.onReturnPressed: (event) => {
        event.accepted = panelModel.quit.presented && panelModel.settings.values.quitButtonsEnabled === true
        if (event.accepted) panelModel.quit.cancel()
    }
    transform: Scale {
        origin.x: shell.width / 2
        origin.y: 0
        xScale: shell.hover.scale
        yScale: shell.hover.scale
        // The hover grows and brightens the shell gently: 0.08 s ease-out
        // with reduced motion, 0.18 s ease-in-out otherwise.
        Behavior on xScale { NumberAnimation { duration: shell.hover.duration; easing.type: shell.hoverEasing } }
        Behavior on yScale { NumberAnimation { duration: shell.hover.duration; easing.type: shell.hoverEasing } }
    }
    readonly property int hoverEasing: hover.easeOut ? Easing.OutQuad : Easing.InOutQuad
    property real hoverBrightness: hover.brightness
    Behavior on hoverBrightness { NumberAnimation { duration: shell.hover.duration; easing.type: shell.hoverEasing } }

    Accessible.role: Accessible.Grouping
    Accessible.name: compact.accessibilityLabel
    Accessible.description: compact.accessibilityHint
    Accessible.ignored: !compact.accessibilityVisible
    // The build channel's text (Qt Quick keeps no text value for an
    // assistive technology; automation reads it here).
    readonly property string accessibleValue: compact.accessibilityValue
    // The room the views' hover tips keep to: the contour's body, outside
    // which the panel's window is cut away; its sides stand the glass's
    // shoulder inside the glass's box.
    readonly property rect helpArea: Qt.rect(glass.x + glass.bodyInset, glass.y,
                                             Math.max(0, glass.width - 2 * glass.bodyInset),
                                             Math.max(0, glass.height - shell.compact.launcherHeight))

    // The stage actions, on the surface's content: its default action in
    // presence opens Quick, the named "open the control centre" in Quick
    // opens it; none in the other stages, where the element steps out of
    // the tree. Each request passes the stage action's safety contract.
    // First among the children, so every other element is found above it.
    SurfaceStageAccessibilityActions {
        id: stageActions
        objectName: "tessory.surface.stage-actions"
        anchors.fill: parent
        stage: shell.compact.stage
        language: shell.compact.language
        accessibleName: shell.compact.accessibilityLabel
        accessibleDescription: shell.compact.accessibilityHint
        Accessible.ignored: !offersActions
        onOpenQuick: panelModel.performStageAction("openQuick")
        onOpenControlCenter: panelModel.performStageAction("openControlCenter")
    }

    // The glass: a tinted fill of the contour (see the views' note on what
    // stands in for the system blur).
    SurfaceShellShape {
        id: glass
        objectName: "glass"
        width: shell.compact.surfaceWidth
        height: shell.compact.surfaceHeight
        x: (shell.width - width) / 2
        y: 0
        cornerRadius: shell.compact.cornerRadius
        launcherHeight: shell.compact.launcherHeight
        launcherWidth: shell.compact.launcherWidth
        color: Qt.lighter(shell.compact.fillColor, 1 + shell.hoverBrightness)
        rimColor: Qt.rgba(1, 1, 1, 0.10)
        Accessible.ignored: true
    }

    // Around the contour while an update is offered or on its way in, and
    // only on a visible panel that is not on its way to hidden. A hidden
    // item still repaints when its shape changes, so the glow follows the
    // contour only while it shows.
    ProductUpdateGlow {
        id: glow
        objectName: "tessory.update.glow"
        visible: ShellRules.showsUpdateGlow(shell.compact.motionVisible, shell.compact.targetStage,
                                            panelModel.updates.hasGlow)
        width: glow.visible ? shell.compact.surfaceWidth : 0
        height: glow.visible ? shell.compact.surfaceHeight : 0
        x: (shell.width - width) / 2
        y: 0
        cornerRadius: glow.visible ? shell.compact.cornerRadius : 0
        launcherHeight: glow.visible ? shell.compact.launcherHeight : 0
        reducedMotion: shell.compact.reducedMotion
        enabled: false
        Accessible.ignored: true
    }

    CompactLayer {
        objectName: "compactLayer"
        y: shell.compact.screenEdgeInset + 5
        anchors.horizontalCenter: parent.horizontalCenter
        width: ShellRules.stripWidth(shell.compact.budgetSurfaceWidth, shell.compact.maximumSurfaceWidth)
        opacity: shell.compact.compactOpacity
        visible: opacity > 0
        enabled: shell.compact.compactInteractive
        Accessible.ignored: !shell.compact.compactAccessible
    }

    // The expanded content, cut to the panel's interior: 10 points inside
    // the contour's sides and top; at the bottom 10 above the body's lower
    // edge while the contour grows or shrinks, and once it is at its final
    // height the tab's lower edge, where the home's dock stands.
    Item {
        id: interior
        objectName: "expandedInterior"
        readonly property var rect: ShellRules.interior(shell.compact.surfaceWidth, shell.compact.surfaceHeight,
                                                        shell.width, shell.compact.screenEdgeInset,
                                                        shell.compact.launcherHeight, shell.height)
        x: rect.x
        y: rect.y
        width: rect.width
        height: rect.height
        clip: true
        opacity: shell.compact.expandedOpacity
        visible: opacity > 0
        enabled: shell.compact.expandedInteractive
        Accessible.ignored: !shell.compact.expandedInteractive

        // Made when the surface leaves the strip, incubated while the morph
        // runs (the phases keep it transparent at the start), and released a
        // while after the panel closed. A panel that only ever shows the
        // strip never loads the pages, their fonts or what they bring in.
        Loader {
            id: expandedContent
            objectName: "productContentLoader"
            x: (shell.width - width) / 2 - interior.x
            y: shell.compact.screenEdgeInset + shell.metrics.expandedTopPadding - interior.y
            width: shell.metrics.contentWidth
            height: shell.metrics.contentHeight
            active: shell.expandedContentWanted
            asynchronous: true
            sourceComponent: ProductContentFrame {
                objectName: "productContent"
                page: shell.page
                language: shell.compact.language
            }
        }
    }
}
