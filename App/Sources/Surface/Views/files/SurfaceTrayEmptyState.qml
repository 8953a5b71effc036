// The file tray's status: what it holds and what became of the last drop,
// with a short list of the staged files (remove and share per file) or, for
// an empty tray, the inbox icon above the two lines. In little height an
// empty tray may show only the icon (and its title). Every text and
// decision comes from panelModel.files; the view keeps only its share
// message.
import QtQuick
import ".."

Item {
    id: tray
    property var files: panelModel.files
    property real minimumHeight: 0
    property bool centersEmpty: true
    property bool compactEmptyPresentation: false
    property string shareMessage: ""
    // The height the host offers (the compact form is chosen by it).
    property real offeredHeight: height
    // How far down from its top the language guide stands over the tray
    // (0: not at all): the small presentation stands in the part it leaves.
    property real guideCovers: 0
    // The height the host gives the tray whole (not finite: as tall as it
    // asks): the list keeps as many whole rows as leave its header and the
    // status lines under it room, the rest scrolled to in the list.
    property real room: Infinity
    // What the full presentation holds besides the rows.
    readonly property real aroundRows: full.topPadding + header.height + fileList.spacing
        + (shareLine.visible ? fileList.spacing + shareLine.height : 0)
        + full.spacing + statusTitle.height + full.spacing + statusDetail.height + full.bottomPadding
    objectName: "tessory.workspace.files.tray"
    // Read again as files come and go: the model's answer turns on them.
    readonly property string presentation: (files.count, files.presentation(compactEmptyPresentation, offeredHeight))
    implicitWidth: 260
    // Only the presentation shown asks for height: the hidden full column
    // would make a compact tray taller than its host and push it off centre.
    implicitHeight: Math.max(minimumHeight, presentation === "full" ? full.implicitHeight : compact.implicitHeight)
    // Where each line of the full presentation ends, from the tray's top:
    // the header, the rows (a scroll of their own), the share message, the
    // status title and its detail (with the padding under it). A scroll
    // around the tray ends its view on one of them, never across a line.
    readonly property var lineEnds: {
        if (presentation !== "full") return []
        const listTop = full.y + fileList.y
        const ends = []
        if (fileList.visible) {
            ends.push(listTop + header.y + header.height)
            ends.push(listTop + rowsBox.y + rowsBox.height)
            if (shareLine.visible) ends.push(listTop + shareLine.y + shareLine.height)
        }
        ends.push(full.y + statusTitle.y + statusTitle.height)
        ends.push(full.y + statusDetail.y + statusDetail.height + full.bottomPadding)
        return ends
    }

    FontMetrics { id: nameFont; font.pixelSize: 10; font.weight: Font.Medium }
    FontMetrics { id: detailFont; font.pixelSize: 9 }

    Accessible.role: Accessible.Grouping
    Accessible.name: files.accessibilitySummary

    // The small presentation of an empty tray.
    Column {
        id: compact
        objectName: "tessory.workspace.files.tray.compact"
        visible: tray.presentation !== "full"
        anchors.horizontalCenter: parent.horizontalCenter
        // Under the language guide it stands whole in the part the guide
        // leaves where it fits there, else with its title at the top of that
        // part and its icon above it, whole under the guide.
        readonly property real free: tray.height - tray.guideCovers
        y: tray.guideCovers <= 0 ? (tray.height - height) / 2
         : height <= free ? tray.guideCovers + (free - height) / 2
         : compactTitle.visible ? tray.guideCovers - (height - compactTitle.height)
         : (tray.height - height) / 2
        spacing: 6
        // The title over the detail under a resting pointer, and to
        // assistive technologies.
        Accessible.role: Accessible.StaticText
        Accessible.name: tray.files.accessibilitySummary
        Accessible.description: tray.files.compactTooltip
        HoverHandler { id: compactHover }
        HelpTip {
            target: compact
            text: tray.files.compactTooltip
            shown: compactHover.hovered
        }
        ShellIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            role: "inbox"
            width: 56
            height: 56
            // Not drawn under the guide where it has no room below it.
            opacity: tray.guideCovers > 0 && compact.height > compact.free ? 0 : 1
            color: "#ccffffff"
            onWidthChanged: requestPaint()
            onVisibleChanged: requestPaint()
        }
        Text {
            id: compactTitle
            textFormat: Text.PlainText
            visible: tray.presentation === "compactWithTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: tray.files.statusTitle
            color: "white"
            font.pixelSize: 12
            font.weight: Font.Medium
            elide: Text.ElideRight
            width: Math.min(implicitWidth, tray.width - 24)
            horizontalAlignment: Text.AlignHCenter
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: tray.presentation === "full"
        radius: 8
        color: Qt.rgba(0.04, 0.52, 1.0, (tray.files.dropState, tray.files.hoverTint(tray.compactEmptyPresentation)))
    }

    Column {
        id: full
        objectName: "tessory.workspace.files.tray.full"
        visible: tray.presentation === "full"
        width: tray.width
        y: tray.files.count === 0 && tray.centersEmpty ? Math.max(0, (tray.height - implicitHeight) / 2) : 0
        topPadding: 12
        bottomPadding: 12
        spacing: 6

        ShellIcon {
            visible: tray.files.count === 0 && tray.centersEmpty
            anchors.horizontalCenter: parent.horizontalCenter
            role: "inbox"
            width: 56
            height: 56
            color: "#ccffffff"
            onWidthChanged: requestPaint()
            onVisibleChanged: requestPaint()
        }

        // The file list, in the small sizes of a tray's rows (10 and 9).
        Column {
            id: fileList
            readonly property real layoutMinimumPixelSize: 9
            visible: tray.files.count > 0
            x: 12
            width: tray.width - 24
            spacing: 4
            Item {
                id: header
                width: parent.width
                height: 16
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: tray.files.labels.stagedFiles + ": " + tray.files.count
                    color: "white"
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "tessory.workspace.files.tray.clear"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: tray.files.labels.clear
                    color: "#8fc3ff"
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    Accessible.role: Accessible.Button
                    Accessible.name: tray.files.labels.clearAccessible
                    Accessible.onPressAction: tray.files.clear()
                    MouseArea { anchors.fill: parent; anchors.margins: -4; onClicked: tray.files.clear() }
                }
            }
            // The rows scroll, with the cue of a scroll view where they run past it.
            Item {
                id: rowsBox
                width: parent.width
                height: (tray.files.items, tray.files.rowsHeight(nameFont.height, detailFont.height, tray.room - tray.aroundRows))
                Flickable {
                    id: rowsScroll
                    objectName: "tessory.workspace.files.tray.rows"
                    anchors.fill: parent
                    contentHeight: rows.implicitHeight
                    clip: true
                    Column {
                        id: rows
                        // Clear of the cue's bar where rows are left below.
                        width: parent.width - (rowsCue.overflows ? 6 : 0)
                        spacing: 4
                        Repeater {
                            model: tray.files.items
                            delegate: Item {
                                required property var modelData
                                objectName: "tessory.workspace.files.row"
                                width: rows.width
                                height: Math.max(20, rowText.implicitHeight)
                                ShellIcon {
                                    id: rowIcon
                                    anchors.verticalCenter: parent.verticalCenter
                                    role: modelData.symbol === "folder" ? "folder" : "file"
                                    width: 13
                                    height: 13
                                    color: "#ccffffff"
                                }
                                Column {
                                    id: rowText
                                    objectName: "tessory.workspace.files.row.name"
                                    // The file's path (its name without one) under a resting pointer.
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: modelData.name
                                    Accessible.description: modelData.tooltip
                                    HoverHandler { id: rowHover }
                                    HelpTip {
                                        target: rowText
                                        text: modelData.tooltip
                                        shown: rowHover.hovered
                                    }
                                    anchors.left: rowIcon.right
                                    anchors.leftMargin: 8
                                    anchors.right: remove.left
                                    anchors.rightMargin: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 2
                                    // A file's name and its folder, cut in the middle
                                    // when long; the tip shows the whole path.
                                    Text {
                                        readonly property bool layoutMayElide: true
                                        textFormat: Text.PlainText
                                        width: parent.width
                                        text: modelData.name
                                        color: "white"
                                        font.pixelSize: 10
                                        font.weight: Font.Medium
                                        elide: Text.ElideMiddle
                                    }
                                    Text {
                                        readonly property bool layoutMayElide: true
                                        textFormat: Text.PlainText
                                        visible: modelData.location !== ""
                                        width: parent.width
                                        text: modelData.location
                                        color: "#99ffffff"
                                        font.pixelSize: 9
                                        elide: Text.ElideMiddle
                                    }
                                }
                                ShellIcon {
                                    id: remove
                                    objectName: "tessory.workspace.files.row.remove"
                                    anchors.right: share.left
                                    anchors.rightMargin: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    role: "circle-minus"
                                    width: 14
                                    height: 14
                                    color: "#ccffffff"
                                    Accessible.role: Accessible.Button
                                    Accessible.name: tray.files.labels.remove + " " + modelData.name
                                    Accessible.onPressAction: tray.files.remove(modelData.id)
                                    MouseArea { anchors.fill: parent; anchors.margins: -3; onClicked: tray.files.remove(modelData.id) }
                                }
                                Text {
                                    id: share
                                    textFormat: Text.PlainText
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: tray.files.labels.share
                                    color: "#8fc3ff"
                                    font.pixelSize: 10
                                    font.weight: Font.Medium
                                    Accessible.role: Accessible.Button
                                    Accessible.name: tray.files.labels.share + " " + modelData.name
                                    Accessible.onPressAction: tray.shareMessage = tray.files.share(modelData.id)
                                    MouseArea { anchors.fill: parent; anchors.margins: -3; onClicked: tray.shareMessage = tray.files.share(modelData.id) }
                                }
                            }
                        }
                    }
                }
                // The list stands on whole rows: its bar says more follows,
                // with no fade to dim the last row's folder line.
                ScrollCue {
                    id: rowsCue
                    objectName: "tessory.workspace.files.tray.rows.scroll-cue"
                    flickable: rowsScroll
                    showsFades: false
                }
            }
            WrappedText {
                id: shareLine
                textFormat: Text.PlainText
                visible: tray.shareMessage !== ""
                width: parent.width
                plainText: tray.shareMessage
                color: "#99ffffff"
                font.pixelSize: 10
                maximumLineCount: 2
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
        }

        WrappedText {
            id: statusTitle
            textFormat: Text.PlainText
            objectName: "tessory.workspace.files.tray.title"
            width: tray.width - 24
            x: 12
            plainText: tray.files.statusTitle
            color: "white"
            font.pixelSize: 12
            font.weight: Font.Medium
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        WrappedText {
            id: statusDetail
            textFormat: Text.PlainText
            objectName: "tessory.workspace.files.tray.detail"
            readonly property real layoutMinimumPixelSize: 10
            width: tray.width - 24
            x: 12
            plainText: tray.files.statusDetail
            color: "#99ffffff"
            font.pixelSize: 10
            maximumLineCount: 2
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
