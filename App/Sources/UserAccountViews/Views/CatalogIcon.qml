// An icon of the product's catalogue stroked on its 24 x 24 grid at the
// item's size, from the commands the model gives (seven numbers each: kind,
// x1, y1, x2, y2, x, y), or from the system symbol it names.
import QtQuick
import Tessory.UserAvatar 1.0

Canvas {
    id: icon
    // A system symbol's name ("envelope"), drawn as the catalogue's picture.
    property string symbol: ""
    property var strokes: symbol !== "" ? CatalogSymbols.strokes(symbol) : []
    property color color: "white"
    property real lineWidth: 2
    onStrokesChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onVisibleChanged: if (visible) requestPaint()
    // A request made before the canvas could draw (before it had its window
    // or its size) is dropped: it is made again once it can draw.
    onAvailableChanged: if (available) requestPaint()
    onCanvasWindowChanged: requestPaint()
    onCanvasSizeChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.scale(width / 24, height / 24)
        ctx.strokeStyle = icon.color
        ctx.lineWidth = icon.lineWidth
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        ctx.beginPath()
        const c = icon.strokes || []
        for (let i = 0; i + 6 < c.length; i += 7) {
            switch (c[i]) {
            case 0: ctx.moveTo(c[i + 5], c[i + 6]); break
            case 1: ctx.lineTo(c[i + 5], c[i + 6]); break
            case 2: ctx.bezierCurveTo(c[i + 1], c[i + 2], c[i + 3], c[i + 4], c[i + 5], c[i + 6]); break
            default: ctx.closePath(); break
            }
        }
        ctx.stroke()
    }
}
