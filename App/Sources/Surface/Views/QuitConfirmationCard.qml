// The in-panel quit confirmation: a scrim over the page and rail (above the
// launcher area) and a card at most 326 points wide centred on it, with the
// two buttons that cancel or confirm the quit. Its texts and whether the
// buttons take input come from the settings model's quit card ("quitting"
// once the quit is committed, the warning of an unconfirmed notes write).
import QtQuick
import Tessory.Shell 1.0

Item {
    id: scrim
    property string language
    readonly property var geometry: ShellRules.quitCard(width, height, panelModel.compact.launcherHeight)
    readonly property var values: panelModel.settings.values

    // The top of the shell's interior (the first clip around the card), in
    // the card's own space: the home's frame starts above it.
    readonly property real interiorTop: {
        let clipper = scrim.parent
        while (clipper && !clipper.clip) clipper = clipper.parent
        if (!clipper) return 0
        for (let item = scrim; item && item !== clipper; item = item.parent) void [item.x, item.y]
        return Math.max(scrim.mapFromItem(clipper, 0, 0).y, 0)
    }

    // Over the page and the rail, above the launcher's dock band; the card
    // stands centred on it.
    Item {
        width: scrim.geometry.scrimWidth
        height: scrim.geometry.scrimHeight
        Accessible.ignored: true

        // Black at 0.38, drawn where the interior shows it.
        Rectangle {
            objectName: "tessory.quit.dimming"
            y: Math.min(scrim.interiorTop, parent.height)
            width: parent.width
            height: parent.height - y
            color: Qt.rgba(0, 0, 0, 0.38)
        }

        MouseArea { anchors.fill: parent } // the page below takes no clicks

        // The card's shadow (black at 0.32, blurred 16 points, 7 points
        // down), which sets the card off the dimmed rows it stands over.
        Canvas {
            objectName: "tessory.quit.shadow"
            property bool layoutOverlay: true
            x: card.x - 32
            y: card.y - 32
            width: card.width + 64
            height: card.height + 64
            Accessible.ignored: true
            // The blur costs tens of milliseconds in software: it is painted
            // for a card that shows, once for each size (a resize clears a
            // canvas), never while the hidden card is made with the expanded
            // content.
            property size paintedFor: Qt.size(0, 0)
            onWidthChanged: { paintedFor = Qt.size(0, 0); requestPaint() }
            onHeightChanged: { paintedFor = Qt.size(0, 0); requestPaint() }
            onVisibleChanged: if (visible && (paintedFor.width !== width || paintedFor.height !== height)) requestPaint()
            onPaint: {
                if (!visible) return
                paintedFor = Qt.size(width, height)
                const ctx = getContext("2d")
                ctx.reset()
                ctx.shadowColor = Qt.rgba(0, 0, 0, 0.32)
                ctx.shadowBlur = 16
                ctx.shadowOffsetY = 7
                ctx.fillStyle = Qt.rgba(0.16, 0.16, 0.16, 1)
                ctx.beginPath()
                ctx.roundedRect(32, 32, card.width, card.height, card.radius, card.radius)
                ctx.fill()
            }
        }

        Rectangle {
            id: card
            objectName: "tessory.quit.confirmation"
            anchors.centerIn: parent
            width: scrim.geometry.cardWidth
            height: column.implicitHeight + 44
            radius: 17
            color: Qt.rgba(0.16, 0.16, 0.16, 1)
            border.color: Qt.rgba(1, 1, 1, 0.12)
            border.width: 1
            Accessible.role: Accessible.Dialog
            Accessible.name: ShellRules.text("退出 Tessory", scrim.language)

            Column {
                id: column
                anchors.centerIn: parent
                width: parent.width - 44
                spacing: 20

                WrappedText {
                    objectName: "tessory.quit.question"
                    textFormat: Text.PlainText
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    plainText: scrim.values.quitQuestion || ShellRules.text("退出 Tessory", scrim.language)
                    color: "white"
                    font.pixelSize: scrim.values.quitHeadlinePixelSize
                    font.weight: Font.Bold
                }
                WrappedText {
                    objectName: "tessory.quit.notes-warning"
                    textFormat: Text.PlainText
                    width: parent.width
                    visible: (scrim.values.quitNotesWarning || "") !== ""
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    plainText: scrim.values.quitNotesWarning || ""
                    color: "#8e8e93"
                    font.pixelSize: 11
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 20
                    enabled: scrim.values.quitButtonsEnabled !== false
                    ShellTextButton {
                        objectName: "tessory.quit.cancel"
                        label: ShellRules.text("取消", scrim.language)
                        onActivated: panelModel.quit.cancel()
                    }
                    ShellTextButton {
                        objectName: "tessory.quit.confirm"
                        label: ShellRules.text("退出", scrim.language)
                        destructive: true
                        onActivated: panelModel.quit.confirm()
                    }
                }
            }
        }
    }
}
