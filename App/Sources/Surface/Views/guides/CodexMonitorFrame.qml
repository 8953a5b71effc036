// The Codex monitor card's outline: a chamfered octagon with softened
// corners, filled and stroked. The outline comes from panelModel.guides for
// the item's size; the item takes no input.
import QtQuick

Canvas {
    id: frame
    property color fill: "#18ffffff"
    property color stroke: "#40ffffff"
    readonly property string outline: panelModel.guides.monitorFramePath(width, height)
    onOutlineChanged: requestPaint()
    onFillChanged: requestPaint()
    Accessible.ignored: true
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.path = outline
        ctx.fillStyle = fill
        ctx.fill()
        ctx.strokeStyle = stroke
        ctx.lineWidth = 1
        ctx.stroke()
    }
}
