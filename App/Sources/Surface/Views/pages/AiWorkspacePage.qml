// The AI page: a header with the back button and the switch between the AI
// capabilities (the daily news settings) and the free offers, then the chosen
// page. Every text and value comes from panelModel.ai; the switch asks the
// controller, which sets the page.
import QtQuick
import "../ai"
import "../news"
import ".."

Item {
    id: page
    objectName: "tessory.ai.content"
    property var ai: panelModel.ai
    implicitWidth: 720
    implicitHeight: 460

    Component.onCompleted: ai.setPresented(true)
    Component.onDestruction: ai.setPresented(false)

    Item {
        id: header
        width: page.width
        height: 36
        Rectangle {
            id: back
            objectName: "tessory.ai.back"
            width: 36
            height: 28
            anchors.verticalCenter: parent.verticalCenter
            radius: 6
            color: backArea.containsMouse ? Qt.rgba(1, 1, 1, 0.10) : "transparent"
            Accessible.role: Accessible.Button
            Accessible.name: page.ai.texts.back
            Accessible.description: page.ai.texts.back
            Accessible.onPressAction: page.ai.goBack()
            ShellIcon {
                anchors.centerIn: parent
                role: "chevron-left"
                width: 16
                height: 16
                color: "white"
                preserveForeground: true
                interactive: true
                buttonHovered: backArea.containsMouse
                Accessible.ignored: true
            }
            MouseArea { id: backArea; anchors.fill: parent; hoverEnabled: true; onClicked: page.ai.goBack() }
            HelpTip { target: back; text: page.ai.texts.back; shown: backArea.containsMouse }
        }
        Row {
            objectName: "tessory.ai.pages"
            anchors.centerIn: parent
            spacing: 2
            Accessible.role: Accessible.PageTabList
            Accessible.name: page.ai.texts.pages
            Repeater {
                model: ["capabilities", "offers"]
                delegate: Rectangle {
                    required property string modelData
                    width: page.ai.pageSwitchOptionWidth(page.width)
                    height: 26
                    radius: 6
                    color: page.ai.page === modelData ? Qt.rgba(1, 1, 1, 0.18) : Qt.rgba(1, 1, 1, 0.05)
                    Accessible.role: Accessible.PageTab
                    Accessible.name: page.ai.texts[modelData]
                    // The shown page's option says it is the chosen one.
                    Accessible.selectable: true
                    Accessible.selected: page.ai.page === modelData
                    Accessible.onPressAction: page.ai.selectPage(modelData)
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: page.ai.texts[parent.modelData]
                        color: "white"
                        font.pixelSize: 12
                    }
                    MouseArea { anchors.fill: parent; onClicked: page.ai.selectPage(parent.modelData) }
                }
            }
        }
    }
    Rectangle { id: divider; anchors.top: header.bottom; width: page.width; height: 1; color: Qt.rgba(1, 1, 1, 0.12) }

    Loader {
        anchors.top: divider.bottom
        anchors.bottom: page.bottom
        width: page.width
        sourceComponent: page.ai.page === "offers" ? offers : capabilities
    }
    Component {
        id: offers
        FreeOffersPage { ai: page.ai }
    }
    Component {
        id: capabilities
        Item {
            Flickable {
                id: capabilitiesScroller
                objectName: "tessory.ai.capabilities"
                anchors.fill: parent
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                contentHeight: settings.height + 40
                // The digest's settings, when the digest runs here.
                Loader {
                    id: settings
                    x: Math.max(20, (parent.width - width) / 2)
                    y: 20
                    width: Math.min(700, page.width - 40)
                    active: panelModel.news.available && panelModel.news.settings.title !== undefined
                    sourceComponent: WorkspaceDailyNewsSettings { width: settings.width }
                }
                // Without the digest here, the page says so instead of
                // showing nothing.
                WrappedText {
                    objectName: "tessory.ai.capabilities.empty"
                    visible: !settings.active
                    x: 20
                    y: 20
                    width: page.width - 40
                    plainText: page.ai.available ? page.ai.texts.newsUnavailable : page.ai.texts.unavailable
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: "#8e8e93"
                    font.pixelSize: 13
                }
            }
            // Where the settings run past the panel's edge.
            ScrollCue {
                objectName: "tessory.ai.capabilities.cue"
                flickable: capabilitiesScroller
            }
        }
    }
}
