// The workspace home: the dashboard's module cards below a band of 10,
// with the file tray as the files card and the plugin grid
// as the plugins card. An account dialog opened while the home shows (or
// already open when it appears) expands the accounts card, which draws the
// dialog; its closing leaves the card as it is.
import QtQuick

Item {
    id: home
    objectName: "tessory.workspace.home"
    implicitWidth: 760
    implicitHeight: 470
    readonly property bool accountInteractionPresented: (panelModel.accounts.interaction.kind || "") !== ""

    function keepAccountsOpen() {
        if (accountInteractionPresented) dashboard.dashboardModel.requestExpansion("accounts")
    }
    onAccountInteractionPresentedChanged: keepAccountsOpen()
    Component.onCompleted: keepAccountsOpen()

    WorkspaceDashboard {
        id: dashboard
        anchors.fill: parent
        anchors.topMargin: 10
        fileSectionSource: "qrc:/tessory/Views/files/WorkspaceFileSection.qml"
        pluginsSource: "qrc:/tessory/Views/plugins/PluginGrid.qml"
    }
}
