// A labelled switch; `toggled(on)` asks for the new state, the model decides.
import QtQuick

Row {
    id: row
    property string text: ""
    property bool on: false
    property string identifier: ""
    signal toggled(bool on)
    spacing: 10
    Rectangle {
        objectName: row.identifier
        width: 38; height: 22; radius: 11
        color: row.on ? "#30d158" : "#48484a"
        opacity: row.enabled ? 1 : 0.45
        Accessible.role: Accessible.CheckBox
        Accessible.name: row.text
        Accessible.checked: row.on
        Rectangle {
            width: 18; height: 18; radius: 9; y: 2
            x: row.on ? parent.width - width - 2 : 2
            color: "white"
        }
        MouseArea {
            anchors.fill: parent
            onClicked: if (row.enabled) row.toggled(!row.on)
        }
    }
    Text { text: row.text; color: "white"; font.pixelSize: 13; anchors.verticalCenter: parent.verticalCenter; textFormat: Text.PlainText }
}
