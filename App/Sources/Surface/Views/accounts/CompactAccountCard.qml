// One saved account on the workspace page: its name over a monitor square
// with the plan, the remaining quota, the resets and the time to the next
// reset. A click switches to it; the right button opens its actions; a
// pending removal turns it into its confirmation.
import QtQuick

Item {
    id: card

    property var account: ({})
    property real tileSize: 64
    property var model: panelModel.accounts
    property bool menuOpen: false

    width: tileSize
    height: tileSize + 20
    objectName: "tessory.account.card." + (account.id || "")

    Text {
        id: name
        textFormat: Text.PlainText
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: card.account.name || ""
        color: "white"
        font.pixelSize: 10
        elide: Text.ElideRight
    }

    Rectangle {
        id: face
        y: 20
        width: card.tileSize
        height: card.tileSize
        radius: 10
        color: mouse.containsMouse && card.account.canActivate ? "#3a3a3c" : "#2a2a2c"
        border.width: card.account.current ? 2 : 1
        border.color: card.account.current ? "#34c759" : Qt.rgba(1, 1, 1, 0.2)

        Rectangle {
            objectName: "lamp"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 5
            width: 6
            height: 6
            radius: 3
            color: card.account.lamp === "running" ? "#34c759"
                 : card.account.lamp === "standby" ? "#0a84ff"
                 : card.account.lamp === "connectionFailed" ? "#ff453a" : "#636366"
        }

        Column {
            anchors.centerIn: parent
            spacing: 1
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                objectName: "plan"
                text: card.account.plan || ""
                color: "#ffd60a"
                font.pixelSize: 9
                font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                objectName: "quota"
                text: card.account.quota || ""
                color: card.account.stale ? "#8e8e93" : "white"
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                objectName: "resets"
                text: card.account.resetCount || ""
                color: "#b0b0b0"
                font.pixelSize: 8
            }
            Text {
                textFormat: Text.PlainText
                anchors.horizontalCenter: parent.horizontalCenter
                objectName: "reset"
                text: (card.account.resetWord || "") + (card.account.reset || "")
                color: "#b0b0b0"
                font.pixelSize: 8
            }
        }

        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            enabled: !card.account.confirming
            onClicked: function (event) {
                if (event.button === Qt.RightButton) {
                    card.menuOpen = !card.menuOpen
                } else {
                    card.menuOpen = false
                    card.model.activate(card.account.id)
                }
            }
        }

        Rectangle {
            objectName: "tessory.account.card.confirmation"
            anchors.fill: parent
            visible: card.account.confirming === true
            radius: 10
            color: Qt.rgba(0, 0, 0, 0.85)
            Column {
                anchors.centerIn: parent
                spacing: 4
                AccountButton {
                    objectName: "tessory.account.card.confirm"
                    text: card.account.confirmLabel || ""
                    destructive: true
                    enabled: !card.account.confirmationDisabled
                    onClicked: card.model.confirmRemoval(card.account.id)
                }
                AccountButton {
                    objectName: "tessory.account.card.cancel"
                    text: card.account.cancelLabel || ""
                    onClicked: card.model.cancelRemoval(card.account.id)
                }
            }
        }
    }

    // The context menu, built only while open: each action, checked again
    // when chosen.
    Loader {
        z: 10
        x: card.tileSize - 8
        y: 28
        active: card.menuOpen
        sourceComponent: Rectangle {
            objectName: "tessory.account.card.menu"
            width: actions.implicitWidth + 12
            height: actions.implicitHeight + 12
            radius: 6
            color: "#1c1c1e"
            border.color: Qt.rgba(1, 1, 1, 0.2)
            Column {
                id: actions
                anchors.centerIn: parent
                spacing: 2
                Repeater {
                    model: card.account.actions || []
                    delegate: AccountButton {
                        objectName: modelData.id
                        text: modelData.title
                        destructive: modelData.destructive
                        enabled: !modelData.disabled
                        help: modelData.help
                        onClicked: {
                            card.menuOpen = false
                            card.model.perform(card.account.id, modelData.id)
                        }
                    }
                }
            }
        }
    }
}
