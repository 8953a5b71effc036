// One icon of the product's catalogue, stroked on its 24 x 24 grid at the
// item's size, in one colour.
import QtQuick
import Tessory.Shell 1.0

Canvas {
    id: icon
    property string role
    property color color: "white"
    readonly property var commands: ShellRules.iconCommands(role)
    width: 16
    height: 16
    onCommandsChanged: requestPaint()
    onColorChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.scale(width / 24, height / 24)
        ctx.strokeStyle = icon.color
        ctx.lineWidth = 2
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        ctx.beginPath()
        const c = icon.commands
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
