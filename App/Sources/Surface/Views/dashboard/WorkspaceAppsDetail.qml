// The expanded applications module: the catalogue of installed applications
// with its search, refresh and limit notices, and a click on an entry pins
// it. Everything is panelModel.dashboard's; the view draws and forwards.
import QtQuick
import ".."
import "../accounts"

Column {
    id: detail
    required property var dashboardModel
    readonly property var apps: panelModel.nativeModules.apps
    readonly property var pinned: apps.list || []
    readonly property var running: detail.dashboardModel.values.runningPinnedAppIDs || []
    objectName: "tessory.workspace.apps.detail"
    spacing: 6
    // A text in the dashboard's language, looked up again when it changes.
    function t(source) {
        detail.dashboardModel.values.language
        return detail.dashboardModel.text(source)
    }

    Row {
        spacing: 8
        ShellTextButton {
            objectName: "tessory.workspace.apps.refresh"
            label: detail.t("刷新 App 列表")
            enabled: !detail.dashboardModel.values.loading
            onActivated: detail.dashboardModel.refreshCatalogue()
        }
        Text {
            textFormat: Text.PlainText
            visible: detail.pinned.length >= 32
            anchors.verticalCenter: parent.verticalCenter
            text: detail.t("最多可添加 32 个常用 App。")
            color: "#99ffffff"
            font.pixelSize: 11
        }
        ShellTextButton {
            objectName: "tessory.workspace.apps.reload"
            visible: detail.apps.needsRecovery === true
            label: detail.t("重新读取常用 App")
            onActivated: panelModel.nativeModules.reloadApps()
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
                text: detail.t("搜索 App")
                color: "#66ffffff"
                font.pixelSize: 12
            }
        }
    }
    Text {
        textFormat: Text.PlainText
        visible: detail.dashboardModel.values.limited === true
        text: detail.t("列表已达上限，请缩小搜索范围或刷新。")
        color: "orange"
        font.pixelSize: 11
    }
    ListView {
        objectName: "tessory.workspace.apps.candidates"
        width: detail.width
        // At most 140 high; the picker around the detail scrolls the rest.
        height: Math.min(140, Math.max(contentHeight, 22))
        clip: true
        model: detail.dashboardModel.catalogue
        delegate: Row {
            id: pick
            required property var modelData
            objectName: "tessory.workspace.apps.pick." + modelData.identifier
            spacing: 6
            height: 22
            // The entry's icon, else the dock's placeholder: an entry with no
            // icon, or one the theme lacks, still shows a picture.
            Item {
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
                Image {
                    id: pickImage
                    objectName: pick.objectName + ".image"
                    anchors.fill: parent
                    sourceSize: Qt.size(18, 18)
                    visible: status === Image.Ready
                    source: pick.modelData.icon
                }
                Rectangle {
                    objectName: pick.objectName + ".placeholder"
                    visible: pickImage.status !== Image.Ready
                    anchors.centerIn: parent
                    width: 16
                    height: 16
                    radius: 4
                    color: "cyan"
                }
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
            text: detail.t("未找到可添加的 App。")
            color: "#99ffffff"
            font.pixelSize: 11
        }
    }
    // The pinned applications: open, move up or down, remove.
    Repeater {
        model: detail.pinned
        delegate: Item {
            id: row
            required property var modelData
            required property int index
            readonly property bool runs: detail.running.indexOf(modelData.id) >= 0
            // The dock model's view of this row: its picture, and whether it may open.
            readonly property var look: (detail.dashboardModel.dock.values.pinnedRows || [])
                                        .find(entry => entry.id === modelData.id) || ({})
            objectName: "tessory.workspace.apps.row." + modelData.id
            width: detail.width
            height: 40
            // The open button: the application's icon, its name and the
            // running light; the whole row of them takes the click.
            Item {
                id: open
                objectName: "tessory.workspace.apps.open." + row.modelData.id
                anchors.verticalCenter: parent.verticalCenter
                width: label.implicitWidth
                height: 28
                enabled: row.look.openEnabled === true
                opacity: enabled ? 1 : 0.5
                Accessible.role: Accessible.Button
                Accessible.name: row.modelData.name
                Accessible.description: detail.t(row.runs ? "运行中" : "未运行")
                Accessible.onPressAction: panelModel.nativeModules.openApp(row.modelData.id)
                // Running or not, as the row's accessible value.
                readonly property string accessibleValue: detail.t(row.runs ? "运行中" : "未运行")
                Row {
                    id: label
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Item {
                        width: 28
                        height: 28
                        anchors.verticalCenter: parent.verticalCenter
                        Image {
                            id: artwork
                            objectName: "tessory.workspace.apps.icon." + row.modelData.id
                            anchors.fill: parent
                            visible: status === Image.Ready
                            source: row.look.image || ""
                            sourceSize: Qt.size(56, 56)
                            fillMode: Image.PreserveAspectFit
                            smooth: true
                            asynchronous: true
                        }
                        // No picture: the dock's placeholder, to scale.
                        Rectangle {
                            visible: artwork.status !== Image.Ready
                            anchors.centerIn: parent
                            width: 14
                            height: 14
                            radius: 4
                            color: "cyan"
                        }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        // What the icon, the light, the arc and the buttons leave.
                        width: Math.min(implicitWidth, Math.max(row.width - controls.width - 9 - 8 - 28 - 20 - 16 - 8, 0))
                        elide: Text.ElideRight
                        text: row.modelData.name
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 12
                    }
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        height: 4
                        radius: 2
                        color: "#30d158"
                        opacity: row.runs ? 0.95 : 0
                        Accessible.ignored: true
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: panelModel.nativeModules.openApp(row.modelData.id)
                }
            }
            // While it opens: a small turning arc.
            Loader {
                id: progress
                objectName: "tessory.workspace.apps.opening." + row.modelData.id
                anchors.right: controls.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                active: row.look.opening === true
                visible: active
                width: active ? 9 : 0
                sourceComponent: BusyIndicatorDot {}
            }
            Row {
                id: controls
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                ShellTextButton {
                    objectName: "tessory.workspace.apps.move-up." + row.modelData.id
                    label: detail.t("上移")
                    icon: "arrow-up"
                    foreground: "#64d2ff"
                    enabled: row.index > 0
                    onActivated: panelModel.nativeModules.moveApp(row.modelData.id, row.index - 1)
                }
                ShellTextButton {
                    objectName: "tessory.workspace.apps.move-down." + row.modelData.id
                    label: detail.t("下移")
                    icon: "arrow-down"
                    foreground: "#64d2ff"
                    enabled: row.index + 1 < detail.pinned.length
                    onActivated: panelModel.nativeModules.moveApp(row.modelData.id, row.index + 1)
                }
                ShellTextButton {
                    objectName: "tessory.workspace.apps.remove." + row.modelData.id
                    label: detail.t("移除")
                    enabled: row.look.opening !== true
                    onActivated: panelModel.nativeModules.removeApp(row.modelData.id)
                }
            }
        }
    }
    Text {
        textFormat: Text.PlainText
        text: detail.t("移除仅影响这里的入口。")
        color: "#66ffffff"
        font.pixelSize: 11
    }
}
