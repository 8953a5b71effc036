// The face of a console key, drawn behind its label. Up: a grey from light
// at the top-left to dark at the bottom-right, a dark shadow below right and a
// faint light one above left, so the key stands off the desk. Down (selected
// or pressed): a recessed plate, lit faintly mint when selected. The change
// between the two is not animated.
import QtQuick

Canvas {
    id: face
    property bool down: false
    property bool selected: false
    property real radius: 13
    // How far the up key's shadows reach past its edges.
    readonly property real reach: 8
    readonly property string look: down ? (selected ? "down-selected" : "down") : "up"

    x: -reach
    y: -reach
    width: parent ? parent.width + 2 * reach : 0
    height: parent ? parent.height + 2 * reach : 0
    Accessible.ignored: true
    // Its shadows reach past the key on purpose.
    property bool layoutOverlay: true
    onLookChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    function keyPath(ctx, inset) {
        ctx.beginPath()
        ctx.roundedRect(reach + inset, reach + inset, width - 2 * (reach + inset), height - 2 * (reach + inset),
                        radius - inset, radius - inset)
    }

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const w = width - 2 * reach
        const h = height - 2 * reach
        if (w <= 0 || h <= 0)
            return
        if (!down) {
            const gradient = ctx.createLinearGradient(reach, reach, reach + w, reach + h)
            gradient.addColorStop(0, Qt.rgba(0.25, 0.25, 0.25, 1))
            gradient.addColorStop(1, Qt.rgba(0.155, 0.155, 0.155, 1))
            ctx.fillStyle = gradient
            // The dark shadow first, then the light one over the key and it.
            ctx.shadowColor = Qt.rgba(0, 0, 0, 0.6)
            ctx.shadowBlur = 4
            ctx.shadowOffsetX = 1
            ctx.shadowOffsetY = 3
            keyPath(ctx, 0)
            ctx.fill()
            ctx.shadowColor = Qt.rgba(1, 1, 1, 0.06)
            ctx.shadowBlur = 5
            ctx.shadowOffsetX = -2
            ctx.shadowOffsetY = -2
            keyPath(ctx, 0)
            ctx.fill()
            return
        }
        // The recessed plate: a dark ground whose upper edge is shaded
        // inward (the plate's shadow at 0.74 of its strength).
        ctx.fillStyle = Qt.rgba(0.075, 0.075, 0.08, 1)
        keyPath(ctx, 0)
        ctx.fill()
        ctx.save()
        keyPath(ctx, 0)
        ctx.clip()
        ctx.shadowColor = Qt.rgba(0, 0, 0, 0.6 * 0.74)
        ctx.shadowBlur = 6
        ctx.shadowOffsetX = 0
        ctx.shadowOffsetY = 2
        ctx.lineWidth = 8
        ctx.strokeStyle = Qt.rgba(0, 0, 0, 1)
        keyPath(ctx, -4)
        ctx.stroke()
        ctx.restore()
        if (selected) {
            ctx.fillStyle = Qt.rgba(0x63 / 255, 0xe6 / 255, 0xbe / 255, 0.035)
            keyPath(ctx, 0)
            ctx.fill()
        }
        ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.05)
        ctx.lineWidth = 1
        keyPath(ctx, 0.5)
        ctx.stroke()
    }
}
