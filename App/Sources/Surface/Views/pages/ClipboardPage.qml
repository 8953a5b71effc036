// The clipboard history: the saved texts as a list, a management mode with
// full-text search and filters, and the settings. Every value and decision
// comes from panelModel.clipboard; the page tells it when it is shown, so
// the history is worked only while the user sees it.
import QtQuick
import "../clipboard"
import ".."

Item {
    id: page
    property var clipboard: panelModel.clipboard
    // A fixed text in the product language, drawn again when it changes.
    function tr(key) { return clipboard.language, clipboard.text(key) }
    objectName: "tessory.clipboard.history"
    implicitWidth: 360
    // One row to ten, with the bars: the height the panel model derives.
    implicitHeight: panelModel.navigation.clipboardBodyHeight

    // The row whose context menu is open ("" for none), and where it opens.
    property string menuFor: ""
    property point menuAt: Qt.point(0, 0)
    // That row as listed now: the menu goes with it when the row goes.
    readonly property var menuRow: {
        const rows = clipboard.rows
        for (let i = 0; i < rows.length; ++i) if (rows[i].id === menuFor) return rows[i]
        return null
    }
    function openMenu(row, id, x, y) {
        menuAt = row.mapToItem(page, x, y)
        menuFor = id
        menu.forceActiveFocus()
    }
    function closeMenu() { menuFor = "" }

    Component.onCompleted: clipboard.setShown(true)
    Component.onDestruction: clipboard.setShown(false)

    component Caption: Text {
        textFormat: Text.PlainText
        width: page.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: "#99ffffff"
        font.pixelSize: 11
    }

    Column {
        id: header
        width: page.width
        spacing: 12
        Caption {
            visible: !page.clipboard.initialized
            text: page.clipboard.status
            color: "white"
            font.pixelSize: 13
        }
        Column {
            visible: page.clipboard.initialized && page.clipboard.page === "manage"
            width: page.width
            spacing: 8
            Rectangle {
                width: page.width
                height: 28
                radius: 5
                color: "transparent"
                border.color: "#55ffffff"
                TextInput {
                    id: search
                    objectName: "tessory.clipboard.search"
                    anchors.fill: parent
                    anchors.margins: 6
                    color: "white"
                    font.pixelSize: 13
                    clip: true
                    enabled: page.clipboard.filtersEnabled
                    text: page.clipboard.query
                    onTextEdited: page.clipboard.setQuery(text)
                    Text {
                        visible: search.text === ""
                        text: page.tr("搜索全文")
                        textFormat: Text.PlainText
                        color: "#66ffffff"
                        font: search.font
                    }
                }
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 20
                // A checkbox: a box, ticked while only favourites are listed, and its label.
                Item {
                    id: favoritesOnly
                    objectName: "tessory.clipboard.favorites-only"
                    readonly property bool checked: page.clipboard.favoritesOnly
                    readonly property string label: page.tr("仅收藏")
                    enabled: page.clipboard.filtersEnabled
                    implicitWidth: favoritesRow.implicitWidth
                    implicitHeight: 28
                    opacity: enabled ? 1 : 0.45
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: label
                    Accessible.checkable: true
                    Accessible.checked: checked
                    Accessible.onPressAction: if (enabled) page.clipboard.setFavoritesOnly(!checked)
                    Row {
                        id: favoritesRow
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Rectangle {
                            objectName: "tessory.clipboard.favorites-only.box"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 14
                            height: 14
                            radius: 3
                            color: favoritesOnly.checked ? "#0a84ff" : "transparent"
                            border.width: 1
                            border.color: favoritesOnly.checked ? "#0a84ff" : Qt.rgba(1, 1, 1, favoritesMouse.containsMouse ? 0.8 : 0.55)
                            ShellIcon {
                                objectName: "tessory.clipboard.favorites-only.check"
                                anchors.centerIn: parent
                                visible: favoritesOnly.checked
                                role: "check"
                                color: "white"
                                preserveForeground: true
                                width: 12
                                height: 12
                            }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            textFormat: Text.PlainText
                            text: favoritesOnly.label
                            color: "white"
                            font.pixelSize: 13
                        }
                    }
                    MouseArea {
                        id: favoritesMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: page.clipboard.setFavoritesOnly(!favoritesOnly.checked)
                    }
                }
                Repeater {
                    model: [{ kind: "all", title: page.tr("全部") }, { kind: "text", title: page.tr("文字") }, { kind: "link", title: page.tr("链接") }]
                    ShellTextButton {
                        required property var modelData
                        objectName: "tessory.clipboard.kind." + modelData.kind
                        label: modelData.title
                        enabled: page.clipboard.filtersEnabled
                        readonly property bool chosen: page.clipboard.kind === modelData.kind
                        // The chosen kind in the accent colour, the others in the primary one.
                        foreground: chosen ? "#0a84ff" : "white"
                        property string accessibleValue: chosen ? page.tr("已选") : page.tr("未选")
                        onActivated: page.clipboard.setKind(modelData.kind)
                    }
                }
            }
        }
    }

    Flickable {
        id: list
        objectName: page.clipboard.page === "settings" ? "tessory.clipboard.settings" : "tessory.clipboard.list"
        visible: page.clipboard.initialized
        anchors.top: header.bottom
        anchors.topMargin: header.height > 0 ? 12 : 0
        anchors.bottom: footer.top
        anchors.bottomMargin: 12
        width: page.width
        clip: true
        contentHeight: body.height
        Column {
            id: body
            width: list.width
            ClipboardSettings {
                visible: page.clipboard.page === "settings"
                width: list.width
            }
            Column {
                visible: page.clipboard.page !== "settings"
                width: list.width
                Repeater {
                    model: page.clipboard.rows
                    Column {
                        required property var modelData
                        width: list.width
                        ClipboardRow {
                            id: listedRow
                            entry: modelData
                            width: list.width
                            onMenuRequested: (x, y) => page.openMenu(listedRow, modelData.id, x, y)
                        }
                        Rectangle { width: list.width; height: 1; color: "#22ffffff" }
                    }
                }
                Caption {
                    visible: page.clipboard.rows.length === 0
                    topPadding: 30
                    bottomPadding: 30
                    text: page.clipboard.emptyText
                }
                ShellTextButton {
                    objectName: "tessory.clipboard.next-page"
                    visible: page.clipboard.hasNextPage
                    anchors.horizontalCenter: parent.horizontalCenter
                    label: page.tr("下一页")
                    enabled: !page.clipboard.controlsBusy
                    onActivated: page.clipboard.nextPage()
                }
                ShellTextButton {
                    objectName: "tessory.clipboard.latest-page"
                    visible: page.clipboard.olderPage
                    anchors.horizontalCenter: parent.horizontalCenter
                    label: page.tr("返回最新")
                    enabled: !page.clipboard.controlsBusy
                    onActivated: page.clipboard.returnToLatest()
                }
            }
        }
    }
    // Where the list or the settings run past the scroll area's bottom.
    ScrollCue {
        objectName: "tessory.clipboard.scroll-cue"
        flickable: list
        visible: overflows && list.visible
    }

    // Under the list, why automatic saving is limited and the storage
    // retry; before the history is ready the retry stands under the status.
    Column {
        id: footer
        width: page.width
        spacing: 12
        readonly property real bottomEdge: notice.visible ? notice.y : bar.y
        y: page.clipboard.initialized ? bottomEdge - height - (height > 0 ? 12 : 0)
                                      : header.height + (header.height > 0 ? 12 : 0)
        Caption {
            objectName: "tessory.clipboard.capture-limitation"
            visible: text !== ""
            text: page.clipboard.captureLimitation
        }
        ShellTextButton {
            objectName: "tessory.clipboard.retry-storage"
            visible: page.clipboard.storageBlocked
            anchors.horizontalCenter: parent.horizontalCenter
            label: page.tr("重试存储")
            enabled: !page.clipboard.controlsBusy
            onActivated: page.clipboard.retryStorage()
        }
    }

    Caption {
        id: notice
        objectName: "tessory.clipboard.notice"
        anchors.bottom: bar.visible ? bar.top : page.bottom
        anchors.bottomMargin: bar.visible ? 12 : 0
        visible: text !== ""
        text: page.clipboard.notice
    }
    Row {
        id: bar
        visible: page.clipboard.initialized
        anchors.bottom: page.bottom
        anchors.horizontalCenter: page.horizontalCenter
        height: visible ? 28 : 0
        spacing: 22
        ShellTextButton {
            visible: page.clipboard.page === "list"
            objectName: "tessory.clipboard.manage"
            label: page.tr("管理")
            leadingIcon: "search"
            onActivated: page.clipboard.changePage("manage")
        }
        ShellTextButton {
            visible: page.clipboard.page === "list"
            objectName: "tessory.clipboard.open-settings"
            label: page.tr("设置")
            leadingIcon: "settings"
            onActivated: page.clipboard.changePage("settings")
        }
        ShellTextButton {
            visible: page.clipboard.page !== "list"
            objectName: "tessory.clipboard.back"
            label: page.tr("返回列表")
            onActivated: page.clipboard.changePage("list")
        }
    }

    // A press anywhere outside the open menu closes it, and does nothing else.
    MouseArea {
        anchors.fill: parent
        visible: page.menuRow !== null
        z: 9
        acceptedButtons: Qt.AllButtons
        onPressed: page.closeMenu()
    }
    // The row's context menu, over the list at the pointer, inside the page.
    Rectangle {
        id: menu
        objectName: "tessory.clipboard.row-menu"
        // A menu covers what lies under it, on purpose.
        readonly property bool layoutOverlay: true
        visible: page.menuRow !== null
        z: 10
        // As wide as its longer entry needs, 140 at least.
        width: Math.max(140, Math.ceil(Math.max(favoriteMetrics.advanceWidth, deleteMetrics.advanceWidth)) + 32)
        height: menuEntries.implicitHeight + 8
        x: Math.max(0, Math.min(page.menuAt.x, page.width - width))
        y: page.menuAt.y + height <= page.height ? page.menuAt.y : Math.max(0, page.menuAt.y - height)
        radius: 7
        color: "#f22c2c2e"
        border.width: 1
        border.color: "#33ffffff"
        Accessible.role: Accessible.PopupMenu
        Accessible.name: page.menuRow ? page.menuRow.text : ""
        Keys.onEscapePressed: page.closeMenu()
        TextMetrics { id: favoriteMetrics; font.pixelSize: 13; text: page.menuRow ? page.menuRow.favoriteAction : "" }
        TextMetrics { id: deleteMetrics; font.pixelSize: 13; text: page.tr("删除") }
        Column {
            id: menuEntries
            x: 4
            y: 4
            Repeater {
                // The entries stay while the rows are published again.
                model: ["favorite", "delete"]
                delegate: Rectangle {
                    id: menuEntry
                    required property string modelData
                    objectName: page.menuFor !== "" ? "tessory.clipboard.row." + page.menuFor + "." + modelData : ""
                    readonly property string label: modelData === "favorite"
                        ? (page.menuRow ? page.menuRow.favoriteAction : "") : page.tr("删除")
                    width: menu.width - 8
                    height: 26
                    radius: 4
                    enabled: !page.clipboard.controlsBusy
                    color: entryMouse.containsMouse && enabled ? "#0a84ff" : "transparent"
                    Accessible.role: Accessible.MenuItem
                    Accessible.name: label
                    Accessible.onPressAction: menuEntry.choose()
                    function choose() {
                        if (!enabled || !page.menuRow) return
                        // Closing the menu takes this entry away: what it does is taken first.
                        const id = page.menuRow.id
                        const favorite = modelData === "favorite"
                        const clipboard = page.clipboard
                        page.closeMenu()
                        if (favorite) clipboard.toggleFavorite(id)
                        else clipboard.deleteItem(id)
                    }
                    Text {
                        id: entryText
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: menuEntry.label
                        color: "white"
                        opacity: menuEntry.enabled ? 1 : 0.45
                        font.pixelSize: 13
                    }
                    MouseArea {
                        id: entryMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: menuEntry.choose()
                    }
                }
            }
        }
    }
}
