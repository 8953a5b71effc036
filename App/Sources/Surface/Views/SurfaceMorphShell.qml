// The shell body: the outline filled with the surface's material, the compact
// strip's content and the expanded content stacked on it, each faded by the
// rendered expansion. The contents of both layers come with their modules.
import QtQuick
import Tessory.Shell 1.0
import "accounts"

Item {
    id: shell

    SurfaceShellShape {
        anchors.fill: parent
        cornerRadius: panelModel.compact.cornerRadius
        launcherHeight: panelModel.compact.launcherHeight
        color: panelModel.compact.fillColor
    }

    Text {
        objectName: "compactLayer"
        anchors.centerIn: parent
        opacity: panelModel.compact.compactOpacity
        visible: opacity > 0
        text: panelModel.compact.productName
        color: "white"
        font.pixelSize: 11
        font.weight: Font.Medium
    }

    Item {
        objectName: "expandedLayer"
        anchors.fill: parent
        anchors.margins: 22
        opacity: panelModel.compact.expandedOpacity
        visible: opacity > 0
        enabled: panelModel.compact.interactionAdmitted

        Text {
            anchors.top: parent.top
            anchors.horizontalCenter: parent.horizontalCenter
            text: panelModel.compact.productName
            color: "white"
            font.pixelSize: 17
            font.weight: Font.DemiBold
        }

        AccountsPage {
            anchors.fill: parent
            anchors.topMargin: 30
        }
    }
}
