// The pane beside the notes list, the first that applies: the editor while
// a note is edited or composed (with cancel and save under it); a prompt
// when no note is chosen; else the chosen note's title, its body (or why it
// was not read whole), why it is read-only, and edit and delete.
import QtQuick
import ".."

Item {
    id: pane
    required property var notes
    readonly property var detail: notes.detail
    readonly property var labels: notes.labels
    readonly property color secondary: Qt.rgba(1, 1, 1, 0.6)
    // The editor's least height (the module view sets it: more than 40 where
    // the card scrolls to the editor) and the height of its buttons' row.
    property real editorLeast: 40
    readonly property real editButtonsHeight: editButtons.height
    // What the shown content needs at least: the editor's least over
    // its buttons; the chosen note's rows with a body of at least 24 (none
    // while the delete question stands above, the body giving way first);
    // the prompt's lines.
    readonly property bool confirmingDelete: detail.confirmingDelete === true
    readonly property real leastHeight: {
        if (detail.editing === true) return editorLeast + 10 + editButtons.height
        if (detail.hasNote !== true) return prompt.implicitHeight
        let rows = 0
        let shownRows = 0
        for (let i = 0; i < shown.children.length; ++i) {
            const row = shown.children[i]
            if (row === bodyArea) continue
            if (row.visible) {
                rows += row.height
                ++shownRows
            }
        }
        return notes.paneLeastHeight(rows, shownRows, bodyArea.readable, pane.confirmingDelete)
    }

    // Editing: the editor takes what the buttons under it leave. It has no
    // ground of its own: the text stands on the card inside a faint ring,
    // blue while it has the keyboard. A new note's field is empty, so
    // without the ring nothing shows where to type.
    Item {
        anchors.fill: parent
        visible: pane.detail.editing === true
        Rectangle {
            id: editorFrame
            objectName: "tessory.notes.editor-frame"
            width: parent.width
            height: Math.max(parent.height - editButtons.height - 10, pane.editorLeast)
            color: "transparent"
            radius: 6
            border.width: 1
            border.color: editor.activeFocus ? "#0a84ff" : Qt.rgba(1, 1, 1, 0.18)
            Flickable {
                id: flick
                anchors.fill: parent
                anchors.margins: 6
                clip: true
                contentWidth: width
                contentHeight: editor.contentHeight
                boundsBehavior: Flickable.StopAtBounds
                TextEdit {
                    id: editor
                    objectName: "tessory.notes.editor"
                    width: flick.width
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    readOnly: pane.notes.busy === true
                    color: "white"
                    font.pixelSize: 13
                    text: pane.detail.editorText || ""
                    onTextChanged: if (pane.detail.editing === true && text !== pane.detail.editorText)
                                       pane.notes.editText(text)
                    onCursorRectangleChanged: {
                        if (cursorRectangle.y < flick.contentY) flick.contentY = cursorRectangle.y
                        else if (cursorRectangle.y + cursorRectangle.height > flick.contentY + flick.height)
                            flick.contentY = cursorRectangle.y + cursorRectangle.height - flick.height
                    }
                }
            }
            ScrollCue { flickable: flick }
        }
        Item {
            id: editButtons
            anchors.bottom: parent.bottom
            width: parent.width
            height: cancelEdit.implicitHeight
            ShellTextButton {
                id: cancelEdit
                objectName: "tessory.notes.cancel-edit"
                label: pane.labels.cancelEdit
                enabled: pane.notes.busy !== true
                onActivated: pane.notes.cancelEdit()
            }
            ShellTextButton {
                objectName: "tessory.notes.save"
                anchors.right: parent.right
                label: pane.labels.save
                enabled: pane.detail.canSave === true
                onActivated: pane.notes.submit()
            }
        }
    }

    // No note chosen.
    WrappedText {
        id: prompt
        objectName: "tessory.notes.select"
        visible: pane.detail.editing !== true && pane.detail.hasNote !== true
        width: parent.width
        textFormat: Text.PlainText
        plainText: pane.detail.listEmpty === true ? pane.labels.prompt : pane.labels.select
        color: pane.secondary
        font.pixelSize: 13
        wrapMode: Text.Wrap
    }

    // The chosen note.
    Column {
        id: shown
        anchors.fill: parent
        visible: pane.detail.editing !== true && pane.detail.hasNote === true
        spacing: 10
        Text {
            objectName: "tessory.notes.title"
            width: parent.width
            textFormat: Text.PlainText
            text: pane.detail.title || ""
            color: "white"
            font.pixelSize: 13
            font.weight: Font.Bold
            elide: Text.ElideRight
        }
        // Why the body was not read, in its place.
        WrappedText {
            objectName: "tessory.notes.body-notice"
            visible: (pane.detail.bodyText || "").length > 0
            width: parent.width
            textFormat: Text.PlainText
            plainText: pane.detail.bodyText || ""
            color: pane.secondary
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
        Item {
            id: bodyArea
            // The note's text is read (no notice in its place).
            readonly property bool readable: (pane.detail.bodyText || "").length === 0
            visible: readable && height > 0
            width: parent.width
            // What the title, the protection note and the buttons leave.
            height: {
                let taken = 0
                for (let i = 0; i < shown.children.length; ++i) {
                    const row = shown.children[i]
                    if (row !== bodyArea && row.visible) taken += row.height + shown.spacing
                }
                return pane.notes.paneBodyHeight(shown.height - taken, pane.confirmingDelete)
            }
            Flickable {
                id: bodyScroll
                anchors.fill: parent
                contentWidth: width
                contentHeight: body.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                TextEdit {
                    id: body
                    objectName: "tessory.notes.body"
                    width: bodyScroll.width
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.PlainText
                    wrapMode: TextEdit.Wrap
                    color: "white"
                    font.pixelSize: 13
                    text: pane.detail.text || ""
                }
            }
            ScrollCue { flickable: bodyScroll }
        }
        WrappedText {
            objectName: "tessory.notes.protection"
            visible: text.length > 0
            width: parent.width
            textFormat: Text.PlainText
            plainText: pane.detail.protectionText || ""
            color: pane.secondary
            font.pixelSize: 11
            wrapMode: Text.Wrap
        }
        Item {
            width: parent.width
            height: editButton.implicitHeight
            ShellTextButton {
                id: editButton
                objectName: "tessory.notes.edit"
                label: pane.labels.edit
                enabled: pane.detail.canEdit === true
                onActivated: pane.notes.beginEdit()
            }
            ShellTextButton {
                objectName: "tessory.notes.delete"
                anchors.right: parent.right
                label: pane.labels.delete
                destructive: true
                enabled: pane.detail.canDelete === true
                onActivated: pane.notes.requestDelete()
            }
        }
    }
}
