// A labelled slider with its reading on a recessed plate. A click sets the
// value where it lands and gives the fader keyboard focus; the arrow keys
// step it through `stepped(increase)`. The value lives in the settings model.
// The slider speaks for the whole fader: its title is the slider's name and
// its reading the slider's value, so the row that shows them is not read.
import QtQuick
import ".."

Item {
    id: fader
    property string title: ""
    property string reading: ""
    property string identifier: ""
    property real value: 0
    property real from: 0
    property real to: 1
    property bool compact: false
    // The reading, as assistive technologies read the slider's value.
    readonly property string accessibleValue: reading
    signal moved(real value)
    signal stepped(bool increase)

    readonly property real horizontalPadding: 14
    readonly property real verticalPadding: compact ? 6 : 12
    readonly property real rowSpacing: compact ? 3 : 7

    objectName: identifier
    width: 260
    implicitHeight: stack.implicitHeight
    height: implicitHeight
    activeFocusOnTab: true
    Accessible.role: Accessible.Slider
    Accessible.name: title
    Accessible.description: reading
    Accessible.focusable: true
    Accessible.focused: activeFocus
    Accessible.onIncreaseAction: fader.stepped(true)
    Accessible.onDecreaseAction: fader.stepped(false)

    Keys.onLeftPressed: fader.stepped(false)
    Keys.onRightPressed: fader.stepped(true)

    WorkspaceInsetSurface {
        objectName: fader.identifier + ".plate"
        anchors.fill: parent
        radius: 12
        shadowScale: 0.7
        focused: false
        highlight: "transparent"
    }

    Column {
        id: stack
        width: parent.width
        leftPadding: fader.horizontalPadding
        rightPadding: fader.horizontalPadding
        topPadding: fader.verticalPadding
        bottomPadding: fader.verticalPadding
        spacing: fader.rowSpacing

        // The title and the reading on one baseline, the reading whole.
        Item {
            id: caption
            objectName: fader.identifier + ".caption"
            width: stack.width - 2 * fader.horizontalPadding
            height: Math.max(titleText.implicitHeight, readingText.implicitHeight)
            Accessible.ignored: true
            Text {
                id: titleText
                textFormat: Text.PlainText
                objectName: fader.identifier + ".title"
                width: Math.max(caption.width - readingText.implicitWidth - 8, 0)
                text: fader.title
                color: "white"
                font.pixelSize: 11
                // Semibold would leave the Chinese regular (its face has no
                // such weight): bold in both scripts.
                font.weight: Font.Bold
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            Text {
                id: readingText
                textFormat: Text.PlainText
                objectName: fader.identifier + ".reading"
                anchors.right: parent.right
                anchors.baseline: titleText.baseline
                text: fader.reading
                color: "#63e6be"
                font.family: "monospace"
                font.pixelSize: 11
                font.weight: Font.Bold
                wrapMode: Text.NoWrap
                Accessible.ignored: true
            }
        }

        // The slider: its track tinted mint up to the knob; large in the
        // roomy layout, regular in the dense one.
        Item {
            id: slider
            objectName: fader.identifier + ".slider"
            readonly property real knob: fader.compact ? 16 : 20
            readonly property real fraction: fader.to > fader.from
                ? Math.max(0, Math.min(1, (fader.value - fader.from) / (fader.to - fader.from))) : 0
            width: stack.width - 2 * fader.horizontalPadding
            height: fader.compact ? 20 : 24
            Accessible.ignored: true
            Rectangle {
                id: track
                objectName: fader.identifier + ".track"
                x: slider.knob / 2
                width: parent.width - slider.knob
                anchors.verticalCenter: parent.verticalCenter
                height: fader.compact ? 4 : 5
                radius: height / 2
                color: "#3a3a3c"
                Rectangle {
                    width: track.width * slider.fraction
                    height: parent.height
                    radius: parent.radius
                    color: "#63e6be"
                }
            }
            Rectangle {
                objectName: fader.identifier + ".knob"
                // The knob rides on its track.
                readonly property bool layoutOverlay: true
                width: slider.knob
                height: slider.knob
                radius: slider.knob / 2
                x: track.width * slider.fraction
                anchors.verticalCenter: parent.verticalCenter
                color: "#f2f2f7"
                border.color: fader.activeFocus ? "#63e6be" : Qt.rgba(0, 0, 0, 0.35)
                border.width: fader.activeFocus ? 2 : 0.5
            }
            MouseArea {
                anchors.fill: parent
                anchors.topMargin: -4
                anchors.bottomMargin: -4
                // A press sets the value where it lands; dragging then carries it.
                function follow(mouse) {
                    const fraction = track.width > 0 ? Math.max(0, Math.min(1, (mouse.x - track.x) / track.width)) : 0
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
}
