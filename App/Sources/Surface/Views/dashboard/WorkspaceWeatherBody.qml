// The weather card's body: with a snapshot, the city, the current
// temperature with today's high and low, up to three coming days (as many as
// the width holds) and the data credit, marked cached when the snapshot is
// stale; without one, the city to choose. Every value is the dashboard
// model's; names from the weather service are shown as they are.
import QtQuick
import ".."

Item {
    id: weather
    required property var dashboardModel
    readonly property var shown: (panelModel.nativeModules.weather, dashboardModel.values,
                                  dashboardModel.weatherPresentation())
    objectName: "tessory.workspace.weather.body"
    // What it needs: the card scrolls it rather than let it run out of the card.
    implicitHeight: weather.shown.hasSnapshot === true ? snapshot.implicitHeight + credit.implicitHeight + 6
                                                       : placeholder.implicitHeight

    Column {
        id: snapshot
        visible: weather.shown.hasSnapshot === true
        width: weather.width
        spacing: 3
        Text {
            objectName: "tessory.workspace.weather.city"
            width: weather.width - 40
            text: weather.shown.cardCity || ""
            textFormat: Text.PlainText
            color: "#ccffffff"
            font.pixelSize: 11
            elide: Text.ElideRight
        }
        Item {
            width: weather.width
            height: Math.max(current.height, currentSymbol.height)
            // Beside the symbol; the high and low on one line, and where the
            // card is too narrow for it, on two, broken between the high and
            // the low (each word holds to its value), never before a value.
            Column {
                id: current
                width: parent.width - currentSymbol.width - 6
                Text {
                    textFormat: Text.PlainText
                    objectName: "tessory.workspace.weather.summary"
                    text: weather.shown.temperature || ""
                    color: "white"
                    font.pixelSize: 25
                    font.weight: Font.Medium
                }
                WrappedText {
                    objectName: "tessory.workspace.weather.high-low"
                    textFormat: Text.PlainText
                    visible: text.length > 0
                    width: current.width
                    wrapMode: Text.Wrap
                    plainText: weather.shown.highLow || ""
                    color: "#99ffffff"
                    font.pixelSize: 11
                }
            }
            WorkspaceWeatherSymbol {
                id: currentSymbol
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                symbol: weather.shown.symbol || ""
                size: 26
            }
        }
        Row {
            id: days
            objectName: "tessory.workspace.weather.preview-days"
            readonly property var all: weather.shown.upcomingDays || []
            // The first of three, two or one days that fits the width.
            readonly property int count: Math.min(all.length, Math.max(Math.floor((weather.width + 4) / 52), 0))
            visible: count > 0 && weather.height >= 104
            spacing: 4
            Repeater {
                model: days.all.slice(0, days.count)
                delegate: Column {
                    required property var modelData
                    width: 48
                    spacing: 2
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 3
                        Text { textFormat: Text.PlainText; text: modelData.date; color: "#99ffffff"; font.pixelSize: 11; font.weight: Font.Medium }
                        WorkspaceWeatherSymbol { symbol: modelData.symbol; size: 13; interactive: false; anchors.verticalCenter: parent.verticalCenter }
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: modelData.range
                        color: "white"
                        font.pixelSize: 11
                        font.weight: Font.Bold
                    }
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.date + " " + modelData.range
                }
            }
        }
    }
    // The credit sits at the bottom, with the cached line while it applies
    // (on a line of its own when both do not fit across).
    Flow {
        id: credit
        visible: weather.shown.hasSnapshot === true
        anchors.bottom: parent.bottom
        width: weather.width
        spacing: 6
        WorkspaceWeatherAttribution { dashboardModel: weather.dashboardModel }
        Text {
            textFormat: Text.PlainText
            objectName: "tessory.workspace.weather.cached"
            visible: weather.shown.cached === true
            text: (weather.dashboardModel.values.language, weather.dashboardModel.text("缓存天气"))
            color: "#99ffffff"
            font.pixelSize: 11
        }
    }

    // No snapshot yet: the city (or the word to choose one) and what the
    // card will show at the top, and the way to choose a city at the body's
    // foot, where the music card keeps its controls.
    Item {
        id: placeholder
        objectName: "tessory.workspace.weather.placeholder"
        visible: weather.shown.hasSnapshot !== true
        width: weather.width
        height: Math.max(weather.height, implicitHeight)
        implicitHeight: placeholderLines.implicitHeight + 3 + chooseCity.implicitHeight
        Column {
            id: placeholderLines
            width: parent.width
            spacing: 3
            Text {
                objectName: "tessory.workspace.weather.placeholder-city"
                width: weather.width - 40
                text: weather.shown.detailCity || (weather.dashboardModel.values.language, weather.dashboardModel.text("选择城市"))
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 11
                elide: Text.ElideRight
            }
            WrappedText {
                textFormat: Text.PlainText
                width: weather.width
                plainText: (weather.dashboardModel.values.language, weather.dashboardModel.text("查看当前天气与未来预报"))
                color: "#99ffffff"
                font.pixelSize: 11
                wrapMode: Text.Wrap
            }
        }
        WorkspaceTextButton {
            id: chooseCity
            objectName: "tessory.workspace.weather.choose-city"
            anchors.bottom: parent.bottom
            maximumWidth: weather.width
            label: (weather.dashboardModel.values.language, weather.dashboardModel.text("选择城市"))
            onActivated: weather.dashboardModel.requestExpansion("weather")
        }
    }
}
