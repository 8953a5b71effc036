// A labelled switch; `toggled(on)` asks for the new state, the model decides.
// Its help (why it is off, when it is) shows under the resting pointer and is
// its description.
import QtQuick
import ".."

Row {
    id: row
    property string text: ""
    property bool on: false
    property string identifier: ""
    // The switch's name where its label is not drawn.
    property string accessibleName: text
    property string help: ""
    signal toggled(bool on)
    spacing: 10
    Rectangle {
        objectName: row.identifier
        width: 38; height: 22; radius: 11
        color: row.on ? "#30d158" : "#48484a"
        opacity: row.enabled ? 1 : 0.45
        id: track
        // Its position, for whatever reads the control rather than its picture.
        readonly property bool checked: row.on
        Accessible.role: Accessible.CheckBox
        Accessible.name: row.accessibleName
        Accessible.description: row.help
        Accessible.checkable: true
        Accessible.checked: row.on
        Accessible.onToggleAction: if (row.enabled) row.toggled(!row.on)
        Accessible.onPressAction: if (row.enabled) row.toggled(!row.on)
        HoverHandler { id: switchHover }
        HelpTip { target: track; text: row.help; shown: switchHover.hovered }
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
