// The running build's development identity and its rollback state, with the
// button that prepares a rollback; the offline diagnostics page places it.
import QtQuick

Column {
    id: summary
    objectName: "tessory.settings.baseline"
    property var settings: panelModel.settings
    readonly property var v: settings.values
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
        text: "准备回退到上一候选"
        Accessible.name: summary.v.baselineRollbackLabel
        enabled: summary.v.baselineRollbackEnabled
        onActivated: summary.settings.prepareDevBaselineRollback()
    }
}
