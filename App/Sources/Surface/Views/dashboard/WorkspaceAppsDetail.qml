// The expanded applications module: the catalogue of installed applications
// with its search, refresh and limit notices, and a click on an entry pins
// it. Everything is panelModel.dashboard's; the view draws and forwards.
import QtQuick
import ".."

Column {
    id: detail
    required property var dashboardModel
    objectName: "tessory.workspace.apps.detail"
    spacing: 6

    Row {
        spacing: 8
        ShellTextButton {
            objectName: "tessory.workspace.apps.refresh"
            label: detail.dashboardModel.text("刷新 App 列表")
            enabled: !detail.dashboardModel.values.loading
            onActivated: detail.dashboardModel.refreshCatalogue()
        }
    }
    Rectangle {
        width: detail.width
        height: 24
        radius: 6
        color: "#22ffffff"
        TextInput {
            id: search
            objectName: "tessory.workspace.apps.search"
            anchors.fill: parent
            anchors.margins: 4
            color: "white"
            font.pixelSize: 12
            onTextEdited: detail.dashboardModel.setQuery(text)
            Text {
                textFormat: Text.PlainText
                visible: search.text.length === 0
                text: detail.dashboardModel.text("搜索 App")
                color: "#66ffffff"
                font.pixelSize: 12
            }
        }
    }
    Text {
        textFormat: Text.PlainText
        visible: detail.dashboardModel.values.limited === true
        text: detail.dashboardModel.text("列表已达上限，请缩小搜索范围或刷新。")
        color: "orange"
        font.pixelSize: 10
    }
    ListView {
        objectName: "tessory.workspace.apps.candidates"
        width: detail.width
        height: Math.min(140, Math.max(detail.height - y, 0))
        clip: true
        model: detail.dashboardModel.catalogue
        delegate: Row {
            required property var modelData
            objectName: "tessory.workspace.apps.pick." + modelData.identifier
            spacing: 6
            height: 22
            Image {
                width: 18
                height: 18
                sourceSize: Qt.size(18, 18)
                source: parent.modelData.icon
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                textFormat: Text.PlainText
                text: parent.modelData.name
                color: "white"
                font.pixelSize: 12
                anchors.verticalCenter: parent.verticalCenter
                MouseArea {
                    anchors.fill: parent
                    onClicked: detail.dashboardModel.pinApp(parent.parent.modelData.path)
                }
            }
        }
        Text {
            textFormat: Text.PlainText
            visible: parent.count === 0 && !detail.dashboardModel.values.loading
            text: detail.dashboardModel.text("未找到可添加的 App。")
            color: "#99ffffff"
            font.pixelSize: 11
        }
    }
    Text {
        textFormat: Text.PlainText
        text: detail.dashboardModel.text("移除仅影响这里的入口。")
        color: "#66ffffff"
        font.pixelSize: 10
    }
}
