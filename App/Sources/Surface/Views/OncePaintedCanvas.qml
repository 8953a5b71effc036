// A canvas that draws its picture once for each look. The engine asks a new
// canvas for a paint of its own once the canvas is ready; when the canvas's
// size settled in between, that paint came a frame after the one the size
// asked for and drew the same picture again. `look` lists what the picture
// depends on; a paint asked for the same look on the same context keeps the
// picture already drawn (a context made anew, after the window lost its
// graphics, is drawn anew).
import QtQuick

Canvas {
    id: canvas
    property var look: [width, height]
    // The pictures drawn, for the checks of how often that happens.
    property int paintings: 0
    property var drawnContext: null
    property string drawnLook: ""
    signal draw(var context)
    onLookChanged: requestPaint()
    onPaint: {
        const context = getContext("2d")
        const wanted = JSON.stringify(look)
        if (context === drawnContext && wanted === drawnLook) return
        drawnContext = context
        drawnLook = wanted
        ++paintings
        draw(context)
    }
}
