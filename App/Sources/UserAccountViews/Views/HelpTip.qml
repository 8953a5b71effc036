// The panel's hover help: a control's help drawn under it once the pointer
// has rested on it a moment (a disabled control's too: it says why it is
// off). Every view of the expanded panel draws its help with this one tip.
// The tip lives in the window's overlay layer (its content item, above every
// card), so a clipping card or scroll area never cuts it; it takes no input
// and is not announced: the control carries the same text as its
// `Accessible.description`.
//
// The strip at rest is the exception: the window is shaped to the strip's
// contour there, so its tip is a small window of its own (CompactHelpTip).
import QtQuick
import Tessory.Help 1.0

// A panel holds a hundred and more of these, so what draws the tip (its
// ground, its text and the rest's timer) is made the first time the pointer
// rests on its control, not with the view: the tip itself is only the
// control's help, its text and where it would stand.
Item {
    id: tip

    // The control the tip belongs to.
    property Item target: null
    property string text: ""
    // The pointer rests on the control (its HoverHandler's `hovered`).
    property bool shown: false
    // How long the pointer rests before the tip shows, so a pointer passing
    // over a row of buttons does not flash their tips.
    property int delay: 500

    // The width its text is usually laid out in at most.
    readonly property real widest: 246
    // Read while the pointer rests only: a window's attached facts are made
    // for the control the first time they are read.
    readonly property Item stage: shown && target && target.Window.window ? target.Window.window.contentItem : null
    // Where a tip may be drawn, in the stage's coordinates: the window, or
    // the room an ancestor of the control names as `helpArea` (the panel's
    // contour, outside which its window draws nothing).
    function room() {
        for (let item = target; item; item = item.parent) {
            if (item.helpArea !== undefined && item.helpArea.width > 0) {
                const area = item.helpArea
                const corner = item.mapToItem(stage, area.x, area.y)
                return Qt.rect(corner.x, corner.y, area.width, area.height)
            }
        }
        return Qt.rect(0, 0, stage.width, stage.height)
    }
    // Beside the control, inside the room, over none of the controls and
    // texts around it, its text laid out wider or narrower where that finds
    // it a free place (the rule decides from the window's items).
    readonly property var layout: !stage || !target || !showing || !label ? null
        : HelpTipRules.layout(target, stage, label.text, label.font, widest, Qt.size(14, 8), room())

    // What draws the tip, once made (see above).
    property Item label: null
    property bool rested: false
    function makeFace() {
        if (label) return
        // The text is the tip's first child, where a reader of the tip looks
        // for it; its ground lies under it.
        label = labelComponent.createObject(tip)
        faceComponent.createObject(tip)
    }
    onShownChanged: {
        rested = false
        if (shown) {
            makeFace()
            label.restTimer.restart()
        } else if (label) {
            label.restTimer.stop()
        }
    }

    readonly property bool showing: shown && rested && text.length > 0 && stage !== null
    objectName: "tessory.help"
    // On the window's content item only while it shows: a hidden tip stays
    // with its control, so a window of many controls holds one tip at a time.
    parent: showing ? stage : target
    visible: showing
    // Over every card, menu and dialog of the window.
    z: 100000
    x: layout ? layout.x : 0
    y: layout ? layout.y : 0
    // On several lines its lines come out even: no short word left alone
    // under a long line.
    readonly property real textWidth: layout ? layout.textWidth : 0
    width: textWidth + 14
    height: (label ? Math.ceil(label.implicitHeight) : 0) + 8
    Accessible.ignored: true
    enabled: false

    Component {
        id: faceComponent
        Rectangle {
            z: -1
            width: tip.width
            height: tip.height
            radius: 5
            color: "#2c2c2e"
            border.color: Qt.rgba(1, 1, 1, 0.18)
        }
    }
    Component {
        id: labelComponent
        Text {
            id: label
            readonly property Timer restTimer: Timer {
                interval: tip.delay
                // Not beside a guide's callout, which is read alone.
                onTriggered: tip.rested = HelpTipRules.opens(tip.target, tip.text, tip.shown)
            }
            objectName: "tessory.help-tip"
            x: 7
            y: 4
            width: tip.textWidth
            // On several lines it breaks between Chinese words and after a short
            // clause, never inside one, and a line ends before a " · "; an
            // address stays whole where it fits.
            text: tip.showing ? HelpTipRules.tipText(tip.text, font, tip.widest) : tip.text
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.95)
            font.pixelSize: 11
            wrapMode: Text.Wrap
        }
    }
}
