import QtQuick
import QtQuick.Controls

// The transparent handle over a module card while the arrangement is
// unlocked: an open hand, and the press, movement and release passed to the
// drag surface in window coordinates.
MouseArea {
    id: handle
    // A WorkspaceDragSurface.
    required property var surface
    property string label: ""

    acceptedButtons: Qt.LeftButton
    cursorShape: Qt.OpenHandCursor
    hoverEnabled: true
    objectName: surface ? surface.identifier : ""
    Accessible.role: Accessible.Grip
    Accessible.name: label
    Accessible.description: label
    ToolTip.visible: containsMouse && label.length > 0
    ToolTip.text: label

    function windowPoint(mouse) {
        return handle.mapToItem(null, mouse.x, mouse.y)
    }
    onPressed: mouse => { const p = windowPoint(mouse); surface.press(p.x, p.y) }
    onPositionChanged: mouse => { if (pressed) { const p = windowPoint(mouse); surface.move(p.x, p.y) } }
    onReleased: mouse => { const p = windowPoint(mouse); surface.release(p.x, p.y) }
}
