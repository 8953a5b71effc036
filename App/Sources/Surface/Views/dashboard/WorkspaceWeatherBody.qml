// The weather card's body: the city, the current temperature and the coming
// days, marked cached when the snapshot is stale. Values are the native
// modules model's.
import QtQuick

Column {
    id: weather
    required property var dashboardModel
    readonly property var state: panelModel.nativeModules.weather
    objectName: "tessory.workspace.weather.body"
    spacing: 4

    Text {
        textFormat: Text.PlainText
        objectName: "tessory.workspace.weather.summary"
        width: weather.width
        text: {
            if (!weather.state.current)
                return weather.state.city || weather.dashboardModel.text("选择城市")
            const prefix = weather.state.stale ? weather.dashboardModel.text("缓存 · ") : ""
            return prefix + (weather.state.city || "") + " " + Math.round(weather.state.current.celsius) + "°"
        }
        color: "white"
        font.pixelSize: 13
        elide: Text.ElideRight
    }
    Row {
        spacing: 10
        Repeater {
            model: weather.state.daily || []
            delegate: Text {
                required property var modelData
                textFormat: Text.PlainText
                text: Math.round(modelData.celsius) + "°"
                color: "#ccffffff"
                font.pixelSize: 11
            }
        }
    }
    Text {
        textFormat: Text.PlainText
        width: weather.width
        visible: text.length > 0
        text: weather.state.state ? (weather.state.state.text || "") : ""
        color: "orange"
        font.pixelSize: 10
        wrapMode: Text.Wrap
    }
}
