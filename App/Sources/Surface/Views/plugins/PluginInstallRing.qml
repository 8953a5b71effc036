// The install ring around the plugin's logo while the catalogue works: a
// faint track, and on it the arc of the install's fraction (animated over
// 0.18 s) or, while the fraction is unknown, a quarter arc that turns once
// every 1.1 s from 12 o'clock (held there with reduced motion). The arc and
// the angle are the plugins model's; it draws at most 30 times a second.
import QtQuick

Canvas {
    id: ring
    objectName: "tessory.market.calvessa.progress-ring"
    property var plugins: panelModel.plugins
    property string kind: "fraction" // "fraction" or "indeterminate"
    property real fraction: 0
    property bool reduceMotion: true
    property real shownFraction: fraction
    property real spinDegrees: -90
    readonly property real arc: kind === "indeterminate" ? 0.24 : shownFraction
    readonly property real startDegrees: kind === "indeterminate" ? spinDegrees : -90
    Accessible.ignored: true
    enabled: false

    Behavior on shownFraction {
        enabled: !ring.reduceMotion
        NumberAnimation { duration: 180; easing.type: Easing.OutCubic }
    }
    onArcChanged: requestPaint()
    onStartDegreesChanged: requestPaint()
    onWidthChanged: requestPaint()

    Timer {
        interval: 33
        repeat: true
        running: ring.visible && ring.kind === "indeterminate" && !ring.reduceMotion
        triggeredOnStart: true
        // Seconds since the first of January 2001, the clock every ring shares.
        onTriggered: ring.spinDegrees = ring.plugins.ringSpinDegrees(Date.now() / 1000 - 978307200, ring.reduceMotion)
    }
    onReduceMotionChanged: if (reduceMotion) spinDegrees = -90

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const s = Math.min(width, height)
        const cx = width / 2, cy = height / 2
        ctx.lineWidth = 2
        ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.2)
        ctx.lineCap = "butt"
        ctx.beginPath(); ctx.arc(cx, cy, s / 2 - 1, 0, 2 * Math.PI); ctx.stroke()
        if (ring.arc <= 0) return
        ctx.strokeStyle = "#0a84ff"
        ctx.lineCap = "round"
        const start = ring.startDegrees * Math.PI / 180
        ctx.beginPath(); ctx.arc(cx, cy, s / 2 - 1, start, start + ring.arc * 2 * Math.PI); ctx.stroke()
    }
}
