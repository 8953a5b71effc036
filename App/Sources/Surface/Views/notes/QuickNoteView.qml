// The quick note: one text kept as a draft, saved to the notes on request.
// Below the field its buttons, then the status the model decided: not stored
// on this machine (with the retry), submitted with its outcome unconfirmed,
// or the notes' notice.
import QtQuick
import Tessory.Shell
import ".."
import "../dashboard"

Item {
    id: quick
    required property var notes
    readonly property var state: notes.quickNote
    readonly property var labels: notes.labels
    // The dashboard keeps the field's lit look (its notes list's button and
    // its leaving the screen put it out too); alone, the view keeps it.
    property var dashboardModel: null
    property bool ownFocusedLook: false
    // The field's lit look: set by the field's focus reports, cleared by the
    // save, which leaves the field looking unfocused though it keeps the caret.
    readonly property bool quickNotesFocused: dashboardModel ? dashboardModel.quickNotesFocused : ownFocusedLook
    function setQuickNotesFocused(focused) {
        if (dashboardModel) dashboardModel.quickNotesFocused = focused
        else ownFocusedLook = focused
    }
    implicitWidth: 320
    implicitHeight: content.implicitHeight

    // The quick note's buttons: no plate; the label moves with the pointer
    // as the workspace's profile buttons do (brightens and grows a little
    // under it, darkens and shrinks while pressed). Off, it is drawn faint.
    component ProfileTextButton: Item {
        id: button
        property string label
        property int pixelSize: 13
        // Its whole box is the button, for the layout check.
        readonly property bool layoutControlBox: true
        readonly property alias feedback: feedback
        signal activated()

        implicitWidth: caption.implicitWidth + 12
        implicitHeight: 28
        opacity: enabled ? 1 : 0.45
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: if (button.enabled) button.activated()
        WorkspaceProfileFeedback {
            id: feedback
            enabled: button.enabled
            hovered: mouse.containsMouse
            pressed: mouse.pressed
        }
        Text {
            id: caption
            objectName: "label"
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: button.label
            color: feedback.white(0.9)
            font.pixelSize: button.pixelSize
            scale: feedback.motion.scale
            transform: Translate { y: feedback.motion.offsetY }
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            enabled: button.enabled
            onClicked: button.activated()
        }
    }

    Column {
        id: content
        width: parent.width
        spacing: 8

        Component.onCompleted: quick.notes.showQuickNote()
        Component.onDestruction: quick.notes.setQuickEditorFocused(false)

        // The field: inset 12 across and 10 down, reached by a click or by
        // Tab and Shift-Tab through the focus chain; Tab never types a tab.
        // It takes what the card leaves above the buttons and the status
        // (at least 42), so the buttons stay in the card.
        Item {
            objectName: "tessory.workspace.notes.quick-field"
            readonly property real room: quick.height > 0
                ? quick.height - buttons.height - (status.visible ? status.height + content.spacing : 0)
                  - content.spacing : 96
            width: parent ? parent.width : 0
            height: Math.max(room, 42)
            // The field sits in the card's recessed plate, lit while it is focused.
            WorkspaceInsetSurface {
                objectName: "tessory.workspace.notes.quick-inset"
                anchors.fill: parent
                radius: 10
                shadowScale: 1
                focused: quick.quickNotesFocused
                highlight: "transparent"
            }
            // The ring of the lit look, put out with it (by the save, by the
            // card's notes list button) though the field keeps the caret.
            Rectangle {
                objectName: "tessory.workspace.notes.quick-ring"
                anchors.fill: parent
                radius: 10
                z: 2
                color: "transparent"
                visible: quick.quickNotesFocused
                border.color: "#0a84ff"
                Accessible.ignored: true
            }
            // A text longer than the field scrolls inside it, with its cue.
            Flickable {
                id: field
                objectName: "tessory.workspace.notes.quick-scroll"
                anchors.fill: parent
                clip: true
                contentWidth: width
                contentHeight: draft.height
                interactive: contentHeight > height + 0.5
                boundsBehavior: Flickable.StopAtBounds
                TextEdit {
                    id: draft
                    objectName: "tessory.workspace.notes.quick-input"
                    // The host gives the insets (12 across, 10 down), plain text,
                    // wrapping and whether it may be edited and focused.
                    width: field.width
                    height: Math.max(field.height, implicitHeight)
                    // The caret stays in view as the text grows past the field.
                    onCursorRectangleChanged: {
                        if (cursorRectangle.y < field.contentY) field.contentY = cursorRectangle.y
                        else if (cursorRectangle.y + cursorRectangle.height + 10 > field.contentY + field.height)
                            field.contentY = cursorRectangle.y + cursorRectangle.height + 10 - field.height
                    }
                    textFormat: TextEdit.PlainText
                    color: "white"
                    font.pixelSize: 13
                    Accessible.role: Accessible.EditableText
                    Accessible.name: quick.labels.quickTitle
                    Accessible.multiLine: true
                    QuickNoteEditor {
                        id: host
                        editor: draft
                        text: quick.state.text || ""
                        permitted: quick.state.editable === true
                        onEdited: (text) => quick.notes.editQuickNote(text)
                        onFocusReported: (focused) => {
                            quick.setQuickNotesFocused(focused)
                            quick.notes.setQuickEditorFocused(focused)
                        }
                    }
                    Component.onDestruction: host.dismantle()
                    Keys.onTabPressed: (event) => {
                        const next = draft.nextItemInFocusChain(true)
                        if (next && next !== draft) next.forceActiveFocus(Qt.TabFocusReason)
                        else draft.focus = false
                        event.accepted = true
                    }
                    Keys.onBacktabPressed: (event) => {
                        const previous = draft.nextItemInFocusChain(false)
                        if (previous && previous !== draft) previous.forceActiveFocus(Qt.BacktabFocusReason)
                        else draft.focus = false
                        event.accepted = true
                    }
                }
            }
            ScrollCue { flickable: field }
            WrappedText {
                textFormat: Text.PlainText
                objectName: "tessory.workspace.notes.quick-placeholder"
                visible: draft.text.length === 0
                anchors.centerIn: parent
                width: parent.width - 16
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                plainText: quick.state.placeholder || ""
                color: Qt.rgba(1, 1, 1, 0.45)
                font.pixelSize: 13
                Accessible.ignored: true
            }
        }
        // The buttons: save (or, while it runs, a spinner and the cancel),
        // the saved mark, and at the far side, at least 8 away, the clear
        // (where the model puts it: past the far edge of a row too narrow
        // for both, never over the save).
        Item {
            id: buttons
            objectName: "tessory.workspace.notes.quick-buttons"
            width: parent ? parent.width : 0
            height: clearButton.implicitHeight
            readonly property var layout: quick.notes.quickButtonsLayout(width, leading.implicitWidth,
                                                                         clearButton.implicitWidth)
            Row {
                id: leading
                objectName: "tessory.workspace.notes.quick-leading"
                spacing: 8
                anchors.verticalCenter: parent.verticalCenter
                // While the save runs: a small spinner and the cancel button in
                // the save button's place.
                Item {
                    id: spinner
                    objectName: "tessory.workspace.notes.quick-progress"
                    visible: quick.state.showsCancel === true
                    width: 14
                    height: cancelButton.height
                    Accessible.role: Accessible.ProgressBar
                    Accessible.name: quick.labels.cancelOperation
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
                ProfileTextButton {
                    id: cancelButton
                    objectName: "tessory.workspace.notes.quick-cancel"
                    visible: quick.state.showsCancel === true
                    label: quick.labels.cancelOperation
                    onActivated: quick.notes.cancelOperation()
                }
                ProfileTextButton {
                    id: saveButton
                    objectName: "tessory.workspace.notes.quick-save"
                    // Not before the notes answered with the button's title.
                    visible: label.length > 0 && quick.state.showsCancel !== true
                    label: quick.state.saveTitle || ""
                    enabled: quick.state.canSave === true
                    onActivated: {
                        quick.setQuickNotesFocused(false)
                        quick.notes.saveQuickNote()
                    }
                }
                // The confirmed save: a green disc with its check cut out in white
                // beside the button.
                Item {
                    objectName: "tessory.workspace.notes.quick-saved"
                    visible: quick.state.saved === true
                    width: 16
                    height: saveButton.height
                    Accessible.role: Accessible.Graphic
                    Accessible.name: quick.state.savedLabel || ""
                    ShellIcon {
                        anchors.centerIn: parent
                        width: 14
                        height: 14
                        role: "circle-check"
                        color: "#30d158"
                        solid: true
                        preserveForeground: true
                    }
                    ShellIcon {
                        anchors.centerIn: parent
                        width: 8
                        height: 8
                        role: "check"
                        color: "white"
                        weight: "bold"
                        preserveForeground: true
                        Accessible.ignored: true
                    }
                }
            }
            ProfileTextButton {
                id: clearButton
                objectName: "tessory.workspace.notes.quick-clear"
                x: buttons.layout.clearX
                anchors.verticalCenter: parent.verticalCenter
                label: quick.labels.clear
                pixelSize: 11
                enabled: quick.state.canClear === true
                onActivated: quick.notes.clearQuickNote()
            }
        }
        // The status line: the draft not stored here with its retry, a
        // write whose outcome is unconfirmed (in orange), or the notice.
        Item {
            id: status
            readonly property string kind: quick.state.statusKind || "none"
            visible: kind !== "none" && (quick.state.status || "").length > 0
            width: parent ? parent.width : 0
            height: visible ? Math.max(statusText.height, retry.visible ? retry.height : 0) : 0
            WrappedText {
                id: statusText
                objectName: "tessory.workspace.notes.quick-status"
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                // As wide as its text on one line, measured apart: a wrapped
                // text's own implicit width follows the width it is given.
                width: Math.min(Math.ceil(statusNatural.advanceWidth), parent.width - (retry.visible ? retry.width + 6 : 0))
                plainText: quick.state.status || ""
                color: status.kind === "unconfirmed" ? "#ff9f0a" : Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 11
                wrapMode: Text.Wrap
                // As many as the model allows: 0 for no limit.
                maximumLineCount: (quick.state.statusLines || 0) > 0 ? quick.state.statusLines : 2147483647
                elide: Text.ElideRight
            }
            TextMetrics {
                id: statusNatural
                font: statusText.font
                text: statusText.text
            }
            ProfileTextButton {
                id: retry
                objectName: "tessory.workspace.notes.quick-retry"
                x: statusText.width + 6
                anchors.verticalCenter: parent.verticalCenter
                visible: status.kind === "storageError" && quick.state.canRetry === true
                label: quick.labels.retry
                pixelSize: 11
                onActivated: quick.notes.retryQuickStorage()
            }
        }
    }
}
