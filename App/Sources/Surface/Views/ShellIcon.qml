// One icon of the product's catalogue, stroked on its 24 x 24 grid at the
// item's size. Its colour, weight and fill come from the icon environment
// (`panelModel.icons`): the user's icon colour when one is chosen, else
// `color` (the role's colour, or the one its view gives); `preserveForeground`
// keeps `color` whatever the user chose. An interactive icon plays its short
// effect when the pointer reaches it or its button (`buttonHovered`,
// `buttonPressed`), only while the environment permits motion there.
import QtQuick
import Tessory.Icons 1.0
import Tessory.Shell 1.0

// Drawn from a picture kept for each look, shared by the icons that have it.
IconPicture {
    id: icon
    property string role
    property color color: "white"
    property bool preserveForeground: false
    // Fills its closed shapes whole whatever the appearance (a chosen star).
    property bool solid: false
    // A weight of its own ("medium"), drawn whatever weight the user chose;
    // empty: the user's.
    property string weight: ""
    // Added to each channel while the button around it shows feedback.
    property real brightness: 0
    property bool interactive: false
    property bool buttonHovered: false
    property bool buttonPressed: false
    // The icon sits in the expanded surface (every icon but the strip's).
    property bool inExpandedSurface: true
    // The subtree lets its icons move (the strip's is switched off while
    // the control centre covers it).
    property bool motionVisible: true

    readonly property var environment: typeof panelModel !== "undefined" && panelModel ? panelModel.icons : null
    readonly property color paintColor: {
        const base = environment ? (environment.revision, environment.paint(icon.color, icon.preserveForeground))
                                 : icon.color
        return Qt.rgba(Math.min(1, Math.max(0, base.r + brightness)), Math.min(1, Math.max(0, base.g + brightness)),
                       Math.min(1, Math.max(0, base.b + brightness)), base.a)
    }
    readonly property real strokeWidth: environment
        ? (environment.revision, weight !== "" ? environment.strokeWidthFor(weight) : environment.strokeWidth) : 2
    readonly property bool filled: environment ? environment.filled : false
    readonly property var commands: ShellRules.iconCommands(role)
    // The palette and hierarchical renderings draw the secondary layer lighter.
    readonly property real secondaryOpacity: environment ? (environment.revision, environment.secondaryLayerOpacity) : 1
    // The panel's window is shown (the button around the icon passes it on).
    property bool windowVisible: environment ? environment.windowVisible : true
    readonly property string effect: environment
        ? (environment.revision,
           environment.symbolEffect(role, interactive, enabled,
                                    !inExpandedSurface || environment.expandedVisible, motionVisible, windowVisible))
        : ""
    readonly property bool reaching: hover.hovered || buttonHovered || buttonPressed

    width: 16
    height: 16
    pictureRole: role
    pictureColor: paintColor
    pictureStrokeWidth: strokeWidth
    pictureFilled: filled
    pictureSolid: solid
    pictureSecondaryOpacity: secondaryOpacity
    // Views that stroked the icon again when they resized it may still ask;
    // the picture follows the item's size by itself.
    function requestPaint() { update() }
    // Once on each rising edge, never while it stays reached.
    onReachingChanged: if (reaching && effect !== "") play(effect)

    HoverHandler { id: hover; enabled: icon.interactive }

    // The effects are made the first time one plays: most icons never play
    // one, and an icon's eleven animations were a large part of what the
    // first opening of the control centre made.
    property Item effects: null
    transform: effects ? [effects.scaleEffect, effects.rotationEffect] : []
    property int played: 0
    function play(name) {
        played += 1
        if (!effects) effects = effectsComponent.createObject(icon)
        effects.play(name)
    }
    Component {
        id: effectsComponent
        Item {
            readonly property Scale scaleEffect: Scale { id: scaleEffect; origin.x: icon.width / 2; origin.y: icon.height / 2 }
            readonly property Rotation rotationEffect: Rotation { id: rotationEffect; origin.x: icon.width / 2; origin.y: icon.height / 2 }
            function play(name) {
                bounce.stop(); spin.stop(); wiggle.stop(); pulse.stop()
                if (name === "rotate") spin.start()
                else if (name === "wiggle") wiggle.start()
                else if (name === "pulse" || name === "breathe") pulse.start()
                else bounce.start()
            }
            SequentialAnimation {
                id: bounce
                NumberAnimation { target: scaleEffect; properties: "xScale,yScale"; to: 1.18; duration: 110; easing.type: Easing.OutQuad }
                NumberAnimation { target: scaleEffect; properties: "xScale,yScale"; to: 1; duration: 160; easing.type: Easing.OutBack }
            }
            NumberAnimation { id: spin; target: rotationEffect; property: "angle"; from: 0; to: 360; duration: 450; easing.type: Easing.InOutQuad }
            SequentialAnimation {
                id: wiggle
                NumberAnimation { target: rotationEffect; property: "angle"; to: -12; duration: 70 }
                NumberAnimation { target: rotationEffect; property: "angle"; to: 12; duration: 110 }
                NumberAnimation { target: rotationEffect; property: "angle"; to: 0; duration: 70 }
            }
            SequentialAnimation {
                id: pulse
                NumberAnimation { target: icon; property: "opacity"; to: 0.45; duration: 140 }
                NumberAnimation { target: icon; property: "opacity"; to: 1; duration: 180 }
            }
        }
    }
}
