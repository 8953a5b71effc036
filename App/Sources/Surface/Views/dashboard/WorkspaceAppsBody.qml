// The pinned applications as a row of names, each with a dot while it runs;
// a click opens it. The list is the native modules model's, the running set
// the dashboard model's.
import QtQuick

Flow {
    id: apps
    required property var dashboardModel
    readonly property var pinned: panelModel.nativeModules.apps.list || []
    readonly property var running: dashboardModel.values.runningPinnedAppIDs || []
    objectName: "tessory.workspace.apps.body"
    spacing: 8

    Repeater {
        model: apps.pinned
        delegate: Row {
            required property var modelData
            objectName: "tessory.workspace.apps.pinned." + modelData.id
            spacing: 4
            Rectangle {
                objectName: "tessory.workspace.apps.running." + parent.modelData.id
                visible: apps.running.indexOf(parent.modelData.id) >= 0
                width: 5
                height: 5
                radius: 2.5
                color: "white"
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                textFormat: Text.PlainText
                text: parent.modelData.name
                color: "white"
                font.pixelSize: 12
                MouseArea {
                    anchors.fill: parent
                    onClicked: panelModel.nativeModules.openApp(parent.parent.modelData.id)
                }
            }
        }
    }
}
