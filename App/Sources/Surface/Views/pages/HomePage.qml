// The workspace home: the dashboard of module cards below the camera
// housing's band. The file section's and the plugins' views are set here
// when their pages arrive.
import QtQuick
import "../dashboard"

Item {
    implicitWidth: 760
    implicitHeight: 470

    WorkspaceDashboard {
        id: dashboard
        anchors.fill: parent
        anchors.topMargin: 30
        fileSectionSource: ""
        pluginsSource: ""
    }
}
