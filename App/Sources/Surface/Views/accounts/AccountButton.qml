// A small text button of the account views: dimmed and deaf while disabled.
import QtQuick

Rectangle {
    id: button

    property alias text: label.text
    property bool destructive: false
    property string help: ""
    signal clicked()

    implicitWidth: label.implicitWidth + 16
    implicitHeight: 22
    radius: 6
    color: mouse.pressed ? Qt.rgba(1, 1, 1, 0.28) : mouse.containsMouse ? Qt.rgba(1, 1, 1, 0.2) : Qt.rgba(1, 1, 1, 0.12)
    opacity: enabled ? 1 : 0.4

    Text {
        id: label
        textFormat: Text.PlainText
        anchors.centerIn: parent
        color: button.destructive ? "#ff8a80" : "white"
        font.pixelSize: 11
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.enabled
        onClicked: button.clicked()
    }
}
