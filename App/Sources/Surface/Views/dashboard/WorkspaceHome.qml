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
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 10
        // The panel's height for the home, whatever the host offers: a
        // window as tall as the screen leaves the room under it blank
        // rather than stretching every card to it.
        height: Math.max((dashboardModel.values, dashboardModel.homeHeight(home.height)) - 10, 0)
        fileSectionSource: "qrc:/tessory/Views/files/WorkspaceFileSection.qml"
        pluginsSource: "qrc:/tessory/Views/plugins/PluginGrid.qml"
    }
}
