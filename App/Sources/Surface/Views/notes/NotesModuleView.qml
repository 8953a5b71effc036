// The notes detail of the expanded notes card, top to bottom: the delete
// confirmation, the toolbar (reload, new, and while the notes work a spinner
// and the cancel), the notice and the hints, the kept draft, the count of
// notes that could not be read, then the browser: the list beside the
// selected note (180 wide), or above it (110 high) when the card is narrower
// than 520. Everything it shows and allows comes from the notes model; it
// only draws and forwards the user's choices.
import QtQuick
import ".."

Item {
    id: view
    required property var notes
    readonly property var detail: notes.detail
    readonly property var labels: notes.labels
    readonly property color secondary: Qt.rgba(1, 1, 1, 0.6)

    implicitWidth: 560
    implicitHeight: 360
    // How much of the detail the card shows at once (0: all of it). A card
    // lower than the detail scrolls; the editor then fills what the card
    // shows over its buttons.
    property real sightHeight: 0

    // A rounded panel a little lighter than the card, 10 in from its content.
    component BoxedPanel: Rectangle {
        default property alias content: inner.data
        property alias spacing: inner.spacing
        width: parent ? parent.width : 0
        height: inner.implicitHeight + 20
        radius: 8
        color: Qt.rgba(1, 1, 1, 0.06)
        Column {
            id: inner
            x: 10
            y: 10
            width: parent.width - 20
            spacing: 8
        }
    }
    component Caption: Text {
        textFormat: Text.PlainText
        width: parent ? parent.width : 0
        color: view.secondary
        font.pixelSize: 11
        wrapMode: Text.Wrap
        visible: text.length > 0
    }

    Column {
        id: stack
        width: parent.width
        spacing: 10

        // Deleting the shown note, once confirmed.
        BoxedPanel {
            objectName: "tessory.notes.delete-confirmation"
            visible: view.detail.confirmingDelete === true
            spacing: 8
            WrappedText {
                textFormat: Text.PlainText
                width: parent.width
                plainText: view.labels.confirmDeleteTitle
                color: "white"
                font.pixelSize: 13
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: view.detail.candidateTitle || ""
                color: "white"
                font.pixelSize: 13
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Caption { text: view.labels.confirmDeleteBody }
            Row {
                spacing: 8
                ShellTextButton {
                    objectName: "tessory.notes.delete-cancel"
                    label: view.labels.cancel
                    onActivated: view.notes.cancelDelete()
                }
                ShellTextButton {
                    objectName: "tessory.notes.delete-confirm"
                    label: view.labels.delete
                    destructive: true
                    onActivated: view.notes.confirmDelete()
                }
            }
        }

        Item {
            objectName: "tessory.notes.toolbar"
            width: parent.width
            height: reload.implicitHeight
            enabled: view.detail.confirmingDelete !== true
            Row {
                spacing: 8
                ShellTextButton {
                    id: reload
                    objectName: "tessory.notes.reload"
                    label: view.detail.reloadLabel || view.labels.reload
                    enabled: view.detail.canReload === true
                    onActivated: view.notes.refresh()
                }
                ShellTextButton {
                    objectName: "tessory.notes.create"
                    label: view.labels.create
                    enabled: view.detail.canCreate === true
                    onActivated: view.notes.beginCreate()
                }
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                visible: view.detail.canCancelOperation === true
                Item {
                    id: spinner
                    objectName: "tessory.notes.progress"
                    width: 14
                    height: reload.height
                    Accessible.role: Accessible.ProgressBar
                    Accessible.name: view.labels.cancelOperation
                    // Three quarters of a ring, turning.
                    Canvas {
                        anchors.centerIn: parent
                        width: 12
                        height: 12
                        onPaint: {
                            const context = getContext("2d")
                            context.reset()
                            context.strokeStyle = Qt.rgba(1, 1, 1, 0.7)
                            context.lineWidth = 1.5
                            context.lineCap = "round"
                            context.beginPath()
                            context.arc(6, 6, 4.75, 0, 1.5 * Math.PI)
                            context.stroke()
                        }
                        RotationAnimator on rotation {
                            running: spinner.visible
                            from: 0
                            to: 360
                            duration: 1000
                            loops: Animation.Infinite
                        }
                    }
                }
                ShellTextButton {
                    objectName: "tessory.notes.cancel-operation"
                    label: view.labels.cancelOperation
                    onActivated: view.notes.cancelOperation()
                }
            }
        }

        Caption {
            objectName: "tessory.notes.notice"
            text: view.notes.notice
        }
        Caption {
            objectName: "tessory.notes.initial-read-hint"
            text: view.detail.initialReadHint || ""
        }
        Caption {
            objectName: "tessory.notes.reconcile-hint"
            text: view.detail.reconcileHint || ""
            color: "#ff9f0a"
        }

        // A draft kept from an edit the reload interrupted.
        BoxedPanel {
            objectName: "tessory.notes.kept-draft"
            visible: view.detail.holdsRecoveredDraft === true
            spacing: 6
            Caption { text: view.labels.draftKept }
            Item {
                width: parent.width
                height: keptScroll.height
                Flickable {
                    id: keptScroll
                    width: parent.width
                    height: Math.min(kept.implicitHeight, 76)
                    contentWidth: width
                    contentHeight: kept.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    TextEdit {
                        id: kept
                        width: keptScroll.width
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        color: "white"
                        font.pixelSize: 13
                        text: view.detail.recoveredDraft || ""
                    }
                }
                ScrollCue { flickable: keptScroll }
            }
            Row {
                spacing: 8
                ShellTextButton {
                    objectName: "tessory.notes.load-draft"
                    label: view.labels.loadDraft
                    enabled: view.detail.canLoadDraft === true
                    onActivated: view.notes.loadRecoveredDraft()
                }
                ShellTextButton {
                    objectName: "tessory.notes.discard-draft"
                    label: view.labels.discardDraft
                    destructive: true
                    enabled: view.detail.canDiscardDraft === true
                    onActivated: view.notes.discardRecoveredDraft()
                }
            }
        }

        Caption {
            objectName: "tessory.notes.unreadable"
            text: view.detail.unreadable || ""
        }
    }

    // The list and the selected note, each in the room the model gave it;
    // when the card is lower than the detail needs, the detail runs on past
    // it (the card scrolls) rather than drawing one part over another.
    readonly property var layout: notes.browserLayout(width, height, stack.height, pane.leastHeight)
    // The parts' widths and places across follow the width alone: the pane's
    // rows wrap to its width and give the least height the layout reads, so
    // the pane takes its width from here, not from the layout.
    readonly property var columns: notes.browserLayout(width, 0, 0, 0)
    // Read apart from the height: the card sizes the detail from it.
    readonly property real leastHeight: notes.browserLayout(width, 0, stack.height, pane.leastHeight).leastHeight
    // A note begun or opened for editing: where the editor and its buttons
    // stand in the view, so a card that scrolls the detail brings them into
    // sight (in a low card they lie under the list, past the card's edge).
    signal editorPlaced(real top, real bottom)
    readonly property bool editing: detail.editing === true
    property bool alive: true
    Component.onDestruction: alive = false
    // A turn later: the detail has its editing height by then. Placed again
    // while the editor's room settles (the card grows the detail to hold a
    // taller editor after it began), so its buttons are not left under the
    // card's foot.
    onEditingChanged: if (editing) Qt.callLater(placeEditor)
    readonly property real editorSpan: editing ? browser.y + pane.y + pane.height : 0
    onEditorSpanChanged: if (editing) Qt.callLater(placeEditor)
    function placeEditor() {
        if (!alive || !editing) return
        const top = browser.y + pane.y
        editorPlaced(top, top + pane.height)
    }
    Item {
        id: browser
        objectName: "tessory.notes.browser"
        readonly property bool stacked: view.columns.stacked
        y: view.layout.browserY
        width: parent.width
        height: view.layout.browserHeight
        enabled: view.detail.confirmingDelete !== true

        ListView {
            id: list
            objectName: "tessory.notes.list"
            width: view.columns.listWidth
            height: view.layout.listHeight
            clip: true
            spacing: 6
            boundsBehavior: Flickable.StopAtBounds
            model: view.notes.rows
            delegate: NotesRow {
                width: list.width
                onOpened: view.notes.open(row.id)
            }
            footer: Item {
                width: list.width
                height: more.visible ? more.implicitHeight + 6 : 0
                ShellTextButton {
                    id: more
                    objectName: "tessory.notes.load-more"
                    y: 6
                    visible: view.detail.hasMore === true
                    enabled: view.detail.canLoadMore === true
                    label: view.labels.loadMore
                    onActivated: view.notes.loadMore()
                }
            }
        }
        ScrollCue { flickable: list }
        Rectangle {
            objectName: "tessory.notes.divider"
            x: view.columns.dividerX
            y: view.layout.dividerY
            width: view.columns.dividerWidth
            height: view.layout.dividerHeight
            color: Qt.rgba(1, 1, 1, 0.12)
        }
        NotesDetail {
            id: pane
            x: view.columns.paneX
            y: view.layout.paneY
            width: view.columns.paneWidth
            height: view.layout.paneHeight
            notes: view.notes
            editorLeast: view.notes.editorLeastHeight(view.width, stack.height, view.sightHeight,
                                                      pane.editButtonsHeight)
        }
    }
}
