// The workspace home as the dashboard draws it: the module cards below the
// camera housing's band. The home page takes it over once the account views'
// end-to-end flows follow the accounts card on the dashboard; the file
// section's and the plugins' views are set here when their pages arrive.
import QtQuick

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
