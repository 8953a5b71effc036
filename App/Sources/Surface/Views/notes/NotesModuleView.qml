// The notes module: the list of notes on the left, the selected note on the
// right with its editor. Everything it shows and allows comes from the notes
// model; it only draws and forwards the user's choices.
import QtQuick
import ".."

Item {
    id: view
    required property var notes
    readonly property var detail: notes.detail
    readonly property var labels: notes.labels

    implicitWidth: 560
    implicitHeight: 360

    Column {
        id: listColumn
        width: 200
        height: parent.height
        spacing: 6

        Item {
            width: parent.width
            height: reload.implicitHeight
            Text {
                textFormat: Text.PlainText
                anchors.left: parent.left
                anchors.right: reload.left
                anchors.verticalCenter: parent.verticalCenter
                text: view.labels.title
                color: "white"
                font.pixelSize: 15
                font.weight: Font.Bold
                elide: Text.ElideRight
            }
            ShellTextButton {
                id: reload
                objectName: "tessory.notes.reload"
                anchors.right: parent.right
                label: view.detail.reloadLabel || view.labels.reload
                enabled: !view.notes.busy
                onActivated: view.notes.refresh()
            }
        }
        // Why edits wait, and how many notes could not be read.
        Repeater {
            model: [
                {name: "tessory.notes.initial-read-hint", text: view.detail.initialReadHint || "", color: "#99ffffff"},
                {name: "tessory.notes.reconcile-hint", text: view.detail.reconcileHint || "", color: "#ff9f0a"},
                {name: "tessory.notes.unreadable", text: view.detail.unreadable || "", color: "#99ffffff"}
            ]
            delegate: Text {
                textFormat: Text.PlainText
                required property var modelData
                objectName: modelData.name
                visible: modelData.text.length > 0
                width: listColumn.width
                text: modelData.text
                color: modelData.color
                font.pixelSize: 11
                wrapMode: Text.Wrap
            }
        }
        Text {
            textFormat: Text.PlainText
            visible: view.notes.rows.length === 0
            width: parent.width
            text: view.detail.needsInitialRead ? view.labels.prompt : view.labels.empty
            color: Qt.rgba(1, 1, 1, 0.6)
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
        ListView {
            id: list
            objectName: "tessory.notes.list"
            width: parent.width
            height: Math.max(parent.height - y, 0)
            clip: true
            model: view.notes.rows
            delegate: NotesRow {
                width: list.width
                onOpened: view.notes.open(row.id)
            }
            footer: ShellTextButton {
                visible: view.detail.canLoadMore === true
                label: view.labels.loadMore
                onActivated: view.notes.loadMore()
            }
        }
    }

    NotesDetail {
        anchors.left: listColumn.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        height: parent.height
        notes: view.notes
    }
}
