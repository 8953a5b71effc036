// The plugins the workspace offers: small logos in a dashboard card, every
// entry as a tile when the module is expanded or "Show all" is asked for,
// and, once an entry is picked (only while the panel admits interaction),
// its market card in place of the grid; the card's back button returns.
// The host sets `presentation` (the viewport plan's), `iconsOnly` (the
// combined plugin list), `selected` (a selection it keeps) and, when it can
// open the plugins module expanded, `showAllAvailable` with
// showAllRequested(). Every rule is panelModel.plugins'.
import QtQuick
import ".."
import "../promotions"

Item {
    id: grid
    property var plugins: panelModel.plugins
    readonly property var compactModel: panelModel.compact
    property string presentation: "normal"
    property bool iconsOnly: false
    property string selected: ""
    property bool showAllAvailable: false
    property bool showsAll: false
    signal showAllRequested()
    // The one entry offered; shown in list order.
    readonly property var entries: [{id: "calvessa", title: plugins.brandName}]

    readonly property bool admitted: compactModel.interactionAdmitted
    readonly property bool still: plugins.artworkHoldsStill(admitted, false, compactModel.reducedMotion)
    readonly property var selectedEntry: {
        for (let i = 0; i < entries.length; ++i) if (entries[i].id === selected) return entries[i]
        return null
    }
    readonly property string form: plugins.gridForm(selectedEntry !== null, presentation, showsAll, iconsOnly, entries.length)

    objectName: "tessory.workspace.plugin-catalog"
    implicitWidth: 320
    implicitHeight: body.item ? Math.max(body.item.implicitHeight, 40) : 40

    function select(entry) {
        if (!admitted) return // a tap while the panel admits no interaction does nothing
        selected = entry.id
    }
    function showAll() {
        if (plugins.showAllAsksHost(presentation, showAllAvailable)) showAllRequested()
        else showsAll = true
    }

    // The catalogue re-reads the installation when interaction becomes
    // admitted and when the panel's window becomes the active one.
    onAdmittedChanged: if (admitted) plugins.refreshCatalog()
    Component.onCompleted: if (admitted) plugins.refreshCatalog()
    Component.onDestruction: plugins.setCatalogShown(false)
    Connections {
        target: grid.Window.window
        function onActiveChanged() { if (grid.Window.window.active && grid.admitted) grid.plugins.refreshCatalog() }
    }

    Loader {
        id: body
        anchors.fill: parent
        sourceComponent: {
            switch (grid.form) {
            case "card": return marketCard
            case "allEntries": return allEntries
            case "empty": return empty
            case "iconsOnly": return iconsOnlyGrid
            case "single": return single
            default: return logos
            }
        }
    }

    // "Show all", from a secondary click anywhere on the collapsed forms, and
    // for assistive technology the same action under the same name.
    component ShowAllMenu: MouseArea {
        id: area
        objectName: "tessory.market.show-all-action"
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: menu.open(area)
        Accessible.role: Accessible.Button
        Accessible.name: grid.plugins.showAllTitle
        Accessible.onPressAction: grid.showAll()
        PluginMenu {
            id: menu
            identifier: "tessory.market.show-all-menu"
            entries: [{title: grid.plugins.showAllTitle, identifier: "tessory.market.show-all", action: () => grid.showAll()}]
        }
    }
    component Logo: PluginIconButton {
        id: logo
        property var entry
        property real side: 36
        width: side
        height: side
        objectName: "tessory.market." + entry.id
        name: entry.title
        description: grid.plugins.status
        help: entry.title + " · " + grid.plugins.status
        onActivated: grid.select(entry)
        PluginArtwork {
            anchors.centerIn: parent
            size: logo.side * 0.84
            ringSize: logo.side
            reduceMotion: grid.still
            hovered: logo.hovered
            pressed: logo.pressed
            badge: grid.plugins.updateBadge
        }
    }

    Component {
        id: marketCard
        CalvessaMarketCard {
            style: grid.plugins.cardStyle(grid.presentation)
            hasSelection: true
            selected: true
            showsCompactDetailName: grid.iconsOnly
            onSelectionWritten: value => grid.selected = value ? grid.selectedEntry.id : ""
        }
    }
    Component {
        id: empty
        Text {
            textFormat: Text.PlainText
            text: grid.plugins.noPluginsText
            color: "#99ffffff"
            font.pixelSize: 11
        }
    }
    Component {
        id: iconsOnlyGrid
        Flickable {
            readonly property real cell: grid.plugins.iconsOnlyCellSide(grid.width, grid.height)
            clip: true
            contentWidth: width
            contentHeight: cells.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            Grid {
                id: cells
                objectName: "tessory.market.icons-only-cells"
                width: parent.width
                columns: Math.max(1, Math.floor((width + columnSpacing) / (cell + columnSpacing)))
                columnSpacing: 6
                rowSpacing: 4
                Repeater {
                    model: grid.entries
                    Logo { entry: modelData; side: cell }
                }
            }
        }
    }
    Component {
        id: single
        Item {
            implicitHeight: 32
            ShowAllMenu {}
            Logo { anchors.centerIn: parent; entry: grid.entries[0]; side: 32 }
        }
    }
    Component {
        id: logos
        Item {
            readonly property real side: grid.plugins.logoTileSide(grid.width, grid.height)
            implicitHeight: tiles.implicitHeight
            ShowAllMenu {}
            Grid {
                id: tiles
                columns: 3
                columnSpacing: 6
                rowSpacing: 4
                Repeater {
                    model: grid.entries.slice(0, 6)
                    Logo { entry: modelData; side: parent.parent.side }
                }
            }
        }
    }
    Component {
        id: allEntries
        Flickable {
            id: list
            clip: true
            contentWidth: width
            contentHeight: column.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            readonly property string tileForm: grid.plugins.entryTile(grid.presentation, width)
            Column {
                id: column
                width: list.width
                spacing: 6
                PluginIconButton {
                    objectName: "tessory.market.all-entries.back"
                    visible: grid.plugins.allEntriesBackButton(grid.presentation, grid.showAllAvailable)
                    width: backText.implicitWidth + 8
                    height: 16
                    name: grid.plugins.allEntriesBackTitle
                    onActivated: grid.showsAll = false
                    Text { textFormat: Text.PlainText; id: backText; anchors.centerIn: parent; text: grid.plugins.allEntriesBackTitle; color: "#0a84ff"; font.pixelSize: 11 }
                }
                Flow {
                    width: column.width
                    spacing: 6
                    Repeater {
                        model: grid.entries
                        Loader {
                            property var entry: modelData
                            sourceComponent: list.tileForm === "iconOnly" ? iconTile : list.tileForm === "small" ? smallTile : launcherEntry
                        }
                    }
                }
            }
        }
    }
    Component {
        id: iconTile
        PluginIconButton {
            id: tile
            width: 40
            height: 40
            objectName: "tessory.market." + entry.id
            name: entry.title
            description: grid.plugins.status
            help: entry.title + " · " + grid.plugins.status
            onActivated: grid.select(entry)
            PluginArtwork { anchors.centerIn: parent; size: 32; ringSize: 40; reduceMotion: grid.still; hovered: tile.hovered; pressed: tile.pressed; badge: grid.plugins.updateBadge }
        }
    }
    Component {
        id: smallTile
        PluginIconButton {
            id: tile
            width: 58
            height: 50
            objectName: "tessory.market." + entry.id
            name: entry.title
            description: grid.plugins.status
            help: entry.title + " · " + grid.plugins.status
            onActivated: grid.select(entry)
            Column {
                anchors.centerIn: parent
                spacing: 1
                PluginArtwork { anchors.horizontalCenter: parent.horizontalCenter; size: 29; ringSize: 35; reduceMotion: grid.still; hovered: tile.hovered; pressed: tile.pressed; badge: grid.plugins.updateBadge }
                Text { textFormat: Text.PlainText; anchors.horizontalCenter: parent.horizontalCenter; text: entry.title; color: "white"; font.pixelSize: 11; maximumLineCount: 1 }
            }
        }
    }
    Component {
        id: launcherEntry
        PluginIconButton {
            id: tile
            width: 58
            height: 66
            objectName: "tessory.market." + entry.id
            name: entry.title
            description: grid.plugins.status
            help: entry.title + " · " + grid.plugins.status
            onActivated: grid.select(entry)
            WorkspaceLauncherTile {
                title: entry.title
                indicator: Component {
                    Rectangle { width: 4; height: 4; radius: 2; color: grid.plugins.indicator === "clear" ? "transparent" : grid.plugins.indicator }
                }
                artwork: Component {
                    PluginArtwork { size: 42; ringSize: 44; reduceMotion: grid.still; hovered: tile.hovered; pressed: tile.pressed; badge: grid.plugins.updateBadge }
                }
            }
        }
    }
}
