// The in-panel quit card: the question (or "quitting" once confirmed), the
// notes warning, and cancel (the default, Return) and quit. The shell draws
// it over the dimmed panel while the quit confirmation holds the surface.
import QtQuick

Column {
    id: card
    objectName: "tessory.quit.confirmation"
    property var settings: panelModel.settings
    readonly property var v: settings.values
    function tr(key) { return v.language, settings.text(key) }
    visible: v.quitVisible
    spacing: 20
    focus: visible
    Keys.onReturnPressed: if (v.quitButtonsEnabled) panelModel.quit.cancel()

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: card.v.quitQuestion
        color: "white"; font.pixelSize: 15; font.weight: Font.DemiBold
    }
    Text {
        visible: card.v.quitNotesWarning !== ""
        text: card.v.quitNotesWarning
        color: "#8e8e93"; font.pixelSize: 11
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 20
        enabled: card.v.quitButtonsEnabled
        SettingsButton {
            identifier: "tessory.quit.cancel"
            text: card.tr("取消")
            onActivated: panelModel.quit.cancel()
        }
        SettingsButton {
            identifier: "tessory.quit.confirm"
            text: card.tr("退出")
            onActivated: panelModel.quit.confirm()
        }
    }
}
