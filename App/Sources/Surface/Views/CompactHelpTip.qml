// The strip's help tip: a small window of its own under the element the
// pointer rests on. At rest the panel's window covers only the strip's
// contour (its shape is the contour), so a tip drawn inside it would be cut
// off. The tip takes no input and no focus and is not announced: the
// elements carry the same texts for assistive technologies.
import QtQuick
import QtQuick.Window
import Tessory.Shell 1.0

Window {
    id: tip
    objectName: "tessory.surface.compact-help-tip"
    property string text
    // Whether it shows, and the element it stands below.
    property bool shown: false
    property Item anchor: null
    // The element's screen, in screen coordinates.
    property rect screenRect
    flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus | Qt.WindowTransparentForInput
    color: "#2c2c2e"
    width: Math.ceil(label.implicitWidth) + 14
    height: Math.ceil(label.implicitHeight) + 8
    visible: false

    // The window is moved to its place before it is mapped, never after: a
    // tip mapped at its last place, over the pointer, takes the pointer from
    // the strip even for an instant, and the element's hover ends, the tip
    // hides, the hover starts again, and the tip blinks on and off while the
    // pointer rests.
    function place() {
        if (!shown || !anchor) {
            visible = false
            return
        }
        const at = anchor.mapToGlobal(0, 0)
        const position = ShellRules.helpTipPosition(Qt.rect(at.x, at.y, anchor.width, anchor.height), width, height,
                                                    screenRect)
        x = position.x
        y = position.y
        visible = true
    }
    onShownChanged: place()
    onAnchorChanged: if (shown) place()
    onWidthChanged: if (shown) place()
    onHeightChanged: if (shown) place()
    onScreenRectChanged: if (shown) place()
    Component.onCompleted: place()

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.color: Qt.rgba(1, 1, 1, 0.18)
        border.width: 1
    }
    Text {
        id: label
        textFormat: Text.PlainText
        objectName: "compactHelpTipText"
        anchors.centerIn: parent
        text: tip.text
        color: Qt.rgba(1, 1, 1, 0.95)
        font.pixelSize: 11
        Accessible.ignored: true
    }
}
