// The one-line view of the Codex command line: which one is installed, the
// update phase, an upgrade button when the application can install a newer
// version itself, and the details of every installation with a button that
// checks again and the official guide, in a popover over the source
// button. Every text comes from panelModel.plugins (the row's texts in C++).
import QtQuick
import ".."
import "../accounts"

Item {
    id: row
    property var plugins: panelModel.plugins
    property bool showsDetails: false
    readonly property bool compact: width < 168
    // Shown on the visible surface: each time this turns true the row asks
    // for the automatic check (the model keeps repeated ones apart).
    readonly property var surface: typeof panelModel !== "undefined" && panelModel ? panelModel.icons : null
    readonly property bool shown: visible && (surface ? surface.windowVisible && surface.expandedVisible : true)
    objectName: "tessory.account.cli"
    implicitHeight: 26
    height: 26
    // The popover draws over what lies above the row.
    z: showsDetails ? 10 : 0

    onShownChanged: plugins.setCommandLineShown(shown)
    Component.onCompleted: plugins.setCommandLineShown(shown)

    Item {
        id: line
        width: row.width
        height: 26
        Text {
            id: source
            textFormat: Text.PlainText
            objectName: "tessory.account.cli.source"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - trailing.width - 5
            elide: Text.ElideRight
            leftPadding: 16
            text: row.compact ? row.plugins.cliCompactTitle : row.plugins.cliTitle
            color: "#99ffffff"
            font.pixelSize: 11
            // A title short of room shrinks to 0.8 of its size before it is cut.
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 9
            readonly property real layoutMinimumPixelSize: 9
            font.weight: Font.Medium
            Accessible.role: Accessible.Button
            Accessible.name: row.plugins.cliTitle
            Accessible.description: row.plugins.cliSourceHelp
            Accessible.onPressAction: row.showsDetails = !row.showsDetails
            HoverHandler { id: sourceHover }
            HelpTip {
                target: source
                text: row.plugins.cliSourceHelp
                shown: sourceHover.hovered && !row.showsDetails
            }
            // The terminal's mark.
            ShellIcon {
                objectName: "tessory.account.cli.source.symbol"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                role: "terminal"
                width: 12
                height: 12
                color: parent.color
                preserveForeground: true
                Accessible.ignored: true
            }
            MouseArea {
                anchors.fill: parent
                onClicked: row.showsDetails = !row.showsDetails
            }
        }
        Row {
            id: trailing
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            ShellTextButton {
                objectName: "tessory.account.cli.upgrade"
                visible: row.plugins.cliControl === "upgrade"
                label: row.plugins.cliUpgradeTitle
                icon: row.compact ? "circle-arrow-up" : ""
                // The accent's light form, as the guide link on the dark panel.
                foreground: "#64d2ff"
                help: row.plugins.cliUpgradeTooltip
                onActivated: row.plugins.upgradeCommandLine()
            }
            // The small busy indicator, named by the status it stands for,
            // and while upgrading on a roomy row the status beside it.
            Row {
                objectName: "tessory.account.cli.progress"
                visible: row.plugins.cliControl === "progress" || row.plugins.cliControl === "progressWithText"
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5
                Accessible.role: Accessible.ProgressBar
                Accessible.name: row.plugins.cliStatus
                BusyIndicatorDot {
                    objectName: "tessory.account.cli.progress.indicator"
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.ignored: true
                }
                Text {
                    textFormat: Text.PlainText
                    visible: row.plugins.cliControl === "progressWithText" && !row.compact
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.plugins.cliStatus
                    color: "#99ffffff"
                    font.pixelSize: 11
                    Accessible.ignored: true
                }
            }
            // The phase's symbol from the catalogue.
            IconButton {
                objectName: "tessory.account.cli.phase"
                visible: row.plugins.cliControl === "guide" || row.plugins.cliControl === "failure"
                         || row.plugins.cliControl === "updated"
                width: 24
                height: 24
                iconSize: 13
                role: row.plugins.cliControl === "updated" ? "circle-check"
                    : row.plugins.cliControl === "failure" ? "circle-alert" : "circle-arrow-up"
                label: row.plugins.cliStatus
                help: row.plugins.cliStatus
                onActivated: row.showsDetails = true
            }
        }
    }

    // The details popover, its arrow on its bottom edge pointing at the
    // source button.
    Rectangle {
        id: popover
        visible: row.showsDetails
        x: 0
        y: -height - 7
        width: 300
        height: details.implicitHeight + 24
        radius: 8
        color: "#2c2c2e"
        border.color: Qt.rgba(1, 1, 1, 0.18)
        border.width: 1
        Rectangle {
            width: 10; height: 10
            rotation: 45
            x: 24
            y: parent.height - 5
            color: popover.color
            border.color: popover.border.color
            border.width: 1
            // Its upper half hides under the popover's body.
            z: -1
        }
        Column {
            id: details
            objectName: "tessory.account.cli.details"
            x: 12
            y: 12
            width: 300 - 24
            spacing: 8
            Repeater {
                model: row.plugins.cliInstallations
                Column {
                    spacing: 3
                    Text {
                        text: modelData.line
                        color: modelData.secondary ? "#99ffffff" : "white"
                        font.pixelSize: 12
                        textFormat: Text.PlainText
                    }
                    Text { visible: modelData.note !== ""; text: modelData.note; color: "#99ffffff"; font.pixelSize: 11; textFormat: Text.PlainText }
                    TextEdit {
                        visible: modelData.path !== ""; text: modelData.path; color: "#99ffffff"; font.pixelSize: 11
                        textFormat: TextEdit.PlainText; readOnly: true; selectByMouse: true
                    }
                }
            }
            WrappedText {
                textFormat: Text.PlainText
                visible: row.plugins.cliStatus !== ""
                width: details.width
                wrapMode: Text.Wrap
                plainText: row.plugins.cliStatus
                color: "#99ffffff"
                // The popover's own size, as the installations above it.
                font.pixelSize: 12
            }
            Row {
                spacing: 12
                ShellTextButton {
                    label: row.plugins.cliCheckAgainTitle
                    enabled: !row.plugins.cliBusy
                    onActivated: row.plugins.checkCommandLine()
                }
                Text {
                    objectName: "tessory.account.cli.guide"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "<a href=\"" + row.plugins.cliGuide + "\"><font color=\"#64d2ff\">" + row.plugins.cliGuideTitle + "</font></a>"
                    textFormat: Text.RichText
                    // A link stands out on the dark panel in the accent's light form.
                    color: "#64d2ff"
                    linkColor: "#64d2ff"
                    // The popover's callout size, as the button beside it.
                    font.pixelSize: 13
                    onLinkActivated: function(link) { Qt.openUrlExternally(link) }
                }
            }
        }
    }
}
