// A launcher's fixed tile: a status indicator, the artwork and a one-line
// title, 58 by 66 whatever the artwork's own size. It has no action; the
// host's button around it takes the click anywhere on the tile.
import QtQuick

Item {
    id: tile
    property string title
    property Component indicator
    property Component artwork
    width: 58
    height: 66
    implicitWidth: 58
    implicitHeight: 66

    Column {
        anchors.centerIn: parent
        spacing: 3
        Loader { anchors.horizontalCenter: parent.horizontalCenter; height: 4; sourceComponent: tile.indicator }
        Loader {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 44
            height: 44
            sourceComponent: tile.artwork
            onLoaded: { item.width = 44; item.height = 44 }
        }
        Text {
            textFormat: Text.PlainText
            width: tile.width
            height: 12
            text: tile.title
            color: "white"
            font.pixelSize: 11
            elide: Text.ElideRight
            maximumLineCount: 1
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
