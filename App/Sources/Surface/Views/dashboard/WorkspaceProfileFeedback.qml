// The workspace buttons' pointer motion, as the icon environment decides it:
// under the pointer the label brightens, grows and lifts by one point; while
// pressed it darkens and shrinks. `avatar` moves more; a control that is not
// `active`, not enabled or not on screen does not move. The control applies
// `motion` (scale, offsetY, brightness as they spring) to its label.
import QtQuick
import ".."

QtObject {
    id: profileFeedback
    property bool avatar: false
    property bool active: true
    property bool enabled: true
    property bool hovered: false
    property bool pressed: false
    readonly property var look: {
        // A view shown without the panel (alone, in a test) does not move.
        const icons = typeof panelModel !== "undefined" && panelModel ? panelModel.icons : null
        return icons ? (icons.revision, icons.profileLook(avatar, active, enabled, icons.expandedVisible,
                                                          icons.expandedVisible, icons.windowVisible, hovered, pressed))
                     : ({scale: 1, offsetY: 0, brightness: 0, animates: false})
    }
    // The look as it springs to each new state: controls read their scale,
    // lift and brightness here.
    property FeedbackMotion motion: FeedbackMotion {
        curve: "glyph"
        look: profileFeedback.look
    }
    // A white of `alpha` brightened (or darkened) by the look.
    function white(alpha) { return Qt.rgba(1, 1, 1, Math.max(0, Math.min(1, alpha + motion.brightness))) }
    // A colour brightened (or darkened) by the look.
    function tone(color) {
        const c = Qt.color(color)
        const b = motion.brightness
        return Qt.rgba(Math.max(0, Math.min(1, c.r + b)), Math.max(0, Math.min(1, c.g + b)),
                       Math.max(0, Math.min(1, c.b + b)), c.a)
    }
}
