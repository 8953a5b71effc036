// The settings page's body: four section keys over the selected section.
// Everything shown comes from `settings.values`, worked out by the settings
// model; every control calls one of its operations.
import QtQuick

Column {
    id: consoleRoot
    objectName: "tessory.settings.console"
    property var settings: panelModel.settings
    readonly property var v: settings.values
    function tr(key) { return v.language, settings.text(key) }
    width: v.framedWidth
    spacing: 18

    Row {
        objectName: "tessory.settings.sections"
        width: parent.width
        spacing: 10
        Repeater {
            model: consoleRoot.v.sectionKeys
            delegate: SettingsKey {
                width: (consoleRoot.width - 30) / 4
                title: modelData.title
                selected: modelData.selected
                attention: modelData.attention
                selectedDot: modelData.selectedDot
                identifier: "tessory.settings.key." + modelData.section
                onActivated: consoleRoot.settings.selectSection(modelData.section)
            }
        }
    }

    Text {
        objectName: "tessory.settings.preference-notice"
        visible: consoleRoot.v.preferenceNotice !== ""
        text: consoleRoot.v.preferenceNotice
        color: "orange"
        font.pixelSize: 12
    }

    Loader {
        objectName: "tessory.settings.section." + consoleRoot.v.section
        width: parent.width
        source: {
            switch (consoleRoot.v.section) {
            case "appearance": return "SettingsAppearanceSection.qml"
            case "modules": return "SettingsModulesSection.qml"
            case "system": return "SettingsSystemSection.qml"
            default: return "SettingsPanelSection.qml"
            }
        }
        onLoaded: item.settings = consoleRoot.settings
    }
}
