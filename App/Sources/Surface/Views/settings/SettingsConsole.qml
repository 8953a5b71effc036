// The settings page's body: four section keys over the selected section.
// Everything shown comes from `settings.values`, worked out by the settings
// model; every control calls one of its operations.
import QtQuick
import ".."

Column {
    id: consoleRoot
    objectName: "tessory.settings.console"
    // One element for assistive technologies that holds the keys and the section.
    Accessible.role: Accessible.Grouping
    property var settings: panelModel.settings
    readonly property var v: settings.values
    function tr(key) { return v.language, settings.text(key) }
    width: v.framedWidth
    spacing: 18

    Row {
        objectName: "tessory.settings.sections"
        Accessible.role: Accessible.Grouping
        width: parent.width
        spacing: 10
        // By count, so the keys are made once and a change of what they show
        // (the section chosen, the badge, the language) only updates them:
        // keys made again dropped a press held through the change, and stood
        // stacked at the row's start until the row laid them out on the next
        // frame, where a press landed on the first key.
        Repeater {
            model: consoleRoot.v.sectionKeys.length
            delegate: SettingsKey {
                readonly property var entry: consoleRoot.v.sectionKeys[index]
                width: (consoleRoot.width - 30) / 4
                title: entry.title
                selected: entry.selected
                attention: entry.attention
                selectedDot: entry.selectedDot
                identifier: "tessory.settings.key." + entry.section
                glyph: entry.glyphRole
                accessibleValue: entry.accessibilityValue
                onActivated: consoleRoot.settings.selectSection(entry.section)
            }
        }
    }

    WrappedText {
        textFormat: Text.PlainText
        objectName: "tessory.settings.preference-notice"
        width: parent.width
        wrapMode: Text.Wrap
        // Nothing is said until the settings' values carry a notice.
        visible: text !== ""
        plainText: consoleRoot.v.preferenceNotice || ""
        color: "orange"
        font.pixelSize: 12
    }

    // The selected section scrolls under the keys; a new section starts at
    // the top, and each request for System brings the first item that needs
    // the user to the top.
    Flickable {
        id: sectionScroll
        // The scroll view is named by the section it shows.
        objectName: "tessory.settings.section." + consoleRoot.v.section
        width: parent.width
        height: consoleRoot.height > 0 ? Math.max(1, consoleRoot.height - y) : sectionLoader.height
        contentWidth: width
        contentHeight: sectionLoader.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        readonly property int systemSelection: consoleRoot.v.systemSelection

        function scrollToAttention() {
            if (consoleRoot.v.section !== "system" || consoleRoot.v.systemAttentionView === "" || !sectionLoader.item)
                return
            const target = consoleRoot.findNamed(sectionLoader.item, consoleRoot.v.systemAttentionView)
            if (!target) return
            const top = target.mapToItem(sectionLoader, 0, 0).y
            contentY = Math.max(0, Math.min(top, contentHeight - height))
        }
        onSystemSelectionChanged: Qt.callLater(scrollToAttention)

        Loader {
            id: sectionLoader
            objectName: "tessory.settings.section-content"
            width: parent.width
            source: {
                switch (consoleRoot.v.section) {
                case "appearance": return "SettingsAppearanceSection.qml"
                case "modules": return "SettingsModulesSection.qml"
                case "system": return "SettingsSystemSection.qml"
                default: return "SettingsPanelSection.qml"
                }
            }
            onLoaded: {
                item.settings = consoleRoot.settings
                sectionScroll.contentY = 0
                Qt.callLater(sectionScroll.scrollToAttention)
            }
        }
        // Where the section runs past the panel's bottom: drawn on the
        // scroll view itself, not on the section it scrolls.
        ScrollCue {
            parent: sectionScroll
            x: 0
            y: 0
            flickable: sectionScroll
        }
    }

    function findNamed(item, name) {
        if (item.objectName === name) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findNamed(item.children[i], name)
            if (found) return found
        }
        return null
    }
}
