// The help of an account control, drawn under it while the pointer rests on
// it (a disabled control too: it says why it is off). The tip lives on the
// window's content item, so a clipping card or scroll area never cuts it; it
// takes no input and is not announced (the control carries the same text as
// its description).
import QtQuick

Rectangle {
    id: tip

    // The control the tip belongs to.
    property Item target: null
    property string text: ""
    property bool shown: false

    readonly property Item stage: target && target.Window.window ? target.Window.window.contentItem : null
    readonly property point at: {
        if (!stage || !target || !visible) return Qt.point(0, 0)
        // Under the control, kept inside the window.
        const below = target.mapToItem(stage, target.width / 2 - width / 2, target.height + 4)
        const left = Math.max(4, Math.min(below.x, stage.width - width - 4))
        const top = below.y + height + 4 <= stage.height ? below.y
                  : target.mapToItem(stage, 0, -height - 4).y
        return Qt.point(left, top)
    }

    // Shown once the pointer has rested on the control a moment, so a
    // pointer passing over a row of buttons does not flash their tips.
    property bool rested: false
    onShownChanged: {
        rested = false
        if (shown) restTimer.restart()
        else restTimer.stop()
    }
    Timer {
        id: restTimer
        interval: 350
        onTriggered: tip.rested = tip.shown
    }

    parent: stage
    visible: shown && rested && text.length > 0 && stage !== null
    z: 1000
    x: at.x
    y: at.y
    width: Math.min(Math.ceil(label.implicitWidth) + 14, 260)
    height: Math.ceil(label.implicitHeight) + 8
    radius: 5
    color: "#2c2c2e"
    border.color: Qt.rgba(1, 1, 1, 0.18)
    Accessible.ignored: true
    enabled: false

    Text {
        id: label
        objectName: "tessory.account.help-tip"
        x: 7
        y: 4
        width: Math.min(implicitWidth, 246)
        text: tip.text
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.95)
        font.pixelSize: 11
        wrapMode: Text.Wrap
    }
}
