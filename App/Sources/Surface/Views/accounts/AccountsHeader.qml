// The compact header of the accounts card: the running operation with its
// cancel button, the discovered login's question, or the recognition line;
// then the add button, the pager and the status refresh.
import QtQuick

Item {
    id: header

    property var model: panelModel.accounts
    readonly property var values: model.header

    implicitHeight: 22

    Row {
        id: status
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        Text {
            textFormat: Text.PlainText
            objectName: "tessory.account.operation.status"
            visible: header.values.statusKind === "operation"
            text: header.values.statusText
            color: "#b0b0b0"
            font.pixelSize: 10
            elide: Text.ElideRight
            width: Math.min(implicitWidth, header.width - 160)
        }
        AccountButton {
            objectName: "tessory.account.operation.cancel"
            visible: header.values.statusKind === "operation"
            text: header.values.cancelTitle
            onClicked: header.model.cancelOperation()
        }
        Text {
            textFormat: Text.PlainText
            visible: header.values.statusKind === "discovered"
            text: header.values.statusText
            color: "white"
            font.pixelSize: 10
        }
        AccountButton {
            objectName: "tessory.account.discovered-add.allow"
            visible: header.values.statusKind === "discovered"
            enabled: header.values.discoveredEnabled
            text: header.values.discoveredAllow
            onClicked: header.model.allowDiscoveredLogin()
        }
        AccountButton {
            objectName: "tessory.account.discovered-add.reject"
            visible: header.values.statusKind === "discovered"
            enabled: header.values.discoveredEnabled
            text: header.values.discoveredReject
            onClicked: header.model.rejectDiscoveredLogin()
        }
        Text {
            textFormat: Text.PlainText
            objectName: "tessory.account.gui-display-status"
            visible: header.values.statusKind === "recognition"
            text: header.values.statusText
            color: "#b0b0b0"
            font.pixelSize: 10
            elide: Text.ElideRight
            width: Math.min(implicitWidth, header.width - 120)
        }
    }

    Row {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        AccountButton {
            objectName: "tessory.account.add-header"
            text: "+"
            enabled: header.values.addEnabled
            help: header.values.addLabel
            onClicked: header.model.openAdd()
        }
        AccountButton {
            objectName: "tessory.account.page.previous"
            visible: header.values.pagerVisible
            enabled: !header.values.previousDisabled
            text: "‹"
            onClicked: header.model.movePage(-1)
        }
        Text {
            textFormat: Text.PlainText
            objectName: "tessory.account.page.indicator"
            visible: header.values.pagerVisible
            anchors.verticalCenter: parent.verticalCenter
            text: header.values.pageIndicator
            color: "#b0b0b0"
            font.pixelSize: 10
        }
        AccountButton {
            objectName: "tessory.account.page.next"
            visible: header.values.pagerVisible
            enabled: !header.values.nextDisabled
            text: "›"
            onClicked: header.model.movePage(1)
        }
        AccountButton {
            objectName: "tessory.account.update-status"
            text: "⟳"
            enabled: header.values.refreshEnabled
            help: header.values.refreshLabel
            onClicked: header.model.refreshAll()
        }
        AccountButton {
            id: moreButton
            objectName: "tessory.account.workspace-more"
            text: "…"
            enabled: !header.values.moreDisabled
            help: header.values.moreHelp
            onClicked: moreMenu.active = !moreMenu.active
        }
        AccountButton {
            objectName: "tessory.account.pending-retry"
            visible: header.values.retryVisible
            enabled: !header.values.busy
            text: header.values.retryLabel
            onClicked: header.model.retrySave()
        }
    }

    // The "more" menu, built only while open: the host section while the
    // desktop login is unconfirmed, then each entry, checked again when
    // chosen. It closes with the choice, or when the menu turns disabled.
    Loader {
        id: moreMenu
        z: 20
        active: false
        anchors.right: parent.right
        anchors.top: parent.bottom
        anchors.topMargin: 4
        onActiveChanged: if (active && header.values.moreDisabled) active = false
        Connections {
            target: header.model
            function onHeaderChanged() { if (header.values.moreDisabled) moreMenu.active = false }
        }
        sourceComponent: Rectangle {
            objectName: "tessory.account.workspace-more.menu"
            width: Math.max(entries.implicitWidth + 16, 120)
            height: entries.implicitHeight + 12
            radius: 6
            color: "#1c1c1e"
            border.color: Qt.rgba(1, 1, 1, 0.2)
            Column {
                id: entries
                anchors.centerIn: parent
                spacing: 4
                Text {
                    textFormat: Text.PlainText
                    objectName: "tessory.account.workspace-more.host"
                    visible: header.values.moreSectionVisible
                    text: header.values.moreSectionText
                    color: "white"
                    font.pixelSize: 10
                }
                Text {
                    textFormat: Text.PlainText
                    visible: header.values.moreSectionVisible && text.length > 0
                    text: header.values.moreSectionHint
                    color: "#b0b0b0"
                    font.pixelSize: 9
                }
                Rectangle {
                    visible: header.values.moreSectionVisible
                    width: parent.width
                    height: 1
                    color: Qt.rgba(1, 1, 1, 0.2)
                }
                Repeater {
                    model: header.values.moreItems
                    delegate: AccountButton {
                        objectName: modelData.id
                        text: modelData.title
                        enabled: !modelData.disabled
                        onClicked: {
                            moreMenu.active = false
                            header.model.performMore(modelData.id)
                        }
                    }
                }
            }
        }
    }
}
