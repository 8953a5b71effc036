// A plain text button of the settings; a destructive one says so in red.
import QtQuick

Rectangle {
    id: button
    property string text: ""
    property string identifier: ""
    property real fontPixelSize: 12
    property int fontWeight: Font.Normal
    // Whether the plate shows at rest; without it the plate shows only
    // under the pointer or a press (a button set in a line of text).
    property bool plateAtRest: true
    // The one button a group leads with: filled with the accent.
    property bool prominent: false
    // A button that removes or discards: its label in the red of the
    // account views' removal buttons while it can be pressed; off, it is
    // dimmed like any other, the red too faint to read on the plate.
    property bool destructive: false
    readonly property color ink: destructive && enabled && !prominent ? Qt.rgba(1, 0.54, 0.52, 1) : "white"
    signal activated()
    objectName: identifier
    width: label.implicitWidth + 24
    height: 26
    radius: 6
    color: prominent ? (area.pressed ? "#0060df" : "#0a84ff")
           : enabled ? (area.pressed ? "#48484a" : plateAtRest || area.containsMouse ? "#3a3a3c" : "transparent")
                     : plateAtRest ? "#2a2a2c" : "transparent"
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (button.enabled) button.activated()
    Text {
        id: label
        objectName: button.identifier !== "" ? button.identifier + ".label" : ""
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: button.text
        color: button.ink
        font.pixelSize: button.fontPixelSize
        font.weight: button.fontWeight
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: !button.plateAtRest && !button.prominent
        onClicked: if (button.enabled) button.activated()
    }
}
