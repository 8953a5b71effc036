// The running build's development identity and its rollback state, with the
// button that prepares a rollback, and, for a host that enables the account
// pool's development cards, the OAuth simulation below; the offline
// diagnostics page places it with the cards off.
import QtQuick

Column {
    id: summary
    objectName: "tessory.settings.baseline"
    property var settings: panelModel.settings
    readonly property var v: settings.values
    property bool pluginEnabled: false
    spacing: 2
    Accessible.role: Accessible.Grouping
    Accessible.name: v.baselineAccessibility

    Repeater {
        model: summary.v.baselineLines
        delegate: Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: modelData
            color: index === 0 ? "white" : "#8e8e93"
            font.pixelSize: index === 0 ? 10 : (index === 4 ? 11 : 9)
        }
    }
    SettingsButton {
        anchors.horizontalCenter: parent.horizontalCenter
        identifier: "tessory.settings.baseline.rollback"
        text: summary.v.baselineRollbackTitle || ""
        Accessible.name: summary.v.baselineRollbackLabel
        enabled: summary.v.baselineRollbackEnabled
        onActivated: summary.settings.prepareDevBaselineRollback()
    }
    Loader {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 300
        active: summary.pluginEnabled
        visible: active
        sourceComponent: DevOAuthAccountCards {
            width: 300
            value: summary.v.oauthCards || ({})
            onPressed: key => summary.settings.pressOAuthCardButton(key)
        }
    }
}
