// The free offers page: the filters bar, then the offer list beside the
// detail (stacked when narrow). Rows, statuses, the directory line and every
// text come from panelModel.ai; the filters are the model's own.
import QtQuick
import ".."

Item {
    id: page
    objectName: "tessory.ai.offers"
    property var ai
    // Where the list, its divider and the detail lie below the bar: side by
    // side when wide, else stacked. The width the divider was dragged to (-1
    // before any drag) is held to the list's limits by the rule.
    property real draggedListWidth: -1
    readonly property var split: ai.offersBodyLayout(body.width, body.height, draggedListWidth)

    // The menu open under its button ("" when none): the provider picker,
    // the filters, the alert sources or the directory status.
    property string openMenu: ""
    function toggleMenu(name) { openMenu = openMenu === name ? "" : name }

    // A button of the bar: an optional catalogue symbol before its title; a
    // menu's button also ends in a chevron.
    component BarButton: Rectangle {
        id: barButton
        property string label
        property string role
        property bool menu: false
        property bool open: false
        property real maximumWidth: 10000
        signal pressed()
        height: 24
        width: Math.min(maximumWidth, barRow.implicitWidth + 16)
        radius: 5
        color: open || barArea.containsMouse ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(1, 1, 1, 0.06)
        opacity: enabled ? 1 : 0.5
        Accessible.role: menu ? Accessible.ButtonMenu : Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: if (enabled) barButton.pressed()
        Row {
            id: barRow
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 5
            ShellIcon {
                visible: barButton.role !== ""
                width: 12
                height: 12
                anchors.verticalCenter: parent.verticalCenter
                role: barButton.role
                color: "white"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, barButton.maximumWidth - 16 - (barButton.role !== "" ? 17 : 0)
                                - (barButton.menu ? 15 : 0))
                text: barButton.label
                color: "white"
                font.pixelSize: 11
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
            }
            ShellIcon {
                visible: barButton.menu
                width: 10
                height: 10
                anchors.verticalCenter: parent.verticalCenter
                role: "chevron-down"
                color: Qt.rgba(1, 1, 1, 0.7)
            }
        }
        MouseArea { id: barArea; anchors.fill: parent; hoverEnabled: true; onClicked: barButton.pressed() }
    }

    // A switch of a menu: a check before its title while on.
    component MenuSwitch: Rectangle {
        id: menuSwitch
        property string label
        property bool on: false
        signal toggled()
        width: parent ? parent.width : 0
        height: 24
        radius: 4
        color: switchArea.containsMouse ? Qt.rgba(1, 1, 1, 0.1) : "transparent"
        Accessible.role: Accessible.CheckBox
        Accessible.name: label
        Accessible.checkable: true
        Accessible.checked: on
        Accessible.onToggleAction: menuSwitch.toggled()
        Accessible.onPressAction: menuSwitch.toggled()
        readonly property real naturalWidth: switchText.implicitWidth + 34
        ShellIcon {
            visible: menuSwitch.on
            x: 6
            width: 12
            height: 12
            anchors.verticalCenter: parent.verticalCenter
            role: "check"
            color: "white"
        }
        Text {
            id: switchText
            x: 24
            width: parent.width - 30
            anchors.verticalCenter: parent.verticalCenter
            text: menuSwitch.label
            color: "white"
            font.pixelSize: 12
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        MouseArea { id: switchArea; anchors.fill: parent; hoverEnabled: true; onClicked: menuSwitch.toggled() }
    }

    // A plain line of a menu (a note, a heading or a status).
    component MenuNote: Text {
        readonly property real naturalWidth: implicitWidth + 12
        x: 6
        width: parent ? parent.width - 12 : 0
        color: "#99ffffff"
        font.pixelSize: 11
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    // A menu's panel under its button, over the page (not cut by the bar).
    component MenuPanel: Rectangle {
        id: panel
        property Item anchorItem
        property string name
        default property alias items: menuColumn.data
        readonly property bool shown: page.openMenu === name && anchorItem !== null && anchorItem.visible
        visible: shown
        z: 1000
        readonly property point corner: shown ? anchorItem.mapToItem(page, 0, anchorItem.height + 4) : Qt.point(0, 0)
        width: {
            let widest = 120
            for (let index = 0; index < menuColumn.children.length; ++index) {
                const item = menuColumn.children[index]
                if (item.visible && item.naturalWidth !== undefined) widest = Math.max(widest, item.naturalWidth)
            }
            return Math.min(widest + 12, page.width - 16)
        }
        height: menuColumn.implicitHeight + 12
        x: Math.max(8, Math.min(corner.x, page.width - width - 8))
        y: corner.y
        radius: 8
        color: "#2c2c2e"
        border.color: Qt.rgba(1, 1, 1, 0.18)
        Accessible.role: Accessible.PopupMenu
        Column {
            id: menuColumn
            x: 6
            y: 6
            width: panel.width - 12
            spacing: 2
        }
    }

    Column {
        id: bar
        x: 18
        y: 12
        width: page.width - 36
        spacing: 9
        // The 26-high field and the 24-high buttons share one centre line.
        Row {
            id: firstRow
            spacing: 12
            Rectangle {
                objectName: "tessory.ai.offers.search-field"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(160, bar.width - providerButton.width - refreshButton.width - 24)
                height: 26
                radius: 5
                color: "transparent"
                border.color: "#55ffffff"
                TextInput {
                    id: search
                    objectName: "tessory.ai.offers.search"
                    anchors.fill: parent
                    anchors.margins: 6
                    color: "white"
                    font.pixelSize: 12
                    clip: true
                    text: page.ai.filters.search
                    onTextEdited: page.ai.setSearch(text)
                    Accessible.role: Accessible.EditableText
                    Accessible.name: page.ai.texts.search
                    Text { visible: search.text === ""; text: page.ai.texts.search; color: "#77ffffff"; font.pixelSize: 12; textFormat: Text.PlainText }
                }
            }
            // The provider picker: its title is not shown, only the choice.
            BarButton {
                id: providerButton
                objectName: "tessory.ai.offers.provider"
                anchors.verticalCenter: parent.verticalCenter
                readonly property var chosen: {
                    const providers = page.ai.providers || []
                    for (let index = 0; index < providers.length; ++index)
                        if (providers[index].value === page.ai.filters.provider) return providers[index]
                    return providers.length > 0 ? providers[0] : null
                }
                label: chosen ? chosen.title : ""
                menu: true
                open: page.openMenu === "provider"
                // Its title is spoken as its name, the chosen option as its value.
                Accessible.name: page.ai.texts.provider
                readonly property string accessibleValue: label
                Accessible.description: accessibleValue
                onPressed: page.toggleMenu("provider")
            }
            BarButton {
                id: refreshButton
                objectName: "tessory.ai.offers.refresh"
                anchors.verticalCenter: parent.verticalCenter
                role: "refresh-cw"
                label: page.ai.texts.refresh
                enabled: !page.ai.directory.refreshing
                onPressed: if (enabled) page.ai.refreshCatalog()
            }
        }
        Item {
            id: secondRow
            width: bar.width
            height: 24
            Row {
                id: secondLeading
                spacing: 14
                BarButton {
                    id: filtersButton
                    objectName: "tessory.ai.offers.filters"
                    role: "list-filter"
                    label: page.ai.texts.filters
                    menu: true
                    open: page.openMenu === "filters"
                    onPressed: page.toggleMenu("filters")
                }
                // The alert switch, as a check box.
                Rectangle {
                    id: alertsSwitch
                    objectName: "tessory.ai.offers.notifications"
                    visible: page.ai.alerts.available
                    readonly property bool on: page.ai.alerts.requested
                    enabled: !page.ai.alerts.requesting
                    opacity: enabled ? 1 : 0.5
                    width: alertsRow.implicitWidth + 8
                    height: 24
                    color: "transparent"
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: page.ai.texts.alerts
                    Accessible.checkable: true
                    Accessible.checked: on
                    Accessible.onToggleAction: if (enabled) page.ai.setNotifications(!on)
                    Row {
                        id: alertsRow
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 5
                        Rectangle {
                            width: 14
                            height: 14
                            radius: 3
                            anchors.verticalCenter: parent.verticalCenter
                            color: alertsSwitch.on ? "#0a84ff" : "transparent"
                            border.color: alertsSwitch.on ? "#0a84ff" : Qt.rgba(1, 1, 1, 0.45)
                            ShellIcon {
                                visible: alertsSwitch.on
                                anchors.centerIn: parent
                                width: 10
                                height: 10
                                role: "check"
                                color: "white"
                                preserveForeground: true
                            }
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: page.ai.texts.alerts
                            color: "white"
                            font.pixelSize: 11
                            textFormat: Text.PlainText
                        }
                    }
                    MouseArea { anchors.fill: parent; onClicked: if (parent.enabled) page.ai.setNotifications(!parent.on) }
                }
                BarButton {
                    id: alertSourcesButton
                    objectName: "tessory.ai.offers.alert-sources"
                    visible: page.ai.alerts.available && page.ai.alerts.requested
                    label: page.ai.texts.alertSources
                    menu: true
                    open: page.openMenu === "alert-sources"
                    onPressed: page.toggleMenu("alert-sources")
                }
            }
            // At the trailing edge: the check in progress, then the
            // directory's status menu, one line.
            Row {
                anchors.right: parent.right
                spacing: 14
                Item {
                    objectName: "tessory.ai.offers.checking"
                    visible: page.ai.directory.refreshing
                    width: 14
                    height: 24
                    Accessible.role: Accessible.ProgressBar
                    Accessible.name: page.ai.texts.checking
                    Canvas {
                        anchors.centerIn: parent
                        width: 12
                        height: 12
                        onPaint: {
                            const context = getContext("2d")
                            context.reset()
                            context.strokeStyle = Qt.rgba(1, 1, 1, 0.7)
                            context.lineWidth = 1.5
                            context.lineCap = "round"
                            context.beginPath()
                            context.arc(6, 6, 4.75, 0, 1.5 * Math.PI)
                            context.stroke()
                        }
                        RotationAnimator on rotation {
                            running: page.ai.directory.refreshing
                            from: 0
                            to: 360
                            duration: 1000
                            loops: Animation.Infinite
                        }
                    }
                }
                BarButton {
                    id: statusButton
                    objectName: "tessory.ai.offers.directory-status"
                    role: "list-rectangle"
                    label: page.ai.directory.status
                    menu: true
                    open: page.openMenu === "directory-status"
                    maximumWidth: Math.max(80, secondRow.width - secondLeading.width - 14 - 28)
                    onPressed: page.toggleMenu("directory-status")
                }
            }
        }
        WrappedText {
            textFormat: Text.PlainText
            objectName: "tessory.ai.offers.denied"
            visible: page.ai.alerts.denied
            width: bar.width
            wrapMode: Text.Wrap
            plainText: page.ai.texts.denied
            color: "#99ffffff"
            font.pixelSize: 11
        }
    }
    Rectangle { id: divider; y: bar.y + bar.height + 12; width: page.width; height: 1; color: Qt.rgba(1, 1, 1, 0.12) }

    Item {
        id: body
        anchors.top: divider.bottom
        anchors.bottom: page.bottom
        width: page.width
        ListView {
            id: list
            objectName: "tessory.ai.offers.list"
            width: page.split.list.width
            height: page.split.list.height
            clip: true
            // One row per offer, by id: a choice, a status or new offers
            // change only their rows, so the list keeps where it was scrolled.
            model: page.ai.offerRows
            delegate: Rectangle {
                id: offerRow
                readonly property var row: model
                objectName: row.identifier
                width: list.width
                height: rowColumn.implicitHeight + 6
                color: row.selected ? page.ai.selectedRowColor() : "transparent"
                Accessible.role: Accessible.ListItem
                Accessible.name: row.title
                Accessible.selected: row.selected
                Accessible.onPressAction: page.ai.clickOffer(row.id)
                Column {
                    id: rowColumn
                    objectName: "tessory.ai.offer.label"
                    x: 10
                    // The row's label, 3 above and below.
                    y: 3
                    width: parent.width - 20
                    spacing: 4
                    WrappedText { width: parent.width; plainText: offerRow.row.title; color: "white"; font.pixelSize: 13; font.weight: Font.Medium; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight; textFormat: Text.PlainText }
                    Row {
                        width: parent.width
                        spacing: 6
                        clip: true
                        Text { id: rowProvider; text: offerRow.row.provider; color: "#99ffffff"; font.pixelSize: 11; textFormat: Text.PlainText }
                        Text { width: Math.max(0, parent.width - rowProvider.width - 6); text: offerRow.row.status; color: "#99ffffff"; font.pixelSize: 11; elide: Text.ElideRight; maximumLineCount: 1; textFormat: Text.PlainText }
                    }
                }
                MouseArea { anchors.fill: parent; onClicked: page.ai.clickOffer(offerRow.row.id) }
            }
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                visible: list.count === 0
                text: page.ai.texts.noMatches
                color: "#99ffffff"
                font.pixelSize: 12
            }
        }
        // Where the list of offers runs past its edge.
        ScrollCue {
            objectName: "tessory.ai.offers.cue"
            flickable: list
        }
        Rectangle {
            objectName: "tessory.ai.offers.split-divider"
            x: page.split.divider.x
            y: page.split.divider.y
            width: page.split.divider.width
            height: page.split.divider.height
            color: Qt.rgba(1, 1, 1, 0.12)
        }
        // Side by side, the divider drags: a few points either side of the line.
        MouseArea {
            objectName: "tessory.ai.offers.split-handle"
            visible: page.split.sideBySide
            x: page.split.divider.x - 3
            y: 0
            width: 7
            height: body.height
            z: 2
            cursorShape: Qt.SplitHCursor
            preventStealing: true
            property real grabOffset: 0
            onPressed: (mouse) => grabOffset = mapToItem(body, mouse.x, mouse.y).x - page.split.list.width
            onPositionChanged: (mouse) => {
                if (pressed) page.draggedListWidth = Math.max(0, mapToItem(body, mouse.x, mouse.y).x - grabOffset)
            }
        }
        OfferDetail {
            ai: page.ai
            x: page.split.detail.x
            y: page.split.detail.y
            width: page.split.detail.width
            height: page.split.detail.height
        }
    }

    // A click beside an open menu closes it.
    MouseArea {
        anchors.fill: parent
        visible: page.openMenu !== ""
        z: 999
        onClicked: page.openMenu = ""
    }
    MenuPanel {
        objectName: "tessory.ai.offers.provider-menu"
        name: "provider"
        anchorItem: providerButton
        Repeater {
            model: page.ai.providers
            delegate: MenuSwitch {
                required property var modelData
                label: modelData.title
                on: modelData.value === page.ai.filters.provider
                onToggled: {
                    page.ai.setProvider(modelData.value)
                    page.openMenu = ""
                }
            }
        }
    }
    MenuPanel {
        objectName: "tessory.ai.offers.filters-menu"
        name: "filters"
        anchorItem: filtersButton
        Repeater {
            model: ["noPrepayment", "noIdentity", "showExpired", "onlyFollowed"]
            delegate: MenuSwitch {
                required property string modelData
                objectName: "tessory.ai.offers.filter." + modelData
                label: page.ai.texts[modelData]
                on: page.ai.filters[modelData] === true
                onToggled: page.ai.setFilter(modelData, !on)
            }
        }
        // The submenu of follows whose offers are gone: one button per id.
        MenuNote {
            visible: page.ai.directory.unavailableFollows.length > 0
            text: page.ai.texts.unavailableFollows
            font.weight: Font.Bold
        }
        Repeater {
            model: page.ai.directory.unavailableFollows
            delegate: MenuSwitch {
                required property string modelData
                objectName: "tessory.ai.offers.unfollow." + modelData
                label: modelData
                Accessible.role: Accessible.MenuItem
                onToggled: page.ai.unfollow(modelData)
            }
        }
    }
    MenuPanel {
        objectName: "tessory.ai.offers.alert-sources-menu"
        name: "alert-sources"
        anchorItem: alertSourcesButton
        MenuNote { visible: !page.ai.alerts.websiteConfigured; text: page.ai.texts.openRouterOnly }
        MenuNote { text: page.ai.texts.allSources }
        Repeater {
            model: page.ai.alerts.sources
            delegate: MenuSwitch {
                required property var modelData
                label: modelData.title
                on: modelData.on
                onToggled: page.ai.setProviderAlert(modelData.value, !on)
            }
        }
    }
    MenuPanel {
        objectName: "tessory.ai.offers.directory-status-menu"
        name: "directory-status"
        anchorItem: statusButton
        MenuNote { text: page.ai.directory.status; color: "white" }
        MenuNote {
            visible: page.ai.directory.sources.length > 0
            text: page.ai.texts.sourceVerification
            font.weight: Font.Bold
        }
        Repeater {
            model: page.ai.directory.sources
            delegate: MenuNote {
                required property string modelData
                text: modelData
            }
        }
    }
}
