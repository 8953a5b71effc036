// A text button of the shell: a plate that shows on hover and press (faint
// at rest, unless its `baseOpacity` says otherwise), the
// label in white (red when destructive), announced as a button by its label.
// Its help (what it does, or why it is off) shows under the resting pointer
// and is its description. With an `icon` (a catalogue role) the icon stands
// in for the label, which stays its accessible name; a `leadingIcon` is
// drawn at 14 before the label. A view that lets it take the keyboard focus
// (`activeFocusOnTab`) gets a ring while it holds it, and Return or Space
// press it once per key press.
import QtQuick

Item {
    id: button
    property string label
    property bool destructive: false
    property string help: ""
    property string icon: ""
    property string leadingIcon: ""
    // A symbol button whose symbol plays its effect when reached and is
    // drawn in the user's chosen rendering rather than kept as given.
    property bool iconInteractive: false
    property bool iconPreservesForeground: true
    property color foreground: destructive ? "#ff6b6b" : "white"
    // The plate's opacity at rest (under the pointer and pressed it shows more).
    property real baseOpacity: 0.08
    // Its whole box is the button, plate shown or not, for the layout check.
    readonly property bool layoutControlBox: true
    // Given less width than its label needs, the label wraps onto more
    // lines, and the button grows to hold them, instead of running past it.
    property bool wrapsLabel: false
    signal activated()

    implicitWidth: icon !== "" ? implicitHeight : text.implicitWidth + 24 + (leadingIcon !== "" ? 19 : 0)
    implicitHeight: wrapsLabel ? Math.max(28, text.height + 12) : 28
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: help
    Accessible.onPressAction: if (button.enabled) button.activated()
    Accessible.focusable: button.activeFocusOnTab
    Keys.onPressed: function (event) {
        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter && event.key !== Qt.Key_Space) return
        event.accepted = true
        if (!event.isAutoRepeat && button.enabled) button.activated()
    }

    // The plate's opacity per state is the icon environment's standard look,
    // the panel's one rule for plated buttons (a pointer over the button
    // means its window shows); a view without the environment keeps the
    // same values.
    readonly property var environment: typeof panelModel !== "undefined" && panelModel && panelModel.icons
        ? panelModel.icons : null
    Rectangle {
        objectName: "shellTextButtonPlate"
        anchors.fill: parent
        radius: 5
        color: button.destructive ? "red" : "white"
        opacity: button.environment
            ? (button.environment.revision,
               button.environment.buttonLook(button.enabled, true, true, true,
                                             mouse.containsMouse, mouse.pressed, false, button.baseOpacity, 0)
                   .plateOpacity)
            : mouse.pressed ? 0.24 : mouse.containsMouse ? 0.18 : button.baseOpacity
    }
    ShellIcon {
        id: leading
        visible: button.leadingIcon !== "" && button.icon === ""
        anchors.verticalCenter: parent.verticalCenter
        x: (button.width - text.implicitWidth - 19) / 2
        role: button.leadingIcon
        width: 14
        height: 14
        color: button.foreground
        interactive: true
        buttonHovered: mouse.containsMouse
        buttonPressed: mouse.pressed
        Accessible.ignored: true
    }
    Text {
        id: text
        textFormat: Text.PlainText
        anchors.centerIn: parent
        anchors.horizontalCenterOffset: leading.visible ? 19 / 2 : 0
        visible: button.icon === ""
        width: button.wrapsLabel
            ? Math.min(implicitWidth, Math.max(button.width - 24 - (leading.visible ? 19 : 0), 1)) : implicitWidth
        wrapMode: button.wrapsLabel ? Text.Wrap : Text.NoWrap
        horizontalAlignment: Text.AlignHCenter
        text: button.label
        color: button.foreground
        font.pixelSize: 13
    }
    ShellIcon {
        anchors.centerIn: parent
        visible: button.icon !== ""
        role: button.icon
        width: 14
        height: 14
        color: button.foreground
        preserveForeground: button.iconPreservesForeground
        interactive: button.iconInteractive
        enabled: button.enabled
        buttonHovered: button.iconInteractive && mouse.containsMouse
        buttonPressed: button.iconInteractive && mouse.pressed
        Accessible.ignored: true
    }
    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: 1
        visible: button.activeFocus
        radius: 4
        color: "transparent"
        border.color: "white"
        border.width: 2
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.activated()
    }
    HoverHandler { id: helpHover }
    HelpTip {
        target: button
        text: button.help
        shown: helpHover.hovered
    }
}
