// The expanded weather module: the current conditions, the next hours and
// days, the preset cities and the free location form, the refresh and the
// data source. Which texts make a city is the dashboard model's rule.
import QtQuick
import ".."

Column {
    id: detail
    required property var dashboardModel
    readonly property var state: panelModel.nativeModules.weather
    objectName: "tessory.workspace.weather.detail"
    spacing: 6

    WorkspaceWeatherBody { width: detail.width; dashboardModel: detail.dashboardModel }
    Text {
        textFormat: Text.PlainText
        visible: (detail.state.hourly || []).length > 0
        text: detail.dashboardModel.text("未来几小时")
        color: "white"
        font.pixelSize: 12
        font.weight: Font.DemiBold
    }
    Row {
        spacing: 10
        Repeater {
            model: detail.state.hourly || []
            delegate: Text {
                required property var modelData
                textFormat: Text.PlainText
                text: Math.round(modelData.celsius) + "°"
                color: "#ccffffff"
                font.pixelSize: 11
            }
        }
    }
    Row {
        spacing: 6
        Repeater {
            model: detail.dashboardModel.presetCities()
            delegate: ShellTextButton {
                required property var modelData
                objectName: "tessory.workspace.weather.city." + modelData.name
                label: modelData.name
                onActivated: detail.dashboardModel.choosePresetCity(modelData.name)
            }
        }
        ShellTextButton {
            objectName: "tessory.workspace.weather.refresh"
            label: detail.dashboardModel.text("刷新")
            enabled: !detail.state.refreshInFlight
            onActivated: panelModel.nativeModules.refreshWeather()
        }
    }
    ShellTextButton {
        id: other
        objectName: "tessory.workspace.weather.other-locations"
        property bool open: false
        label: detail.dashboardModel.text("其他地点") + (open ? " ▾" : " ▸")
        onActivated: open = !open
    }
    Row {
        visible: other.open
        spacing: 6
        component Field: Rectangle {
            property alias text: input.text
            property string placeholder
            width: 90
            height: 24
            radius: 5
            color: "#22ffffff"
            TextInput {
                id: input
                anchors.fill: parent
                anchors.margins: 4
                color: "white"
                font.pixelSize: 11
                clip: true
                Text {
                    textFormat: Text.PlainText
                    visible: input.text.length === 0
                    text: parent.parent.placeholder
                    color: "#66ffffff"
                    font.pixelSize: 11
                }
            }
        }
        Field { id: cityName; objectName: "tessory.workspace.weather.name"; placeholder: detail.dashboardModel.text("地点名称") }
        Field { id: latitude; objectName: "tessory.workspace.weather.latitude"; placeholder: detail.dashboardModel.text("纬度") }
        Field { id: longitude; objectName: "tessory.workspace.weather.longitude"; placeholder: detail.dashboardModel.text("经度") }
        ShellTextButton {
            objectName: "tessory.workspace.weather.show-custom"
            label: detail.dashboardModel.text("查看天气")
            enabled: detail.dashboardModel.customCityValid(cityName.text, latitude.text, longitude.text)
            onActivated: detail.dashboardModel.chooseCustomCity(cityName.text, latitude.text, longitude.text)
        }
    }
    Text {
        textFormat: Text.PlainText
        objectName: "tessory.workspace.weather.attribution"
        visible: (detail.state.sourceName || "").length > 0
        text: detail.dashboardModel.text("数据来源") + " · " + (detail.state.sourceName || "")
        color: "#99ffffff"
        font.pixelSize: 10
    }
}
