// A small text button of the account views, with an optional icon before its
// label. It takes keyboard focus by Tab and shows a ring while it holds it;
// Return and Space press it. Disabled, it is dimmed and deaf, but its help
// (why it is off, or what it does) still shows while the pointer rests on it
// and is its description for assistive technologies. A label wider than the
// button shrinks to 70 % and then ends with an ellipsis.
import QtQuick
import ".."

Rectangle {
    id: button

    property alias text: label.text
    property bool destructive: false
    property string help: ""
    // The icon's role in the product's catalogue; none draws the label alone.
    property string icon: ""
    // The accessible name of a button drawn as its icon alone (no label).
    property string name: ""
    property real fontSize: 11
    // The icon's side: nine tenths of the label's size unless the caller
    // gives its own.
    property real iconSize: button.fontSize * 0.9
    // The background at rest: an icon button of a header shows none until
    // the pointer or a press gives it one.
    property real restOpacity: 0.12
    // The plate's colour (its opacity is the state's) and the label's ink.
    property color plate: "white"
    property color ink: button.destructive ? Qt.rgba(1, 0.54, 0.52, 1) : "white"
    // The least height, and the room above and below a taller label.
    property real minimumHeight: 22
    property real verticalPadding: 3
    // How far the label may shrink to fit, and the room either side of it.
    property real minimumFontSize: Math.max(1, Math.floor(button.fontSize * 0.7))
    property real sidePadding: 6
    // A face ({family, style}) the label is set in instead of the
    // application's, as the caller's model chose it (a condensed one).
    property var face: ({})
    readonly property string labelFamily: button.face.family !== undefined ? button.face.family : Qt.application.font.family
    readonly property string labelStyle: button.face.style !== undefined ? button.face.style : ""
    // Off, the button is drawn as it is but takes neither the pointer nor
    // the keyboard, and assistive technologies do not see it (an expanded
    // card's actions before they open).
    property bool live: true
    // Whether the icon may run its symbol animation (the row around the
    // button lets it).
    property bool iconMotionVisible: true
    signal clicked()

    readonly property real iconRoom: button.icon !== "" ? button.iconSize + (label.text !== "" ? 4 : 0) : 0
    readonly property bool pointerOver: hover.hovered

    implicitWidth: natural.advanceWidth + iconRoom + 2 * sidePadding + 4
    implicitHeight: Math.max(button.minimumHeight, Math.ceil(natural.height) + 2 * button.verticalPadding)
    radius: 6
    color: Qt.rgba(button.plate.r, button.plate.g, button.plate.b,
                   mouse.pressed || keyPressed ? 0.28 : mouse.containsMouse && enabled ? 0.2 : button.restOpacity)
    opacity: enabled ? 1 : 0.45
    activeFocusOnTab: button.live
    Accessible.ignored: !button.live
    Accessible.role: Accessible.Button
    Accessible.name: button.name !== "" ? button.name : label.text
    Accessible.description: button.help
    Accessible.focusable: true
    Accessible.onPressAction: if (button.enabled && button.live) button.clicked()

    // Return and Space press the button once per key press, not per repeat.
    property bool keyPressed: false
    Keys.onPressed: function (event) {
        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter && event.key !== Qt.Key_Space) return
        event.accepted = true
        if (event.isAutoRepeat || !button.enabled || !button.live) return
        button.keyPressed = true
        button.clicked()
    }
    Keys.onReleased: function (event) {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            if (!event.isAutoRepeat) button.keyPressed = false
        }
    }
    onActiveFocusChanged: if (!activeFocus) keyPressed = false

    TextMetrics {
        id: natural
        text: label.text
        font.pixelSize: button.fontSize
        font.weight: Font.Medium
        font.family: button.labelFamily
        font.styleName: button.labelStyle
    }

    Row {
        anchors.centerIn: parent
        spacing: label.text !== "" ? 4 : 0
        // Loaded only when the button has an icon, so a view without icons
        // needs nothing of the shell's own types.
        Loader {
            id: iconLoader
            objectName: "icon"
            anchors.verticalCenter: parent.verticalCenter
            source: button.icon !== "" ? "../ShellIcon.qml" : ""
            visible: status === Loader.Ready
            width: visible ? button.iconSize : 0
            height: width
            onLoaded: {
                item.interactive = true
                item.width = Qt.binding(function () { return iconLoader.width })
                item.height = Qt.binding(function () { return iconLoader.height })
                item.role = Qt.binding(function () { return button.icon })
                item.color = Qt.binding(function () { return label.color })
                item.buttonHovered = Qt.binding(function () { return button.pointerOver && button.enabled })
                item.buttonPressed = Qt.binding(function () { return mouse.pressed || button.keyPressed })
                item.motionVisible = Qt.binding(function () { return button.iconMotionVisible })
            }
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(natural.advanceWidth + 1, button.width - 2 * button.sidePadding - button.iconRoom))
            textFormat: Text.PlainText
            color: button.ink
            font.pixelSize: button.fontSize
            font.weight: Font.Medium
            font.family: button.labelFamily
            font.styleName: button.labelStyle
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: button.minimumFontSize
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            maximumLineCount: 1
        }
    }

    // The focus ring, inside the button's edge.
    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: 1
        visible: button.activeFocus
        radius: Math.max(0, button.radius - 1)
        color: "transparent"
        border.color: "white"
        border.width: 2
    }

    HoverHandler { id: hover; enabled: button.live }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.enabled && button.live
        onClicked: button.clicked()
    }

    HelpTip {
        target: button
        text: button.help
        shown: button.pointerOver
    }
}
