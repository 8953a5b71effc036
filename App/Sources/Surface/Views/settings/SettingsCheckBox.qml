// A labelled checkbox; `toggled(on)` asks for the new state, the model decides.
// Its help shows under the resting pointer and is its description.
import QtQuick
import ".."

Row {
    id: row
    property string text: ""
    property bool on: false
    property string identifier: ""
    property string help: ""
    signal toggled(bool on)
    spacing: 6
    Rectangle {
        id: box
        objectName: row.identifier
        anchors.verticalCenter: parent.verticalCenter
        width: 16; height: 16; radius: 4
        color: row.on ? "#0a84ff" : "transparent"
        border.width: row.on ? 0 : 1
        border.color: Qt.rgba(1, 1, 1, 0.45)
        opacity: row.enabled ? 1 : 0.45
        // Its state, for whatever reads the control rather than its picture.
        readonly property bool checked: row.on
        readonly property bool checkbox: true
        Accessible.role: Accessible.CheckBox
        Accessible.name: row.text
        Accessible.description: row.help
        Accessible.checkable: true
        Accessible.checked: row.on
        Accessible.onToggleAction: if (row.enabled) row.toggled(!row.on)
        Accessible.onPressAction: if (row.enabled) row.toggled(!row.on)
        HoverHandler { id: boxHover }
        HelpTip { target: box; text: row.help; shown: boxHover.hovered }
        ShellIcon {
            anchors.centerIn: parent
            visible: row.on
            width: 12; height: 12
            role: "check"
            color: "white"
            preserveForeground: true
            Accessible.ignored: true
        }
        MouseArea {
            anchors.fill: parent
            onClicked: if (row.enabled) row.toggled(!row.on)
        }
    }
    Text {
        text: row.text; color: "white"; font.pixelSize: 13; anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        MouseArea { anchors.fill: parent; onClicked: if (row.enabled) row.toggled(!row.on) }
    }
}
