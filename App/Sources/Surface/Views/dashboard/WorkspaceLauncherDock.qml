// The launcher dock under the dashboard's canvas: the pinned applications'
// icons, up to three suggestions and the add button, with the picker above
// it. panelModel.dashboard.dock places every icon and gives its look for the
// pointer's hover; the view sends the pointer's movements over the dock and
// draws. It fills its parent so the picker can sit over the cards; only the
// dock, its menu and the open picker take hits.
import QtQuick
import ".."

Item {
    id: launcher
    property var dashboardModel
    property bool appsEnabled: false
    // The dock's band at the bottom of the parent.
    property real dockHeight: 68
    // The top edges of the cards above the dock (the plan's and the
    // promotion's), in this item's coordinates.
    property var cardTops: []
    // The picker's open state is the panel's, so Escape reaches it.
    readonly property bool showsDockPicker: dashboardModel.values.dockPickerPresented === true
    // The open picker is a popover the user opened over the cards, hiding
    // what lies under it on purpose.
    readonly property bool layoutOverlay: showsPicker
    readonly property bool layoutCovers: layoutOverlay
    function setDockPicker(presented) { dashboardModel.setDockPickerPresented(presented) }
    readonly property var dockModel: dashboardModel.dock
    readonly property var v: dockModel.values
    // How far a scrolling strip is scrolled.
    property real scrollOffset: 0
    // The pinned icon whose menu is open.
    property var menuEntry: null

    // The open picker shows while the dock has its add button and the
    // dashboard lets it change; a moment that holds the dock only hides it,
    // and the dashboard alone closes it.
    readonly property bool showsPicker: appsEnabled && v.pickerShown === true

    // The dock takes the place of the contour's tab under the panel, which
    // is centred on the whole panel, not on this page area beside the rail.
    readonly property var compact: panelModel.compact
    property var origin: ({x: 0, y: 0})
    function place() {
        const c = launcher.compact
        const next = dockModel.origin(launcher.mapToItem(null, 0, 0, width, height), launcher.Window.width,
                                      c ? c.surfaceHeight : 0, c ? c.launcherWidth : 0, c ? c.launcherHeight : 0)
        if (next.x !== origin.x || next.y !== origin.y) origin = next
    }
    function layout() { dockModel.layout(width, height); place() }
    // The dock's own texts follow the language.
    readonly property string language: dashboardModel.values.language || ""
    onLanguageChanged: dockModel.refresh()
    onWidthChanged: layout()
    onHeightChanged: layout()
    Component.onCompleted: layout()
    Connections {
        target: launcher.compact
        function onChanged() { launcher.place() }
    }
    Connections {
        target: launcher.dockModel
        function onChanged() { launcher.place() }
    }
    Connections {
        target: launcher.Window.window
        function onWidthChanged() { launcher.place() }
        // The page that holds the dock moves with the panel (a window given
        // its width centres the panel after this hears of it, a page made
        // anew centres itself as it widens) without the dock being told:
        // before each frame it is placed where the page now stands (a
        // place unchanged changes nothing).
        function onAfterAnimating() { if (launcher.visible) launcher.place() }
    }
    Connections {
        target: panelModel.nativeModules
        function onAppsChanged() { launcher.dockModel.refresh() }
    }

    Rectangle {
        id: dock
        objectName: "tessory.workspace.apps.dock"
        visible: launcher.appsEnabled && launcher.v.height > 0
        enabled: launcher.v.enabled === true
        x: launcher.origin.x
        y: launcher.origin.y
        width: launcher.v.width || 0
        height: launcher.dockHeight
        radius: 16
        color: "#1fffffff"
        Accessible.role: Accessible.Grouping
        Accessible.name: launcher.v.label || ""

        HoverHandler {
            id: hover
            onHoveredChanged: {
                launcher.dashboardModel.setSuggestionsLocked(hovered)
                if (!hovered) launcher.dockModel.pointerLeft()
            }
            onPointChanged: if (hovered) launcher.dockModel.pointerMoved(point.position.x, point.position.y,
                                                                         launcher.scrollOffset)
        }
        WheelHandler {
            enabled: launcher.v.scrolls === true
            onWheel: (event) => {
                const most = Math.max((launcher.v.contentWidth || 0) - (launcher.v.stripWidth || 0), 0)
                const delta = event.angleDelta.x !== 0 ? event.angleDelta.x : event.angleDelta.y
                launcher.scrollOffset = Math.max(0, Math.min(most, launcher.scrollOffset - delta / 2))
                launcher.dockModel.pointerMoved(hover.point.position.x, hover.point.position.y, launcher.scrollOffset)
            }
        }
        Component.onDestruction: {
            launcher.dashboardModel.setSuggestionsLocked(false)
            launcher.dockModel.pointerLeft()
        }

        // The icon strip inside the dock's side insets, left of the add
        // button's cell, with room above for the hovered icon's growth; a
        // scrolling one clips at its ends only beside the add button.
        Item {
            id: strip
            objectName: launcher.v.scrolls ? "tessory.workspace.apps.dock-scroll" : "tessory.workspace.apps.dock-strip"
            x: launcher.v.stripX || 0
            y: -12
            width: launcher.v.stripWidth || 0
            height: dock.height + 12
            clip: launcher.v.stripClips === true
            // By count, so a change of hover redraws the icons in place
            // rather than making them again under the pointer.
            Repeater {
                model: (launcher.v.icons || []).length
                delegate: WorkspaceDockIcon {
                    required property int index
                    entry: launcher.v.icons[index]
                    dock: launcher.v
                    dockModel: launcher.dockModel
                    x: entry.x - strip.x
                    y: entry.y + 12
                    onActivated: {
                        if (entry.kind === "pinned") panelModel.nativeModules.openApp(entry.id)
                        else launcher.dashboardModel.pinApp(entry.path, false)
                    }
                    onMenuRequested: if (entry.kind === "pinned") launcher.menuEntry = entry
                }
            }
        }
        IconButton {
            objectName: "tessory.workspace.apps.dock-add"
            visible: launcher.v.showsAddButton === true
            x: launcher.v.addButton ? launcher.v.addButton.x : 0
            y: launcher.v.addButton ? launcher.v.addButton.y : 0
            width: 52
            height: 52
            role: "plus"
            iconSize: 20
            symbolWeight: "medium"
            faceOffsetY: 4
            // The symbol in the secondary foreground on a material disc of
            // 44, centred with it (the disc is its plate): it keeps 3:1 on it.
            iconInAccent: true
            accent: Qt.rgba(0.92, 0.92, 0.96, 0.6)
            ground: "#2c2c2e"
            Rectangle {
                objectName: "tessory.workspace.apps.dock-add.disc"
                z: -1
                // Centred across the frame, resting on its bottom as the
                // icons' discs do.
                x: 4
                y: 8
                width: 44
                height: 44
                radius: 22
                color: "#2c2c2e"
                border.width: 0.5
                border.color: Qt.rgba(1, 1, 1, 0.12)
            }
            label: launcher.v.addLabel || ""
            help: launcher.v.addLabel || ""
            // A list that must be read again still opens the picker, where
            // its reload waits.
            enabled: launcher.v.addEnabled === true
            // A press while the picker shows closes it; otherwise the model
            // opens it and reads the installed applications again.
            onActivated: {
                if (launcher.showsDockPicker) launcher.setDockPicker(false)
                else launcher.dashboardModel.pickApplication()
            }
        }
    }

    // A pinned icon's menu: its one item removes the application.
    MouseArea {
        anchors.fill: parent
        visible: launcher.menuEntry !== null
        onClicked: launcher.menuEntry = null
    }
    Rectangle {
        objectName: "tessory.workspace.apps.dock-menu"
        visible: launcher.menuEntry !== null
        z: 5
        x: dock.x + (launcher.menuEntry ? launcher.menuEntry.x : 0)
        anchors.bottom: dock.top
        anchors.bottomMargin: 4
        width: removeButton.implicitWidth + 8
        height: removeButton.implicitHeight + 8
        radius: 8
        color: "#1c1c1e"
        border.color: "#33ffffff"
        ShellTextButton {
            id: removeButton
            objectName: "tessory.workspace.apps.dock-remove"
            anchors.centerIn: parent
            destructive: true
            label: launcher.v.removeLabel || ""
            enabled: launcher.menuEntry !== null && launcher.menuEntry.removeEnabled === true
            onActivated: {
                launcher.dockModel.removeFromDock(launcher.menuEntry.id)
                launcher.menuEntry = null
            }
        }
    }

    // The picker is made the first time it opens and kept from then on:
    // most openings of the home never show it, and its items were part of
    // the home's first making.
    onShowsPickerChanged: {
        if (showsPicker) {
            picker.made = true
            return
        }
        // A hidden picker keeps no keyboard focus: every item on the way
        // from the focused one up to the picker lets it go.
        const chain = []
        for (let item = launcher.Window.activeFocusItem; item; item = item.parent) {
            chain.push(item)
            if (item === picker) {
                for (const held of chain) held.focus = false
                break
            }
        }
    }
    // The picker's shadow, under it: black at 0.25, blurred 12, 3 down.
    Canvas {
        id: pickerShadow
        objectName: "tessory.workspace.apps.dock-picker.shadow"
        // Drawn round the picker's edge on purpose.
        readonly property bool layoutOverlay: true
        readonly property real shadowOpacity: 0.25
        readonly property real shadowRadius: 12
        readonly property real shadowOffsetY: 3
        readonly property real cornerRadius: 14
        visible: picker.visible && picker.item !== null
        x: picker.x - 24
        y: picker.y - 24
        width: picker.width + 48
        height: picker.height + 48
        enabled: false
        Accessible.ignored: true
        // Painted only while shown: the picker's size follows the panel's
        // through every frame of an opening, and a blurred paint costs a
        // whole frame; a hidden shadow paints when it shows. The paint the
        // engine asks of every new canvas takes no context while the
        // shadow is hidden, as a context holds a picture of the canvas's
        // size (most openings of the home never show the picker).
        onWidthChanged: if (visible) requestPaint()
        onHeightChanged: if (visible) requestPaint()
        onVisibleChanged: if (visible) requestPaint()
        onPaint: {
            if (!visible) return
            const ctx = getContext("2d")
            ctx.reset()
            ctx.shadowColor = Qt.rgba(0, 0, 0, shadowOpacity)
            ctx.shadowBlur = shadowRadius
            ctx.shadowOffsetY = shadowOffsetY
            ctx.fillStyle = "#1c1c1e"
            ctx.beginPath()
            ctx.roundedRect(24, 24, width - 48, height - 48, cornerRadius, cornerRadius)
            ctx.fill()
        }
    }
    Loader {
        id: picker
        property bool made: false
        active: made || launcher.showsPicker
        visible: launcher.showsPicker
        anchors.bottom: dock.top
        anchors.bottomMargin: 4
        anchors.horizontalCenter: parent.horizontalCenter
        width: launcher.dashboardModel.dockPickerWidth(launcher.width)
        // The cards' room above the dock (less the canvas's paddings of 8
        // and 7) less 12; the picker is as high as its content within it.
        readonly property real room: launcher.height - launcher.dockHeight - 8 - 7 - 12
        // The header, its paddings and the detail at its height in the room.
        readonly property real contentHeight: item && item.bodyHeight > 0 ? 14 + 32 + 12 + item.bodyHeight + 14 : 0
        // Its top edge stands clear of the cards' title rows.
        height: launcher.dashboardModel.dockPickerHeight(room, contentHeight, dock.y - 4, launcher.cardTops)
        sourceComponent: Component {
        Rectangle {
            id: pickerCard
            objectName: "tessory.workspace.apps.dock-picker"
            // The detail is made once the picker around it is whole, as in
            // a picker already made: made with it, its lists were laid out
            // only at the next frame.
            property bool whole: false
            Component.onCompleted: whole = true
            // The detail's own height, laid out for the whole room.
            readonly property real bodyHeight: pickerBody.item ? pickerBody.item.implicitHeight : 0
            radius: 14
            // Opaque: the cards behind must not show through its texts.
            color: "#1c1c1e"
            border.color: "#33ffffff"
            Accessible.role: Accessible.Grouping
            Accessible.name: launcher.v.label || ""
            Item {
                id: pickerHeader
                x: 14
                y: 14
                width: parent.width - 28
                height: 32
                Text {
                    objectName: "tessory.workspace.apps.picker-title"
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: launcher.v.label || ""
                    color: "white"
                    font.pixelSize: launcher.v.headlinePixelSize || 13
                    font.weight: Font.Bold
                }
                IconButton {
                    objectName: "tessory.workspace.apps.picker-close"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 32
                    role: "x"
                    iconSize: 13
                    symbolWeight: "medium"
                    baseOpacity: 0.07
                    plateRadius: 7
                    label: (launcher.dashboardModel.values.language, launcher.dashboardModel.text("关闭常用 App"))
                    help: label
                    onActivated: launcher.setDockPicker(false)
                }
            }
            // The detail fits the picker, its lists scrolling on their own; only
            // a picker too low for even one row of each scrolls as a whole.
            Flickable {
                id: pickerScroll
                objectName: "tessory.workspace.dock.picker-scroll"
                anchors.fill: parent
                anchors.margins: 14
                anchors.topMargin: 14 + pickerHeader.height + 12
                contentWidth: width
                contentHeight: pickerBody.item ? pickerBody.item.implicitHeight : 0
                interactive: contentHeight > height + 0.5
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                Loader {
                    id: pickerBody
                    // Clear of the scroll cue's bar while it scrolls.
                    width: parent.width - (pickerScroll.interactive ? 8 : 0)
                    active: pickerCard.whole && launcher.showsPicker
                    sourceComponent: WorkspaceAppsDetail {
                        dashboardModel: launcher.dashboardModel
                        // The room the picker may take, not its height,
                        // which follows the detail's.
                        availableHeight: Math.max(0, Math.min(picker.room, 350) - (14 + 32 + 12 + 14))
                    }
                }
            }
            ScrollCue { flickable: pickerScroll }
        }
        }
    }
}
