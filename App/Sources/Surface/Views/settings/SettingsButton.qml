// A plain text button of the settings.
import QtQuick

Rectangle {
    id: button
    property string text: ""
    property string identifier: ""
    signal activated()
    objectName: identifier
    width: label.implicitWidth + 24
    height: 26
    radius: 6
    color: enabled ? (area.pressed ? "#48484a" : "#3a3a3c") : "#2a2a2c"
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: text
    Text {
        id: label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        text: button.text
        color: "white"
        font.pixelSize: 12
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: if (button.enabled) button.activated()
    }
}
