// The ChatGPT plugin page: the account pool plug-in, what it does, its state
// and the switch that turns it on or off. Every text, the state and whether
// it may change now come from panelModel.dashboard's account values. The
// Codex command line's row stands on the home, not here.
import QtQuick
import ".."
import "../settings"

Item {
    id: page
    implicitHeight: content.implicitHeight
    objectName: "tessory.workspace.plugins-page"
    readonly property var dashboard: panelModel.dashboard
    // Read again whenever the dashboard (its pool state) or the language changes.
    readonly property var v: (dashboard.values, dashboard.accountInline())
    implicitWidth: 420
    Column {
        id: content
        width: page.width
        spacing: 20

        // The headline, as the page's title above it: 13, bold.
        Text {
            objectName: "tessory.workspace.plugins-page.title"
            text: page.v.poolLabel
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 13
            font.weight: Font.Bold
        }
        WrappedText {
            width: page.width
            plainText: page.v.note
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "#99ffffff"
            font.pixelSize: 12
        }
        Item {
            width: page.width
            height: 24
            Text {
                objectName: "tessory.workspace.plugins-page.status"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: page.v.poolStatus
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 13
            }
            SettingsSwitch {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                identifier: "tessory.settings.plugin.chatgpt"
                text: ""
                accessibleName: page.v.poolLabel || ""
                help: page.v.poolHelp || ""
                on: page.v.poolOn === true
                enabled: page.v.poolCanChange === true
                onToggled: on => page.dashboard.setAccountPoolEnabled(on)
            }
        }
    }
}
