// A recessed plate behind a well or card of the panel: a faint diagonal
// gradient, a dark inner shade along the top and leading edges and a light
// one along the bottom and trailing edges, so the surface looks sunken, and
// a highlight over the whole. Decoration only: it takes no presses and is
// hidden from accessibility.
import QtQuick
import Tessory.Shell 1.0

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
    // The gradient and both shades: painted once for each size and look and
    // copied for every plate that shows it (a page of empty slots shows six
    // alike).
    WorkspaceInsetPicture {
        objectName: "insetPlate"
        anchors.fill: parent
        radius: inset.radius
        shadowScale: inset.shadowScale
        lightShadeOpacity: inset.lightShadeOpacity
        shape: inset.shape
    }
    Rectangle {
        objectName: "insetHighlight"
        visible: !inset.shape || inset.shape.length === 0
        anchors.fill: parent
        radius: inset.radius
        color: inset.highlight
    }
    // Painted only while it shows: the engine asks every new canvas for a
    // paint, and a plate without a highlight would paint it for nothing.
    Canvas {
        id: shapedHighlight
        visible: !!inset.shape && inset.shape.length > 0 && inset.highlight.a > 0
        anchors.fill: parent
        onVisibleChanged: if (visible) requestPaint()
        onPaint: {
            if (!visible) return
            const ctx = getContext("2d")
            ctx.reset()
            ctx.fillStyle = inset.highlight
            inset.outline(ctx, 0, 0, width, height, inset.radius)
            ctx.fill()
        }
    }

    function repaint() {
        if (shapedHighlight.visible) shapedHighlight.requestPaint()
    }
    onWidthChanged: repaint()
    onHeightChanged: repaint()
    onRadiusChanged: repaint()
    onShapeChanged: repaint()
    onHighlightChanged: repaint()
}
