// The market's small symbols, drawn rather than typed (no installed font has
// them): "chevron.left", "ellipsis.circle", "arrow.down.circle", "arrow.down",
// "arrow.clockwise", "checkmark" and "arrow.up.right.square".
import QtQuick

Canvas {
    id: symbol
    property string name
    property color color: "white"
    implicitWidth: 12
    implicitHeight: 12
    Accessible.ignored: true
    onNameChanged: requestPaint()
    onColorChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const w = width, h = height, s = Math.min(w, h)
        ctx.strokeStyle = symbol.color
        ctx.fillStyle = symbol.color
        ctx.lineWidth = Math.max(1.2, s / 8)
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        const cx = w / 2, cy = h / 2, r = s / 2 - ctx.lineWidth / 2
        const circle = () => { ctx.beginPath(); ctx.arc(cx, cy, r, 0, 2 * Math.PI); ctx.stroke() }
        const downArrow = (top, bottom, wing) => {
            ctx.beginPath(); ctx.moveTo(cx, top); ctx.lineTo(cx, bottom); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(cx - wing, bottom - wing); ctx.lineTo(cx, bottom); ctx.lineTo(cx + wing, bottom - wing); ctx.stroke()
        }
        switch (symbol.name) {
        case "chevron.left":
            ctx.beginPath(); ctx.moveTo(cx + s * 0.2, cy - s * 0.35); ctx.lineTo(cx - s * 0.15, cy); ctx.lineTo(cx + s * 0.2, cy + s * 0.35); ctx.stroke()
            break
        case "ellipsis.circle":
            circle()
            for (let i = -1; i <= 1; ++i) { ctx.beginPath(); ctx.arc(cx + i * s * 0.22, cy, s * 0.06, 0, 2 * Math.PI); ctx.fill() }
            break
        case "arrow.down.circle":
            circle(); downArrow(cy - s * 0.24, cy + s * 0.22, s * 0.16)
            break
        case "arrow.down":
            downArrow(cy - s * 0.38, cy + s * 0.34, s * 0.26)
            break
        case "arrow.clockwise":
            ctx.beginPath(); ctx.arc(cx, cy, r * 0.8, -Math.PI * 0.35, Math.PI * 1.45); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(cx + r * 0.5, cy - r * 0.95); ctx.lineTo(cx + r * 0.55, cy - r * 0.45); ctx.lineTo(cx + r * 0.05, cy - r * 0.45); ctx.stroke()
            break
        case "checkmark":
            ctx.beginPath(); ctx.moveTo(cx - s * 0.32, cy); ctx.lineTo(cx - s * 0.08, cy + s * 0.26); ctx.lineTo(cx + s * 0.34, cy - s * 0.28); ctx.stroke()
            break
        case "arrow.up.right.square":
            ctx.strokeRect(ctx.lineWidth / 2, ctx.lineWidth / 2, w - ctx.lineWidth, h - ctx.lineWidth)
            ctx.beginPath(); ctx.moveTo(cx - s * 0.18, cy + s * 0.18); ctx.lineTo(cx + s * 0.2, cy - s * 0.2); ctx.stroke()
            ctx.beginPath(); ctx.moveTo(cx - s * 0.05, cy - s * 0.2); ctx.lineTo(cx + s * 0.2, cy - s * 0.2); ctx.lineTo(cx + s * 0.2, cy + s * 0.05); ctx.stroke()
            break
        }
    }
}
