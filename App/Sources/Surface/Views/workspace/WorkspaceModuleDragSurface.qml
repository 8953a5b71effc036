import QtQuick
import ".."

// The transparent handle over a module card while the arrangement is
// unlocked: an open hand, its label as its help under the resting pointer,
// and the press, movement and release passed to the drag surface in window
// coordinates. `armed` comes first on every press, so
// the dashboard can hand over the cards' frames as they are drawn now.
MouseArea {
    id: handle
    // A WorkspaceDragSurface.
    required property var surface
    property string label: ""
    signal armed()

    acceptedButtons: Qt.LeftButton
    cursorShape: Qt.OpenHandCursor
    hoverEnabled: true
    objectName: surface ? surface.identifier : ""
    Accessible.role: Accessible.Grip
    Accessible.name: label
    Accessible.description: label

    function windowPoint(mouse) {
        return handle.mapToItem(null, mouse.x, mouse.y)
    }
    onPressed: mouse => { armed(); const p = windowPoint(mouse); if (surface) surface.press(p.x, p.y) }
    onPositionChanged: mouse => { if (pressed && surface) { const p = windowPoint(mouse); surface.move(p.x, p.y) } }
    onReleased: mouse => { const p = windowPoint(mouse); if (surface) surface.release(p.x, p.y) }

    // No tip while a card is dragged.
    HelpTip {
        target: handle
        text: handle.label
        shown: handle.containsMouse && !handle.pressed
    }
}
