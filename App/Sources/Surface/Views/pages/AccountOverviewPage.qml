// The accounts overview: a one-line header (the saved accounts' summary, the
// recognition of the current login, "Manage", opening ChatGPT and a status
// update), then the grid of expandable account cards and the add tile. The
// grid's width goes to the model, which packs the cards around the expanded
// one and says where each sits.
import QtQuick
import "../accounts"

Item {
    id: page

    property var model: panelModel.accounts
    readonly property var overview: model.overview
    readonly property var header: overview.header || ({})
    readonly property var faces: model.overviewFaces || ({})
    readonly property int readinessDelay: overview.readinessDelay || 0

    objectName: "tessory.account.overview"
    implicitWidth: 480
    readonly property var prompts: overview.prompts || ({})
    implicitHeight: 26 + 10 + promptColumn.height + grid.height + 16

    // Reported after the layout pass, never from inside a binding.
    function reportWidth() { model.setOverviewWidth(width) }
    onWidthChanged: Qt.callLater(reportWidth)
    Component.onCompleted: Qt.callLater(reportWidth)

    Item {
        id: headerRow
        width: parent.width
        height: 26
        // The texts give way to the buttons on a narrow page.
        Item {
            anchors.left: parent.left
            anchors.right: buttons.left
            anchors.rightMargin: 8
            height: parent.height
            clip: true
        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: page.header.title || ""
                color: "white"
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: page.header.summary || ""
                color: "#b0b0b0"
                font.pixelSize: 11
            }
            Text {
                textFormat: Text.PlainText
                objectName: "tessory.account.gui-display-status"
                anchors.verticalCenter: parent.verticalCenter
                text: page.header.recognition || ""
                color: "#8e8e93"
                font.pixelSize: 10
            }
            AccountButton {
                objectName: "tessory.account.pending-retry"
                anchors.verticalCenter: parent.verticalCenter
                visible: page.header.retryVisible === true
                enabled: page.header.retryEnabled === true
                text: page.header.retryLabel || ""
                onClicked: page.model.retrySave()
            }
        }
        }
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            AccountButton {
                objectName: "tessory.account.manage"
                text: page.header.manageLabel || ""
                onClicked: page.model.openAccountManagement()
            }
            AccountButton {
                objectName: "tessory.chatgpt.open-app"
                text: page.header.openLabel || ""
                help: page.header.openHelp || ""
                enabled: page.header.openEnabled === true
                onClicked: page.model.openDesktopApplication()
            }
            AccountButton {
                text: page.header.refreshLabel || ""
                enabled: page.header.refreshEnabled === true
                onClicked: page.model.refreshAll()
            }
        }
    }

    // The discovered login's question and the running sign-in's cancel.
    Column {
        id: promptColumn
        anchors.top: headerRow.bottom
        anchors.topMargin: 10
        width: parent.width
        spacing: 6
        Text {
            textFormat: Text.PlainText
            visible: page.prompts.discoveredVisible === true
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.prompts.discoveredQuestion || ""
            color: "white"
            font.pixelSize: 12
        }
        Row {
            visible: page.prompts.discoveredVisible === true
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16
            enabled: page.prompts.discoveredEnabled === true
            AccountButton {
                text: page.prompts.discoveredAllow || ""
                onClicked: page.model.allowDiscoveredLogin()
            }
            AccountButton {
                text: page.prompts.discoveredReject || ""
                onClicked: page.model.rejectDiscoveredLogin()
            }
        }
        Row {
            visible: page.prompts.cancelVisible === true
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            Text {
                textFormat: Text.PlainText
                visible: text.length > 0
                anchors.verticalCenter: parent.verticalCenter
                text: page.prompts.authorizingText || ""
                color: "#b0b0b0"
                font.pixelSize: 12
            }
            AccountButton {
                text: page.prompts.cancelTitle || ""
                onClicked: page.model.cancelOperation()
            }
        }
    }

    Item {
        id: grid
        objectName: "tessory.account.overview-grid"
        anchors.top: promptColumn.bottom
        anchors.topMargin: 18
        width: parent.width
        height: page.overview.gridHeight || 0

        // One card per row, by account: a card keeps its items and view
        // state (readiness, hover) while its values change, and only the
        // bindings of the values that changed are evaluated again.
        Repeater {
            id: cards
            model: page.model.overviewTiles
            delegate: ExpandableAccountCard {
                tile: model
                readinessDelay: page.readinessDelay
                monitor: page.faces[tile.faceKey] || ({})
                x: (tile.frame || {}).x || 0
                y: (tile.frame || {}).y || 0
                z: tile.expanded ? 1 : 0
            }
        }

        // The add tile: opens the add choice.
        Item {
            id: addTile
            objectName: "tessory.account.add-tile"
            readonly property var add: page.overview.add || ({ frame: {} })
            x: add.frame.x || 0
            y: add.frame.y || 0
            width: add.tileSize || 0
            height: (add.tileSize || 0) + 28
            enabled: add.disabled !== true
            opacity: enabled ? 1 : 0.45
            Text {
                textFormat: Text.PlainText
                width: parent.width
                height: 24
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: addTile.add.label || ""
                color: "#b0b0b0"
                font.pixelSize: 10
            }
            Rectangle {
                y: 28
                width: parent.width
                height: parent.width
                radius: 10
                color: addMouse.containsMouse ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(1, 1, 1, 0.04)
                border.color: Qt.rgba(1, 1, 1, 0.16)
                Text {
                    anchors.centerIn: parent
                    text: "+"
                    color: "#34c759"
                    font.pixelSize: Math.max(1, parent.width * 0.4)
                }
            }
            MouseArea {
                id: addMouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: page.model.openOverviewAdd()
            }
        }
    }
}
