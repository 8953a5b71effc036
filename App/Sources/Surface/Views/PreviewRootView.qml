// The root of the panel: the shell hangs from the top edge of the panel, at
// its centre moved sideways by the rendered centre offset (never vertically).
// The panel itself is larger (it holds the largest surface the display
// allows); only the contour shows and takes presses.
import QtQuick

Item {
    id: root

    SurfaceMorphShell {
        id: shell
        boundary: panelModel.boundary
        y: 0
        x: root.width / 2 + panelModel.compact.centerOffsetX - width / 2
    }
}
