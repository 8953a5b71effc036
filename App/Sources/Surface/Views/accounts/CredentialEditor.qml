// The plain-text editor for pasted credential JSON. It keeps its own undo
// history (a text set from outside cannot be undone back), copies and cuts
// through the model so the clipboard marks them as secrets, never selects
// with the mouse so nothing lands in the X11 selection, and wipes its text
// and its undo history when it goes away.
import QtQuick
import QtQuick.Window

Rectangle {
    id: frame

    property alias text: edit.text
    property bool editable: true
    signal edited(string text)

    color: "#1c1c1e"
    radius: 6
    border.color: edit.activeFocus ? "#0a84ff" : Qt.rgba(1, 1, 1, 0.2)

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.margins: 6
        clip: true
        contentWidth: width
        contentHeight: edit.contentHeight

        TextEdit {
            id: edit
            objectName: "tessory.account.json-input"
            width: flick.width
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.WrapAnywhere
            readOnly: !frame.editable
            selectByMouse: false
            selectByKeyboard: true
            persistentSelection: false
            font.family: "monospace"
            font.pixelSize: 12
            color: "white"
            selectionColor: "#0a84ff"
            Accessible.name: "账号 JSON"
            onTextChanged: frame.edited(text)

            Keys.onPressed: function (event) {
                const command = (event.modifiers & Qt.ControlModifier) && !(event.modifiers & Qt.AltModifier)
                if (!command) return
                if (event.key === Qt.Key_A) {
                    edit.selectAll()
                    event.accepted = true
                } else if (event.key === Qt.Key_C) {
                    panelModel.accounts.copyConcealed(edit.selectedText)
                    event.accepted = true
                } else if (event.key === Qt.Key_X) {
                    if (!edit.readOnly && edit.selectedText.length > 0) {
                        panelModel.accounts.copyConcealed(edit.selectedText)
                        edit.remove(edit.selectionStart, edit.selectionEnd)
                    }
                    event.accepted = true
                }
            }
        }
    }


    MouseArea {
        anchors.fill: flick
        cursorShape: Qt.IBeamCursor
        onPressed: function (mouse) {
            // A click into the panel goes straight to the text.
            // The panel refuses focus until asked; the coordinator takes it
            // back when the panel closes.
            const window = frame.Window.window
            if (window) {
                window.flags = window.flags & ~Qt.WindowDoesNotAcceptFocus
                window.requestActivate()
            }
            edit.forceActiveFocus()
            edit.cursorPosition = edit.positionAt(mouse.x, mouse.y + flick.contentY)
        }
    }

    Component.onCompleted: panelModel.accounts.credentialEditorOpened()
    Component.onDestruction: {
        panelModel.accounts.wipeCredentialEditor(edit)
        panelModel.accounts.credentialEditorClosed()
    }
}
