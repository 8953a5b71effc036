// The module settings page: one switch per workspace module, in module
// order; the accounts switch turns the account pool on or off. Each switch
// asks panelModel.workspace for the change, which decides. While the stored
// switches cannot be read, a notice offers to read them again or to restore
// every module.
import QtQuick
import ".."
import "../settings"

Item {
    id: page
    objectName: "tessory.settings.modules"
    readonly property var workspace: panelModel.workspace
    readonly property var dashboard: panelModel.dashboard
    // Read again whenever the workspace or the language changes.
    readonly property var switches: (workspace.values, dashboard.values.language, dashboard.moduleSwitches())
    // As wide as the settings page's console, so the panel keeps its size
    // between the two.
    implicitWidth: 1148
    // Summed from the rows' own heights rather than read from the column,
    // which lays out only before a frame: the frame measures the page as soon
    // as it loads, and the first picture must already hold every row.
    readonly property bool recovering: page.workspace.values.modulePreferencesNeedRecovery === true
    implicitHeight: 32 + intro.height + content.spacing + grid.height
                    + (recovering ? 2 * content.spacing + recoveryText.height + recoveryButtons.height : 0)

    Column {
        id: content
        x: 16
        y: 16
        width: page.width - 32
        spacing: 14
        WrappedText {
            id: intro
            textFormat: Text.PlainText
            width: parent.width
            plainText: (page.dashboard.values.language, page.dashboard.text("选择在面板中启用的模块。停用会保留已有数据和设置。"))
            color: "#99ffffff"
            font.pixelSize: 11
            wrapMode: Text.Wrap
        }
        Grid {
            id: grid
            columns: Math.max(1, Math.floor((content.width + 24) / (220 + 24)))
            columnSpacing: 24
            rowSpacing: 18
            readonly property int rows: Math.ceil(page.switches.length / columns)
            height: rows > 0 ? rows * 22 + (rows - 1) * rowSpacing : 0
            Repeater {
                model: page.switches
                delegate: SettingsSwitch {
                    required property var modelData
                    width: Math.max(220, (content.width - (grid.columns - 1) * 24) / grid.columns)
                    height: 22
                    identifier: modelData.identifier
                    text: modelData.label
                    on: modelData.on
                    enabled: modelData.enabled
                    onToggled: on => page.workspace.setModuleEnabled(modelData.module, on)
                }
            }
        }
        WrappedText {
            id: recoveryText
            textFormat: Text.PlainText
            objectName: "tessory.settings.modules.recovery"
            visible: page.recovering
            width: parent.width
            plainText: (page.dashboard.values.language, page.dashboard.text("模块设置暂不可读取，原始设置已保留。"))
            color: "#ff9f0a"
            font.pixelSize: 11
            wrapMode: Text.Wrap
        }
        Row {
            id: recoveryButtons
            visible: page.recovering
            height: 26
            spacing: 8
            SettingsButton {
                identifier: "tessory.settings.modules.reload"
                text: (page.dashboard.values.language, page.dashboard.text("重新读取"))
                onActivated: page.workspace.reloadModulePreferences()
            }
            SettingsButton {
                identifier: "tessory.settings.modules.restore"
                text: (page.dashboard.values.language, page.dashboard.text("恢复模块默认设置"))
                onActivated: page.workspace.resetModulePreferences()
            }
        }
    }
}
