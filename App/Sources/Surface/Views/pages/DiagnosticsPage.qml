// The offline diagnostics: a note that they stand apart from the saved
// accounts, then the build baseline.
import QtQuick
import "../settings"

Item {
    id: page
    objectName: "tessory.settings.diagnostics-page"
    readonly property var v: panelModel.settings.values
    implicitWidth: 520
    implicitHeight: content.implicitHeight + 8

    Column {
        id: content
        y: 4
        width: page.width
        spacing: 20
        Text {
            objectName: "tessory.settings.diagnostics-intro"
            width: parent.width
            text: page.v.diagnosticsIntro || ""
            textFormat: Text.PlainText
            color: "#8e8e93"
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
        DevBaselineSummary {
            width: parent.width
        }
    }
}
