// The Appearance section: symbol style, rendering, weight and animation, the
// icon colour's reading and reset, and the motion preference.
import QtQuick
import ".."

Flow {
    id: section
    property var settings: panelModel.settings
    readonly property var v: settings.values
    function tr(key) { return v.language, settings.text(key) }
    width: parent ? parent.width : 600
    spacing: v.twoColumns ? 36 : 8
    readonly property real groupWidth: v.twoColumns ? (width - 36) / 2 : width

    Column {
        width: section.groupWidth
        spacing: 8
        z: 3
        SettingsPreferenceRow {
            title: section.tr("图标样式"); z: 4
            Row {
                spacing: 8
                // The settings symbol in the appearance in force, so each
                // choice shows at once.
                ShellIcon {
                    objectName: "tessory.settings.symbol.fill.preview"
                    anchors.verticalCenter: parent.verticalCenter
                    role: "settings"
                    width: 18
                    height: 18
                    color: panelModel.icons ? panelModel.icons.roleColor("settings") : "white"
                    interactive: true
                    buttonHovered: previewHover.hovered
                    Accessible.ignored: true
                    HoverHandler { id: previewHover }
                }
                SettingsPopUp {
                    identifier: "tessory.settings.symbol.fill"; label: section.tr("图标样式")
                    titles: section.v.symbolFillChoices; selectedIndex: section.v.symbolFillIndex
                    onChosen: function(index) { section.settings.chooseSymbolFill(index) }
                }
            }
        }
        SettingsPreferenceRow {
            title: section.tr("颜色呈现"); z: 3
            SettingsPopUp {
                identifier: "tessory.settings.symbol.rendering"; label: section.tr("颜色呈现")
                titles: section.v.symbolRenderingChoices; selectedIndex: section.v.symbolRenderingIndex
                onChosen: function(index) { section.settings.chooseSymbolRendering(index) }
            }
        }
        SettingsPreferenceRow {
            title: section.tr("图标字重"); z: 2
            SettingsPopUp {
                identifier: "tessory.settings.symbol.weight"; label: section.tr("图标字重")
                titles: section.v.symbolWeightChoices; selectedIndex: section.v.symbolWeightIndex
                onChosen: function(index) { section.settings.chooseSymbolWeight(index) }
            }
        }
    }
    Column {
        width: section.groupWidth
        spacing: 8
        SettingsPreferenceRow {
            title: section.tr("图标动画"); z: 4
            SettingsPopUp {
                identifier: "tessory.settings.symbol.animation"; label: section.tr("图标动画")
                titles: section.v.symbolAnimationChoices; selectedIndex: section.v.symbolAnimationIndex
                onChosen: function(index) { section.settings.chooseSymbolAnimation(index) }
            }
        }
        SettingsPreferenceRow {
            title: section.tr("图标颜色"); z: 3
            Row {
                spacing: 8
                SettingsIconColorWell {}
                Text {
                    textFormat: Text.PlainText
                    objectName: "tessory.settings.icon-color.reading"
                    width: Math.max(64, implicitWidth)
                    horizontalAlignment: Text.AlignHCenter
                    text: section.v.iconColorReading
                    color: "#8e8e93"
                    font.family: "monospace"
                    font.pixelSize: 11
                    anchors.verticalCenter: parent.verticalCenter
                }
                SettingsButton {
                    identifier: "tessory.settings.icon-color.reset"
                    text: section.tr("恢复默认")
                    enabled: section.v.iconColorSet
                    onActivated: section.settings.resetIconColor()
                }
            }
        }
        SettingsPreferenceRow {
            title: section.tr("动画效果"); z: 2
            SettingsPopUp {
                identifier: "tessory.settings.animation"; label: section.tr("动画效果")
                titles: section.v.animationChoices; selectedIndex: section.v.animationIndex
                onChosen: function(index) { section.settings.chooseAnimation(index) }
            }
        }
    }
}
