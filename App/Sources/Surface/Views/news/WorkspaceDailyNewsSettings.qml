// The daily news settings: the OpenAI project key (save, test, remove), what
// the dashboard's large card shows, and the digest's preferences. Every text,
// row and enablement comes from `panelModel.news.settings`, worked out in C++;
// every control calls one of the news model's operations. The typed key lives
// only in the masked field and is emptied after a save and when the view goes.
import QtQuick
import ".."
import "../settings"

Column {
    id: view
    objectName: "tessory.news.settings"
    property var news: panelModel.news
    readonly property var s: news.settings
    property bool confirmsRemoval: false
    width: parent ? parent.width : 640
    spacing: 14

    Component.onCompleted: news.settingsShown()
    Component.onDestruction: {
        keyField.text = ""
        news.settingsHidden()
    }

    Text { text: view.s.title; color: "white"; font.pixelSize: 15; font.bold: true; textFormat: Text.PlainText }
    WrappedText {
        textFormat: Text.PlainText
        width: parent.width
        plainText: view.s.explanation
        wrapMode: Text.Wrap
        color: "#8e8e93"
        font.pixelSize: 11
    }

    Row {
        objectName: "tessory.news.key-row"
        spacing: 8
        enabled: view.s.keyRowEnabled
        NewsTextField {
            id: keyField
            width: Math.min(320, view.width - 300)
            identifier: "tessory.news.api-key"
            placeholder: view.s.keyPlaceholder
            masked: true
            onEdited: (text) => view.news.setDraftEmpty(text === "")
        }
        SettingsButton {
            identifier: "tessory.news.save-key"
            text: view.s.saveLabel
            enabled: view.s.saveEnabled
            onActivated: {
                view.news.saveKey(keyField.text)
                keyField.text = ""
            }
        }
        SettingsButton {
            identifier: "tessory.news.test-connection"
            text: view.s.testLabel
            enabled: view.s.testEnabled
            onActivated: view.news.testConnection()
        }
        SettingsButton {
            identifier: "tessory.news.remove-key"
            text: view.s.removeLabel
            destructive: true
            enabled: view.s.removeEnabled
            onActivated: view.confirmsRemoval = true
        }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "tessory.news.api-state"
        text: view.s.keyState
        color: "#8e8e93"
        font.pixelSize: 11
    }

    Row {
        objectName: "tessory.news.remove-confirmation"
        visible: view.confirmsRemoval
        spacing: 8
        Text { text: view.s.removalTitle; color: "white"; font.pixelSize: 12; anchors.verticalCenter: parent.verticalCenter; textFormat: Text.PlainText }
        SettingsButton {
            identifier: "tessory.news.remove-key.confirm"
            text: view.s.removalButton
            destructive: true
            onActivated: {
                view.news.removeKey()
                view.confirmsRemoval = false
            }
        }
        SettingsButton {
            identifier: "tessory.news.remove-key.cancel"
            text: view.s.removalCancel
            onActivated: view.confirmsRemoval = false
        }
    }

    Rectangle { width: parent.width; height: 1; color: "#3a3a3c" }

    Text { text: view.s.sectionTitle; color: "white"; font.pixelSize: 15; font.bold: true; textFormat: Text.PlainText }
    SettingsPreferenceRow {
        width: 360
        title: view.s.displayLabel
        // A segmented picker: one plate, the chosen segment lit on it.
        Rectangle {
            objectName: "tessory.news.display"
            width: segments.implicitWidth + 4
            height: 26
            radius: 7
            color: "#2a2a2c"
            border.color: Qt.rgba(1, 1, 1, 0.12)
            Accessible.role: Accessible.Grouping
            Accessible.name: view.s.displayLabel || ""
            Row {
                id: segments
                x: 2
                y: 2
                spacing: 0
                Repeater {
                    model: [
                        { identifier: "tessory.news.display.promotions", label: view.s.promotionsOption, news: false },
                        { identifier: "tessory.news.display.daily-news", label: view.s.dailyNewsOption, news: true }
                    ]
                    delegate: Rectangle {
                        required property var modelData
                        objectName: modelData.identifier
                        readonly property bool selected: view.s.showsNews === modelData.news
                        width: segmentLabel.implicitWidth + 20
                        height: 22
                        radius: 5
                        color: selected ? "#636366" : "transparent"
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: modelData.label || ""
                        Accessible.checkable: true
                        Accessible.checked: selected
                        Accessible.onPressAction: view.news.setShowsNews(modelData.news)
                        Accessible.onToggleAction: view.news.setShowsNews(modelData.news)
                        Text {
                            id: segmentLabel
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            text: parent.modelData.label || ""
                            color: "white"
                            font.pixelSize: 12
                        }
                        MouseArea { anchors.fill: parent; onClicked: view.news.setShowsNews(parent.modelData.news) }
                    }
                }
            }
        }
    }

    Column {
        visible: view.s.showsNewsSettings
        width: parent.width
        spacing: 14
        Row {
            id: contentRow
            objectName: "tessory.news.content"
            // 620 wide, or the block's width where that is less; the topic
            // takes what the region and the labelled language picker leave.
            width: Math.min(620, view.width)
            spacing: 8
            NewsTextField {
                width: contentRow.width - 160 - summaryLanguageLabel.width - 140 - 3 * contentRow.spacing
                identifier: "tessory.news.topic"
                placeholder: view.s.topicLabel
                text: view.s.topic
                onEdited: (text) => view.news.setTopic(text)
            }
            NewsTextField {
                width: 160
                identifier: "tessory.news.region"
                placeholder: view.s.regionLabel
                text: view.s.region
                onEdited: (text) => view.news.setRegion(text)
            }
            Text {
                id: summaryLanguageLabel
                objectName: "tessory.news.summary-language.label"
                anchors.verticalCenter: parent.verticalCenter
                text: view.s.summaryLanguageLabel
                color: "white"
                font.pixelSize: 13
                textFormat: Text.PlainText
                Accessible.ignored: true
            }
            SettingsPopUp {
                width: 140
                identifier: "tessory.news.summary-language"
                label: view.s.summaryLanguageLabel
                titles: ["简体中文", "English"]
                selectedIndex: view.s.language === "en" ? 1 : 0
                onChosen: (index) => view.news.setSummaryLanguage(index === 1 ? "en" : "zh-Hans")
            }
        }
        Row {
            objectName: "tessory.news.sources"
            spacing: 14
            Text { text: view.s.sourcesLabel; color: "white"; font.pixelSize: 13; anchors.verticalCenter: parent.verticalCenter; textFormat: Text.PlainText }
            SettingsCheckBox {
                identifier: "tessory.news.source.nasa"
                text: "NASA"
                on: view.s.nasa
                onToggled: (on) => view.news.setSource("nasa", on)
            }
            SettingsCheckBox {
                identifier: "tessory.news.source.guardian"
                text: "The Guardian"
                on: view.s.guardian
                onToggled: (on) => view.news.setSource("guardian", on)
            }
        }
        Row {
            objectName: "tessory.news.schedule"
            spacing: 14
            SettingsCheckBox {
                identifier: "tessory.news.refresh-daily"
                text: view.s.refreshDailyLabel
                on: view.s.automaticallyRefreshes
                onToggled: (on) => view.news.setAutomaticallyRefreshes(on)
            }
            // The hour picker's label stands just before it, dimmed with it.
            Row {
                spacing: 8
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    objectName: "tessory.news.hour.label"
                    anchors.verticalCenter: parent.verticalCenter
                    text: view.s.localTimeLabel
                    color: "white"
                    opacity: view.s.hourPickerEnabled ? 1 : 0.45
                    font.pixelSize: 13
                    textFormat: Text.PlainText
                    Accessible.ignored: true
                }
                SettingsPopUp {
                    width: 100
                    identifier: "tessory.news.hour"
                    label: view.s.localTimeLabel
                    enabled: view.s.hourPickerEnabled
                    titles: view.s.hourLabels
                    selectedIndex: view.s.hourIndex
                    onChosen: (index) => view.news.setHour(index)
                }
            }
            SettingsButton {
                identifier: "tessory.news.refresh"
                text: view.s.refreshLabel
                enabled: view.s.refreshEnabled
                onActivated: view.news.refreshEdition()
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "tessory.news.status"
            visible: view.s.statusLine !== ""
            text: view.s.statusLine
            color: "#8e8e93"
            font.pixelSize: 11
        }
    }
}
