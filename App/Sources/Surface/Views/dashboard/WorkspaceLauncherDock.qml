// The launcher dock under the dashboard's canvas: the pinned applications,
// up to three suggestions and the add button, with the picker above it. It
// fills its parent so the picker can sit over the cards; only the dock and
// the open picker take hits.
import QtQuick
import ".."

Item {
    id: launcher
    property var dashboardModel
    property bool appsEnabled: false
    // The dock's band at the bottom of the parent, the gap below included.
    property real dockHeight: 68
    property bool showsDockPicker: false

    Rectangle {
        id: dock
        objectName: "tessory.workspace.dock"
        visible: launcher.appsEnabled
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(launcher.width, dockRow.implicitWidth + 24)
        height: launcher.dockHeight - 8
        radius: 14
        color: "#1fffffff"
        HoverHandler {
            onHoveredChanged: launcher.dashboardModel.setSuggestionsLocked(hovered)
        }
        Component.onDestruction: launcher.dashboardModel.setSuggestionsLocked(false)
        Row {
            id: dockRow
            anchors.centerIn: parent
            spacing: 10
            WorkspaceAppsBody {
                dashboardModel: launcher.dashboardModel
                anchors.verticalCenter: parent.verticalCenter
            }
            // Up to three applications the user uses, not pinned yet.
            Repeater {
                model: launcher.dashboardModel.values.suggestions || []
                delegate: ShellTextButton {
                    required property var modelData
                    objectName: "tessory.workspace.dock.suggestion." + modelData.identifier
                    anchors.verticalCenter: parent.verticalCenter
                    label: "+ " + modelData.name
                    opacity: 0.7
                    onActivated: launcher.dashboardModel.pinApp(modelData.path)
                }
            }
            ShellTextButton {
                objectName: "tessory.workspace.dock.add"
                label: "+"
                enabled: !(panelModel.nativeModules.apps.needsRecovery === true)
                onActivated: {
                    launcher.showsDockPicker = !launcher.showsDockPicker
                    if (launcher.showsDockPicker && !launcher.dashboardModel.values.loading)
                        launcher.dashboardModel.refreshCatalogue()
                }
            }
        }
    }
    Rectangle {
        objectName: "tessory.workspace.dock.picker"
        visible: launcher.showsDockPicker && launcher.appsEnabled
        anchors.bottom: dock.top
        anchors.bottomMargin: 6
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(launcher.width - 16, 360)
        height: Math.min(launcher.height - launcher.dockHeight - 16, 300)
        radius: 12
        color: "#ee1c1c1e"
        border.color: "#33ffffff"
        Loader {
            anchors.fill: parent
            anchors.margins: 12
            active: parent.visible
            sourceComponent: WorkspaceAppsDetail { dashboardModel: launcher.dashboardModel }
        }
    }
}
