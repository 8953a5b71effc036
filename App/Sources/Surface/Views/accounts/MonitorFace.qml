// The monitor face every overview card wears: a dark chamfered panel framed
// by a light tube lit in the lamp's colour (a spectrum circling the tube for
// the running account, a cool white for a standby one, unlit otherwise), and
// the screen rectangle the readout sits in. The outline, the tube, whether the
// lamp may move and where its light stands come from the model; the face only
// draws them.
import QtQuick
import QtQuick.Window

Item {
    id: face

    property var screen: ({ x: 0, y: 0, width: 0, height: 0 })
    // The screen as its outline inside the rim, where the face has one (a
    // compact tile's), and the room its texts keep from it.
    property var screenOutline: []
    property real screenClearance: 0
    // The glass the screen's texts stand on.
    property color glassColor: "#08090b"
    property var monitor: ({})
    property string lamp: "unknown"
    property bool current: false
    property bool hovered: false
    // Unit point of the pointer over the card, or null.
    property var pointerLight: null
    property bool animatesRunningLamp: false
    property bool standbyMayGlint: false
    property real angle: 90
    property real flicker: 0
    property bool glint: false
    // Mounted from creation until destruction, while shown; in view while at
    // least 1 % of it lies inside the nearest scrolling ancestor (else the
    // window). Off screen nothing moves: the light rests and no glint waits.
    property bool mounted: false
    property Item viewport: null
    // The face and its viewport in the viewport's space (empty while hidden).
    readonly property var placement: {
        const area = face.viewport
        if (!area || !face.visible) return { face: Qt.rect(0, 0, 0, 0), view: Qt.rect(0, 0, 0, 0) }
        // Read so that a scroll, a move or a resize asks again.
        const moved = (area.contentX || 0) + (area.contentY || 0) + area.width + area.height + face.x + face.y
        return { face: face.mapToItem(area, 0, 0, face.width, face.height), view: Qt.rect(0, 0, area.width, area.height) }
    }
    readonly property bool runningLight:
        panelModel.accounts.monitorFaceMoves(animatesRunningLamp, mounted, placement.face, placement.view)
    readonly property bool pulses:
        panelModel.accounts.monitorFaceMoves(standbyMayGlint && pointerLight !== null, mounted, placement.face,
                                             placement.view)
    function findViewport() {
        let area = face.parent
        while (area && area.contentY === undefined) area = area.parent
        face.viewport = area || (face.Window.window ? face.Window.window.contentItem : null)
    }
    Component.onCompleted: {
        findViewport()
        face.mounted = true
    }
    onParentChanged: findViewport()
    Component.onDestruction: face.mounted = false
    // The standby glint comes and goes over 0.17 s; the running light's
    // flash follows its clock.
    Behavior on flicker {
        enabled: face.pulses
        NumberAnimation { duration: 170; easing.type: Easing.InOutQuad }
    }

    property bool lit: false
    // Redrawn only when what it draws changed, not for every new value.
    readonly property string drawKey: (monitor.key || "") + "|" + lamp + "|" + lit + "|" + current
    onDrawKeyChanged: canvas.requestPaint()
    onAngleChanged: canvas.requestPaint()
    onFlickerChanged: canvas.requestPaint()
    onPointerLightChanged: canvas.requestPaint()
    onWidthChanged: canvas.requestPaint()
    onHeightChanged: canvas.requestPaint()
    onPulsesChanged: {
        glint = false
        if (pulses) glintTimer.restart(); else glintTimer.stop()
        face.flicker = panelModel.accounts.standbyFlicker(face.pulses, face.glint)
    }

    // The running light: at most 24 frames a second, only while it may move.
    Timer {
        interval: 1000 / 24
        repeat: true
        running: face.runningLight
        triggeredOnStart: true
        onTriggered: {
            const light = panelModel.accounts.runningLampLight()
            face.angle = light.angle
            face.flicker = light.flicker
        }
        onRunningChanged: if (!running) { face.angle = 90; face.flicker = 0 }
    }
    // The standby glint: 0.16 s after every 2.8 s of rest, while the pointer
    // lights the card.
    Timer {
        id: glintTimer
        interval: face.glint ? 160 : 2800
        onTriggered: {
            face.glint = !face.glint
            face.flicker = panelModel.accounts.standbyFlicker(face.pulses, face.glint)
            if (face.pulses) restart()
        }
    }

    Canvas {
        id: canvas
        objectName: "monitorSurface"
        anchors.fill: parent
        // The screen it draws inside the bezel: what the tile's texts stand on.
        readonly property var layoutShape: face.screenOutline.length > 0 ? face.screenOutline
            : Qt.rect(face.screen.x || 0, face.screen.y || 0, face.screen.width || 0, face.screen.height || 0)
        readonly property real layoutShapeClearance: face.screenClearance
        renderStrategy: Canvas.Cooperative

        function trace(ctx, outline) {
            ctx.beginPath()
            for (let i = 0; i < outline.length; ++i) {
                const step = outline[i]
                if (i === 0) ctx.moveTo(step.x, step.y)
                else if (step.curve) ctx.quadraticCurveTo(step.cx, step.cy, step.x, step.y)
                else ctx.lineTo(step.x, step.y)
            }
            ctx.closePath()
        }
        function tube(ctx, runs, dx, dy) {
            ctx.beginPath()
            for (const run of runs) {
                for (let i = 0; i < run.length; ++i) {
                    if (i === 0) ctx.moveTo(run[i].x + dx, run[i].y + dy)
                    else ctx.lineTo(run[i].x + dx, run[i].y + dy)
                }
            }
        }
        function light(ctx) {
            if (face.lamp !== "running") return Qt.rgba(0.93, 0.97, 1.0, 1)
            const gradient = ctx.createConicalGradient(width / 2, height / 2, -face.angle * Math.PI / 180)
            const spectrum = [[1, 0.27, 0.33], [1, 0.6, 0.16], [0.98, 0.92, 0.25], [0.3, 0.95, 0.57],
                              [0.1, 0.86, 1], [0.4, 0.37, 1], [0.78, 0.25, 1], [1, 0.27, 0.33]]
            for (let i = 0; i < spectrum.length; ++i)
                gradient.addColorStop(i / (spectrum.length - 1), Qt.rgba(spectrum[i][0], spectrum[i][1], spectrum[i][2], 1))
            return gradient
        }
        // The lit core: the lamp's light broken by the diffusion into bright
        // and dim stretches (one gradient, from 90 degrees).
        function coreLight(ctx) {
            const gradient = ctx.createConicalGradient(width / 2, height / 2, -90 * Math.PI / 180)
            const stops = panelModel.accounts.coreLight(face.lamp, face.angle)
            for (let i = 0; i < stops.length; ++i) gradient.addColorStop(stops[i].position, stops[i].color)
            return gradient
        }
        function localLight(ctx, degrees, opacity) {
            const gradient = ctx.createConicalGradient(width / 2, height / 2, -degrees * Math.PI / 180)
            gradient.addColorStop(0, Qt.rgba(1, 1, 1, opacity))
            gradient.addColorStop(0.16, Qt.rgba(1, 1, 1, 0))
            gradient.addColorStop(0.84, Qt.rgba(1, 1, 1, 0))
            gradient.addColorStop(1, Qt.rgba(1, 1, 1, opacity))
            return gradient
        }

        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const m = face.monitor
            if (!m.outline || !m.tube) return
            const w = m.tubeWidth
            const u = m.scale || 1
            const lit = face.lit
            const running = face.lamp === "running"
            ctx.lineCap = "round"
            ctx.lineJoin = "round"
            ctx.miterLimit = 10
            // The panel, its rim and its sheen.
            trace(ctx, m.outline)
            ctx.fillStyle = Qt.rgba(0.045, 0.055, 0.065, 1)
            ctx.fill()
            const rim = ctx.createLinearGradient(0, 0, width, height)
            rim.addColorStop(0, Qt.rgba(1, 1, 1, 0.28))
            rim.addColorStop(1, Qt.rgba(0, 0, 0, 0.45))
            ctx.lineWidth = u
            ctx.lineCap = "butt"
            ctx.lineJoin = "miter"
            ctx.strokeStyle = rim
            ctx.stroke()
            ctx.lineCap = "round"
            ctx.lineJoin = "round"
            const sheen = ctx.createLinearGradient(0, 0, width, height)
            sheen.addColorStop(0, Qt.rgba(1, 1, 1, 0.025))
            sheen.addColorStop(1, Qt.rgba(1, 1, 1, 0))
            ctx.fillStyle = sheen
            ctx.fill()
            // The glow, the tube's shadow and body.
            if (lit) {
                tube(ctx, m.tube, 0, 0)
                ctx.globalAlpha = running ? 0.12 : 0.08
                // The blur of the glow is drawn as its spread.
                ctx.lineWidth = w + 0.5 * u + 2 * m.glowBlur
                ctx.strokeStyle = light(ctx)
                ctx.stroke()
                ctx.globalAlpha = 1
            }
            tube(ctx, m.tube, 0.7 * u, 1.1 * u)
            ctx.lineWidth = w
            ctx.strokeStyle = lit ? Qt.rgba(0.34, 0.34, 0.34, 1) : Qt.rgba(0.16, 0.16, 0.16, 1)
            ctx.stroke()
            const body = ctx.createLinearGradient(0, 0, width, height)
            body.addColorStop(0, lit ? Qt.rgba(0.62, 0.62, 0.62, 1) : Qt.rgba(0.36, 0.36, 0.36, 1))
            body.addColorStop(1, lit ? Qt.rgba(0.4, 0.4, 0.4, 1) : Qt.rgba(0.23, 0.23, 0.23, 1))
            tube(ctx, m.tube, 0, 0)
            ctx.strokeStyle = body
            ctx.stroke()
            if (lit) {
                // The lit core and its white veil.
                ctx.lineWidth = 0.76 * w
                ctx.strokeStyle = coreLight(ctx)
                ctx.stroke()
                ctx.lineWidth = 0.88 * w
                ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.1)
                ctx.stroke()
                // The pointer's light and the flash.
                ctx.lineCap = "butt"
                ctx.lineJoin = "miter"
                if (face.pointerLight !== null) {
                    ctx.lineWidth = 0.72 * w
                    ctx.strokeStyle = localLight(ctx,
                        panelModel.accounts.pointerLightAngle(face.pointerLight.x, face.pointerLight.y),
                        running ? 0.27 : 0.16)
                    ctx.stroke()
                }
                if (face.flicker > 0) {
                    ctx.lineWidth = 0.67 * w
                    ctx.strokeStyle = localLight(ctx, -45, face.flicker)
                    ctx.stroke()
                }
                ctx.lineCap = "round"
                ctx.lineJoin = "round"
            }
            // The speckle on the tube, then its moulded sheen.
            const grain = m.grain || []
            const dot = m.dotSize || 0.7
            for (let i = 0; i < grain.length; ++i) {
                ctx.fillStyle = grain[i].white ? Qt.rgba(1, 1, 1, 0.05) : Qt.rgba(0, 0, 0, 0.05)
                ctx.beginPath()
                ctx.ellipse(grain[i].x, grain[i].y, dot, dot)
                ctx.fill()
            }
            const overlay = ctx.createLinearGradient(0, 0, width, height)
            overlay.addColorStop(0, Qt.rgba(1, 1, 1, 0.18))
            overlay.addColorStop(0.5, Qt.rgba(1, 1, 1, 0))
            overlay.addColorStop(1, Qt.rgba(0, 0, 0, 0.22))
            tube(ctx, m.tube, 0, 0)
            ctx.lineWidth = w
            ctx.strokeStyle = overlay
            ctx.globalCompositeOperation = "qt-overlay"
            ctx.stroke()
            ctx.globalCompositeOperation = "source-over"
            // The highlight.
            tube(ctx, m.tube, -0.65 * u, -0.65 * u)
            ctx.lineWidth = 0.45 * u
            ctx.strokeStyle = Qt.rgba(1, 1, 1, lit ? 0.14 : 0.08)
            ctx.stroke()
            // The screen's glass, cut to the inside of the tube; the current
            // login's green edge runs round it.
            const glass = m.glass || []
            if (glass.length >= 3) {
                ctx.beginPath()
                for (let i = 0; i < glass.length; ++i) {
                    if (i === 0) ctx.moveTo(glass[i].x, glass[i].y)
                    else ctx.lineTo(glass[i].x, glass[i].y)
                }
                ctx.closePath()
                ctx.fillStyle = face.glassColor
                ctx.fill()
                if (face.current) {
                    ctx.lineWidth = 1
                    ctx.lineJoin = "miter"
                    ctx.strokeStyle = "#34c759"
                    ctx.stroke()
                }
            }
        }
    }

    // A face whose monitor gives no glass of its own draws the screen as a
    // rectangle.
    Rectangle {
        objectName: "screen"
        visible: !(face.monitor.glass && face.monitor.glass.length >= 3)
        x: face.screen.x
        y: face.screen.y
        width: face.screen.width
        height: face.screen.height
        radius: 3
        color: face.glassColor
        border.width: face.current ? 1 : 0
        border.color: "#34c759"
    }
}
