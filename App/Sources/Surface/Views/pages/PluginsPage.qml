// The ChatGPT plug-in page: the account pool, what it does, and its state
// beside the switch that turns it on or off. The workspace's plugins module
// holds the plugin grid; the official plug-in has the market pages.
import QtQuick
import "../settings"

Item {
    id: page
    objectName: "tessory.workspace.plugins-page"
    readonly property var header: panelModel.accounts.header
    readonly property var v: (panelModel.dashboard.values, panelModel.accounts.header, panelModel.dashboard.accountInline())
    implicitWidth: 520
    implicitHeight: content.implicitHeight + 8

    Column {
        id: content
        y: 4
        width: page.width
        spacing: 20
        Text {
            objectName: "tessory.settings.plugin.title"
            text: page.header.poolTitle || ""
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        Text {
            width: parent.width
            text: page.header.poolDescription || ""
            textFormat: Text.PlainText
            color: "#8e8e93"
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
        Item {
            width: parent.width
            height: toggle.height
            Text {
                objectName: "tessory.settings.plugin.state"
                anchors.verticalCenter: parent.verticalCenter
                text: page.header.poolState || ""
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 12
            }
            SettingsSwitch {
                id: toggle
                anchors.right: parent.right
                identifier: "tessory.settings.plugin.pool"
                text: ""
                Accessible.name: page.v.poolLabel
                on: page.v.poolOn
                enabled: page.v.poolCanChange
                onToggled: on => panelModel.dashboard.setAccountPoolEnabled(on)
            }
        }
    }
}
