// A recessed plate behind a well or card of the panel: a faint diagonal
// gradient, a dark inner shade along the top and leading edges and a light
// one along the bottom and trailing edges, so the surface looks sunken, and
// a highlight over the whole. Decoration only: it takes no presses and is
// hidden from accessibility.
import QtQuick

Item {
    id: inset
    property real radius: 10
    // Scales every shade's offset and blur.
    property real shadowScale: 1
    property bool focused: false
    // The desktop's raised-contrast setting (none on this platform's panel).
    property bool increasedContrast: false
    property color highlight: "transparent"
    // The plate's shape as path steps in its own coordinates ({x, y} lines,
    // {curve, cx, cy} quadratic curves); a rounded rectangle of `radius`
    // when empty. Its shades are the shape grown or shrunk about the plate.
    property var shape: []
    readonly property real lightShadeOpacity: increasedContrast ? 0.18 : (focused ? 0.15 : 0.12)

    enabled: false
    Accessible.ignored: true

    function outline(ctx, x, y, w, h, r) {
        ctx.beginPath()
        if (!shape || shape.length === 0 || width <= 0 || height <= 0) {
            ctx.roundedRect(x, y, w, h, r, r)
            return
        }
        const sx = w / width
        const sy = h / height
        for (let i = 0; i < shape.length; ++i) {
            const step = shape[i]
            if (i === 0) ctx.moveTo(x + step.x * sx, y + step.y * sy)
            else if (step.curve) ctx.quadraticCurveTo(x + step.cx * sx, y + step.cy * sy, x + step.x * sx, y + step.y * sy)
            else ctx.lineTo(x + step.x * sx, y + step.y * sy)
        }
        ctx.closePath()
    }
    // An inner shade on its own layer: the shape in the colour, less the
    // shape moved by (dx, dy) and blurred by `blur`, which leaves the colour
    // along the edges that face away from the offset. The blur is a ramp of
    // cuts, each a little larger than the last, across the blur's width.
    function paintShade(canvas, colour, dx, dy, blur) {
        const ctx = canvas.getContext("2d")
        ctx.reset()
        if (width <= 0 || height <= 0)
            return
        ctx.fillStyle = colour
        outline(ctx, 0, 0, width, height, radius)
        ctx.fill()
        ctx.globalCompositeOperation = "destination-out"
        ctx.fillStyle = "black"
        ctx.globalAlpha = 0.45
        const steps = 8
        // A blur of radius R spreads the edge over about R either side.
        const spread = 2 * blur * shadowScale
        for (let i = 0; i < steps; ++i) {
            const grow = spread / 2 - (i + 0.5) * spread / steps
            outline(ctx, dx * shadowScale - grow, dy * shadowScale - grow, width + 2 * grow, height + 2 * grow,
                    Math.max(radius + grow, 0))
            ctx.fill()
        }
    }
    function repaint() {
        plate.requestPaint()
        darkShade.requestPaint()
        lightShade.requestPaint()
    }

    Canvas {
        id: plate
        objectName: "insetPlate"
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const gradient = ctx.createLinearGradient(0, 0, width, height)
            gradient.addColorStop(0, Qt.rgba(0, 0, 0, 0.09))
            gradient.addColorStop(0.5, Qt.rgba(0, 0, 0, 0.015))
            gradient.addColorStop(1, Qt.rgba(1, 1, 1, 0.02))
            ctx.fillStyle = gradient
            inset.outline(ctx, 0, 0, width, height, inset.radius)
            ctx.fill()
        }
    }
    Canvas {
        id: darkShade
        anchors.fill: parent
        onPaint: inset.paintShade(darkShade, Qt.rgba(0, 0, 0, 0.62), 3.8, 4.4, 6.4)
    }
    Canvas {
        id: lightShade
        anchors.fill: parent
        onPaint: inset.paintShade(lightShade, Qt.rgba(1, 1, 1, inset.lightShadeOpacity), -2.7, -3.2, 6.1)
    }
    Rectangle {
        objectName: "insetHighlight"
        visible: !inset.shape || inset.shape.length === 0
        anchors.fill: parent
        radius: inset.radius
        color: inset.highlight
    }
    Canvas {
        id: shapedHighlight
        visible: !!inset.shape && inset.shape.length > 0 && inset.highlight.a > 0
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.fillStyle = inset.highlight
            inset.outline(ctx, 0, 0, width, height, inset.radius)
            ctx.fill()
        }
    }

    onWidthChanged: repaint()
    onHeightChanged: repaint()
    onRadiusChanged: repaint()
    onShadowScaleChanged: repaint()
    onShapeChanged: { repaint(); shapedHighlight.requestPaint() }
    onHighlightChanged: shapedHighlight.requestPaint()
    onLightShadeOpacityChanged: lightShade.requestPaint()
}
