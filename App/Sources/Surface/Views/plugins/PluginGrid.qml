// The plugins that the workspace offers, as tiles; picking one shows its
// market card in place of the grid, and the card's back button returns.
// The tile's dot and update badge come from panelModel.plugins.
import QtQuick
import ".."

Item {
    id: grid
    property var plugins: panelModel.plugins
    property string selected: ""
    objectName: "tessory.workspace.plugin-catalog"
    implicitWidth: 320
    implicitHeight: selected === "" ? tiles.implicitHeight : marketCard.implicitHeight

    // The catalogue refreshes (installation and release check) when the grid
    // comes into view, not while it is only built behind the closed panel.
    onVisibleChanged: plugins.setCatalogShown(visible)
    Component.onCompleted: if (visible) plugins.setCatalogShown(true)
    Component.onDestruction: plugins.setCatalogShown(false)

    Flow {
        id: tiles
        visible: grid.selected === ""
        width: grid.width
        spacing: 6
        Item {
            objectName: "tessory.market.calvessa"
            width: 58
            height: 58
            Accessible.role: Accessible.Button
            Accessible.name: grid.plugins.brandName
            Accessible.description: grid.plugins.status
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 42
                height: 42
                radius: 10
                color: "#2b2b2b"
                Text {
                    anchors.centerIn: parent
                    text: "D"
                    color: "white"
                    font.pixelSize: 20
                    font.bold: true
                }
                // The update badge: the installed plugin is older than the release.
                Rectangle {
                    visible: grid.plugins.updateBadge
                    width: 12
                    height: 12
                    radius: 6
                    color: "orange"
                    anchors.right: parent.right
                    anchors.top: parent.top
                    Text {
                        anchors.centerIn: parent
                        text: "↓"
                        color: "black"
                        font.pixelSize: 8
                        font.bold: true
                    }
                }
            }
            Row {
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 3
                Rectangle {
                    width: 4
                    height: 4
                    radius: 2
                    anchors.verticalCenter: parent.verticalCenter
                    color: grid.plugins.indicator === "clear" ? "transparent" : grid.plugins.indicator
                }
                Text {
                    textFormat: Text.PlainText
                    text: grid.plugins.brandName
                    color: "white"
                    font.pixelSize: 10
                }
            }
            MouseArea {
                anchors.fill: parent
                onClicked: grid.selected = "calvessa"
            }
        }
    }

    Column {
        visible: grid.selected !== ""
        width: grid.width
        spacing: 6
        ShellTextButton {
            objectName: "tessory.market.calvessa.back"
            label: "‹"
            Accessible.name: grid.plugins.backLabel
            onActivated: grid.selected = ""
        }
        CalvessaMarketCard {
            id: marketCard
            width: grid.width
            expanded: true
        }
    }
}
