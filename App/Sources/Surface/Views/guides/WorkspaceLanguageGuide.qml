// The callout that points at the language button. The host lays it over
// the workspace content, filling it, and tells it the button's frame in this
// item's space and whether it may show now (`anchorRect`, `enabled`); when
// and where it shows is panelModel.guides' to decide.
import QtQuick
import ".."

Item {
    id: overlay
    property var guides: panelModel.guides
    property rect anchorRect
    property bool enabled: false
    objectName: "tessory.workspace.language-guide.overlay"

    onAnchorRectChanged: report()
    onEnabledChanged: report()
    Component.onCompleted: report()
    function report() {
        guides.setLanguageGuideAnchor(anchorRect.x, anchorRect.y, anchorRect.width, anchorRect.height, enabled)
    }

    Item {
        id: callout
        objectName: "tessory.workspace.language-guide"
        // Read whole while it shows: no hover tip is drawn over it.
        readonly property bool helpTipKeepsClear: true
        visible: opacity > 0
        opacity: overlay.guides.languageGuideShown ? 1 : 0
        width: overlay.guides.languageGuideWidth
        height: bubble.height
        // It fades in sliding 5 points towards the button, and out the same
        // way back; the place itself follows the button at once.
        property real slide: overlay.guides.languageGuideShown ? 0 : 5
        x: overlay.guides.languageGuideCenterX - width / 2 + slide
        y: overlay.guides.languageGuideCenterY - height / 2
        Behavior on opacity {
            enabled: !overlay.guides.reduceMotion && overlay.guides.languageGuideAnimates
            NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
        }
        Behavior on slide {
            enabled: !overlay.guides.reduceMotion && overlay.guides.languageGuideAnimates
            NumberAnimation { duration: 200; easing.type: Easing.OutCubic }
        }
        onVisibleChanged: if (visible) overlay.guides.languageGuideAppeared()
        // Where it stands once shown (not where it slides from), in the
        // window's coordinates: the cards under it move their content clear.
        readonly property rect drawnBox: overlay.guides.languageGuideShown
            ? overlay.mapToItem(null, x - slide, y, width, height) : Qt.rect(0, 0, 0, 0)
        onDrawnBoxChanged: overlay.guides.setLanguageGuideDrawnBox(drawnBox)
        Accessible.role: Accessible.Grouping
        Accessible.name: hint.plainText

        // The callout's shadow (black at 0.29, blurred 8 points, 3 points
        // down) under the bubble and its pointer: the blurred shadow of the
        // shapes kept off the canvas, so only the blur shows. A blur has no
        // detail to lose: it is painted at half its size and drawn twice as
        // large, as a full-size blur took about 15 ms in software.
        Canvas {
            id: shadow
            objectName: "tessory.workspace.language-guide.shadow"
            readonly property bool layoutOverlay: true
            readonly property real detail: 2
            readonly property real reach: 16
            x: -reach
            y: -reach
            // Its size follows the callout's only while the callout shows: a
            // resize clears a canvas, and the callout's width follows the
            // button, which moves while the panel opens and closes.
            Binding on width {
                when: callout.visible
                value: (callout.width + 2 * shadow.reach) / shadow.detail
                restoreMode: Binding.RestoreNone
            }
            Binding on height {
                when: callout.visible
                value: (callout.height + 2 * shadow.reach) / shadow.detail
                restoreMode: Binding.RestoreNone
            }
            transformOrigin: Item.TopLeft
            scale: detail
            Accessible.ignored: true
            // Painted once for each size and kept while the callout hides,
            // not again each time the panel settles and shows it.
            property size paintedFor: Qt.size(0, 0)
            onWidthChanged: { paintedFor = Qt.size(0, 0); if (visible) requestPaint() }
            onHeightChanged: { paintedFor = Qt.size(0, 0); if (visible) requestPaint() }
            onVisibleChanged: if (visible && (paintedFor.width !== width || paintedFor.height !== height)) requestPaint()
            onPaint: {
                if (!visible) return
                paintedFor = Qt.size(width, height)
                const ctx = getContext("2d")
                ctx.reset()
                const d = detail
                const w = bubble.width / d, h = bubble.height / d, r = bubble.radius / d, at = reach / d
                const away = width + 4 * at
                ctx.shadowColor = Qt.rgba(0, 0, 0, 0.29)
                ctx.shadowBlur = 8 / d
                ctx.shadowOffsetX = away
                ctx.shadowOffsetY = 3 / d
                ctx.fillStyle = "black"
                ctx.beginPath()
                ctx.roundedRect(at - away, at, w, h, r, r)
                ctx.fill()
                ctx.beginPath()
                ctx.moveTo(at - away + w, at + (h - 13 / d) / 2)
                ctx.lineTo(at - away + w + 7 / d, at + h / 2)
                ctx.lineTo(at - away + w, at + (h + 13 / d) / 2)
                ctx.closePath()
                ctx.fill()
            }
        }
        // The bubble's colour under its translucent border, where the
        // shadow would darken it.
        Rectangle {
            width: bubble.width
            height: bubble.height
            radius: bubble.radius
            color: bubble.color
            Accessible.ignored: true
        }
        // The pointer, in the bubble's colour, at full size.
        Canvas {
            objectName: "tessory.workspace.language-guide.pointer"
            x: bubble.width
            y: (bubble.height - 13) / 2
            width: 7
            height: 13
            Accessible.ignored: true
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.fillStyle = bubble.color
                ctx.beginPath()
                ctx.moveTo(0, 0)
                ctx.lineTo(7, 6.5)
                ctx.lineTo(0, 13)
                ctx.closePath()
                ctx.fill()
            }
        }
        Rectangle {
            id: bubble
            width: callout.width - 7
            height: content.implicitHeight + 24
            radius: 12
            // Opaque: the card it covers must not show through its text.
            color: "#2a2a30"
            border.color: Qt.rgba(1, 1, 1, 0.14)
            Column {
                id: content
                x: 12
                y: 12
                width: bubble.width - 24
                spacing: 10
                WrappedText {
                    id: hint
                    textFormat: Text.PlainText
                    width: parent.width
                    plainText: overlay.guides.languageGuideTexts.hint
                    color: "white"
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }
                Row {
                    spacing: 8
                    Repeater {
                        model: [
                            { name: "tessory.workspace.language-guide.acknowledge", label: overlay.guides.languageGuideTexts.acknowledge },
                            { name: "tessory.workspace.language-guide.disable", label: overlay.guides.languageGuideTexts.disable }
                        ]
                        delegate: Rectangle {
                            required property var modelData
                            objectName: modelData.name
                            width: label.implicitWidth + 16
                            height: 22
                            radius: 5
                            color: "#33ffffff"
                            Text { id: label; anchors.centerIn: parent; text: modelData.label; color: "white"; font.pixelSize: 11; textFormat: Text.PlainText }
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData.label
                            Accessible.onPressAction: press()
                            function press() {
                                if (modelData.name.endsWith("acknowledge")) overlay.guides.acknowledgeLanguageGuide()
                                else overlay.guides.disableLanguageGuide()
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: parent.press()
                            }
                        }
                    }
                }
            }
        }
    }
}
