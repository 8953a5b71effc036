// The plain-text editor for pasted credential JSON. It keeps its own undo
// history (a text set from outside cannot be undone back), copies and cuts
// through the model so the clipboard marks them as secrets (every way: the
// Ctrl and the Insert/Delete keys and its context menu), pastes through the
// model so a text over one batch's bytes never reaches it, never selects
// with the mouse so nothing lands in the X11 selection, and wipes its text
// and its undo history when it goes away.
import QtQuick
import QtQuick.Window
import ".."

Rectangle {
    id: frame

    property alias text: edit.text
    property bool editable: true
    property string label: ""
    // The context menu's labels, in the panel's language.
    property var menuLabels: ({})
    signal edited(string text)

    color: "#1c1c1e"
    radius: 6
    border.color: edit.activeFocus ? "#0a84ff" : Qt.rgba(1, 1, 1, 0.2)

    function copySelection() {
        if (edit.selectedText.length > 0) panelModel.accounts.copyConcealed(edit.selectedText)
    }
    function cutSelection() {
        if (edit.readOnly || edit.selectedText.length === 0) return
        panelModel.accounts.copyConcealed(edit.selectedText)
        edit.remove(edit.selectionStart, edit.selectionEnd)
    }
    function paste() {
        if (!edit.readOnly) panelModel.accounts.pasteCredential(edit)
    }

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
            // Clear of the scroll cue's bar at the trailing side.
            width: flick.width - 6
            textFormat: TextEdit.PlainText
            // Long lines break between words (a value stays with its quote
            // and comma), and inside one only when it is longer than a line.
            wrapMode: TextEdit.Wrap
            readOnly: !frame.editable
            selectByMouse: false
            selectByKeyboard: true
            persistentSelection: false
            font.family: "monospace"
            font.pixelSize: 12
            color: "white"
            selectionColor: "#0a84ff"
            Accessible.name: frame.label
            onTextChanged: frame.edited(text)

            // Every copy, cut and paste key the text field knows is taken
            // here first, so none reaches its own clipboard handling.
            Keys.onPressed: function (event) {
                const control = (event.modifiers & Qt.ControlModifier) !== 0
                const shift = (event.modifiers & Qt.ShiftModifier) !== 0
                const alt = (event.modifiers & Qt.AltModifier) !== 0
                if (alt) return
                if (control && event.key === Qt.Key_A) {
                    edit.selectAll()
                } else if ((control && event.key === Qt.Key_C) || (control && !shift && event.key === Qt.Key_Insert)) {
                    frame.copySelection()
                } else if ((control && event.key === Qt.Key_X) || (shift && !control && event.key === Qt.Key_Delete)) {
                    frame.cutSelection()
                } else if ((control && event.key === Qt.Key_V) || (shift && !control && event.key === Qt.Key_Insert)) {
                    frame.paste()
                } else if (event.key === Qt.Key_Copy) {
                    frame.copySelection()
                } else if (event.key === Qt.Key_Cut) {
                    frame.cutSelection()
                } else if (event.key === Qt.Key_Paste) {
                    frame.paste()
                } else {
                    return
                }
                event.accepted = true
            }
        }
    }

    // Pasted text longer than the editor: a bar, and a fade over its cut edge.
    ScrollCue { flickable: flick }

    MouseArea {
        anchors.fill: flick
        cursorShape: Qt.IBeamCursor
        acceptedButtons: Qt.LeftButton | Qt.RightButton | Qt.MiddleButton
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
            if (mouse.button === Qt.RightButton) {
                const at = mapToItem(frame, mouse.x, mouse.y)
                menu.x = Math.max(0, Math.min(frame.width - menu.width, at.x))
                menu.y = Math.max(0, Math.min(frame.height - menu.height, at.y))
                menu.visible = true
                return
            }
            menu.visible = false
            // The middle button pastes nothing: the X11 selection is never
            // the editor's, in or out.
            if (mouse.button === Qt.LeftButton)
                edit.cursorPosition = edit.positionAt(mouse.x, mouse.y + flick.contentY)
        }
    }

    // The context menu: the same concealed copy and bounded paste as the keys.
    Rectangle {
        id: menu
        objectName: "tessory.account.json-menu"
        visible: false
        width: 112
        height: items.implicitHeight + 8
        radius: 6
        color: "#2c2c2e"
        border.color: Qt.rgba(1, 1, 1, 0.2)
        z: 2

        Column {
            id: items
            x: 4
            y: 4
            width: parent.width - 8
            Repeater {
                model: [
                    { id: "cut", label: frame.menuLabels.cut || "", enabled: !edit.readOnly && edit.selectedText.length > 0 },
                    { id: "copy", label: frame.menuLabels.copy || "", enabled: edit.selectedText.length > 0 },
                    { id: "paste", label: frame.menuLabels.paste || "", enabled: !edit.readOnly },
                    { id: "select-all", label: frame.menuLabels.selectAll || "", enabled: edit.length > 0 }
                ]
                delegate: Rectangle {
                    objectName: "tessory.account.json-menu." + modelData.id
                    width: items.width
                    height: 22
                    radius: 4
                    enabled: modelData.enabled
                    color: itemMouse.containsMouse && enabled ? Qt.rgba(1, 1, 1, 0.14) : "transparent"
                    opacity: enabled ? 1 : 0.4
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 8
                        text: modelData.label
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 12
                    }
                    MouseArea {
                        id: itemMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: {
                            menu.visible = false
                            if (modelData.id === "cut") frame.cutSelection()
                            else if (modelData.id === "copy") frame.copySelection()
                            else if (modelData.id === "paste") frame.paste()
                            else edit.selectAll()
                            edit.forceActiveFocus()
                        }
                    }
                }
            }
        }
    }

    Component.onCompleted: panelModel.accounts.credentialEditorOpened()
    Component.onDestruction: {
        panelModel.accounts.wipeCredentialEditor(edit)
        panelModel.accounts.credentialEditorClosed()
    }
}
