// The expanded weather module: the built-in cities, the free location form,
// the chosen city with its refresh, and with a snapshot the current
// conditions, the next hours (in the local time zone), the next days and the
// data credit; the state's notice ends it. Which texts make a city, what is
// shown and when the refresh may run are the dashboard model's decisions.
import QtQuick
import Tessory.Shell 1.0
import ".."
import "../accounts"

// It does not scroll itself: the card's body scrolls through it, so the
// card shows one scroll bar; the card frames it at least 420 high and its
// scroll reaches the detail's whole height (its implicit height).
Item {
    id: detail
    required property var dashboardModel
    readonly property var state: panelModel.nativeModules.weather
    readonly property var shown: (state, dashboardModel.values, dashboardModel.weatherPresentation())
    readonly property real leastHeight: column.implicitHeight
    objectName: "tessory.workspace.weather.detail"
    implicitHeight: column.implicitHeight
    // Where each block of the detail starts, from its top (its rows, and
    // those of the forecast's column): the card's scroll ends with its top
    // in the gap above one of them, not across a heading.
    readonly property var lineStarts: {
        column.implicitHeight // read again as the detail is laid out anew
        const starts = []
        const visit = (item, depth) => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (!child.visible || child.height <= 0) continue
                starts.push(child.mapToItem(detail, 0, 0).y)
                if (depth === 0 && child.children.length > 1) visit(child, 1)
            }
        }
        visit(column, 0)
        return starts
    }

    // The blocks the detail stacks, each block's top and bottom in turn
    // (the cities' rows, the other locations, the chosen city and its
    // refresh, ...): the card's view over the detail ends where its foot
    // cuts none of them.
    readonly property var lineBlocks: {
        column.implicitHeight // read again as the detail is laid out anew
        const blocks = []
        const add = (item) => {
            const top = item.mapToItem(detail, 0, 0).y
            blocks.push(top, top + item.height)
        }
        for (let i = 0; i < column.children.length; ++i) {
            const child = column.children[i]
            if (!child.visible || child.height <= 0) continue
            // A block of several parts (the cities' rows) by its parts: a
            // view may end between its rows.
            const parts = []
            for (let j = 0; j < child.children.length; ++j) {
                const part = child.children[j]
                if (part.visible && part.height > 0) parts.push(part)
            }
            if (parts.length > 1) parts.forEach(add)
            else add(child)
        }
        return blocks
    }
    // Where the card's view over the detail may end at rest: at the next
    // block's top, the gap shown, so its foot cuts no block across.
    readonly property var lineEnds: ShellRules.scrollEndsBelowBlocks(lineBlocks)

    component Heading: Text {
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 13
        font.weight: Font.Bold
    }
    component Caption: Text {
        textFormat: Text.PlainText
        color: "#99ffffff"
        font.pixelSize: 11
    }

    Column {
        id: column
        // Clear of the card's scroll cue at the trailing edge.
        width: detail.width - 8
        spacing: 14

        Heading { text: (detail.dashboardModel.values.language, detail.dashboardModel.text("选择城市")) }
        Flow {
            width: column.width
            spacing: 8
            Repeater {
                model: (detail.dashboardModel.values, detail.dashboardModel.presetCities())
                delegate: ShellTextButton {
                    required property var modelData
                    objectName: "tessory.workspace.weather.city." + modelData.name
                    width: Math.max(implicitWidth, 76)
                    label: modelData.title
                    onActivated: detail.dashboardModel.choosePresetCity(modelData.name)
                }
            }
        }
        Item {
            id: other
            objectName: "tessory.workspace.weather.other-locations"
            // The form's state is the dashboard's: it stays as it was when
            // the detail is drawn again.
            readonly property var form: detail.dashboardModel.values.weatherForm || ({})
            readonly property bool open: form.open === true
            width: column.width
            height: 27
            Accessible.role: Accessible.Button
            Accessible.name: (detail.dashboardModel.values.language, detail.dashboardModel.text("其他地点"))
            Accessible.description: detail.dashboardModel.values.language === "en"
                                    ? (open ? "Expanded" : "Collapsed") : (open ? "已展开" : "已收起")
            Accessible.onPressAction: detail.dashboardModel.setWeatherFormOpen(!open)
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                ShellIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 10
                    height: 10
                    role: other.open ? "chevron-down" : "chevron-right"
                    color: "white"
                    preserveForeground: true
                    Accessible.ignored: true
                }
                Text { textFormat: Text.PlainText; text: (detail.dashboardModel.values.language, detail.dashboardModel.text("其他地点")); color: "white"; font.pixelSize: 12 }
            }
            MouseArea { anchors.fill: parent; onClicked: detail.dashboardModel.setWeatherFormOpen(!other.open) }
        }
        Column {
            visible: other.open
            spacing: 8
            component Field: Rectangle {
                property alias text: input.text
                property string placeholder
                // Which of the form's texts this field edits.
                property string field
                Component.onCompleted: input.text = other.form[field] || ""
                Accessible.role: Accessible.EditableText
                Accessible.name: placeholder
                width: 100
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
                    onTextEdited: detail.dashboardModel.setWeatherFormText(parent.field, text)
                    Text {
                        textFormat: Text.PlainText
                        visible: input.text.length === 0
                        text: parent.parent.placeholder
                        color: "#66ffffff"
                        font.pixelSize: 11
                    }
                }
            }
            Field { width: 210; objectName: "tessory.workspace.weather.name"; field: "name"; placeholder: (detail.dashboardModel.values.language, detail.dashboardModel.text("地点名称")) }
            Row {
                spacing: 6
                Field { objectName: "tessory.workspace.weather.latitude"; field: "latitude"; placeholder: (detail.dashboardModel.values.language, detail.dashboardModel.text("纬度")) }
                Field { objectName: "tessory.workspace.weather.longitude"; field: "longitude"; placeholder: (detail.dashboardModel.values.language, detail.dashboardModel.text("经度")) }
                ShellTextButton {
                    objectName: "tessory.workspace.weather.show-custom"
                    label: (detail.dashboardModel.values.language, detail.dashboardModel.text("查看天气"))
                    enabled: other.form.valid === true
                    onActivated: detail.dashboardModel.chooseWeatherFormCity()
                }
            }
        }
        Item {
            width: column.width
            height: Math.max(chosen.implicitHeight, refresh.implicitHeight)
            Text {
                id: chosen
                objectName: "tessory.workspace.weather.chosen-city"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - refresh.width - 8
                text: detail.shown.detailCity || (detail.dashboardModel.values.language, detail.dashboardModel.text("尚未选择城市"))
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 16
                font.weight: Font.Bold
                elide: Text.ElideRight
            }
            ShellTextButton {
                id: refresh
                objectName: "tessory.workspace.weather.refresh"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                label: (detail.dashboardModel.values.language, detail.dashboardModel.text("刷新"))
                enabled: detail.shown.refreshEnabled === true
                onActivated: panelModel.nativeModules.refreshWeather()
            }
        }
        Column {
            visible: detail.shown.hasSnapshot === true
            width: column.width
            spacing: 14
            Row {
                spacing: 10
                WorkspaceWeatherSymbol { symbol: detail.shown.symbol || ""; size: 28; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    textFormat: Text.PlainText
                    objectName: "tessory.workspace.weather.current"
                    text: detail.shown.temperature || ""
                    color: "white"
                    font.pixelSize: 30
                }
            }
            Heading { text: (detail.dashboardModel.values.language, detail.dashboardModel.text("未来几小时")) }
            Caption { text: (detail.dashboardModel.values.language, detail.dashboardModel.text("时间按本机时区显示")) }
            // The hours scroll sideways; while they run past the detail's
            // width a thin bar under them shows where the strip stands.
            Flickable {
                id: hours
                objectName: "tessory.workspace.weather.hours"
                width: column.width
                height: hoursRow.implicitHeight + (hoursBar.visible ? 6 : 0)
                contentWidth: hoursRow.implicitWidth
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                Rectangle {
                    id: hoursBar
                    objectName: "tessory.workspace.weather.hours-indicator"
                    // On the strip itself, not on the hours it scrolls.
                    parent: hours
                    property bool layoutOverlay: true
                    visible: hours.contentWidth > hours.width + 0.5
                    y: hoursRow.implicitHeight + 3
                    height: 3
                    radius: 1.5
                    color: Qt.rgba(1, 1, 1, 0.45)
                    width: visible ? Math.max(hours.width * hours.width / hours.contentWidth, 16) : 0
                    x: visible ? (hours.width - width) * hours.contentX / (hours.contentWidth - hours.width) : 0
                    Accessible.ignored: true
                }
                Row {
                    id: hoursRow
                    spacing: 18
                    Repeater {
                        model: detail.shown.hours || []
                        delegate: Column {
                            required property var modelData
                            spacing: 7
                            Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: modelData.time; color: "#ccffffff"; font.pixelSize: 11 }
                            WorkspaceWeatherSymbol { anchors.horizontalCenter: parent.horizontalCenter; symbol: modelData.symbol; size: 16 }
                            Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: modelData.temperature; color: "white"; font.pixelSize: 12 }
                        }
                    }
                }
            }
            Heading { text: (detail.dashboardModel.values.language, detail.dashboardModel.text("未来几天")) }
            Repeater {
                model: detail.shown.days || []
                delegate: Item {
                    required property var modelData
                    objectName: "tessory.workspace.weather.day." + index
                    required property int index
                    width: column.width
                    height: 20
                    Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: modelData.date; color: "white"; font.pixelSize: 12 }
                    WorkspaceWeatherSymbol {
                        anchors.right: range.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: modelData.symbol
                        size: 16
                    }
                    Text {
                        textFormat: Text.PlainText
                        id: range
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 100
                        horizontalAlignment: Text.AlignRight
                        text: modelData.range
                        color: "white"
                        font.pixelSize: 12
                    }
                }
            }
            // The credit, with the cached line under it while it applies.
            Column {
                spacing: 3
                WorkspaceWeatherAttribution { dashboardModel: detail.dashboardModel; showsLabel: true }
                Caption {
                    objectName: "tessory.workspace.weather.cached"
                    visible: detail.shown.cached === true
                    text: (detail.dashboardModel.values.language, detail.dashboardModel.text("缓存天气"))
                }
            }
        }
        // The state's line: its text, or while it loads a small turning arc
        // beside "Fetching weather…".
        Row {
            visible: detail.shown.noticeKind === "loading" || notice.plainText.length > 0
            width: column.width
            spacing: 6
            Loader {
                objectName: "tessory.workspace.weather.notice-progress"
                active: detail.shown.noticeKind === "loading"
                visible: active
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: BusyIndicatorDot {}
            }
            WrappedText {
                id: notice
                textFormat: Text.PlainText
                objectName: "tessory.workspace.weather.notice"
                width: parent.width - (detail.shown.noticeKind === "loading" ? 15 : 0)
                plainText: detail.shown.noticeKind === "loading" ? (detail.dashboardModel.values.language, detail.dashboardModel.text("正在获取天气…"))
                                                              : (detail.shown.noticeText || "")
                color: "#99ffffff"
                font.pixelSize: 11
                wrapMode: Text.Wrap
            }
        }
    }
}
