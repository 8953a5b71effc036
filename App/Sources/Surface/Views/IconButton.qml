// An icon button of the panel: a catalogue icon (`role`) or a glyph, in the
// icon environment's colour, with the feedback the environment works out
// from what the button sees: the workspace look (brightness, or the pointer
// glyph with its disc when given a `feedbackDiameter`) inside the expanded
// surface, the plate, border and scale of the standard look elsewhere. A
// disabled button, or one in a hidden window or surface, shows no feedback.
// Its help shows under it while the pointer rests on it, disabled too (it
// then says why the button is off).
import QtQuick

Item {
    id: button
    property string role
    property string glyph
    property color accent: "white"
    // The catalogue icon takes the accent instead of its role's own colour.
    property bool iconInAccent: false
    property bool destructive: false
    property real baseOpacity: 0
    property real feedbackDiameter: 0
    // The corner radius of the plate (the standard look's).
    property real plateRadius: 5
    property real iconSize: 16
    // Moves the symbol down from the button's centre, for a symbol on a
    // plate that is smaller than the hit area and not centred in it.
    property real faceOffsetY: 0
    // The catalogue icon's own weight ("medium"); empty: the user's.
    property string symbolWeight: ""
    property bool workspace: true
    property bool motionVisible: true
    property string label
    property string help
    // Whether the help is drawn as a tip on hover; the description keeps it
    // either way.
    property bool helpTipShown: true
    // The button's accessible value (Qt Quick keeps no text value of its
    // own; automation reads it here).
    property string accessibleValue: ""
    signal activated()

    implicitWidth: 36
    implicitHeight: 32
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: help
    Accessible.onPressAction: if (enabled) button.activated()

    readonly property var environment: typeof panelModel !== "undefined" && panelModel ? panelModel.icons : null
    readonly property color tint: destructive ? "#ff453a" : accent
    readonly property bool windowVisible: environment ? environment.windowVisible : true
    readonly property bool rootVisible: !workspace || (environment ? environment.expandedVisible : true)
    readonly property var look: environment
        ? (environment.revision,
           environment.buttonLook(enabled, motionVisible, rootVisible, windowVisible, press.containsMouse,
                                  press.pressed, workspace, baseOpacity, feedbackDiameter))
        : ({ opacity: enabled ? 1 : 0.45, plateOpacity: 0, borderOpacity: 0, brightness: 0, scale: 1, offsetY: 0,
             discOpacity: 0, hoverActive: false, pressActive: false, animates: false })
    // The ground the button stands on (the panel's): a button that is off
    // is drawn faint, but never so faint that its symbol falls under 3:1 on it.
    property color ground: "#1c1c1e"
    readonly property color ink: environment && role !== "" && !iconInAccent ? environment.roleColor(role) : tint
    opacity: enabled || !environment ? look.opacity
        : (environment.revision, environment.legibleOpacity(environment.paint(ink, false), ground, look.opacity))

    // The look as it moves: the standard look eases, the pointer glyph
    // springs, the workspace look without a glyph changes at once.
    FeedbackMotion {
        id: feedback
        curve: button.feedbackDiameter > 0 ? "glyph" : (button.workspace ? "none" : "standard")
        look: button.look
    }

    // The pointer glyph's disc: neither scales nor moves.
    Rectangle {
        objectName: "iconButtonDisc"
        anchors.centerIn: parent
        visible: button.feedbackDiameter > 0
        width: button.feedbackDiameter
        height: button.feedbackDiameter
        radius: width / 2
        color: button.tint
        opacity: feedback.discOpacity
    }
    // The standard look's plate and border (and the workspace look's plate
    // when it has a base opacity).
    Rectangle {
        objectName: "iconButtonPlate"
        anchors.fill: parent
        visible: button.feedbackDiameter <= 0
        radius: button.plateRadius
        color: Qt.rgba(button.tint.r, button.tint.g, button.tint.b, feedback.plateOpacity)
        border.width: 0.5
        border.color: Qt.rgba(button.tint.r, button.tint.g, button.tint.b, feedback.borderOpacity)
    }

    Item {
        id: face
        anchors.fill: parent
        scale: feedback.scale
        transform: Translate { y: feedback.offsetY }
        ShellIcon {
            objectName: "iconButtonIcon"
            anchors.centerIn: parent
            anchors.verticalCenterOffset: button.faceOffsetY
            visible: button.role !== ""
            role: button.role
            weight: button.symbolWeight
            width: button.iconSize
            height: button.iconSize
            // Kept at 3:1 on the ground the button stands on.
            color: button.environment ? (button.environment.revision, button.environment.legibleInk(button.ink, button.ground))
                                      : button.ink
            brightness: feedback.brightness
            interactive: true
            enabled: button.enabled
            buttonHovered: button.look.hoverActive
            buttonPressed: button.look.pressActive
            inExpandedSurface: button.workspace
            motionVisible: button.motionVisible
            windowVisible: button.windowVisible
        }
        Text {
            anchors.centerIn: parent
            visible: button.role === "" && button.glyph !== ""
            text: button.glyph
            textFormat: Text.PlainText
            // A named symbol stands in the accent colour unless the user chose one.
            color: {
                const base = button.environment ? (button.environment.revision, button.environment.paint(button.tint, false))
                                                : button.tint
                const b = feedback.brightness
                return Qt.rgba(Math.min(1, base.r + b), Math.min(1, base.g + b), Math.min(1, base.b + b), base.a)
            }
            font.pixelSize: 13
            font.weight: Font.Bold
        }
    }
    MouseArea {
        id: press
        anchors.fill: parent
        // The button's own hit shape (a round button's disc), where it has one.
        containmentMask: button.containmentMask
        hoverEnabled: true
        enabled: button.enabled
        onClicked: button.activated()
    }
    // A disabled button's mouse area is off; the hover handler still sees
    // the pointer, so its help says why it is off.
    HoverHandler { id: helpHover }
    HelpTip {
        target: button
        text: button.helpTipShown ? button.help : ""
        shown: helpHover.hovered
    }
}
