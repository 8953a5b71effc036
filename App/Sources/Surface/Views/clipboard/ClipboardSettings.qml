// The history's settings: automatic saving, what is stored, saving the
// current clipboard and clearing the history behind a confirmation.
import QtQuick
import Tessory.Shell 1.0
import ".."
import "../settings"

Column {
    id: settings
    property var clipboard: panelModel.clipboard
    // A fixed text in the product language, drawn again when it changes.
    function tr(key) { return clipboard.language, clipboard.text(key) }
    spacing: 16
    topPadding: 4
    bottomPadding: 4

    // Where each shown part starts, and where a view over them may end (at
    // the next part's top, the gap between them shown), from the column's
    // top: a scroll around the settings stops there, never across a caption
    // or a button.
    readonly property var lineStarts: parts.starts
    readonly property var lineEnds: ShellRules.scrollEndsBelowBlocks(parts.blocks)
    readonly property var parts: {
        settings.height // read again as the column is laid out anew
        const starts = []
        const blocks = []
        for (let i = 0; i < settings.children.length; ++i) {
            const part = settings.children[i]
            if (!part.visible || part.height <= 0) continue
            starts.push(part.y)
            blocks.push(part.y, part.y + part.height)
        }
        if (blocks.length > 0) blocks[blocks.length - 1] += settings.bottomPadding
        return { starts: starts, blocks: blocks }
    }

    component Caption: Text {
        textFormat: Text.PlainText
        width: settings.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: "#99ffffff"
        font.pixelSize: 11
    }

    Caption { text: settings.clipboard.status }
    // Off while work runs only when it is off: work never keeps it from turning off.
    SettingsSwitch {
        identifier: "tessory.clipboard.automatic"
        anchors.horizontalCenter: parent.horizontalCenter
        text: settings.tr("自动保存")
        // What is true: off while the history cannot be written.
        on: settings.clipboard.automaticOn
        enabled: settings.clipboard.automaticSwitchEnabled
        onToggled: (on) => settings.clipboard.setAutomatic(on)
    }
    Caption { text: settings.clipboard.permissionStatus }
    Caption { text: settings.tr("历史永久保存，只有手动删除才会移除。") }
    Caption { text: settings.clipboard.usedStorage; color: "white" }
    Caption { text: settings.clipboard.skipped }
    // Said to every user: automatic saving knows no app exclusions.
    Caption {
        objectName: "tessory.clipboard.global-capture-notice"
        text: settings.tr("应用排除已取消，自动保存将收录所有应用的普通文字，原排除配置不再参与收录。")
    }
    ShellTextButton {
        baseOpacity: 0
        objectName: "tessory.clipboard.save-current"
        anchors.horizontalCenter: parent.horizontalCenter
        label: settings.tr("保存当前剪贴板")
        enabled: !settings.clipboard.controlsBusy
        onActivated: settings.clipboard.saveCurrent()
    }
    ShellTextButton {
        baseOpacity: 0
        objectName: "tessory.clipboard.clear"
        anchors.horizontalCenter: parent.horizontalCenter
        label: settings.tr("清空历史")
        enabled: !settings.clipboard.controlsBusy
        onActivated: settings.clipboard.askClear()
    }
    // The scroll view around the settings, which brings the clear question
    // into sight when it opens: the question is the settings' last part, so
    // the view goes to its end, where its top stands in the gap above a part.
    property Flickable scroll: null
    readonly property bool asksToClear: clipboard.clearConfirmation === true
    onAsksToClearChanged: if (asksToClear) Qt.callLater(showQuestion)
    function showQuestion() {
        if (!scroll || !clearRow.visible) return
        // The row's place at once, not at the next frame.
        settings.forceLayout()
        scroll.contentY = Math.max(scroll.contentHeight - scroll.height, 0)
    }
    Row {
        id: clearRow
        visible: settings.clipboard.clearConfirmation
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 22
        // The question takes what the buttons leave, clear of the scroll
        // bar at the trailing edge, and wraps before it would run under it.
        WrappedText {
            id: clearQuestion
            plainText: settings.tr("清空全部文字历史？")
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 13
            wrapMode: Text.Wrap
            // Its width on one line, measured apart: a wrapped text's own
            // implicit width follows the width given to it.
            width: Math.min(Math.ceil(clearQuestionLine.advanceWidth),
                            settings.width - 16 - cancelClear.width - confirmClear.width - 2 * parent.spacing)
            anchors.verticalCenter: parent.verticalCenter
            TextMetrics {
                id: clearQuestionLine
                font: clearQuestion.font
                text: clearQuestion.plainText
            }
        }
        ShellTextButton {
            baseOpacity: 0
            id: cancelClear
            objectName: "tessory.clipboard.cancel-clear"
            label: settings.tr("取消")
            onActivated: settings.clipboard.cancelClear()
        }
        ShellTextButton {
            baseOpacity: 0
            id: confirmClear
            objectName: "tessory.clipboard.confirm-clear"
            label: settings.tr("确认清空")
            enabled: !settings.clipboard.controlsBusy
            onActivated: settings.clipboard.confirmClear()
        }
    }
}
