// The files page: the staged files as a grid of tiles with thumbnails; a tile
// opens the file's quick look over the page (the files model's preview,
// stepping through the staged files, closed when its file, the panel or the
// page goes), its menu removes or shares it, and "Clear" empties the tray.
// An empty tray shows the tray's empty state. The page never changes the
// tray itself: it calls panelModel.files.
import QtQuick
import Tessory.Help 1.0
import ".."

Item {
    id: page
    property var files: panelModel.files
    property string shareMessage: ""
    // The tile whose menu is open ("" for none).
    property string menuFor: ""
    objectName: "tessory.workspace.files.page"
    implicitWidth: 420
    implicitHeight: 360
    enabled: !files.locked
    Accessible.role: Accessible.Grouping
    Accessible.name: files.stagingTitle
    // The quick look lasts only while the page is on the screen.
    onVisibleChanged: files.setPreviewPageShown(visible)
    Component.onCompleted: files.setPreviewPageShown(visible)
    Component.onDestruction: files.setPreviewPageShown(false)

    WorkspaceInsetSurface {
        objectName: "tessory.workspace.files.page.surface"
        anchors.fill: parent
        radius: 10
        shadowScale: 1
        focused: false
        highlight: Qt.rgba(0.04, 0.52, 1.0, page.files.hovering ? 0.24 : 0)
    }

    SurfaceTrayEmptyState {
        anchors.fill: parent
        visible: page.files.count === 0
        minimumHeight: 120
        centersEmpty: true
        compactEmptyPresentation: false
    }

    Column {
        visible: page.files.count > 0
        anchors.fill: parent
        spacing: 8

        Item {
            width: parent.width
            height: 30
            Row {
                id: titleRow
                x: 12
                y: 10
                spacing: 12
                Text {
                    textFormat: Text.PlainText
                    objectName: "tessory.workspace.files.page.title"
                    text: page.files.stagingTitle
                    color: "white"
                    font.pixelSize: 13
                    font.weight: Font.Medium
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "tessory.workspace.files.page.status"
                    visible: page.files.dropState !== "idle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.files.statusTitle
                    color: "#99ffffff"
                    font.pixelSize: 11
                }
            }
            // A text button in the shell's own style, level with the title;
            // it asks nothing before it empties the tray.
            ShellTextButton {
                objectName: "tessory.workspace.files.page.clear"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: titleRow.verticalCenter
                height: 24
                label: page.files.labels.clear
                activeFocusOnTab: true
                Accessible.name: page.files.labels.clearAccessible
                onActivated: page.files.clear()
            }
        }

        GridView {
            id: grid
            objectName: "tessory.workspace.files.page.grid"
            width: parent.width
            // The share message, when shown, stands 8 under the grid and 8
            // above the page's bottom.
            height: parent.height - 38 - (message.visible ? message.height + 16 : 0)
            clip: true
            // As many columns of 106 to 150 points as fit, 12 points apart.
            readonly property int columns: Math.max(1, Math.floor((width - 24 + 12) / (106 + 12)))
            readonly property real column: Math.min(150, (width - 24 - (columns - 1) * 12) / columns)
            leftMargin: 12
            rightMargin: 12
            topMargin: 12
            bottomMargin: 12
            // Every tile as tall as the tallest can be: a two-line name and,
            // where two files share a name, the folder's line under it.
            FontMetrics { id: tileNameFont; font.pixelSize: 11 }
            FontMetrics { id: tileLocationFont; font.pixelSize: 9 }
            readonly property real tileHeight: {
                // Again whenever the staged files change.
                void grid.model
                return page.files.tileHeight(tileNameFont.lineSpacing, tileLocationFont.lineSpacing)
            }
            cellWidth: column + 12
            cellHeight: tileHeight + 12
            model: page.files.items
            delegate: Item {
                id: tile
                required property var modelData
                objectName: "tessory.workspace.files.tile"
                width: grid.column
                height: grid.tileHeight
                // The tile whose menu is open draws over the tiles after it.
                z: page.menuFor === modelData.id ? 10 : 0
                // Without a file the tile is off (drawn faint, told disabled,
                // its press does nothing), but it still shows its name as
                // help and its menu still removes and shares: the item
                // itself stays enabled for that menu.
                readonly property bool opensFile: modelData.tileEnabled === true
                readonly property bool accessibleDisabled: !opensFile
                // The file's path (its name when it has none) under a resting pointer.
                readonly property string help: modelData.tooltip
                // Where the file lies, when another staged file has its name
                // (Qt Quick keeps no text value of its own; automation reads it here).
                readonly property string accessibleValue: modelData.location
                Accessible.role: Accessible.Button
                Accessible.name: modelData.name
                // What pressing does, the quick look, then the tip a pointer
                // rests for (the bus carries no text value, so the path is heard here).
                Accessible.description: (page.files.labels.quickLook || "") + (help !== "" ? " · " + help : "")
                // Pressing opens the file in the viewer; the one named action
                // removes it from the tray, as the tile's menu does (the
                // panel's accessibility factory offers it).
                Accessible.onPressAction: if (tile.opensFile && tile.enabled) page.files.preview(tile.modelData.path)
                readonly property var accessibleActionNames: [page.files.labels.removeFromStaging || ""]
                signal accessibleActionTriggered(string name)
                onAccessibleActionTriggered: name => page.files.remove(tile.modelData.id)
                HelpTip {
                    target: tile
                    text: tile.help
                    shown: tileArea.containsMouse && page.menuFor !== tile.modelData.id
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    opacity: tile.opensFile ? 1 : 0.45
                    color: !tile.opensFile ? "#0dffffff"
                         : tileArea.pressed ? "#22ffffff" : tileArea.containsMouse ? "#1affffff" : "#0dffffff"
                }
                Column {
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 6
                    opacity: tile.opensFile ? 1 : 0.45
                    WorkspaceFileThumbnail {
                        anchors.horizontalCenter: parent.horizontalCenter
                        item: tile.modelData
                        isVisible: page.files.showsThumbnails
                    }
                    // The model gives the name already cut to two lines in
                    // its middle; this only breaks it where it measured.
                    Text {
                        objectName: "tessory.workspace.files.tile.name"
                        textFormat: Text.PlainText
                        width: parent.width
                        text: page.files.tileName(tile.modelData.name, width, font)
                        color: "white"
                        font.pixelSize: 11
                        maximumLineCount: 2
                        wrapMode: Text.WrapAnywhere
                        horizontalAlignment: Text.AlignHCenter
                    }
                    Text {
                        textFormat: Text.PlainText
                        visible: tile.modelData.location !== ""
                        width: parent.width
                        text: tile.modelData.location
                        color: "#99ffffff"
                        font.pixelSize: 9
                        elide: Text.ElideMiddle
                        horizontalAlignment: Text.AlignHCenter
                    }
                }
                MouseArea {
                    id: tileArea
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onClicked: function (mouse) {
                        if (mouse.button === Qt.RightButton) page.menuFor = tile.modelData.id
                        else if (tile.opensFile) page.files.preview(tile.modelData.path)
                    }
                }
                // The tile's menu: preview, remove, share, on an opaque plate
                // over the tile, kept inside the grid's view.
                Rectangle {
                    id: menu
                    objectName: "tessory.workspace.files.tile.menu"
                    readonly property bool layoutOverlay: true
                    visible: page.menuFor === tile.modelData.id
                    // As wide as its longest label needs, within the grid's view.
                    readonly property real widestLabel: Math.max(quickLookMetrics.advanceWidth,
                                                                 removeMetrics.advanceWidth, shareMetrics.advanceWidth)
                    readonly property real itemWidth: page.files.tileMenuRowWidth(tile.width, widestLabel, grid.width)
                    TextMetrics { id: quickLookMetrics; font.pixelSize: 11; text: page.files.labels.quickLook || "" }
                    TextMetrics { id: removeMetrics; font.pixelSize: 11; text: page.files.labels.removeFromStaging || "" }
                    TextMetrics { id: shareMetrics; font.pixelSize: 11; text: page.files.labels.share || "" }
                    // The one row the pointer lights ("" for none): a row
                    // left without its exit being heard stays dark once the
                    // pointer enters another.
                    property string litKey: ""
                    onVisibleChanged: litKey = ""
                    width: itemWidth + 8
                    height: items.implicitHeight + 8
                    radius: 8
                    color: "#2a2a30"
                    border.color: Qt.rgba(1, 1, 1, 0.14)
                    // Centred on the tile, moved into the grid's view.
                    readonly property point at: {
                        if (!visible) return Qt.point(0, 0)
                        void [grid.contentY, grid.width, grid.height, tile.x, tile.y]
                        const centred = tile.mapToItem(grid, (tile.width - width) / 2, (tile.height - height) / 2)
                        const inside = HelpTipRules.keepInside(Qt.rect(centred.x, centred.y, width, height),
                                                               Qt.rect(0, 0, grid.width, grid.height))
                        return tile.mapFromItem(grid, inside.x, inside.y)
                    }
                    x: at.x
                    y: at.y
                    Column {
                        id: items
                        x: 4
                        y: 4
                        Repeater {
                            model: [
                                { key: "quickLook", label: page.files.labels.quickLook },
                                { key: "remove", label: page.files.labels.removeFromStaging },
                                { key: "share", label: page.files.labels.share }
                            ]
                            delegate: Rectangle {
                                required property var modelData
                                objectName: "tessory.workspace.files.tile.menu." + modelData.key
                                width: menu.itemWidth
                                height: 24
                                radius: 5
                                color: enabled && menu.litKey === modelData.key ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
                                // Quick Look needs the file; the others work without one.
                                enabled: modelData.key !== "quickLook" || tile.opensFile
                                Accessible.role: Accessible.MenuItem
                                Accessible.name: modelData.label
                                Accessible.onPressAction: if (enabled) choose()
                                function choose() {
                                    const id = tile.modelData.id
                                    page.menuFor = ""
                                    if (modelData.key === "quickLook") page.files.preview(tile.modelData.path)
                                    else if (modelData.key === "remove") page.files.remove(id)
                                    else page.shareMessage = page.files.share(id)
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    x: 8
                                    width: parent.width - 16
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: modelData.label
                                    // An item that is off is drawn grey on the opaque plate.
                                    color: parent.enabled ? "white" : "#8e8e93"
                                    font.pixelSize: 11
                                    elide: Text.ElideRight
                                }
                                MouseArea {
                                    id: itemArea
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    onClicked: parent.choose()
                                    onContainsMouseChanged: {
                                        if (containsMouse) menu.litKey = parent.modelData.key
                                        else if (menu.litKey === parent.modelData.key) menu.litKey = ""
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }

        WrappedText {
            id: message
            textFormat: Text.PlainText
            objectName: "tessory.workspace.files.page.shareMessage"
            visible: page.shareMessage !== ""
            x: 12
            width: parent.width - 24
            // Read again when the language changes (the labels follow it).
            plainText: (page.files.labels, page.files.shareMessage(page.shareMessage))
            color: "#99ffffff"
            font.pixelSize: 10
            wrapMode: Text.Wrap
        }
    }

    // The grid scrolls with its indicator, as every scroll view here does.
    // It stands in the page's own frame, which the column fills, so the cue
    // lies over the grid and does not scroll with its tiles.
    ScrollCue {
        objectName: "tessory.workspace.files.page.grid.scroll-cue"
        flickable: grid
        visible: overflows && page.files.count > 0
    }

    // The quick look of one staged file, over the page: its picture (or its
    // type's icon), its name, where it stands among the staged files, and
    // the steps to the previous and the next one; Escape or "Close" ends it.
    Rectangle {
        id: quickLook
        objectName: "tessory.workspace.files.quick-look"
        readonly property var look: page.files.quickLook
        readonly property bool layoutOverlay: true
        visible: look.shown === true
        anchors.fill: parent
        z: 30
        radius: 10
        color: "#1c1c1e"
        border.color: "#22ffffff"
        focus: visible
        onVisibleChanged: if (visible) forceActiveFocus()
        // Escape closes the quick look, not the page under it (the panel
        // leaves the key to it).
        readonly property bool takesEscape: visible
        Keys.onEscapePressed: page.files.closePreview()
        Keys.onLeftPressed: page.files.stepPreview(-1)
        Keys.onRightPressed: page.files.stepPreview(1)
        Accessible.role: Accessible.Dialog
        Accessible.name: look.name || ""
        // Takes the pointer from the grid under it; no control of its own.
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; Accessible.ignored: true }

        Text {
            id: lookName
            textFormat: Text.PlainText
            objectName: "tessory.workspace.files.quick-look.name"
            x: 12
            y: 10
            width: parent.width - 24 - lookClose.width - 8
            text: quickLook.look.name || ""
            color: "white"
            font.pixelSize: 13
            font.weight: Font.Medium
            elide: Text.ElideMiddle
        }
        QuickLookButton {
            id: lookClose
            objectName: "tessory.workspace.files.quick-look.close"
            anchors.right: parent.right
            anchors.rightMargin: 12
            y: 6
            text: quickLook.look.closeLabel || ""
            onActivated: page.files.closePreview()
        }
        Item {
            id: lookPicture
            x: 12
            y: 38
            width: parent.width - 24
            height: parent.height - 38 - 44
            Image {
                id: lookIcon
                anchors.centerIn: parent
                width: Math.min(96, parent.width)
                height: width
                visible: lookThumbnail.status !== Image.Ready
                source: quickLook.visible ? (quickLook.look.iconSource || "") : ""
                sourceSize: Qt.size(128, 128)
                fillMode: Image.PreserveAspectFit
                asynchronous: true
            }
            Image {
                id: lookThumbnail
                anchors.fill: parent
                source: quickLook.visible ? (quickLook.look.thumbnailSource || "") : ""
                sourceSize: Qt.size(256, 256)
                fillMode: Image.PreserveAspectFit
                asynchronous: true
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 10
            spacing: 12
            QuickLookButton {
                objectName: "tessory.workspace.files.quick-look.previous"
                leadingSymbol: "chevron-left"
                text: quickLook.look.previousLabel || ""
                enabled: quickLook.look.previousEnabled === true
                onActivated: page.files.stepPreview(-1)
            }
            Text {
                textFormat: Text.PlainText
                objectName: "tessory.workspace.files.quick-look.position"
                anchors.verticalCenter: parent.verticalCenter
                text: quickLook.look.position || ""
                color: "#99ffffff"
                font.pixelSize: 11
            }
            QuickLookButton {
                objectName: "tessory.workspace.files.quick-look.next"
                trailingSymbol: "chevron-right"
                text: quickLook.look.nextLabel || ""
                enabled: quickLook.look.nextEnabled === true
                onActivated: page.files.stepPreview(1)
            }
        }
    }

    // A small plated text button of the quick look, with the catalogue's
    // symbol before or after its text.
    component QuickLookButton: Rectangle {
        id: lookButton
        property string text: ""
        property string leadingSymbol: ""
        property string trailingSymbol: ""
        signal activated()
        width: lookButtonContent.implicitWidth + 20
        height: 24
        radius: 6
        color: lookButtonArea.pressed ? "#48484a" : "#3a3a3c"
        opacity: enabled ? 1 : 0.45
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: if (enabled) lookButton.activated()
        Row {
            id: lookButtonContent
            anchors.centerIn: parent
            spacing: 4
            ShellIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: lookButton.leadingSymbol !== ""
                role: lookButton.leadingSymbol
                color: "white"
                width: 11
                height: 11
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: lookButton.text
                color: "white"
                font.pixelSize: 11
            }
            ShellIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: lookButton.trailingSymbol !== ""
                role: lookButton.trailingSymbol
                color: "white"
                width: 11
                height: 11
            }
        }
        MouseArea {
            id: lookButtonArea
            anchors.fill: parent
            onClicked: if (lookButton.enabled) lookButton.activated()
        }
    }
}
