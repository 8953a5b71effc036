// The user's small avatar in the strip, 18 points: the guest portrait, or
// the user avatar (the signed-in user's picture, the initials of the fallback
// name, or the person icon), and around a signed-in user's avatar a
// thin ring, still ("staticContour") or turning once every 4 seconds
// ("animated") from the angle the wall clock gives, so a ring made anew
// goes on where the last one was. Decorative: hidden from accessibility.
import QtQuick
import Tessory.Shell 1.0
import Tessory.UserAvatar 1.0

Item {
    id: avatar
    property string face: "portrait"
    property string initials: ""
    // The signed-in user's decoded picture, for the "picture" face.
    property var picture: null
    property string light: "none"
    width: 18
    height: 18
    Accessible.ignored: true

    GuestPortrait {
        anchors.fill: parent
        visible: avatar.face === "portrait"
    }
    // The user avatar at 14 points: a faint disc under the picture, the
    // initials or the person icon, and a faint rim over them.
    Item {
        id: userAvatar
        objectName: "compactUserAvatar"
        readonly property real size: 14
        anchors.centerIn: parent
        visible: avatar.face !== "portrait"
        width: size
        height: size
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Qt.rgba(1, 1, 1, 0.065)
        }
        UserAvatarPicture {
            objectName: "compactAvatarPicture"
            anchors.fill: parent
            visible: avatar.face === "picture"
            image: avatar.face === "picture" ? avatar.picture : null
        }
        Text {
            objectName: "compactAvatarInitials"
            textFormat: Text.PlainText
            anchors.centerIn: parent
            visible: avatar.face === "initials"
            text: avatar.initials
            color: "white"
            font.pixelSize: userAvatar.size * 0.35
            font.weight: Font.Bold
        }
        ShellIcon {
            objectName: "compactAvatarIcon"
            anchors.centerIn: parent
            visible: avatar.face === "icon"
            role: "user-round"
            width: userAvatar.size * 0.44
            height: width
            interactive: true
            preserveForeground: true
            inExpandedSurface: false
            color: Qt.rgba(1, 1, 1, 0.55)
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.color: Qt.rgba(1, 1, 1, 0.1)
            border.width: 0.5
        }
    }

    // Drawn once and turned by a rotation animator, not redrawn per frame.
    // Each turn starts from the angle of the wall clock at that moment; the
    // still ring, and no ring, rest at phase 0.
    Canvas {
        id: ring
        objectName: "compactAvatarRing"
        // The angle the running turn began at.
        property real turnFrom: 0
        anchors.fill: parent
        visible: avatar.light !== "none"
        renderStrategy: Canvas.Cooperative
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const gradient = ctx.createConicalGradient(width / 2, height / 2, 0)
            const stops = [[0.1, 0.8, 0.7, 0.42], [0.1, 0.8, 0.7, 0.55], [0.0, 0.85, 0.95, 0.7],
                           [1, 1, 1, 0.9], [0.1, 0.8, 0.7, 0.55], [0.1, 0.8, 0.7, 0.42]]
            for (let i = 0; i < stops.length; ++i)
                gradient.addColorStop(i / (stops.length - 1), Qt.rgba(stops[i][0], stops[i][1], stops[i][2], stops[i][3]))
            ctx.strokeStyle = gradient
            ctx.lineWidth = 1
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, width / 2 - 0.5, 0, 2 * Math.PI)
            ctx.stroke()
        }
        function follow() {
            turn.stop()
            rotation = 0
            if (avatar.light !== "animated")
                return
            turnFrom = ShellRules.ringAngle(Date.now() / 1000)
            rotation = turnFrom
            turn.start()
        }
        RotationAnimator {
            id: turn
            target: ring
            from: ring.turnFrom
            to: ring.turnFrom - 360
            duration: 4000
            loops: Animation.Infinite
        }
        Component.onCompleted: follow()
    }
    onLightChanged: ring.follow()
}
