// The market's text button: a plate that shows on hover and press and the
// label in white, small enough for a card; announced as a button by its label.
// Its help (the label, unless a caller gives another) shows under the
// resting pointer.
import QtQuick
import ".."

Item {
    id: button
    property string label
    property bool destructive: false
    property string help: label
    signal activated()

    implicitWidth: text.implicitWidth + 14
    implicitHeight: 22
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: help
    Accessible.onPressAction: button.activated()

    Rectangle {
        anchors.fill: parent
        radius: 5
        color: button.destructive ? "red" : "white"
        opacity: mouse.pressed ? 0.24 : mouse.containsMouse ? 0.18 : 0.08
    }
    Text {
        textFormat: Text.PlainText
        id: text
        anchors.centerIn: parent
        text: button.label
        color: button.destructive ? "#ff6b6b" : "white"
        font.pixelSize: 11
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
