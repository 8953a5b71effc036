// The expanded accounts card: the tab row (accounts, settings, manage) over
// the chosen tab, as panelModel.dashboard.accountInline() decided: the
// accounts themselves, the pool's switch with its note, or the saved
// accounts with their removal.
import QtQuick
import ".."
import "../accounts"
import "../settings"

Column {
    id: inline
    required property var dashboardModel
    readonly property var v: (dashboardModel.values, panelModel.accounts.header, dashboardModel.accountInline())
    // The header row's width: the card sets the collapse beside it.
    property real headerWidth: width
    // The card drawn around it, as the accounts' grid measures its room in.
    property real cardWidth: 0
    property real cardHeight: 0
    // The card's header band and its spacing above the content: the tab
    // row and its gap of 8 take exactly that, so the tabs' content keeps the
    // room the card measured for it.
    property real headerBand: 24
    objectName: "tessory.workspace.accounts.inline"
    spacing: 8
    enabled: !inline.v.locked

    Row {
        objectName: "tessory.workspace.accounts.tabs"
        width: inline.headerWidth
        height: Math.max(inline.headerBand - inline.spacing, 16)
        spacing: 10
        enabled: !inline.v.tabsDisabled
        opacity: enabled ? 1 : 0.45
        Repeater {
            model: [["summary", 0], ["settings", 1], ["management", 2]]
            delegate: Text {
                required property var modelData
                textFormat: Text.PlainText
                objectName: "tessory.workspace.accounts.tab." + modelData[0]
                anchors.verticalCenter: parent.verticalCenter
                text: inline.v.tabLabels[modelData[1]]
                color: inline.v.tab === modelData[0] ? "white" : "#99ffffff"
                font.pixelSize: 12
                font.weight: inline.v.tab === modelData[0] ? Font.Bold : Font.Normal
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: inline.dashboardModel.setAccountInlineRoute(modelData[0])
                MouseArea {
                    anchors.fill: parent
                    onClicked: inline.dashboardModel.setAccountInlineRoute(parent.modelData[0])
                }
            }
        }
    }

    Loader {
        width: inline.width
        height: Math.max(inline.height - y, 0)
        sourceComponent: inline.v.tab === "summary" ? summary : inline.v.tab === "settings" ? settings : management
    }

    Component {
        id: summary
        AccountsPage {
            accountsExpanded: true
            cardWidth: inline.cardWidth
            cardHeight: inline.cardHeight
        }
    }
    // The settings and the management tabs scroll, with the cue of a scroll view.
    component TabScroll: Item {
        id: tabScroll
        default property alias content: stack.data
        property alias stack: stack
        property alias flickable: tabFlick
        Flickable {
            id: tabFlick
            objectName: "tessory.workspace.accounts.tab-scroll"
            anchors.fill: parent
            contentHeight: stack.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Column {
                id: stack
                width: tabFlick.width
                spacing: 12
            }
        }
        ScrollCue {
            objectName: "tessory.workspace.accounts.tab-scroll.scroll-cue"
            flickable: tabFlick
        }
    }

    Component {
        id: settings
        TabScroll {
            WrappedText {
                textFormat: Text.PlainText
                width: parent.width
                plainText: inline.v.note
                color: "#99ffffff"
                font.pixelSize: 11
                wrapMode: Text.Wrap
            }
            Item {
                width: parent.width
                height: toggle.height
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: inline.v.poolStatus
                    color: "white"
                    font.pixelSize: 12
                }
                SettingsSwitch {
                    id: toggle
                    anchors.right: parent.right
                    identifier: "tessory.settings.plugin.chatgpt"
                    // The label is hidden; it names the switch for assistive tools.
                    text: ""
                    accessibleName: inline.v.poolLabel
                    help: inline.v.poolHelp
                    on: inline.v.poolOn
                    enabled: inline.v.poolCanChange
                    onToggled: on => inline.dashboardModel.setAccountPoolEnabled(on)
                }
            }
        }
    }
    Component {
        id: management
        TabScroll {
            id: rows
            WrappedText {
                textFormat: Text.PlainText
                visible: text.length > 0
                width: parent.width
                plainText: inline.v.enablePluginFirst || inline.v.placeholder || ""
                color: "#99ffffff"
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
            Repeater {
                model: inline.v.rows
                delegate: Item {
                    required property var modelData
                    width: rows.width
                    height: Math.max(label.implicitHeight, remove.implicitHeight)
                    Column {
                        id: label
                        anchors.left: parent.left
                        anchors.right: remove.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        WrappedText {
                            id: name
                            textFormat: Text.PlainText
                            width: parent.width
                            plainText: modelData.name
                            color: "white"
                            font.pixelSize: 12
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        // The e-mail of a row whose name another row shares.
                        WrappedText {
                            objectName: "tessory.workspace.accounts.email." + modelData.id
                            visible: (modelData.tellApart || "") !== ""
                            textFormat: Text.PlainText
                            width: parent.width
                            plainText: modelData.tellApart || ""
                            color: "#b0b0b0"
                            font.pixelSize: 11
                            wrapMode: Text.WrapAnywhere
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                    }
                    AccountButton {
                        id: remove
                        objectName: "tessory.workspace.accounts.remove." + modelData.id
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.removeLabel
                        destructive: true
                        enabled: !modelData.removeDisabled
                        onClicked: panelModel.accounts.requestRemoval(modelData.id)
                    }
                }
            }
        }
    }
}
