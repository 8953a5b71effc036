// The plugin brand's logo, square at any side: a warm tile with the brand's
// initial drawn as a bar and a half ring.
import QtQuick
import ".."

Rectangle {
    id: logo
    property real size: 42
    width: size
    height: size
    radius: size * 0.24
    Accessible.ignored: true
    gradient: Gradient {
        GradientStop { position: 0; color: "#ff9a4a" }
        GradientStop { position: 1; color: "#d9480f" }
    }
    OncePaintedCanvas {
        id: mark
        anchors.fill: parent
        look: [width]
        onDraw: (ctx) => {
            ctx.reset()
            const s = width
            ctx.strokeStyle = "white"
            ctx.lineWidth = Math.max(1, s * 0.11)
            ctx.lineCap = "round"
            ctx.beginPath(); ctx.moveTo(s * 0.34, s * 0.27); ctx.lineTo(s * 0.34, s * 0.73); ctx.stroke()
            ctx.beginPath(); ctx.arc(s * 0.40, s * 0.5, s * 0.23, -Math.PI / 2, Math.PI / 2); ctx.stroke()
        }
    }
}
