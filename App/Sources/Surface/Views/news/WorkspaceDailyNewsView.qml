// The dashboard's daily news card: the header with the last edition's time,
// a featured first article and compact rows for the others, or the hint to
// configure the digest; then the state line. It starts nothing: refreshing and
// the key live in the settings. Everything shown comes from
// `panelModel.news.card`; a click opens the article's link.
import QtQuick
import ".."

Rectangle {
    id: card
    objectName: "tessory.workspace.daily-news"
    property var news: panelModel.news
    readonly property var c: news.card
    radius: 12
    color: Qt.rgba(1, 1, 1, 0.035)
    implicitWidth: 520
    implicitHeight: 220

    Column {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 7

        Row {
            id: header
            width: parent.width
            spacing: 6
            ShellIcon { role: "newspaper"; width: 14; height: 14; color: "#64d2ff"; preserveForeground: true; anchors.verticalCenter: titleText.verticalCenter; Accessible.ignored: true }
            Text {
                id: titleText
                objectName: "tessory.workspace.daily-news.title"
                text: card.c.title
                color: "white"
                font.pixelSize: 13
                // Semibold, drawn bold: the Chinese face has no semibold of its own.
                font.weight: Font.Bold
                textFormat: Text.PlainText
            }
            // The rest of the line: the icon and the spacings between the shown items.
            Item {
                objectName: "tessory.workspace.daily-news.header-spacer"
                width: Math.max(4, header.width - 14 - header.spacing * (updated.visible ? 3 : 2) - titleText.width
                                   - (updated.visible ? updated.width : 0))
                height: 1
            }
            Text {
                id: updated
                objectName: "tessory.workspace.daily-news.updated"
                anchors.verticalCenter: titleText.verticalCenter
                textFormat: Text.PlainText
                visible: card.c.hasEdition
                text: card.c.updatedAt
                color: "#8e8e93"
                font.pixelSize: 11
                Accessible.name: card.c.updatedAccessibilityLabel
                // The label names the time; the time itself is its value.
                readonly property string accessibleValue: text
            }
        }

        Item {
            width: parent.width
            height: parent.height - header.height - (statusLine.visible ? statusLine.height + 7 : 0) - 7

            Row {
                anchors.fill: parent
                visible: card.c.hasFeatured
                spacing: 10

                Rectangle {
                    id: featured
                    objectName: "tessory.workspace.daily-news.featured"
                    width: card.c.others && card.c.others.length > 0 ? parent.width * 0.55 : parent.width
                    height: parent.height
                    radius: 9
                    clip: true
                    color: "transparent"
                    // The article's link, told under a resting pointer.
                    readonly property string help: card.c.hasFeatured ? card.c.featured.url : ""
                    Accessible.role: Accessible.Button
                    Accessible.name: card.c.hasFeatured ? card.c.featured.title : ""
                    Accessible.description: help
                    Accessible.onPressAction: if (card.c.hasFeatured) card.news.openArticle(card.c.featured.url)
                    // The ground: from the top-trailing corner to the bottom-leading one.
                    Canvas {
                        objectName: "tessory.workspace.daily-news.featured.ground"
                        anchors.fill: parent
                        onWidthChanged: requestPaint()
                        onHeightChanged: requestPaint()
                        onPaint: {
                            const ctx = getContext("2d")
                            ctx.reset()
                            const ground = ctx.createLinearGradient(width, 0, 0, height)
                            ground.addColorStop(0, Qt.rgba(0.09, 0.23, 0.37, 1))
                            ground.addColorStop(1, Qt.rgba(0.06, 0.12, 0.23, 1))
                            ctx.fillStyle = ground
                            ctx.beginPath()
                            ctx.roundedRect(0, 0, width, height, featured.radius, featured.radius)
                            ctx.fill()
                        }
                    }
                    ShellIcon {
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.margins: 14
                        width: 52
                        height: 52
                        role: card.c.hasFeatured ? card.c.featured.iconRole || "" : ""
                        weight: card.c.featuredSymbolWeight || ""
                        objectName: "tessory.workspace.daily-news.featured-symbol"
                        // The system cyan of the header's symbol, at 38%.
                        color: Qt.rgba(0x64 / 255, 0xd2 / 255, 1, 0.38)
                        preserveForeground: true
                        Accessible.ignored: true
                    }
                    Column {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.margins: 12
                        spacing: 2
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            objectName: "tessory.workspace.daily-news.featured.title"
                            text: card.c.hasFeatured ? card.c.featured.title : ""
                            // The headline: 13, bold.
                            color: "white"; font.pixelSize: 13; font.bold: true
                            wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight
                        }
                        Text {
                            objectName: "tessory.workspace.daily-news.featured.summary"
                            textFormat: Text.PlainText
                            width: parent.width
                            text: card.c.hasFeatured ? card.c.featured.summary : ""
                            color: "#8e8e93"; font.pixelSize: 11
                            wrapMode: Text.Wrap; maximumLineCount: 3; elide: Text.ElideRight
                        }
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: card.c.hasFeatured ? card.c.featured.sourceLine : ""
                            color: "#8e8e93"; font.pixelSize: 11; elide: Text.ElideRight
                        }
                    }
                    MouseArea {
                        id: featuredArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: card.news.openArticle(card.c.featured.url)
                    }
                    HelpTip { target: featured; text: featured.help; shown: featuredArea.containsMouse }
                }

                Column {
                    visible: card.c.others && card.c.others.length > 0
                    width: parent.width - featured.width - 10
                    height: parent.height
                    spacing: 4
                    Repeater {
                        model: card.c.others
                        delegate: Item {
                            id: articleRow
                            objectName: "tessory.workspace.daily-news." + modelData.url
                            // The article's link, told under a resting pointer.
                            readonly property string help: modelData.url
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData.title
                            Accessible.description: help
                            Accessible.onPressAction: card.news.openArticle(modelData.url)
                            width: parent.width
                            height: (parent.height - 4 * Math.max(0, card.c.others.length - 1)) / Math.max(1, card.c.others.length)
                            Column {
                                anchors.fill: parent
                                spacing: 2
                                // The title semibold, drawn bold as the header's.
                                Text { width: parent.width; text: modelData.title; color: "white"; font.pixelSize: 11; font.weight: Font.Bold; elide: Text.ElideRight; textFormat: Text.PlainText }
                                Text { width: parent.width; text: modelData.summary; color: "#8e8e93"; font.pixelSize: 11; elide: Text.ElideRight; textFormat: Text.PlainText }
                                Text { width: parent.width; text: modelData.sourceLine; color: "#8e8e93"; font.pixelSize: 11; elide: Text.ElideRight; textFormat: Text.PlainText }
                            }
                            MouseArea {
                                id: articleArea
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: card.news.openArticle(modelData.url)
                            }
                            HelpTip { target: articleRow; text: articleRow.help; shown: articleArea.containsMouse }
                        }
                    }
                }
            }

            Text {
                objectName: "tessory.workspace.daily-news.hint"
                textFormat: Text.PlainText
                anchors.centerIn: parent
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                visible: !card.c.hasFeatured
                text: card.c.hint
                color: "#8e8e93"
                font.pixelSize: 12
            }
        }

        Text {
            id: statusLine
            textFormat: Text.PlainText
            objectName: "tessory.workspace.daily-news.status"
            visible: card.c.statusLine !== ""
            width: parent.width
            text: card.c.statusLine
            color: "#8e8e93"
            font.pixelSize: 11
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
}
