// The clipboard card: the latest saved texts of the history, one line each.
import QtQuick

Column {
    id: tile
    required property var dashboardModel
    objectName: "tessory.clipboard.home.preview"
    spacing: 4
    Repeater {
        model: (panelModel.clipboard.rows || []).slice(0, 3)
        delegate: Text {
            required property var modelData
            textFormat: Text.PlainText
            width: tile.width
            text: modelData.preview || modelData.text || ""
            color: "#ccffffff"
            font.pixelSize: 11
            elide: Text.ElideRight
        }
    }
}
