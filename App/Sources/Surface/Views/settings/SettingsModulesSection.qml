// The Modules section: the entries to the module settings and the market,
// and the daily news digest's settings.
import QtQuick
import "../news"

Column {
    id: section
    property var settings: panelModel.settings
    readonly property var v: settings.values
    function tr(key) { return v.language, settings.text(key) }
    width: parent ? parent.width : 600
    spacing: 12
    SettingsButton {
        identifier: "tessory.settings.modules.open"
        text: section.tr("模块选配")
        onActivated: section.settings.openPage("moduleSettings")
    }
    SettingsButton {
        identifier: "tessory.market.open"
        text: section.tr("插件市场")
        onActivated: section.settings.openPage("market")
    }
    Loader {
        objectName: "tessory.settings.modules.daily-news"
        width: parent.width
        active: panelModel.news.available
        sourceComponent: WorkspaceDailyNewsSettings {}
    }
}
