// The built-in promotion: the plugin's message panel and a stage on which a
// story of 10.4 seconds loops (an editor card types its title and takes a
// picture, leaves, two publication cards spread out and fold into the
// signature, and the editor card returns). Every pose comes from
// `panelModel.promotions.storyboardFrame`; with motion reduced the still
// picture of time 0 is shown and nothing redraws.
import QtQuick
import ".."
import "../plugins"
import Tessory.Shadow
import Tessory.Shell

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
    readonly property string artwork: promotions.editorialArtwork()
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

    // A soft shadow under a white rounded card; with a plate, the plate's
    // shadow lies under the card too. The card and the plate are the scene
    // graph's; the shadows are blurred once for each look and kept.
    component CardGround: Item {
        id: ground
        property Item shape
        property real cornerRadius: 8
        property real shadowOpacity: 0.3
        property real blur: 8
        property real shadowX: 0
        property real shadowY: 5
        property bool plate: false
        readonly property real radius: Math.min(cornerRadius, width / 2, height / 2)
        readonly property color plateColor: Qt.rgba(0.81, 0.63, 0.96, 0.38)
        width: shape.width
        height: shape.height
        ShadowPicture {
            x: ground.shadowX - reach
            y: ground.shadowY - reach
            shapeWidth: ground.width
            shapeHeight: ground.height
            cornerRadius: ground.radius
            blur: ground.blur
            color: Qt.rgba(0, 0, 0, ground.shadowOpacity)
            plateOffset: ground.plate ? 5 : 0
            plateOpacity: ground.plate ? ground.plateColor.a : 0
        }
        Rectangle {
            visible: ground.plate
            x: 5
            y: 5
            width: ground.width
            height: ground.height
            radius: ground.radius
            color: ground.plateColor
        }
        Rectangle {
            anchors.fill: parent
            radius: ground.radius
            color: "white"
        }
    }

    Column {
        id: message
        objectName: "tessory.promotion.message"
        x: card.layout.wide ? 0 : (card.width - width) / 2
        y: card.layout.wide || card.layout.messageAlone ? (card.height - height) / 2 : 0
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
                DovrelleLogo {
                    objectName: "tessory.promotion.brand-logo"
                    anchors.verticalCenter: parent.verticalCenter
                    size: card.layout.logoSide
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Dovrelle"
                    textFormat: Text.PlainText
                    color: card.ink
                    font.bold: true
                    font.pixelSize: card.layout.brandSize
                }
            }
        }
        WrappedText {
            objectName: "tessory.promotion.title"
            textFormat: Text.PlainText
            width: message.width - message.leftPadding - message.rightPadding
            plainText: card.layout.title
            color: card.ink
            font.pixelSize: card.layout.titleSize
            font.weight: Font.ExtraBold
            wrapMode: Text.Wrap
            maximumLineCount: card.layout.titleLineLimit
            elide: Text.ElideRight
            horizontalAlignment: card.layout.centred ? Text.AlignHCenter : Text.AlignLeft
        }
        WrappedText {
            textFormat: Text.PlainText
            visible: card.layout.subtitle
            width: message.width - message.leftPadding - message.rightPadding
            plainText: card.layout.subtitleText
            color: Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.68)
            font.pixelSize: 12
            font.weight: Font.Medium
            wrapMode: Text.Wrap
        }
    }

    Item {
        id: stage
        objectName: "tessory.promotion.stage"
        // A moving picture: its layers cover and cut each other on purpose.
        readonly property bool layoutArtwork: true
        visible: card.layout.hasStage
        x: card.layout.wide ? message.width : 0
        y: card.layout.wide ? 0 : message.height
        width: card.layout.wide ? card.width - message.width : card.width
        height: card.layout.wide ? card.height : Math.max(0, card.height - message.height)
        clip: true

        // The stage is made in two pieces of its own after the message (each
        // its own step where the home is made between frames): its painted
        // ground, glow and dots, then the story over them. Their first paint
        // then comes after the message's, at the stage's size under it.
        Loader {
            anchors.fill: parent
            sourceComponent: Item {
                // The stage's ground, from the dark bottom-leading corner to plum at
                // the top-trailing one; rounded where it meets the card's corners (a
                // clip cuts square), square where it meets the message.
                PromotionStagePicture {
                    objectName: "tessory.promotion.stage-ground"
                    anchors.fill: parent
                    part: "ground"
                    cornerRadius: card.radius
                    wide: card.layout.wide
                    from: Qt.rgba(0.12, 0.08, 0.20, 1)
                    to: card.plum
                }
                // The glow: a soft rounded shape turned -18 degrees, drifting right,
                // blurred once for each size.
                ShadowPicture {
                    id: glow
                    objectName: "tessory.promotion.glow"
                    shapeWidth: stage.width * 0.64
                    shapeHeight: stage.height * 0.9
                    cornerRadius: 28
                    blur: Math.min(0.25 * stage.height, 30)
                    color: Qt.rgba(0.84, 0.37, 0.69, 0.25)
                    anchors.centerIn: parent
                    anchors.horizontalCenterOffset: card.f.glowOffsetX
                    anchors.verticalCenterOffset: card.f.glowOffsetY
                    rotation: -18
                }
                PromotionStagePicture {
                    objectName: "tessory.promotion.dots"
                    anchors.fill: parent
                    part: "dots"
                }
            }
        }
        Loader {
            anchors.fill: parent
            sourceComponent: Item {
                // The editor card: a window bar, the typed title with its cursor, and
                // a body of three lines beside the picture.
                Item {
                    id: editor
                    objectName: "tessory.promotion.editor"
                    visible: card.f.editorPresent
                    width: card.f.editorWidth
                    height: card.f.editorHeight
                    anchors.centerIn: parent
                    anchors.horizontalCenterOffset: card.f.editorOffsetX
                    anchors.verticalCenterOffset: card.f.editorOffsetY
                    rotation: card.f.editorRotation
                    scale: card.f.editorScale
                    opacity: card.f.editorOpacity

                    CardGround {
                        objectName: "tessory.promotion.editor.ground"
                        shape: editor
                        cornerRadius: card.f.editorCornerRadius
                        shadowOpacity: 0.34
                        blur: card.f.editorShadowRadius
                        shadowX: 4
                        shadowY: 9
                        plate: true
                    }
                    Column {
                        id: editorColumn
                        x: card.f.editorInset
                        y: card.f.editorInset
                        width: Math.max(0, editor.width - 2 * card.f.editorInset)
                        height: Math.max(0, editor.height - 2 * card.f.editorInset)
                        spacing: card.f.editorRowSpacing
                        Item {
                            id: windowBar
                            width: parent.width
                            height: 5
                            Row {
                                spacing: 4
                                Repeater {
                                    model: [card.coral, Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.2),
                                            Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.13)]
                                    Rectangle { width: 5; height: 5; radius: 2.5; color: modelData }
                                }
                            }
                            Rectangle {
                                objectName: "tessory.promotion.editor.bar-capsule"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                width: 26
                                height: 2
                                radius: 1
                                color: Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.13)
                            }
                        }
                        Item {
                            id: titleLine
                            width: parent.width
                            height: Math.max(typed.implicitHeight, card.f.cursorHeight)
                            Text {
                                id: typed
                                objectName: "tessory.promotion.editor.title"
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, Math.max(0, parent.width - 4))
                                textFormat: Text.PlainText
                                text: card.f.typedTitle
                                color: card.ink
                                font.pixelSize: card.f.editorTitleSize
                                font.weight: Font.ExtraBold
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Rectangle {
                                x: typed.width + 2
                                anchors.verticalCenter: parent.verticalCenter
                                width: 2
                                height: card.f.cursorHeight
                                radius: 1
                                color: card.coral
                                opacity: card.f.cursorOpacity
                            }
                        }
                        Item {
                            id: editorBody
                            objectName: "tessory.promotion.editor.body"
                            width: parent.width
                            height: Math.max(0, editorColumn.height - windowBar.height - titleLine.height
                                                - 2 * card.f.editorRowSpacing)
                            Column {
                                id: editorLines
                                objectName: "tessory.promotion.editor.lines"
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.max(0, parent.width - (editorPicture.visible
                                                                   ? editorPicture.width + card.f.editorBodySpacing : 0))
                                spacing: card.f.editorLineSpacing
                                Repeater {
                                    model: [0.28, 0.17, 0.11]
                                    Rectangle {
                                        width: Math.max(0, editorLines.width - (index === 2 ? card.f.editorLineTrailingInset : 0))
                                        height: 2
                                        radius: 1
                                        color: Qt.rgba(card.ink.r, card.ink.g, card.ink.b, modelData)
                                    }
                                }
                            }
                            // The picture slides into its window.
                            Item {
                                id: editorPicture
                                visible: card.artwork !== ""
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                width: card.f.pictureWidth
                                height: card.f.pictureHeight
                                // Clipped to the picture's own rounded window.
                                PromotionRoundedPicture {
                                    anchors.fill: parent
                                    radius: card.f.pictureCornerRadius
                                    fillMode: "crop"
                                    offsetX: card.f.pictureOffsetX
                                    pictureOpacity: card.f.pictureOpacity
                                    source: card.artwork
                                }
                                Rectangle {
                                    anchors.fill: parent
                                    radius: card.f.pictureCornerRadius
                                    color: "transparent"
                                    border.width: 1
                                    border.color: Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.09 * card.f.pictureOpacity)
                                }
                            }
                        }
                    }
                }

                // The two publication cards.
                Item {
                    id: publications
                    visible: card.f.publicationPresent
                    anchors.centerIn: parent
                    width: card.f.publicationCardWidth
                    height: publicationHeight.height
                    scale: card.f.publicationScale
                    opacity: card.f.publicationOpacity
                    // Both cards are as high as their content.
                    Item { id: publicationHeight; height: 7 + publicationHeaderHeight.height + card.f.publicationSpacing
                                                      + (card.artwork !== "" ? card.f.publicationPictureHeight
                                                                              + card.f.publicationSpacing : 0) + 2 + 7 }
                    Text {
                        id: publicationHeaderHeight
                        visible: false
                        text: "X"
                        font.bold: true
                        font.pixelSize: card.f.publicationHeaderSize
                    }
                    Repeater {
                        model: [{"title": card.english ? "WeChat" : "公众号", "sign": -1, "symbol": "messages-square",
                                 "tint": Qt.rgba(0.08, 0.44, 0.21, 1)},
                                {"title": "X", "sign": 1, "symbol": "arrow-up-right", "tint": card.ink}]
                        Item {
                            id: publication
                            objectName: "tessory.promotion.publication"
                            width: parent.width
                            height: parent.height
                            rotation: 7 * modelData.sign * card.f.publicationAmount
                            x: modelData.sign * card.f.publicationSpreadX * card.f.publicationAmount
                            y: -modelData.sign * card.f.publicationSpreadY * card.f.publicationAmount
                            CardGround {
                                shape: publication
                                cornerRadius: 8
                                shadowOpacity: 0.32
                                blur: 8
                                shadowX: 0
                                shadowY: 5
                            }
                            Column {
                                x: 7
                                y: 7
                                width: Math.max(0, parent.width - 14)
                                spacing: card.f.publicationSpacing
                                // The platform's symbol in its colour, then the title.
                                Row {
                                    spacing: 4
                                    height: publicationHeaderHeight.height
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
                                        anchors.verticalCenter: parent.verticalCenter
                                        textFormat: Text.PlainText
                                        text: modelData.title
                                        color: card.ink
                                        font.bold: true
                                        font.pixelSize: card.f.publicationHeaderSize
                                    }
                                }
                                Image {
                                    visible: card.artwork !== ""
                                    width: card.f.publicationPictureWidth
                                    height: card.f.publicationPictureHeight
                                    source: card.artwork
                                    fillMode: Image.PreserveAspectCrop
                                    clip: true
                                }
                                Rectangle {
                                    objectName: "tessory.promotion.publication.line"
                                    width: Math.max(0, parent.width - 7)
                                    height: 2
                                    radius: 1
                                    color: Qt.rgba(card.ink.r, card.ink.g, card.ink.b, 0.22)
                                }
                            }
                        }
                    }
                }

                // The signature: two tiles fly in and the logo grows into place.
                Item {
                    objectName: "tessory.promotion.signature"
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
                    DovrelleLogo {
                        objectName: "tessory.promotion.signature-logo"
                        anchors.centerIn: parent
                        size: 45
                        scale: card.f.logoScale
                        opacity: card.f.logoOpacity
                    }
                }
            }
        }
    }
}
