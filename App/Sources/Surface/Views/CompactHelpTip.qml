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
    // The hovered element's frame and its screen, in screen coordinates.
    property rect anchorRect
    property rect screenRect
    flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus | Qt.WindowTransparentForInput
    color: "#2c2c2e"
    width: Math.ceil(label.implicitWidth) + 14
    height: Math.ceil(label.implicitHeight) + 8
    readonly property point position: ShellRules.helpTipPosition(anchorRect, width, height, screenRect)
    x: position.x
    y: position.y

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
