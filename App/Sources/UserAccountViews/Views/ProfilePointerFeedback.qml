// A profile control's pointer motion as the icon environment decides it:
// under the pointer it brightens, grows and lifts by a point; pressed it
// darkens and shrinks. `avatar` moves more; a button not `active` or not
// enabled stays. The face springs to each new look (`scale`, `offsetY`,
// `brightness` as they move), on the environment's spring for the pointer
// glyph; a look that does not animate, or no environment, is shown at once.
import QtQuick

QtObject {
    id: feedback
    // The icon environment (its `profileLook`); without one nothing moves.
    property var icons: null
    property bool avatar: false
    property bool active: true
    property bool enabled: true
    property bool hovered: false
    property bool pressed: false
    // An icon button instead: the icon button style's look, with the pointer
    // glyph's disc of this diameter (0: none, the plate or brightness only),
    // in the workspace's look or (`workspace` false) the standard one.
    property bool buttonStyle: false
    property real diameter: 0
    property bool workspace: true
    readonly property var look: {
        const icons = feedback.icons
        if (!icons) return {scale: 1, offsetY: 0, brightness: 0, discOpacity: 0, plateOpacity: 0, borderOpacity: 0,
                            animates: false}
        if (buttonStyle)
            return (icons.revision, icons.buttonLook(enabled, true, workspace ? icons.expandedVisible : true,
                                                     icons.windowVisible, hovered, pressed, workspace, 0, diameter))
        return (icons.revision, icons.profileLook(avatar, active, enabled, icons.expandedVisible,
                                                  icons.expandedVisible, icons.windowVisible, hovered, pressed))
    }
    property real scale: 1
    property real offsetY: 0
    property real brightness: 0
    property real discOpacity: 0
    // The icon button's plate and edge, as the look gives them.
    readonly property real plateOpacity: look.plateOpacity || 0
    readonly property real borderOpacity: look.borderOpacity || 0
    // The change under way: its key and the values it started from.
    property string key: "none"
    property real elapsed: 0
    property var from: ({scale: 1, offsetY: 0, brightness: 0, discOpacity: 0})
    property bool hoverShown: false
    property bool pressShown: false
    function jump() {
        clock.stop()
        scale = look.scale
        offsetY = look.offsetY
        brightness = look.brightness
        discOpacity = look.discOpacity || 0
    }
    function follow() {
        const icons = feedback.icons
        const hover = !!look.hoverActive
        const press = !!look.pressActive
        const change = icons ? icons.glyphFeedbackChange(hoverShown, pressShown, hover, press)
                             : ({key: "none", duration: 0})
        hoverShown = hover
        pressShown = press
        // Only the pointer glyph springs; the other looks change at once.
        if (!icons || !look.animates || (buttonStyle && diameter <= 0)) {
            jump()
            return
        }
        // Nothing keyed changed: a running change goes on to the new values.
        if (change.duration <= 0) {
            if (!clock.running)
                jump()
            return
        }
        from = {scale: scale, offsetY: offsetY, brightness: brightness, discOpacity: discOpacity}
        key = change.key
        clock.stop()
        clock.duration = Math.round(change.duration * 1000)
        clock.to = change.duration
        elapsed = 0
        clock.start()
    }
    onLookChanged: follow()
    onElapsedChanged: {
        const p = feedback.icons ? feedback.icons.glyphFeedbackProgress(key, elapsed) : 1
        scale = from.scale + (look.scale - from.scale) * p
        offsetY = from.offsetY + (look.offsetY - from.offsetY) * p
        brightness = from.brightness + (look.brightness - from.brightness) * p
        discOpacity = from.discOpacity + ((look.discOpacity || 0) - from.discOpacity) * p
    }
    property NumberAnimation clock: NumberAnimation {
        target: feedback
        property: "elapsed"
        from: 0
        easing.type: Easing.Linear
        onStopped: if (feedback.elapsed >= to) feedback.jump()
    }
    Component.onCompleted: {
        hoverShown = !!look.hoverActive
        pressShown = !!look.pressActive
        jump()
    }
    // A colour brightened (or darkened) by the look.
    function tone(color) {
        const c = Qt.color(color)
        const b = brightness
        return Qt.rgba(Math.max(0, Math.min(1, c.r + b)), Math.max(0, Math.min(1, c.g + b)),
                       Math.max(0, Math.min(1, c.b + b)), c.a)
    }
}
