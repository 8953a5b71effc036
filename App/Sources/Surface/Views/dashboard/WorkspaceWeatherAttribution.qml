// The weather's data credit: a link to the service's legal page whose label
// is the service's mark (its name while the mark loads, fails or is not on
// this machine) and, in the detail, "Data source". The whole row takes the
// click; the help says what it is.
import QtQuick
import ".."

Item {
    id: link
    required property var dashboardModel
    property bool showsLabel: false
    readonly property var weather: panelModel.nativeModules.weather
    readonly property string sourceName: weather.sourceName || ""
    readonly property string help: (dashboardModel.values.language, dashboardModel.text("数据来源"))
    // The pointer rests on the credit (a tile around it keeps its own help back).
    readonly property bool hovered: hover.hovered
    objectName: "tessory.workspace.weather.attribution"
    implicitWidth: row.implicitWidth
    implicitHeight: Math.max(row.implicitHeight, 17)
    Accessible.role: Accessible.Link
    Accessible.name: sourceName + " · " + help
    Accessible.description: help
    Accessible.onPressAction: panelModel.nativeModules.openWeatherAttribution()

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        // The mark's slot: 80 by 17, the picture scaled to fit.
        Item {
            width: mark.status === Image.Ready ? 80 : name.implicitWidth
            height: 17
            anchors.verticalCenter: parent.verticalCenter
            Image {
                id: mark
                objectName: "tessory.workspace.weather.attribution-mark"
                anchors.fill: parent
                visible: status === Image.Ready
                source: link.weather.attributionMark || ""
                asynchronous: true
                fillMode: Image.PreserveAspectFit
                horizontalAlignment: Image.AlignLeft
                sourceSize.height: 34
            }
            Text {
                id: name
                objectName: "tessory.workspace.weather.attribution-name"
                anchors.verticalCenter: parent.verticalCenter
                visible: mark.status !== Image.Ready
                text: link.sourceName
                textFormat: Text.PlainText
                color: "#99ffffff"
                font.pixelSize: 11
            }
        }
        Text {
            visible: link.showsLabel
            anchors.verticalCenter: parent.verticalCenter
            text: link.help
            textFormat: Text.PlainText
            color: "#99ffffff"
            font.pixelSize: 11
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: panelModel.nativeModules.openWeatherAttribution()
    }
    HoverHandler { id: hover }
    HelpTip { target: link; text: link.help; shown: hover.hovered }
}
