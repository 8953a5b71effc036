// Moves a button's feedback to each new look: the "standard" look eases out
// (0.14 s for a change of the hover, 0.08 s for one of the press), the
// pointer "glyph" springs (0.19 s / 0.84 on hover, 0.16 s / 0.88 on press),
// and "none" shows each look at once.
// The values shown are read from `scale`, `offsetY`, `brightness`,
// `plateOpacity`, `borderOpacity`, `discOpacity` and a tilt's two angles
// (`tiltX`, `tiltY`, in degrees); a look that does not
// animate (reduced motion) is shown at once. The curves are the shell
// rules'; this object only runs the clock.
import QtQuick
import Tessory.Shell 1.0

QtObject {
    id: motion
    property string curve: "standard"
    property var look: ({})

    property real scale: 1
    property real offsetY: 0
    property real brightness: 0
    property real plateOpacity: 0
    property real borderOpacity: 0
    property real discOpacity: 0
    property real tiltX: 0
    property real tiltY: 0
    // The change under way: its key and the values it started from.
    property string key: "none"
    property real elapsed: 0

    readonly property var names: ["scale", "offsetY", "brightness", "plateOpacity", "borderOpacity", "discOpacity", "tiltX", "tiltY"]
    property var from: ({})
    property bool hoverShown: false
    property bool pressShown: false

    function target(name) {
        const value = look ? look[name] : undefined
        return value === undefined ? (name === "scale" ? 1 : 0) : value
    }
    function jump() {
        clock.stop()
        for (const name of names)
            motion[name] = target(name)
    }
    function follow() {
        const hover = !!(look && look.hoverActive)
        const press = !!(look && look.pressActive)
        const change = ShellRules.feedbackChange(curve, hoverShown, pressShown, hover, press)
        hoverShown = hover
        pressShown = press
        if (curve === "none" || !look || !look.animates) {
            jump()
            return
        }
        // Nothing keyed changed: a running change goes on to the new values.
        if (change.duration <= 0) {
            if (!clock.running)
                jump()
            return
        }
        const start = {}
        for (const name of names)
            start[name] = motion[name]
        from = start
        key = change.key
        clock.stop()
        clock.duration = Math.round(change.duration * 1000)
        clock.to = change.duration
        elapsed = 0
        clock.start()
    }
    onLookChanged: follow()
    onElapsedChanged: {
        const p = ShellRules.feedbackProgress(curve, key, elapsed)
        for (const name of names)
            motion[name] = from[name] + (target(name) - from[name]) * p
    }
    property NumberAnimation clock: NumberAnimation {
        target: motion
        property: "elapsed"
        from: 0
        easing.type: Easing.Linear
        onStopped: if (motion.elapsed >= to) motion.jump()
    }
    Component.onCompleted: {
        hoverShown = !!(look && look.hoverActive)
        pressShown = !!(look && look.pressActive)
        jump()
    }
}
