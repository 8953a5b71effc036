// The clipboard history: the saved texts as a list, a management mode with
// full-text search and filters, and the settings. Every value and decision
// comes from panelModel.clipboard; the page tells it when it is shown, so
// the history is worked only while the user sees it. Its buttons are their
// words alone at rest: their plate shows under the pointer and pressed.
import QtQuick
import Tessory.Shell 1.0
import "../clipboard"
import ".."

Item {
    id: page
    property var clipboard: panelModel.clipboard
    // A fixed text in the product language, drawn again when it changes.
    function tr(key) { return clipboard.language, clipboard.text(key) }
    objectName: "tessory.clipboard.history"
    // The page has the panel's body to itself (the clipboard page, the
    // workspace's card); false where it stands among other settings, and
    // then it is as tall as its parts, its list within bounds of its own.
    property bool fillsPanel: true
    implicitWidth: 360
    // Filling the panel: one row to ten, with the bars, the height the panel
    // model derives; embedded: what the parts below take.
    implicitHeight: clipboard.pageHeight(fillsPanel, panelModel.navigation.clipboardBodyHeight,
                                         fillsPanel ? 0 : partsHeight)
    // The parts shown, top to bottom, 12 apart.
    readonly property real partsHeight: {
        const parts = [header.height, scrollHeight, footer.height, notice.visible ? notice.height : 0, bar.height]
        let sum = 0
        let shown = 0
        for (const part of parts) {
            if (part <= 0) continue
            sum += part
            shown += 1
        }
        return sum + 12 * Math.max(shown - 1, 0)
    }
    // The list's whole height, rows made or not: the list's own measure
    // follows the rows it has made so far, and its height follows this.
    readonly property real listContentHeight: list.count * (rowProbe.implicitHeight + 1)
        + (list.footerItem ? list.footerItem.height : 0)
    readonly property var noRow: ({ id: "", text: "", time: "", accessibleValue: "", objectName: "" })
    // Embedded, the parts stand one under the other from the top, and the page
    // is as tall as they are; filling the panel, the lines and the bar stand
    // at its bottom and the scroll view takes what they leave.
    readonly property bool stacksDown: !fillsPanel && clipboard.initialized
    readonly property bool settingsShown: clipboard.page === "settings"
    // The scroll view under the header: the list, or the settings.
    readonly property real scrollTop: header.height > 0 ? header.height + 12 : 0
    // Embedded, the page's height gives it this height between the header and
    // the lines under it; filling the panel it takes the room they leave.
    readonly property real scrollArea: clipboard.scrollAreaHeight(
        fillsPanel, clipboard.initialized, clipboard.page, settingsShown ? settingsBody.height : listContentHeight,
        // Only a page that fills the panel takes the room its bars leave.
        fillsPanel ? footer.y - 12 - scrollTop : 0)
    // The list stands on whole rows in that area at rest (each row with its
    // divider, one height): the row that does not fit waits below its foot.
    readonly property real rowPitch: rowProbe.implicitHeight + 1
    readonly property real scrollHeight: settingsShown ? scrollArea
        : ShellRules.scrollViewOnWholeRows(scrollArea, list.count, rowPitch, 0)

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

    // Tab and Backtab on a row go to the row next to it in the list's order
    // (the list makes its rows in the order they scroll into view, not in
    // its own), and from its first or last row on to what lies beyond the list.
    function stepFocus(row, index, forward) {
        const next = index + (forward ? 1 : -1)
        if (next >= 0 && next < list.count) {
            list.positionViewAtIndex(next, ListView.Contain)
            const listed = list.itemAtIndex(next)
            if (listed && listed.children.length > 0) {
                listed.children[0].forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                return true
            }
            return false
        }
        let beyond = row.nextItemInFocusChain(forward)
        while (beyond && beyond !== row && beyond.clipboardRow === true) beyond = beyond.nextItemInFocusChain(forward)
        if (!beyond || beyond === row) return false
        beyond.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        return true
    }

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
                    // Named by its placeholder for screen readers.
                    Accessible.role: Accessible.EditableText
                    Accessible.name: page.tr("搜索全文")
                    Accessible.searchEdit: true
                    Text {
                        visible: search.text === ""
                        text: page.tr("搜索全文")
                        textFormat: Text.PlainText
                        color: "#66ffffff"
                        font: search.font
                    }
                }
            }
            // A checkbox: a box, ticked while only favourites are listed, and its label.
            Item {
                id: favoritesOnly
                anchors.horizontalCenter: parent.horizontalCenter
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
                Accessible.onToggleAction: if (enabled) page.clipboard.setFavoritesOnly(!checked)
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
            // The kinds on a line of their own under the checkbox.
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 20
                Repeater {
                    model: [{ kind: "all", title: page.tr("全部") }, { kind: "text", title: page.tr("文字") }, { kind: "link", title: page.tr("链接") }]
                    ShellTextButton {
                        baseOpacity: 0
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

    // The settings in the room above the lines under them: at rest the
    // view's foot meets the end of a part (a caption, a button) rather than
    // cutting one across, and scrolled to its end its top stands in the gap
    // above a part, so "Clear history" and the rest are whole or out of sight.
    Flickable {
        id: settingsArea
        objectName: "tessory.clipboard.settings"
        visible: page.clipboard.initialized && page.settingsShown
        readonly property real room: Math.max(footer.y - 12 - page.scrollTop, 0)
        readonly property var lineEnds: settingsBody.lineEnds
        y: page.scrollTop
        height: ShellRules.scrollViewOnWholeLines(room, settingsBody.height, settingsBody.lineEnds)
        width: page.width
        clip: true
        contentHeight: ShellRules.scrollContentEndingOnLine(settingsBody.height, height, settingsBody.lineStarts)
        ClipboardSettings {
            id: settingsBody
            width: settingsArea.width
            scroll: settingsArea
        }
    }
    // One row as the list makes them, never shown: the height of each row.
    ClipboardRow {
        id: rowProbe
        visible: false
        entry: page.noRow
        width: page.width
        Accessible.ignored: true
    }
    // The rows are made as they come into view: at most a page of 80, each
    // followed by its divider, then what an empty list says and the paging.
    ListView {
        id: list
        objectName: "tessory.clipboard.list"
        visible: page.clipboard.initialized && !page.settingsShown
        anchors.top: page.top
        anchors.topMargin: page.scrollTop
        width: page.width
        clip: true
        model: page.clipboard.rowList
        height: page.scrollHeight
        // Where it may end, for whoever checks that it stops on whole rows.
        readonly property var lineEnds: ShellRules.scrollEndsBelowRows(count, page.rowPitch, 0)
        delegate: Column {
            id: listed
            required property var model
            required property int index
            // The row's values as published now: the list keeps a row while
            // its values change (its favourite, the language).
            readonly property var entry: {
                const rows = page.clipboard.rows
                // A row on its way out has no index: it shows nothing more.
                return index >= 0 && index < rows.length ? rows[index] : (model.entry || page.noRow)
            }
            width: list.width
            ClipboardRow {
                id: listedRow
                entry: listed.entry
                width: list.width
                onMenuRequested: (x, y) => page.openMenu(listedRow, listed.entry.id, x, y)
                onFocusStep: (forward, event) => event.accepted = page.stepFocus(listedRow, listed.index, forward)
                // A row reached by the keyboard is brought into view.
                onActiveFocusChanged: if (activeFocus) list.positionViewAtIndex(listed.index, ListView.Contain)
            }
            Rectangle { width: list.width; height: 1; color: "#22ffffff" }
        }
        footer: Column {
            width: list.width
            Caption {
                visible: page.clipboard.rows.length === 0
                topPadding: 30
                bottomPadding: 30
                text: page.clipboard.emptyText
            }
            // Each paging button with 10 above and below it.
            Item {
                width: list.width
                visible: page.clipboard.hasNextPage
                height: nextPage.height + 20
                ShellTextButton {
                    baseOpacity: 0
                    id: nextPage
                    objectName: "tessory.clipboard.next-page"
                    y: 10
                    anchors.horizontalCenter: parent.horizontalCenter
                    label: page.tr("下一页")
                    enabled: page.clipboard.nextPageEnabled
                    onActivated: page.clipboard.nextPage()
                }
            }
            Item {
                width: list.width
                visible: page.clipboard.olderPage
                height: latestPage.height + 20
                ShellTextButton {
                    baseOpacity: 0
                    id: latestPage
                    objectName: "tessory.clipboard.latest-page"
                    y: 10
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
        flickable: page.settingsShown ? settingsArea : list
        visible: overflows && flickable.visible
    }

    // Under the list, why automatic saving is limited and the storage
    // retry; before the history is ready the retry stands under the status.
    Column {
        id: footer
        width: page.width
        spacing: 12
        readonly property real bottomEdge: notice.visible ? notice.y : bar.y
        // Where the next part starts.
        readonly property real end: height > 0 ? y + height + 12 : y
        y: !page.clipboard.initialized ? header.height + (header.height > 0 ? 12 : 0)
           : page.stacksDown ? page.scrollTop + page.scrollHeight + 12
           : bottomEdge - height - (height > 0 ? 12 : 0)
        Caption {
            objectName: "tessory.clipboard.capture-limitation"
            visible: text !== ""
            text: page.clipboard.captureLimitation
        }
        ShellTextButton {
            baseOpacity: 0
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
        y: page.stacksDown ? footer.end : (bar.visible ? bar.y - 12 : page.height) - height
        visible: text !== ""
        text: page.clipboard.notice
    }
    Row {
        id: bar
        visible: page.clipboard.initialized
        y: page.stacksDown ? (notice.visible ? notice.y + notice.height + 12 : footer.end) : page.height - height
        anchors.horizontalCenter: page.horizontalCenter
        height: visible ? 28 : 0
        spacing: 22
        ShellTextButton {
            baseOpacity: 0
            visible: page.clipboard.page === "list"
            objectName: "tessory.clipboard.manage"
            label: page.tr("管理")
            leadingIcon: "search"
            onActivated: page.clipboard.changePage("manage")
        }
        ShellTextButton {
            baseOpacity: 0
            visible: page.clipboard.page === "list"
            objectName: "tessory.clipboard.open-settings"
            label: page.tr("设置")
            leadingIcon: "settings"
            onActivated: page.clipboard.changePage("settings")
        }
        ShellTextButton {
            baseOpacity: 0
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
