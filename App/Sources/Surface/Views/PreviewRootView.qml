// The root of the panel: the shell hangs from the top edge of the panel, at
// its centre moved by the rendered centre offset. The panel itself is larger
// (it holds the largest surface the display allows); only the contour shows.
import QtQuick

Item {
    id: root

    SurfaceMorphShell {
        y: 0
        width: panelModel.compact.surfaceWidth
        height: panelModel.compact.surfaceHeight
        x: root.width / 2 + panelModel.compact.centerOffsetX - width / 2
    }
}
