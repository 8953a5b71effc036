// The built-in promotion: the plugin's message panel and a stage on which a
// story of 10.4 seconds loops (an editor card types its title and takes a
// picture, leaves, two publication cards spread out and fold into the
// signature, and the editor card returns). Every pose comes from
// `panelModel.promotions.storyboardFrame`; with motion reduced the still
// picture of time 0 is shown and nothing redraws.
import QtQuick
import ".."

Rectangle {
    id: card
    objectName: "tessory.workspace.bundled-promotion"
    property bool english: false
    property bool animating: true
    property real started: 0
    property real time: 0
    readonly property var promotions: panelModel.promotions
    readonly property var layout: promotions.storyboardLayout(width, height, english)
    readonly property var f: promotions.storyboardFrame(stage.width, stage.height, time, english)
    readonly property color ink: Qt.rgba(0.13, 0.10, 0.16, 1)
    readonly property color paper: Qt.rgba(0.99, 0.96, 0.95, 1)
    readonly property color coral: Qt.rgba(0.96, 0.31, 0.38, 1)
    readonly property color plum: Qt.rgba(0.24, 0.15, 0.34, 1)
    color: paper
    radius: 12
    clip: true
    Accessible.ignored: true

    function restartLoop() {
        started = Date.now()
        time = 0
    }
    onAnimatingChanged: restartLoop()
    Component.onCompleted: restartLoop()

    Timer {
        interval: 33 // at most 30 frames a second
        repeat: true
        running: card.animating && card.visible
        onTriggered: card.time = card.promotions.storyboardTime((Date.now() - card.started) / 1000)
    }

    Column {
        id: message
        x: card.layout.wide ? 0 : (card.width - width) / 2
        y: card.layout.wide ? (card.height - height) / 2 : 0
        width: card.layout.wide ? card.layout.messageWidth : card.width
        spacing: card.layout.spacing
        topPadding: card.layout.insetVertical
        bottomPadding: card.layout.insetVertical
        leftPadding: card.layout.insetHorizontal
        rightPadding: card.layout.insetHorizontal

        // The brand, centred in a small card: placed in a line of the
        // column's width, since an anchor taken back when the card grows
        // would leave the brand where it was centred, across the stage.
        Item {
            width: message.width - message.leftPadding - message.rightPadding
            height: brand.height
            Row {
                id: brand
                x: card.layout.centred ? (parent.width - width) / 2 : 0
                spacing: 5
                Rectangle {
                    width: card.layout.logoSide
                    height: width
                    radius: width * 0.28
                    color: card.ink
                    Text { anchors.centerIn: parent; text: "D"; color: card.paper; font.bold: true; font.pixelSize: parent.width * 0.6 }
                }
                Text { text: "Dovrelle"; color: card.ink; font.bold: true; font.pixelSize: card.layout.brandSize }
            }
        }
        Text {
            textFormat: Text.PlainText
            width: message.width - message.leftPadding - message.rightPadding
            text: card.layout.title
            color: card.ink
            font.pixelSize: card.layout.titleSize
            font.weight: Font.Black
            wrapMode: Text.Wrap
            maximumLineCount: card.layout.titleLineLimit
            elide: Text.ElideRight
            horizontalAlignment: card.layout.centred ? Text.AlignHCenter : Text.AlignLeft
        }
        Text {
            textFormat: Text.PlainText
            visible: card.layout.subtitle
            width: message.width - message.leftPadding - message.rightPadding
            text: card.layout.subtitleText
            color: Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.68)
            font.pixelSize: 12
            font.weight: Font.Medium
            wrapMode: Text.Wrap
        }
    }

    Item {
        id: stage
        // A moving picture: its layers cover and cut each other on purpose.
        readonly property bool layoutArtwork: true
        visible: card.layout.hasStage
        x: card.layout.wide ? message.width : 0
        y: card.layout.wide ? 0 : message.height
        width: card.layout.wide ? card.width - message.width : card.width
        height: card.layout.wide ? card.height : Math.max(0, card.height - message.height)
        clip: true

        // The stage's ground, rounded where it meets the card's corners (a
        // clip cuts square) and square where it meets the message.
        Rectangle {
            anchors.fill: parent
            radius: card.radius
            gradient: Gradient {
                orientation: Gradient.Vertical
                GradientStop { position: 0; color: card.plum }
                GradientStop { position: 1; color: Qt.rgba(0.12, 0.08, 0.20, 1) }
            }
        }
        Rectangle {
            width: card.layout.wide ? card.radius : parent.width
            height: card.layout.wide ? parent.height : card.radius
            gradient: Gradient {
                orientation: Gradient.Vertical
                GradientStop { position: 0; color: card.plum }
                GradientStop {
                    position: 1
                    color: card.layout.wide ? Qt.rgba(0.12, 0.08, 0.20, 1) : card.plum
                }
            }
        }
        Rectangle {
            width: stage.width * 0.64
            height: stage.height * 0.9
            anchors.centerIn: parent
            anchors.horizontalCenterOffset: card.f.glowOffsetX
            anchors.verticalCenterOffset: card.f.glowOffsetY
            radius: 28
            rotation: -18
            color: Qt.rgba(0.84, 0.37, 0.69, 0.25)
        }
        Canvas {
            anchors.fill: parent
            onPaint: {
                const context = getContext("2d")
                context.clearRect(0, 0, width, height)
                context.fillStyle = Qt.rgba(1, 1, 1, 0.17)
                for (let y = 8; y < height; y += 15)
                    for (let x = 10; x < width; x += 15) context.fillRect(x, y, 1, 1)
            }
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
        }

        // The editor card.
        Rectangle {
            visible: card.f.editorPresent
            width: card.f.editorWidth
            height: card.f.editorHeight
            anchors.centerIn: parent
            anchors.horizontalCenterOffset: card.f.editorOffsetX
            anchors.verticalCenterOffset: card.f.editorOffsetY
            rotation: card.f.editorRotation
            scale: card.f.editorScale
            opacity: card.f.editorOpacity
            radius: card.f.compact ? 8 : 13
            color: "white"

            Column {
                anchors.fill: parent
                anchors.margins: card.f.compact ? 7 : 13
                spacing: card.f.compact ? 5 : 9
                Row {
                    spacing: 4
                    Repeater {
                        model: [card.coral, Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.2),
                                Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.13)]
                        Rectangle { width: 5; height: 5; radius: 2.5; color: modelData }
                    }
                }
                Row {
                    spacing: 2
                    Text {
                        textFormat: Text.PlainText
                        text: card.f.typedTitle
                        color: card.ink
                        font.pixelSize: card.f.compact ? 10 : 19
                        font.weight: Font.Black
                    }
                    Rectangle {
                        width: 2
                        height: card.f.compact ? 11 : 19
                        radius: 1
                        color: card.coral
                        opacity: card.f.cursorOpacity
                    }
                }
                Repeater {
                    model: [0.28, 0.17, 0.11]
                    Rectangle {
                        width: parent.width * (index === 2 ? 0.7 : 1)
                        height: 2
                        radius: 1
                        color: Qt.rgba(card.ink.r, card.ink.g, card.ink.b, modelData)
                    }
                }
            }
        }

        // The two publication cards.
        Item {
            visible: card.f.publicationPresent
            anchors.centerIn: parent
            width: card.f.publicationCardWidth
            height: card.f.compact ? 40 : 60
            scale: card.f.publicationScale
            opacity: card.f.publicationOpacity
            Repeater {
                model: [{"title": card.english ? "WeChat" : "公众号", "sign": -1, "symbol": "messages-square",
                         "tint": Qt.rgba(0.08, 0.44, 0.21, 1)},
                        {"title": "X", "sign": 1, "symbol": "arrow-up-right", "tint": card.ink}]
                Rectangle {
                    width: parent.width
                    height: parent.height
                    radius: 8
                    color: "white"
                    rotation: 7 * modelData.sign * card.f.publicationAmount
                    x: modelData.sign * card.f.publicationSpreadX * card.f.publicationAmount
                    y: -modelData.sign * card.f.publicationSpreadY * card.f.publicationAmount
                    // The platform's symbol in its colour, then the title.
                    Row {
                        anchors.left: parent.left
                        anchors.top: parent.top
                        anchors.margins: 7
                        spacing: 4
                        ShellIcon {
                            objectName: "tessory.promotion.publication.symbol"
                            anchors.verticalCenter: parent.verticalCenter
                            role: modelData.symbol
                            color: modelData.tint
                            preserveForeground: true
                            solid: modelData.symbol === "messages-square"
                            width: publicationTitle.font.pixelSize
                            height: width
                        }
                        Text {
                            id: publicationTitle
                            textFormat: Text.PlainText
                            text: modelData.title
                            color: card.ink
                            font.bold: true
                            font.pixelSize: card.f.compact ? 10 : 13
                        }
                    }
                }
            }
        }

        // The signature: two tiles fly in and the logo grows into place.
        Item {
            visible: card.f.signaturePresent
            anchors.centerIn: parent
            width: 62
            height: 61
            opacity: card.f.signatureOpacity
            readonly property real rest: 1 - card.f.signatureAmount
            Rectangle {
                width: parent.width
                height: parent.height
                radius: 15
                color: Qt.rgba(0.91, 0.82, 0.99, 1)
                rotation: 18 * parent.rest
                x: -38 * parent.rest
                y: 17 * parent.rest
            }
            Rectangle {
                width: parent.width
                height: parent.height
                radius: 15
                color: card.ink
                rotation: -16 * parent.rest
                x: 38 * parent.rest
                y: -17 * parent.rest
            }
            Rectangle {
                anchors.centerIn: parent
                width: 45
                height: 45
                radius: 12
                color: card.paper
                scale: card.f.logoScale
                opacity: card.f.logoOpacity
                Text { anchors.centerIn: parent; text: "D"; color: card.ink; font.bold: true; font.pixelSize: 26 }
            }
        }
    }
}
