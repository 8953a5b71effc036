// The compact header of the accounts card: the ChatGPT mark, then the
// running operation with its cancel button, the discovered login's question,
// or the recognition line; then the add button, the pager and the status
// refresh.
import QtQuick
import ".."

Item {
    id: header

    property var model: panelModel.accounts
    readonly property var values: model.header
    // The row's form (AccountsModel.headerForm): its spacing and the frames
    // of its icons, smaller in the narrow form.
    property var form: ({})
    readonly property bool narrow: form.narrow === true
    readonly property real itemSpacing: form.spacing !== undefined ? form.spacing : 8

    // A status line that does not fit beside the controls is shown whole
    // below them instead (never cut, never twice), so a refusal's remedy is
    // never hidden.
    readonly property real logoRoom: logo.width + status.spacing
    readonly property bool operationCut: header.values.statusKind === "operation"
                                         && operationText.implicitWidth > header.width - controls.width - cancelButton.width - 18 - logoRoom
    readonly property bool recognitionCut: header.values.statusKind === "recognition"
                                           && recognitionText.implicitWidth > header.width - controls.width - 12 - logoRoom
    readonly property bool statusCut: operationCut || recognitionCut
    implicitHeight: 22 + (whole.visible ? whole.implicitHeight + 4 : 0)

    Row {
        id: status
        anchors.left: parent.left
        y: (22 - height) / 2
        spacing: header.itemSpacing

        // The service's mark; its help names the accounts, it is hidden from
        // assistive technology (the card says the same).
        Item {
            id: logo
            objectName: "tessory.account.header-logo"
            width: header.form.logoWidth || 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
            Accessible.description: header.values.logoHelp || ""
            ShellIcon {
                anchors.fill: parent
                role: "chatgpt"
                color: "white"
                preserveForeground: true
                Accessible.ignored: true
            }
            HoverHandler { id: logoHover }
            HelpTip {
                target: logo
                text: header.values.logoHelp || ""
                shown: logoHover.hovered
            }
        }
        Text {
            id: operationText
            objectName: "tessory.account.operation.status"
            visible: header.values.statusKind === "operation" && !header.operationCut
            text: header.values.statusText
            textFormat: Text.PlainText
            color: "#b0b0b0"
            // The caption size of the status lines.
            readonly property real layoutMinimumPixelSize: 10
            font.pixelSize: 10
        }
        AccountButton {
            id: cancelButton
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
            id: recognitionText
            objectName: "tessory.account.gui-display-status"
            visible: header.values.statusKind === "recognition" && !header.recognitionCut
            text: header.values.statusText
            textFormat: Text.PlainText
            color: "#b0b0b0"
            readonly property real layoutMinimumPixelSize: 10
            font.pixelSize: 10
        }
    }

    Text {
        id: whole
        objectName: "tessory.account.status-whole"
        visible: header.statusCut
        y: 26
        width: header.width
        text: visible ? (header.values.statusText || "") : ""
        textFormat: Text.PlainText
        color: "#b0b0b0"
        font.pixelSize: 11
        wrapMode: Text.Wrap
    }

    Row {
        id: controls
        anchors.right: parent.right
        y: (22 - height) / 2
        spacing: header.itemSpacing

        AccountButton {
            objectName: "tessory.account.add-header"
            width: header.form.addWidth || 18
            height: 18
            restOpacity: 0
            icon: "plus"
            fontSize: 13
            name: header.values.addLabel
            enabled: header.values.addEnabled
            help: header.values.addLabel
            onClicked: header.model.openAdd()
        }
        AccountButton {
            objectName: "tessory.account.page.previous"
            width: header.form.arrowWidth || 20
            height: 18
            restOpacity: 0
            visible: header.values.pagerVisible
            enabled: !header.values.previousDisabled
            icon: "chevron-left"
            fontSize: 12
            name: header.values.previousLabel
            help: header.values.previousLabel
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
            // In the narrow form it may shrink to fit (never under 8).
            fontSizeMode: header.form.overflowReadAccess === true ? Text.HorizontalFit : Text.FixedSize
            minimumPixelSize: Math.floor(10 * (header.form.indicatorMinimumScale || 1))
        }
        AccountButton {
            objectName: "tessory.account.page.next"
            width: header.form.arrowWidth || 20
            height: 18
            restOpacity: 0
            visible: header.values.pagerVisible
            enabled: !header.values.nextDisabled
            icon: "chevron-right"
            fontSize: 12
            name: header.values.nextLabel
            help: header.values.nextLabel
            onClicked: header.model.movePage(1)
        }
        AccountButton {
            objectName: "tessory.account.update-status"
            // Its icon's own width where the form gives it no frame.
            width: header.form.refreshWidth > 0 ? header.form.refreshWidth : iconRoom + 2
            height: 18
            restOpacity: 0
            icon: "refresh-cw"
            fontSize: 13
            name: header.values.refreshLabel
            enabled: header.values.refreshEnabled
            help: header.values.refreshLabel
            onClicked: header.model.refreshAll()
        }
        AccountButton {
            id: moreButton
            objectName: "tessory.account.workspace-more"
            width: header.form.moreWidth || 20
            height: 18
            restOpacity: 0
            icon: "ellipsis"
            fontSize: 15
            name: header.values.moreLabel
            enabled: !header.values.moreDisabled
            // The menu it opens says the same; its tip would cover the menu.
            help: moreMenu.active ? "" : header.values.moreHelp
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
        objectName: "tessory.account.workspace-more.holder"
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
            // A menu: drawn over the grid on purpose.
            readonly property bool layoutOverlay: true
            width: Math.max(entries.implicitWidth + 16, 120)
            height: entries.implicitHeight + 12
            radius: 6
            color: "#1c1c1e"
            border.color: Qt.rgba(1, 1, 1, 0.2)
            Column {
                id: entries
                anchors.centerIn: parent
                spacing: 4
                // The section's texts wrap at a menu's width: the menu opens
                // leftwards from the header's end and stays inside the panel.
                Text {
                    textFormat: Text.PlainText
                    objectName: "tessory.account.workspace-more.host"
                    visible: header.values.moreSectionVisible
                    width: Math.min(implicitWidth, 220)
                    text: header.values.moreSectionText
                    wrapMode: Text.Wrap
                    color: "white"
                    font.pixelSize: 11
                }
                Text {
                    textFormat: Text.PlainText
                    visible: header.values.moreSectionVisible && text.length > 0
                    width: Math.min(implicitWidth, 220)
                    text: header.values.moreSectionHint
                    wrapMode: Text.Wrap
                    color: "#b0b0b0"
                    font.pixelSize: 11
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
