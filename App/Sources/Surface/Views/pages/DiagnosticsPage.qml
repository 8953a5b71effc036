// The offline diagnostics page: what it is, then the running build's
// development identity with its rollback, both at the page's leading edge
// as every row of a page body.
import QtQuick
import ".."
import "../settings"

Item {
    id: page
    implicitHeight: content.implicitHeight
    objectName: "tessory.settings.diagnostics-page"
    // Wide enough for the build's hash and its validation on one line.
    implicitWidth: 600
    Column {
        id: content
        width: page.width
        spacing: 20
        WrappedText {
            objectName: "tessory.settings.diagnostics-page.note"
            width: page.width
            plainText: (panelModel.settings.values.language, panelModel.settings.text("以下为独立离线诊断，不代表已保存的真实账号。"))
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "#99ffffff"
            font.pixelSize: 12
        }
        DevBaselineSummary {
            availableWidth: page.width
        }
    }
}
