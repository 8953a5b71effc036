// A text button of the dashboard's cards: the shell's plate and label, but
// never wider than `maximumWidth`; a longer label wraps onto more lines and
// the plate grows down with it, so a card's narrow column keeps it whole.
// A button that keeps one line takes a smaller size first, down to
// `leastPixelSize`, and wraps only where that does not fit either.
import QtQuick
import Tessory.Shell 1.0
import ".."

Item {
    id: button
    property string label
    property real maximumWidth: 10000
    property bool oneLine: false
    property int leastPixelSize: 10
    // The label's size: 13, or for a one-line button the size at which it
    // fits the plate's room, as the shell's rule measures it.
    readonly property int pixelSize: oneLine
        ? ShellRules.oneLineLabelSize(label, Math.max(maximumWidth, 24) - 24, 13, leastPixelSize) : 13
    signal activated()

    // No label yet (its module has not answered): no blank plate either.
    visible: label.length > 0
    // The label's width on one line, measured apart from the wrapped text:
    // a wrapped text's own implicit width follows the width it is given,
    // which here follows the button's, and a card gliding through narrow
    // widths would turn that round in a loop. It is measured by a text laid
    // out as the caption is: the font's summed advances come out a few
    // points narrower than the laid-out line over a long label, which then
    // wrapped its last word in a button that had the room.
    readonly property real naturalWidth: Math.ceil(natural.implicitWidth)
    implicitWidth: Math.min(naturalWidth + 24, Math.max(maximumWidth, 24))
    implicitHeight: Math.max(caption.height + 10, 28)
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: button.activated()

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: "white"
        opacity: mouse.pressed ? 0.24 : mouse.containsMouse ? 0.18 : 0.08
    }
    WrappedText {
        id: caption
        objectName: "caption"
        textFormat: Text.PlainText
        anchors.centerIn: parent
        width: Math.min(button.naturalWidth, Math.max(button.width - 24, 1))
        plainText: button.label
        color: "white"
        font.pixelSize: button.pixelSize
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
    }
    Text {
        id: natural
        visible: false
        textFormat: Text.PlainText
        wrapMode: Text.NoWrap
        font: caption.font
        text: caption.text
        Accessible.ignored: true
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.activated()
    }
}
