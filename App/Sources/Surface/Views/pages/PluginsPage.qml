// The ChatGPT plugin page: the plugin grid with the official plugin's market
// card, and the Codex command line's row below it. Everything it shows comes
// from panelModel.plugins.
import QtQuick
import "../plugins"

Item {
    id: page
    objectName: "tessory.workspace.plugins-page"
    implicitWidth: 360
    implicitHeight: content.implicitHeight

    Column {
        id: content
        width: page.width
        spacing: 14
        PluginGrid {
            width: page.width
        }
        CodexCLIUpdateRow {
            width: page.width
        }
    }
}
