// A labelled slider with its reading on a recessed plate. A click sets the
// value where it lands and gives the fader keyboard focus; the arrow keys
// step it through `stepped(increase)`. The value lives in the settings model.
import QtQuick

Rectangle {
    id: fader
    property string title: ""
    property string reading: ""
    property string identifier: ""
    property real value: 0
    property real from: 0
    property real to: 1
    property bool compact: false
    signal moved(real value)
    signal stepped(bool increase)

    objectName: identifier
    width: 260
    height: compact ? 52 : 70
    radius: 12
    color: "#1c1c1e"
    border.color: activeFocus ? "#63e6be" : "#2c2c2e"
    activeFocusOnTab: true
    Accessible.role: Accessible.Slider
    Accessible.name: title
    Accessible.description: reading

    Keys.onLeftPressed: fader.stepped(false)
    Keys.onRightPressed: fader.stepped(true)

    Text {
        textFormat: Text.PlainText
        x: 14
        y: fader.compact ? 6 : 12
        text: fader.title
        color: "white"
        font.pixelSize: 13
        font.weight: Font.Bold
    }
    Text {
        textFormat: Text.PlainText
        objectName: fader.identifier + ".reading"
        anchors.right: parent.right
        anchors.rightMargin: 14
        y: fader.compact ? 6 : 12
        text: fader.reading
        color: "#63e6be"
        font.family: "monospace"
        font.pixelSize: 13
        font.weight: Font.Bold
    }
    Rectangle {
        id: track
        objectName: fader.identifier + ".track"
        x: 14
        width: parent.width - 28
        anchors.bottom: parent.bottom
        anchors.bottomMargin: fader.compact ? 10 : 16
        height: 6
        radius: 3
        color: "#3a3a3c"
        Rectangle {
            width: fader.to > fader.from ? track.width * Math.max(0, Math.min(1, (fader.value - fader.from) / (fader.to - fader.from))) : 0
            height: parent.height
            radius: 3
            color: "#63e6be"
        }
        MouseArea {
            anchors.fill: parent
            anchors.margins: -8
            // A press sets the value where it lands; dragging then carries it.
            function follow(mouse) {
                const fraction = Math.max(0, Math.min(1, (mouse.x - 8) / track.width))
                fader.moved(fader.from + fraction * (fader.to - fader.from))
            }
            preventStealing: true
            onPressed: function(mouse) {
                fader.forceActiveFocus()
                follow(mouse)
            }
            onPositionChanged: function(mouse) { if (pressed) follow(mouse) }
        }
    }
}
