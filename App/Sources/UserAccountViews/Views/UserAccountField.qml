// A one-line field of the account page: the e-mail address or the code
// (masked). `submitted` on Return.
import QtQuick

Rectangle {
    id: field
    property alias text: input.text
    property string placeholder: ""
    property string identifier: ""
    property bool masked: false
    signal edited(string text)
    signal submitted()
    // Rows are drawn anew when the page's state changes: a field that had the
    // focus takes it back, with the caret at its end.
    property bool wantsFocus: false
    signal focused()
    Component.onCompleted: if (wantsFocus) { input.forceActiveFocus(); input.cursorPosition = input.text.length }
    onWantsFocusChanged: if (wantsFocus) { input.forceActiveFocus(); input.cursorPosition = input.text.length }
    objectName: identifier
    width: 220
    height: 26
    radius: 6
    color: enabled ? "#1c1c1e" : "#2a2a2c"
    border.color: input.activeFocus ? "#0a84ff" : "#555"
    opacity: enabled ? 1 : 0.45
    function takeFocus() { input.forceActiveFocus() }
    // What assistive technologies read: the field's name and what it shows,
    // so a masked code reads as its dots and never as the code. (Qt reads an
    // editable element's value from its `text`, which here is the typed
    // value, and drops the name of one marked as a password edit.)
    Item {
        id: face
        anchors.fill: parent
        readonly property string text: input.displayText
        Accessible.role: Accessible.EditableText
        Accessible.name: field.placeholder
        TextInput {
            id: input
            objectName: field.identifier + ".input"
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            verticalAlignment: TextInput.AlignVCenter
            clip: true
            color: "white"
            font.pixelSize: 12
            echoMode: field.masked ? TextInput.Password : TextInput.Normal
            selectByMouse: !field.masked
            onTextEdited: field.edited(text)
            // A value given from outside shows from its start, not scrolled to its end.
            onTextChanged: if (!activeFocus) cursorPosition = 0
            onAccepted: field.submitted()
            onActiveFocusChanged: if (activeFocus) field.focused()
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
