// The selected note: its text, why it is read-only when it is, the editor
// while editing or composing a new note, the kept draft, the deletion
// confirmation and the notice.
import QtQuick
import ".."

Column {
    id: detailView
    required property var notes
    readonly property var detail: notes.detail
    readonly property var labels: notes.labels
    spacing: 8
    // What the other rows take: the editor has the rest of the height it is
    // given, between a few lines and its own height, so the buttons under it
    // stay inside a low card.
    readonly property real otherRowsHeight: {
        let taken = 0
        for (let i = 0; i < children.length; ++i) {
            const row = children[i]
            if (row !== editorFrame && row.visible) taken += row.height + spacing
        }
        return taken
    }

    Text {
        textFormat: Text.PlainText
        visible: detailView.notes.notice.length > 0
        objectName: "tessory.notes.notice"
        text: detailView.notes.notice
        color: "#ffcc66"
        font.pixelSize: 12
        wrapMode: Text.Wrap
        width: parent ? parent.width : 0
    }
    Column {
        visible: detailView.detail.holdsRecoveredDraft === true
        width: parent ? parent.width : 0
        Text {
            textFormat: Text.PlainText
            text: detailView.labels.draftKept
            color: Qt.rgba(1, 1, 1, 0.7)
            font.pixelSize: 12
            wrapMode: Text.Wrap
            width: parent ? parent.width : 0
        }
        Flow {
            width: parent ? parent.width : 0
            spacing: 6
            ShellTextButton {
                label: detailView.labels.loadDraft
                enabled: detailView.detail.hasNote === true && !detailView.notes.busy
                onActivated: detailView.notes.loadRecoveredDraft()
            }
            ShellTextButton {
                label: detailView.labels.discardDraft
                destructive: true
                onActivated: detailView.notes.discardRecoveredDraft()
            }
        }
    }
    Text {
        textFormat: Text.PlainText
        visible: !detailView.detail.hasNote && !detailView.detail.editing
        text: detailView.labels.select
        color: Qt.rgba(1, 1, 1, 0.6)
        font.pixelSize: 12
        width: parent ? parent.width : 0
    }
    Text {
        textFormat: Text.PlainText
        visible: detailView.detail.explanation !== undefined && detailView.detail.explanation.length > 0
        objectName: "tessory.notes.explanation"
        text: detailView.detail.explanation || ""
        color: Qt.rgba(1, 1, 1, 0.6)
        font.pixelSize: 11
        wrapMode: Text.Wrap
        width: parent ? parent.width : 0
    }
    Rectangle {
        id: editorFrame
        width: parent ? parent.width : 0
        height: detailView.height > 0 ? Math.max(64, Math.min(180, detailView.height - detailView.otherRowsHeight)) : 180
        color: "#1c1c1e"
        radius: 6
        border.color: editor.activeFocus ? "#0a84ff" : Qt.rgba(1, 1, 1, 0.2)
        Flickable {
            id: flick
            anchors.fill: parent
            anchors.margins: 6
            clip: true
            contentWidth: width
            contentHeight: editor.contentHeight
            TextEdit {
                id: editor
                objectName: "tessory.notes.editor"
                width: flick.width
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                readOnly: detailView.detail.editing !== true
                color: "white"
                font.pixelSize: 13
                text: detailView.detail.editing ? detailView.detail.editorText : (detailView.detail.text || "")
                onTextChanged: if (!readOnly && text !== detailView.detail.editorText) detailView.notes.editText(text)
            }
        }
    }
    Flow {
        width: parent ? parent.width : 0
        spacing: 6
        visible: detailView.detail.confirmingDelete !== true
        ShellTextButton {
            visible: detailView.detail.editing !== true
            label: detailView.labels.create
            enabled: detailView.detail.canCreate === true
            onActivated: detailView.notes.beginCreate()
        }
        ShellTextButton {
            visible: detailView.detail.editing !== true
            label: detailView.labels.edit
            enabled: detailView.detail.canEdit === true
            onActivated: detailView.notes.beginEdit()
        }
        ShellTextButton {
            visible: detailView.detail.editing === true
            objectName: "tessory.notes.save"
            label: detailView.labels.save
            enabled: detailView.detail.canSave === true
            onActivated: detailView.notes.submit()
        }
        ShellTextButton {
            visible: detailView.detail.editing === true
            label: detailView.labels.cancelEdit
            enabled: !detailView.notes.busy
            onActivated: detailView.notes.cancelEdit()
        }
        ShellTextButton {
            visible: detailView.detail.editing !== true
            label: detailView.labels.delete
            destructive: true
            enabled: detailView.detail.canDelete === true
            onActivated: detailView.notes.requestDelete()
        }
        ShellTextButton {
            visible: detailView.detail.canCancelOperation === true
            label: detailView.labels.cancelOperation
            onActivated: detailView.notes.cancelOperation()
        }
    }
    Column {
        visible: detailView.detail.confirmingDelete === true
        Text {
            textFormat: Text.PlainText
            text: detailView.labels.confirmDeleteTitle
            color: "white"
            font.pixelSize: 13
        }
        Text {
            textFormat: Text.PlainText
            text: detailView.labels.confirmDeleteBody
            color: Qt.rgba(1, 1, 1, 0.7)
            font.pixelSize: 12
            wrapMode: Text.Wrap
            width: parent ? parent.width : 0
        }
        Flow {
            width: parent ? parent.width : 0
            spacing: 6
            ShellTextButton {
                label: detailView.labels.delete
                destructive: true
                onActivated: detailView.notes.confirmDelete()
            }
            ShellTextButton {
                label: detailView.labels.cancel
                onActivated: detailView.notes.cancelDelete()
            }
        }
    }
}
