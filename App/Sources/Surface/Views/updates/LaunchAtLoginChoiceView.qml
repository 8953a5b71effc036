// The one-time first-launch question whether Tessory opens at sign-in,
// shown by the frame in place of the page content while it is offered. It
// only draws the settings model's texts and calls its answer; Escape is
// "Not now", Return is "Allow".
import QtQuick
import ".."

Item {
    id: view
    objectName: "tessory.startup.choice"
    readonly property var settings: panelModel.settings
    readonly property var v: settings.values
    Accessible.role: Accessible.Grouping
    Accessible.name: view.v.firstChoiceTitle || ""
    focus: visible
    Keys.onEscapePressed: if (!view.v.launchAtLoginBusy) view.settings.chooseFirstLaunch(false)
    Keys.onReturnPressed: if (!view.v.launchAtLoginBusy) view.settings.chooseFirstLaunch(true)

    // Its natural size: the widest line unwrapped, the height at the width
    // it is given.
    readonly property real naturalWidth: Math.max(title.implicitWidth, explanation.implicitWidth, buttons.implicitWidth) + 48
    readonly property real naturalHeight: column.implicitHeight + 48

    Column {
        id: column
        anchors.centerIn: parent
        width: Math.max(view.width - 48, 1)
        spacing: 18

        ShellIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            role: "power"
            width: 32
            height: 32
        }
        WrappedText {
            id: title
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            plainText: view.v.firstChoiceTitle || ""
            color: "white"
            font.pixelSize: 15
            font.weight: Font.Bold
        }
        WrappedText {
            id: explanation
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            plainText: view.v.firstChoiceExplanation || ""
            color: "#8e8e93"
            font.pixelSize: 12
        }
        Row {
            id: buttons
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 20
            enabled: !view.v.launchAtLoginBusy
            Rectangle {
                objectName: "tessory.startup.not-now"
                width: notNow.implicitWidth + 28; height: 28; radius: 7
                color: "#3a3a3c"
                opacity: parent.enabled ? 1 : 0.45
                Accessible.role: Accessible.Button
                Accessible.name: notNow.text
                Accessible.onPressAction: if (parent.enabled) view.settings.chooseFirstLaunch(false)
                Text { id: notNow; anchors.centerIn: parent; text: view.v.firstChoiceNotNow || ""; color: "white"; font.pixelSize: 12; textFormat: Text.PlainText }
                MouseArea { anchors.fill: parent; onClicked: if (parent.parent.enabled) view.settings.chooseFirstLaunch(false) }
            }
            Rectangle {
                objectName: "tessory.startup.allow"
                width: allow.implicitWidth + 28; height: 28; radius: 7
                color: "#0a84ff"
                opacity: parent.enabled ? 1 : 0.45
                Accessible.role: Accessible.Button
                Accessible.name: allow.text
                Accessible.onPressAction: if (parent.enabled) view.settings.chooseFirstLaunch(true)
                Text { id: allow; anchors.centerIn: parent; text: view.v.firstChoiceAllow || ""; color: "white"; font.pixelSize: 12; textFormat: Text.PlainText }
                MouseArea { anchors.fill: parent; onClicked: if (parent.parent.enabled) view.settings.chooseFirstLaunch(true) }
            }
        }
    }
}
