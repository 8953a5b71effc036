// The expanded applications module: the catalogue of installed applications
// with its search, refresh and limit notices, and a click on an entry pins
// it; below, the pinned applications, each opened, moved or removed from its
// row. Everything is panelModel.dashboard's; the view draws and forwards.
// Given the height it may take, the two lists share what the other rows
// leave and each scrolls on its own (the catalogue at most 140 high), so the
// search field stays in view while the pinned rows scroll.
import QtQuick
import ".."
import "../accounts"

Column {
    id: detail
    required property var dashboardModel
    readonly property var apps: panelModel.nativeModules.apps
    readonly property var pinned: apps.list || []
    readonly property var running: detail.dashboardModel.values.runningPinnedAppIDs || []
    // The height the detail may take; 0: as high as its rows.
    property real availableHeight: 0
    objectName: "tessory.workspace.apps.detail"
    spacing: 12
    // The rows around the two lists, and the spacing between what is shown.
    readonly property real fixedHeight: {
        let used = 0
        let shown = 0
        for (let i = 0; i < detail.children.length; ++i) {
            const row = detail.children[i]
            if (!row.visible) continue
            shown += 1
            if (row !== candidates && row !== pinnedList) used += row.height
        }
        return used + detail.spacing * Math.max(shown - 1, 0)
    }
    readonly property real candidatesWanted: Math.min(140, Math.max(candidates.contentHeight, 22))
    readonly property real pinnedWanted: pinnedRows.implicitHeight
    // Short of room, the catalogue keeps at least half of it (never more
    // than it shows) and the pinned rows take the rest, one row at least.
    readonly property real freeHeight: availableHeight > 0 ? Math.max(availableHeight - fixedHeight, 0) : -1
    readonly property real candidatesHeight: freeHeight < 0 || candidatesWanted + pinnedWanted <= freeHeight
        ? candidatesWanted
        : Math.max(Math.min(candidatesWanted, Math.max(freeHeight / 2, freeHeight - pinnedWanted)), 22)
    readonly property real pinnedHeight: freeHeight < 0
        ? pinnedWanted
        : Math.min(pinnedWanted, Math.max(freeHeight - candidatesHeight, Math.min(pinnedWanted, 40)))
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
            Accessible.role: Accessible.EditableText
            Accessible.name: detail.t("搜索 App")
            // The search is the picker's, kept while the detail is closed:
            // drawn again, the field shows what the list is filtered by.
            Component.onCompleted: text = detail.dashboardModel.values.query || ""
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
    // While the catalogue is read: a small turning arc.
    Loader {
        objectName: "tessory.workspace.apps.loading"
        active: detail.dashboardModel.values.loading === true
        visible: active
        height: active ? 9 : 0
        sourceComponent: BusyIndicatorDot {}
    }
    WrappedText {
        textFormat: Text.PlainText
        visible: detail.dashboardModel.values.limited === true
        width: detail.width
        wrapMode: Text.Wrap
        plainText: detail.t("列表已达上限，请缩小搜索范围或刷新。")
        color: "white"
        font.pixelSize: 11
    }
    ListView {
        id: candidates
        objectName: "tessory.workspace.apps.candidates"
        width: detail.width
        height: detail.candidatesHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        spacing: 6
        model: detail.dashboardModel.catalogue
        delegate: Row {
            id: pick
            required property var modelData
            objectName: "tessory.workspace.apps.pick." + modelData.identifier
            spacing: 6
            height: 22
            // The entry is one button: a click pins it.
            Accessible.role: Accessible.Button
            Accessible.name: modelData.name
            Accessible.onPressAction: detail.dashboardModel.pinApp(modelData.path, true)
            Text {
                textFormat: Text.PlainText
                text: parent.modelData.name
                color: "white"
                font.pixelSize: 12
                anchors.verticalCenter: parent.verticalCenter
                MouseArea {
                    anchors.fill: parent
                    onClicked: detail.dashboardModel.pinApp(parent.parent.modelData.path, true)
                }
            }
        }
        // Where the entries run past the list's edge: drawn on the list
        // itself, not on the rows it scrolls.
        // The pinned list stands under it: each shows its bar, no fade.
        ScrollCue {
            parent: candidates
            x: 0
            y: 0
            flickable: candidates
            showsFades: false
        }
        Text {
            textFormat: Text.PlainText
            visible: parent.count === 0 && !detail.dashboardModel.values.loading
            text: detail.t("未找到可添加的 App。")
            color: "#99ffffff"
            font.pixelSize: 11
        }
    }
    // The pinned applications: open, move up or down, remove; a list longer
    // than its room scrolls here, with its cue.
    Flickable {
        id: pinnedList
        objectName: "tessory.workspace.apps.pinned-list"
        visible: detail.pinned.length > 0
        width: detail.width
        height: detail.pinnedHeight
        contentWidth: width
        contentHeight: pinnedRows.implicitHeight
        interactive: contentHeight > height + 0.5
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: pinnedRows
            // Clear of the cue's bar while the rows scroll.
            width: pinnedList.width - (pinnedList.interactive ? 8 : 0)
            spacing: 8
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
            width: pinnedRows.width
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
                Accessible.onPressAction: if (open.enabled) panelModel.nativeModules.openApp(row.modelData.id)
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
                        // No picture: the application symbol fitted to the slot.
                        ShellIcon {
                            objectName: "tessory.workspace.apps.placeholder." + row.modelData.id
                            visible: artwork.status !== Image.Ready
                            anchors.fill: parent
                            role: "app"
                            color: "cyan"
                            solid: true
                            preserveForeground: true
                            Accessible.ignored: true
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
                    iconInteractive: true
                    iconPreservesForeground: false
                    enabled: row.index > 0
                    onActivated: panelModel.nativeModules.moveApp(row.modelData.id, row.index - 1)
                }
                ShellTextButton {
                    objectName: "tessory.workspace.apps.move-down." + row.modelData.id
                    label: detail.t("下移")
                    icon: "arrow-down"
                    foreground: "#64d2ff"
                    iconInteractive: true
                    iconPreservesForeground: false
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
        }
    }
    ScrollCue {
        parent: pinnedList
        x: 0
        y: 0
        flickable: pinnedList
        showsFades: false
    }
    Text {
        textFormat: Text.PlainText
        text: detail.t("移除仅影响这里的入口。")
        color: "#66ffffff"
        font.pixelSize: 11
    }
}
