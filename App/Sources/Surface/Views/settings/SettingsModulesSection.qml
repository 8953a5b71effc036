// The Modules section: the entries to the module settings and the market.
// The daily news digest's settings are the AI services page's.
import QtQuick
import ".."

Column {
    id: section
    property var settings: panelModel.settings
    readonly property var v: settings.values
    function tr(key) { return v.language, settings.text(key) }
    width: parent ? parent.width : 600
    spacing: 12
    // The entry to the module settings, with how many modules are on.
    // A console key, never selected: raised, sunk while pressed; set in by
    // its shadows' reach so the section's scroll frame does not cut them.
    Item {
        width: parent.width
        height: moduleEntry.height + 16
        Item {
            id: moduleEntry
            objectName: "tessory.settings.modules.open"
            x: 8
            y: 8
            width: parent.width - 16
            height: 56
            Accessible.role: Accessible.Button
            Accessible.name: entryTitle.text + ", " + entrySummary.text
            Accessible.onPressAction: section.settings.openPage("moduleSettings")
            SettingsConsoleKeyFace {
                objectName: "tessory.settings.modules.open.face"
                down: entryArea.pressed
            }
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                ShellIcon { role: "layout-grid"; width: 20; height: 20; color: "white"; preserveForeground: true; anchors.verticalCenter: parent.verticalCenter; Accessible.ignored: true }
                Text {
                    id: entryTitle
                    objectName: "tessory.settings.modules.open.title"
                    anchors.verticalCenter: parent.verticalCenter
                    text: section.tr("模块选配")
                    textFormat: Text.PlainText
                    color: "white"
                    // The headline: 13, bold.
                    font.pixelSize: 13
                    font.weight: Font.Bold
                }
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                Text {
                    id: entrySummary
                    objectName: "tessory.settings.modules.open.summary"
                    anchors.verticalCenter: parent.verticalCenter
                    text: section.v.modulesEnabledSummary || ""
                    textFormat: Text.PlainText
                    color: "#8e8e93"
                    font.pixelSize: 12
                }
                // Only the count is secondary: the chevron takes the label's ink.
                ShellIcon { objectName: "tessory.settings.modules.open.chevron"; role: "chevron-right"; width: 11; height: 11; color: entryTitle.color; preserveForeground: true; anchors.verticalCenter: parent.verticalCenter; Accessible.ignored: true }
            }
            MouseArea {
                id: entryArea
                anchors.fill: parent
                onClicked: section.settings.openPage("moduleSettings")
            }
        }
    }
    SettingsButton {
        identifier: "tessory.market.open"
        text: section.tr("插件市场")
        onActivated: section.settings.openPage("market")
    }
}
