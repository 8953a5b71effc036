// The market card of the official Codex plugin: the logo with the install
// ring, the brand name, the one-line status and the actions of the state.
// Every text and button comes from panelModel.plugins (the card's rules in
// C++); a button sends its action name back.
import QtQuick
import ".."

Item {
    id: card
    property var plugins: panelModel.plugins
    property bool expanded: true
    signal back()
    objectName: "tessory.market.directory"
    implicitWidth: 320
    implicitHeight: Math.max(125, content.implicitHeight)

    Row {
        id: content
        width: card.width
        spacing: 12

        Item {
            objectName: "tessory.market.calvessa"
            width: 54
            height: 54
            Accessible.role: Accessible.Button
            Accessible.name: card.plugins.brandName
            Accessible.description: card.plugins.status
            Rectangle {
                anchors.centerIn: parent
                width: 46
                height: 46
                radius: 12
                color: "#2b2b2b"
                Text {
                    anchors.centerIn: parent
                    text: "D"
                    color: "white"
                    font.pixelSize: 24
                    font.bold: true
                }
            }
            // The ring runs while an installation is being prepared.
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.width: 2
                border.color: "#0a84ff"
                visible: card.plugins.installing
                RotationAnimation on rotation {
                    running: card.plugins.installing
                    from: 0; to: 360; duration: 1200; loops: Animation.Infinite
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: card.expanded = !card.expanded
            }
        }

        Column {
            width: card.width - 66
            spacing: 3
            Text {
                textFormat: Text.PlainText
                text: card.plugins.brandName
                color: "white"
                font.pixelSize: 11
                font.weight: Font.DemiBold
            }
            Text {
                textFormat: Text.PlainText
                objectName: "tessory.market.calvessa.status"
                width: parent.width
                text: card.plugins.status
                color: "#99ffffff"
                font.pixelSize: 10
                wrapMode: Text.Wrap
            }
            Row {
                spacing: 4
                visible: card.expanded && !card.plugins.installing
                Repeater {
                    model: card.plugins.actions
                    ShellTextButton {
                        objectName: modelData.identifier
                        label: modelData.title
                        onActivated: card.plugins.start(modelData.action)
                    }
                }
            }
        }
    }
}
