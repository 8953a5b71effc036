// The free offers page: the filters bar, then the offer list beside the
// detail (stacked below 552 px). Rows, statuses, the directory line and every
// text come from panelModel.ai; the filters are the model's own.
import QtQuick
import ".."

Item {
    id: page
    objectName: "tessory.ai.offers"
    property var ai
    readonly property bool wide: width >= 552

    component Chip: Rectangle {
        property string label
        property bool on: false
        signal pressed()
        height: 24
        width: chipText.implicitWidth + 16
        radius: 5
        color: on ? Qt.rgba(0.4, 0.5, 1, 0.35) : Qt.rgba(1, 1, 1, 0.06)
        Accessible.role: Accessible.CheckBox
        Accessible.name: label
        Accessible.checked: on
        Text { id: chipText; anchors.centerIn: parent; text: parent.label; color: "white"; font.pixelSize: 11; textFormat: Text.PlainText }
        MouseArea { anchors.fill: parent; onClicked: parent.pressed() }
    }

    Column {
        id: bar
        x: 18
        y: 12
        width: page.width - 36
        spacing: 9
        Row {
            spacing: 12
            Rectangle {
                width: Math.max(160, bar.width - 260)
                height: 26
                radius: 5
                color: "transparent"
                border.color: "#55ffffff"
                TextInput {
                    id: search
                    objectName: "tessory.ai.offers.search"
                    anchors.fill: parent
                    anchors.margins: 6
                    color: "white"
                    font.pixelSize: 12
                    clip: true
                    text: page.ai.filters.search
                    onTextEdited: page.ai.setSearch(text)
                    Text { visible: search.text === ""; text: page.ai.texts.search; color: "#77ffffff"; font.pixelSize: 12; textFormat: Text.PlainText }
                }
            }
            Chip {
                objectName: "tessory.ai.offers.provider"
                property int index: 0
                label: page.ai.providers[index] ? page.ai.providers[index].title : ""
                onPressed: {
                    index = (index + 1) % page.ai.providers.length
                    page.ai.setProvider(page.ai.providers[index].value)
                }
            }
            Chip {
                objectName: "tessory.ai.offers.refresh"
                label: page.ai.texts.refresh
                enabled: !page.ai.directory.refreshing
                opacity: enabled ? 1 : 0.5
                onPressed: if (enabled) page.ai.refreshCatalog()
            }
        }
        Flow {
            objectName: "tessory.ai.offers.filters"
            width: bar.width
            spacing: 8
            Repeater {
                model: ["noPrepayment", "noIdentity", "showExpired", "onlyFollowed"]
                delegate: Chip {
                    required property string modelData
                    label: page.ai.texts[modelData]
                    on: page.ai.filters[modelData]
                    onPressed: page.ai.setFilter(modelData, !on)
                }
            }
            Repeater {
                model: page.ai.directory.unavailableFollows
                delegate: Chip {
                    required property string modelData
                    label: page.ai.texts.unavailableFollows + ": " + modelData
                    onPressed: page.ai.unfollow(modelData)
                }
            }
            Chip {
                objectName: "tessory.ai.offers.notifications"
                visible: page.ai.alerts.available
                label: page.ai.texts.alerts
                on: page.ai.alerts.requested
                enabled: !page.ai.alerts.requesting
                onPressed: if (enabled) page.ai.setNotifications(!on)
            }
        }
        Flow {
            objectName: "tessory.ai.offers.alert-sources"
            visible: page.ai.alerts.available && page.ai.alerts.requested
            width: bar.width
            spacing: 6
            Text {
                textFormat: Text.PlainText
                text: page.ai.texts.alertSources + " · " + (page.ai.alerts.websiteConfigured ? "" : page.ai.texts.openRouterOnly + " · ")
                      + page.ai.texts.allSources
                color: "#99ffffff"
                font.pixelSize: 11
            }
            Repeater {
                model: page.ai.alerts.sources
                delegate: Chip {
                    required property var modelData
                    label: modelData.title
                    on: modelData.on
                    onPressed: page.ai.setProviderAlert(modelData.value, !on)
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            objectName: "tessory.ai.offers.directory-status"
            width: bar.width
            elide: Text.ElideRight
            text: (page.ai.directory.refreshing ? page.ai.texts.checking + " · " : "") + page.ai.directory.status
            color: "#99ffffff"
            font.pixelSize: 11
        }
        // The per-source verification under the status line.
        Column {
            visible: page.ai.directory.sources.length > 0
            width: bar.width
            spacing: 2
            Text { text: page.ai.texts.sourceVerification; color: "#99ffffff"; font.pixelSize: 11; font.weight: Font.Bold; textFormat: Text.PlainText }
            Repeater {
                model: page.ai.directory.sources
                delegate: Text {
                    required property string modelData
                    textFormat: Text.PlainText
                    width: bar.width
                    elide: Text.ElideRight
                    text: modelData
                    color: "#77ffffff"
                    font.pixelSize: 11
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            visible: page.ai.alerts.denied
            width: bar.width
            wrapMode: Text.Wrap
            text: page.ai.texts.denied
            color: "#99ffffff"
            font.pixelSize: 11
        }
    }
    Rectangle { id: divider; y: bar.y + bar.height + 12; width: page.width; height: 1; color: Qt.rgba(1, 1, 1, 0.12) }

    Item {
        id: body
        anchors.top: divider.bottom
        anchors.bottom: page.bottom
        width: page.width
        ListView {
            id: list
            objectName: "tessory.ai.offers.list"
            // Side by side: the list at its ideal 278 (198 to 350), the detail keeping its 340.
            width: page.wide ? Math.max(198, Math.min(278, body.width - 341)) : body.width
            height: page.wide ? body.height : Math.min(body.height * 0.4, 126)
            clip: true
            model: page.ai.rows
            delegate: Rectangle {
                required property var modelData
                objectName: modelData.identifier
                width: list.width
                height: rowColumn.implicitHeight + 10
                color: modelData.selected ? Qt.rgba(0.4, 0.5, 1, 0.15) : "transparent"
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData.title
                Accessible.selected: modelData.selected
                Column {
                    id: rowColumn
                    x: 10
                    y: 5
                    width: parent.width - 20
                    spacing: 4
                    Text { width: parent.width; text: modelData.title; color: "white"; font.pixelSize: 13; font.weight: Font.Medium; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight; textFormat: Text.PlainText }
                    Row {
                        width: parent.width
                        spacing: 6
                        clip: true
                        Text { id: rowProvider; text: modelData.provider; color: "#99ffffff"; font.pixelSize: 11; textFormat: Text.PlainText }
                        Text { width: Math.max(0, parent.width - rowProvider.width - 6); text: modelData.status; color: "#99ffffff"; font.pixelSize: 11; elide: Text.ElideRight; maximumLineCount: 1; textFormat: Text.PlainText }
                    }
                }
                MouseArea { anchors.fill: parent; onClicked: page.ai.clickOffer(modelData.id) }
            }
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                visible: list.count === 0
                text: page.ai.texts.noMatches
                color: "#99ffffff"
                font.pixelSize: 12
            }
        }
        // Where the list of offers runs past its edge.
        ScrollCue {
            objectName: "tessory.ai.offers.cue"
            flickable: list
        }
        OfferDetail {
            ai: page.ai
            x: page.wide ? list.width + 1 : 0
            y: page.wide ? 0 : list.height + 1
            width: page.wide ? body.width - list.width - 1 : body.width
            height: page.wide ? body.height : body.height - list.height - 1
        }
    }
}
