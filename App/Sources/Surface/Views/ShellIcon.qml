// One icon of the product's catalogue, stroked on its 24 x 24 grid at the
// item's size. Its colour, weight and fill come from the icon environment
// (`panelModel.icons`): the user's icon colour when one is chosen, else
// `color` (the role's colour, or the one its view gives); `preserveForeground`
// keeps `color` whatever the user chose. An interactive icon plays its short
// effect when the pointer reaches it or its button (`buttonHovered`,
// `buttonPressed`), only while the environment permits motion there.
import QtQuick
import Tessory.Shell 1.0

Canvas {
    id: icon
    property string role
    property color color: "white"
    property bool preserveForeground: false
    // Fills its closed shapes whole whatever the appearance (a chosen star).
    property bool solid: false
    // Added to each channel while the button around it shows feedback.
    property real brightness: 0
    property bool interactive: false
    property bool buttonHovered: false
    property bool buttonPressed: false
    // The icon sits in the expanded surface (every icon but the strip's).
    property bool inExpandedSurface: true
    // The subtree lets its icons move (the strip's is switched off while
    // the control centre covers it).
    property bool motionVisible: true

    readonly property var environment: typeof panelModel !== "undefined" && panelModel ? panelModel.icons : null
    readonly property color paintColor: {
        const base = environment ? (environment.revision, environment.paint(icon.color, icon.preserveForeground))
                                 : icon.color
        return Qt.rgba(Math.min(1, Math.max(0, base.r + brightness)), Math.min(1, Math.max(0, base.g + brightness)),
                       Math.min(1, Math.max(0, base.b + brightness)), base.a)
    }
    readonly property real strokeWidth: environment ? environment.strokeWidth : 2
    readonly property bool filled: environment ? environment.filled : false
    readonly property var commands: ShellRules.iconCommands(role)
    // The palette and hierarchical renderings draw the secondary layer lighter.
    readonly property real secondaryOpacity: environment ? (environment.revision, environment.secondaryLayerOpacity) : 1
    // The panel's window is shown (the button around the icon passes it on).
    property bool windowVisible: environment ? environment.windowVisible : true
    readonly property string effect: environment
        ? (environment.revision,
           environment.symbolEffect(role, interactive, enabled,
                                    !inExpandedSurface || environment.expandedVisible, motionVisible, windowVisible))
        : ""
    readonly property bool reaching: hover.hovered || buttonHovered || buttonPressed

    width: 16
    height: 16
    onCommandsChanged: requestPaint()
    onPaintColorChanged: requestPaint()
    onStrokeWidthChanged: requestPaint()
    onFilledChanged: requestPaint()
    onSecondaryOpacityChanged: requestPaint()
    onSolidChanged: requestPaint()
    // Once on each rising edge, never while it stays reached.
    onReachingChanged: if (reaching && effect !== "") play(effect)

    HoverHandler { id: hover; enabled: icon.interactive }

    // The effects are made the first time one plays: most icons never play
    // one, and an icon's eleven animations were a large part of what the
    // first opening of the control centre made.
    property Item effects: null
    transform: effects ? [effects.scaleEffect, effects.rotationEffect] : []
    property int played: 0
    function play(name) {
        played += 1
        if (!effects) effects = effectsComponent.createObject(icon)
        effects.play(name)
    }
    Component {
        id: effectsComponent
        Item {
            readonly property Scale scaleEffect: Scale { id: scaleEffect; origin.x: icon.width / 2; origin.y: icon.height / 2 }
            readonly property Rotation rotationEffect: Rotation { id: rotationEffect; origin.x: icon.width / 2; origin.y: icon.height / 2 }
            function play(name) {
                bounce.stop(); spin.stop(); wiggle.stop(); pulse.stop()
                if (name === "rotate") spin.start()
                else if (name === "wiggle") wiggle.start()
                else if (name === "pulse" || name === "breathe") pulse.start()
                else bounce.start()
            }
            SequentialAnimation {
                id: bounce
                NumberAnimation { target: scaleEffect; properties: "xScale,yScale"; to: 1.18; duration: 110; easing.type: Easing.OutQuad }
                NumberAnimation { target: scaleEffect; properties: "xScale,yScale"; to: 1; duration: 160; easing.type: Easing.OutBack }
            }
            NumberAnimation { id: spin; target: rotationEffect; property: "angle"; from: 0; to: 360; duration: 450; easing.type: Easing.InOutQuad }
            SequentialAnimation {
                id: wiggle
                NumberAnimation { target: rotationEffect; property: "angle"; to: -12; duration: 70 }
                NumberAnimation { target: rotationEffect; property: "angle"; to: 12; duration: 110 }
                NumberAnimation { target: rotationEffect; property: "angle"; to: 0; duration: 70 }
            }
            SequentialAnimation {
                id: pulse
                NumberAnimation { target: icon; property: "opacity"; to: 0.45; duration: 140 }
                NumberAnimation { target: icon; property: "opacity"; to: 1; duration: 180 }
            }
        }
    }

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.scale(width / 24, height / 24)
        ctx.strokeStyle = icon.paintColor
        ctx.fillStyle = icon.paintColor
        ctx.lineWidth = icon.strokeWidth
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        // One path for the whole icon in one colour; one per layer when the
        // secondary layer is lighter.
        const layered = icon.secondaryOpacity < 1
        const c = icon.commands
        let closed = false
        let alpha = 1
        const draw = function() {
            // The filled appearance fills the closed shapes beneath the line;
            // a solid icon fills them whole.
            if (icon.solid && closed) {
                ctx.globalAlpha = alpha
                ctx.fill()
            } else if (icon.filled && closed) {
                ctx.globalAlpha = alpha * 0.35
                ctx.fill()
            }
            ctx.globalAlpha = alpha
            ctx.stroke()
            closed = false
        }
        ctx.beginPath()
        for (let i = 0; i + 6 < c.length; i += 7) {
            switch (c[i]) {
            case 0: ctx.moveTo(c[i + 5], c[i + 6]); break
            case 1: ctx.lineTo(c[i + 5], c[i + 6]); break
            case 2: ctx.bezierCurveTo(c[i + 1], c[i + 2], c[i + 3], c[i + 4], c[i + 5], c[i + 6]); break
            case 3: ctx.closePath(); closed = true; break
            default:
                if (!layered) break
                if (i > 0) draw()
                ctx.beginPath()
                alpha = c[i + 5] > 0 ? icon.secondaryOpacity : 1
                break
            }
        }
        draw()
        ctx.globalAlpha = 1
    }
}
