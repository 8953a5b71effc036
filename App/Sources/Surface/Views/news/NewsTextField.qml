// A one-line text field of the news settings; `edited(text)` on every change.
// Masked for the key: a masked field gives nothing to copy or to select.
import QtQuick

Rectangle {
    id: field
    property alias text: input.text
    property string placeholder: ""
    property string identifier: ""
    property bool masked: false
    signal edited(string text)
    objectName: identifier
    height: 26
    radius: 6
    color: enabled ? "#1c1c1e" : "#2a2a2c"
    border.color: input.activeFocus ? "#0a84ff" : "#555"
    opacity: enabled ? 1 : 0.45
    // What assistive technologies read: the field's name and what it shows,
    // so a masked key reads as its dots and never as the key. (Qt reads an
    // editable element's value from its `text`, and drops the name of one
    // marked as a password edit.)
    Item {
        id: face
        anchors.fill: parent
        readonly property string text: input.displayText
        Accessible.role: Accessible.EditableText
        Accessible.name: field.placeholder
        TextInput {
            id: input
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            verticalAlignment: TextInput.AlignVCenter
            clip: true
            color: "white"
            font.pixelSize: 12
            echoMode: field.masked ? TextInput.Password : TextInput.Normal
            selectByMouse: !field.masked
            persistentSelection: false
            onTextEdited: field.edited(text)
        }
        Text {
            textFormat: Text.PlainText
            anchors.fill: input
            verticalAlignment: Text.AlignVCenter
            visible: input.text === ""
            text: field.placeholder
            color: "#8e8e93"
            font.pixelSize: 12
        }
    }
}
