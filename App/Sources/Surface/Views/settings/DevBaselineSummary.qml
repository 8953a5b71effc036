// The running build's development identity and its rollback state, with the
// button that prepares a rollback, and, for a host that enables the account
// pool's development cards, the OAuth simulation below; the offline
// diagnostics page places it with the cards off.
import QtQuick
import ".."

Column {
    id: summary
    objectName: "tessory.settings.baseline"
    property var settings: panelModel.settings
    readonly property var v: settings.values
    property bool pluginEnabled: false
    // The width the lines may take; 0: as wide as they are.
    property real availableWidth: 0
    spacing: 2
    Accessible.role: Accessible.Grouping
    Accessible.name: v.baselineAccessibility

    Repeater {
        model: summary.v.baselineLines
        delegate: WrappedText {
            anchors.horizontalCenter: parent.horizontalCenter
            // A line wider than the page wraps, centred, its words whole,
            // instead of running past it.
            width: summary.availableWidth > 0 ? Math.min(implicitWidth, summary.availableWidth) : implicitWidth
            horizontalAlignment: Text.AlignHCenter
            plainText: modelData
            // Its facts in a grey that reads on the panel's dark ground
            // (about 9:1), not the fainter secondary grey.
            color: index === 0 ? "white" : "#aeaeb2"
            objectName: "tessory.settings.baseline.line." + index
            // The build's name a step above its facts, the rollback state at
            // the caption size; each at the size the model gives it.
            font.pixelSize: (summary.v.baselineLinePixels || [])[index] || 11
            font.weight: index === 0 ? Font.Medium : Font.Normal
        }
    }
    SettingsButton {
        anchors.horizontalCenter: parent.horizontalCenter
        identifier: "tessory.settings.baseline.rollback"
        // A medium-weight line whose plate shows only under the pointer.
        fontPixelSize: summary.v.baselineRollbackPixels || 11
        fontWeight: Font.Medium
        plateAtRest: false
        height: 22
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
