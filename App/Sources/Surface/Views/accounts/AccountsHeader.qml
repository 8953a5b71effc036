// The compact header of the accounts card: the ChatGPT mark, then the
// running operation with its cancel button, the discovered login's question,
// or the recognition line; then the add button, the pager and the status
// refresh. The add and refresh buttons are the panel's icon buttons (a bare
// symbol whose disc lights in green or blue under the pointer), the pager's
// arrows plain symbols, the "more" symbol moves with the pointer as the
// workspace's buttons do; Tab reaches each, Return or Space press it.
import QtQuick
import ".."
import "../dashboard"

Item {
    id: header

    property var model: panelModel.accounts
    readonly property var values: model.header
    // The row's form (AccountsModel.headerForm): its spacing and the frames
    // of its icons, smaller in the narrow form.
    property var form: ({})
    readonly property bool narrow: form.narrow === true
    readonly property real itemSpacing: form.spacing !== undefined ? form.spacing : 8
    // The mark keeps its gap to the status text beside it.
    readonly property real logoGap: form.logoGap !== undefined ? form.logoGap : itemSpacing

    // A status line that does not fit beside the controls is shown whole
    // below them instead (never cut, never twice), so a refusal's remedy is
    // never hidden.
    readonly property real logoRoom: logo.width + Math.max(header.logoGap, status.spacing)
    readonly property bool operationCut: header.values.statusKind === "operation"
                                         && operationText.implicitWidth > header.width - controls.width - cancelButton.width - 18 - logoRoom
    readonly property bool recognitionCut: header.values.statusKind === "recognition"
                                           && recognitionText.implicitWidth > header.width - controls.width - 12 - logoRoom
    readonly property bool statusCut: operationCut || recognitionCut
    implicitHeight: 18 + (whole.visible ? whole.implicitHeight + 4 : 0)

    Row {
        id: status
        anchors.left: parent.left
        y: (18 - height) / 2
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
        // Widens the mark's gap to `logoGap` (the row's spacing stands on both sides).
        Item {
            visible: header.logoGap > 2 * header.itemSpacing
            width: header.logoGap - 2 * header.itemSpacing
            height: 1
        }
        Text {
            id: operationText
            // The name goes to the whole line below while this one is cut.
            objectName: header.operationCut ? "" : "tessory.account.operation.status"
            visible: header.values.statusKind === "operation" && !header.operationCut
            text: header.values.statusText
            textFormat: Text.PlainText
            color: "#b0b0b0"
            // The caption size of the status lines.
            readonly property real layoutMinimumPixelSize: 10
            font.pixelSize: 10
        }
        // The running operation's cancel: its words alone, no plate, which
        // brighten, grow and lift under the pointer as the workspace's
        // buttons do.
        Item {
            id: cancelButton
            objectName: "tessory.account.operation.cancel"
            visible: header.values.statusKind === "operation"
            enabled: header.values.cancelEnabled !== false
            readonly property string text: header.values.cancelTitle || ""
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: Math.ceil(cancelLabel.implicitWidth) + 4
            implicitHeight: 18
            opacity: enabled ? 1 : 0.45
            activeFocusOnTab: enabled
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.focusable: true
            Accessible.onPressAction: if (enabled) header.model.cancelOperation()
            Keys.onPressed: function (event) {
                if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter && event.key !== Qt.Key_Space) return
                event.accepted = true
                if (!event.isAutoRepeat && cancelButton.enabled) header.model.cancelOperation()
            }
            WorkspaceProfileFeedback {
                id: cancelFeedback
                enabled: cancelButton.enabled
                hovered: cancelMouse.containsMouse
                pressed: cancelMouse.pressed
            }
            Text {
                id: cancelLabel
                objectName: "label"
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: cancelButton.text
                color: cancelFeedback.white(0.85)
                font.pixelSize: 11
                scale: cancelFeedback.motion.scale
                transform: Translate { y: cancelFeedback.motion.offsetY }
            }
            FocusRing { visible: cancelButton.activeFocus }
            MouseArea {
                id: cancelMouse
                anchors.fill: parent
                hoverEnabled: true
                enabled: cancelButton.enabled
                onClicked: header.model.cancelOperation()
            }
        }
        // The discovered login's question: a menu whose entries continue to
        // the official sign-in or decline it.
        Text {
            id: discoveredButton
            objectName: "tessory.account.discovered-add"
            visible: header.values.statusKind === "discovered"
            enabled: header.values.discoveredEnabled === true
            text: header.values.statusText
            textFormat: Text.PlainText
            color: "white"
            opacity: enabled ? (discoveredMouse.pressed ? 0.7 : 1) : 0.45
            font.pixelSize: 10
            font.underline: enabled && discoveredMouse.containsMouse
            activeFocusOnTab: enabled
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: text
            Accessible.focusable: true
            Accessible.onPressAction: if (enabled) discoveredButton.toggle()
            function toggle() { discoveredMenu.active = !discoveredMenu.active }
            Keys.onPressed: function (event) {
                if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter && event.key !== Qt.Key_Space) return
                event.accepted = true
                if (!event.isAutoRepeat && discoveredButton.enabled) discoveredButton.toggle()
            }
            FocusRing { visible: discoveredButton.activeFocus }
            MouseArea {
                id: discoveredMouse
                anchors.fill: parent
                hoverEnabled: true
                enabled: discoveredButton.enabled
                onClicked: discoveredButton.toggle()
            }
        }
        Text {
            id: recognitionText
            // The name goes to the whole line below while this one is cut.
            objectName: header.recognitionCut ? "" : "tessory.account.gui-display-status"
            visible: header.values.statusKind === "recognition" && !header.recognitionCut
            text: header.values.statusText
            textFormat: Text.PlainText
            color: "#b0b0b0"
            readonly property real layoutMinimumPixelSize: 10
            font.pixelSize: 10
            // The switch target and the notice behind the line, else how the
            // current login is observed.
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.description: header.values.statusHelp || ""
            HoverHandler { id: recognitionHover }
            HelpTip { target: recognitionText; text: header.values.statusHelp || ""; shown: recognitionHover.hovered }
        }
    }

    WrappedText {
        id: whole
        // A line shown whole is the same line: its name, and a recognition
        // line's help, go with it.
        objectName: header.recognitionCut ? "tessory.account.gui-display-status"
                    : header.operationCut ? "tessory.account.operation.status" : "tessory.account.status-whole"
        visible: header.statusCut
        y: 22
        width: header.width
        plainText: visible ? (header.values.statusText || "") : ""
        textFormat: Text.PlainText
        color: "#b0b0b0"
        font.pixelSize: 11
        wrapMode: Text.Wrap
        readonly property string help: header.recognitionCut ? (header.values.statusHelp || "") : ""
        Accessible.role: Accessible.StaticText
        Accessible.name: plainText
        Accessible.description: help
        HoverHandler { id: wholeHover; enabled: whole.help !== "" }
        HelpTip { target: whole; text: whole.help; shown: wholeHover.hovered && whole.help !== "" }
    }

    Row {
        id: controls
        anchors.right: parent.right
        y: (18 - height) / 2
        spacing: header.itemSpacing

        HeaderIconButton {
            id: addButton
            objectName: "tessory.account.add-header"
            width: header.form.addWidth || 18
            height: 18
            role: "plus"
            iconSize: 12
            accent: "#30d158"
            feedbackDiameter: 17
            label: header.values.addLabel || ""
            enabled: header.values.addEnabled === true
            help: header.values.addLabel || ""
            onActivated: header.model.openAdd()
        }
        // The pager keeps its arrows and its page number close together.
        Row {
            objectName: "tessory.account.pager"
            visible: header.values.pagerVisible === true
            anchors.verticalCenter: parent.verticalCenter
            spacing: header.form.pagerSpacing || 2
            HeaderIconButton {
                id: previousButton
                objectName: "tessory.account.page.previous"
                width: header.form.arrowWidth || 20
                height: 18
                visible: header.values.pagerVisible === true
                enabled: !header.values.previousDisabled
                role: "chevron-left"
                iconSize: 11
                label: header.values.previousLabel || ""
                help: header.values.previousLabel || ""
                onActivated: header.model.movePage(-1)
            }
            Text {
                id: pageIndicator
                textFormat: Text.PlainText
                objectName: "tessory.account.page.indicator"
                visible: header.values.pagerVisible
                anchors.verticalCenter: parent.verticalCenter
                text: header.values.pageIndicator
                color: "#b0b0b0"
                // What the row leaves it beside the mark and the other
                // controls; in the narrow form it shrinks to fit there
                // (never under 8), in the wide one it keeps its size.
                readonly property real room: header.width - header.logoRoom - addButton.width - previousButton.width
                                             - nextButton.width - refreshButton.width - moreButton.width
                                             - 2 * parent.spacing - 3 * controls.spacing
                font.pixelSize: header.model.pageIndicatorPixelSize(text, room, header.form.indicatorMinimumScale || 1)
            }
            HeaderIconButton {
                id: nextButton
                objectName: "tessory.account.page.next"
                width: header.form.arrowWidth || 20
                height: 18
                visible: header.values.pagerVisible === true
                enabled: !header.values.nextDisabled
                role: "chevron-right"
                iconSize: 11
                label: header.values.nextLabel || ""
                help: header.values.nextLabel || ""
                onActivated: header.model.movePage(1)
            }
        }
        HeaderIconButton {
            id: refreshButton
            objectName: "tessory.account.update-status"
            // The symbol's own width where the form gives it no frame.
            width: header.form.refreshWidth > 0 ? header.form.refreshWidth : 14
            height: 18
            role: "refresh-cw"
            iconSize: 12
            accent: "#0a84ff"
            feedbackDiameter: 17
            label: header.values.refreshLabel || ""
            enabled: header.values.refreshEnabled === true
            // Why it waits, while an update installs; else what it does.
            help: header.values.refreshHelp || header.values.refreshLabel || ""
            onActivated: header.model.refreshAll()
        }
        // "More": the symbol at the frame's trailing edge, which brightens,
        // grows and lifts under the pointer as the workspace's buttons do.
        Item {
            id: moreButton
            objectName: "tessory.account.workspace-more"
            width: header.form.moreWidth || 20
            height: 18
            enabled: !header.values.moreDisabled
            opacity: enabled ? 1 : 0.45
            activeFocusOnTab: enabled
            readonly property string label: header.values.moreLabel || ""
            // The recognition state and how the login is observed; the tip
            // waits while the menu is open, as it would cover the menu.
            readonly property string help: header.values.moreHelp || ""
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: label
            Accessible.description: help
            Accessible.focusable: true
            Accessible.onPressAction: if (enabled) moreButton.toggle()
            function toggle() { moreMenu.active = !moreMenu.active }
            Keys.onPressed: function (event) {
                if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter && event.key !== Qt.Key_Space) return
                event.accepted = true
                if (!event.isAutoRepeat && moreButton.enabled) moreButton.toggle()
            }
            WorkspaceProfileFeedback {
                id: moreFeedback
                enabled: moreButton.enabled
                hovered: moreMouse.containsMouse
                // The label brightens under the pointer; a press does not move it.
                pressed: false
            }
            // The feedback's lift and growth move a holder, so the symbol
            // keeps its own effects (the ellipsis' bounce) on itself.
            Item {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                scale: moreFeedback.motion.scale
                transform: Translate { y: moreFeedback.motion.offsetY }
                ShellIcon {
                    objectName: "iconButtonIcon"
                    anchors.fill: parent
                    role: "ellipsis"
                    color: "white"
                    interactive: true
                    enabled: moreButton.enabled
                    buttonHovered: moreMouse.containsMouse
                    buttonPressed: moreMouse.pressed
                    brightness: moreFeedback.motion.brightness
                }
            }
            FocusRing { visible: moreButton.activeFocus }
            MouseArea {
                id: moreMouse
                anchors.fill: parent
                hoverEnabled: true
                enabled: moreButton.enabled
                onClicked: moreButton.toggle()
            }
            HoverHandler { id: moreHover }
            HelpTip { target: moreButton; text: moreButton.help; shown: moreHover.hovered && !moreMenu.active }
        }
    }

    // An icon button of the header that the keyboard reaches too.
    component HeaderIconButton: IconButton {
        id: iconButton
        // The header's ground in the home's card, lighter than the panel's.
        ground: "#3f3f3f"
        activeFocusOnTab: enabled
        Accessible.focusable: true
        Keys.onPressed: function (event) {
            if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter && event.key !== Qt.Key_Space) return
            event.accepted = true
            if (!event.isAutoRepeat && iconButton.enabled) iconButton.activated()
        }
        FocusRing { visible: iconButton.activeFocus }
    }
    // The keyboard's ring, inside the button's edge.
    component FocusRing: Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        z: 2
        radius: 5
        color: "transparent"
        border.color: "white"
        border.width: 2
        enabled: false
        Accessible.ignored: true
    }

    // The discovered login's menu, built only while open: the question, then
    // its two answers. It closes with the choice, or when it turns disabled.
    Loader {
        id: discoveredMenu
        objectName: "tessory.account.discovered-add.holder"
        z: 20
        active: false
        x: Math.max(0, Math.min(status.x + discoveredButton.x, header.width - (item ? item.width : 0)))
        anchors.top: parent.bottom
        anchors.topMargin: 4
        // Open only while the question shows and takes a press; it closes
        // as soon as it does not (its values are read after they changed).
        readonly property bool allowed: header.values.discoveredEnabled === true
                                        && header.values.statusKind === "discovered"
        onActiveChanged: if (active && !allowed) active = false
        onAllowedChanged: if (!allowed) active = false
        sourceComponent: Rectangle {
            objectName: "tessory.account.discovered-add.menu"
            // A menu the user opened: drawn over the grid, and what it hides, on purpose.
            readonly property bool layoutOverlay: true
            readonly property bool layoutCovers: true
            width: Math.max(answers.implicitWidth + 16, 120)
            height: answers.implicitHeight + 12
            radius: 6
            color: "#1c1c1e"
            border.color: Qt.rgba(1, 1, 1, 0.2)
            Column {
                id: answers
                anchors.centerIn: parent
                spacing: 4
                WrappedText {
                    textFormat: Text.PlainText
                    width: Math.min(implicitWidth, 220)
                    plainText: header.values.discoveredQuestion || ""
                    wrapMode: Text.Wrap
                    color: "#b0b0b0"
                    font.pixelSize: 11
                }
                AccountButton {
                    objectName: "tessory.account.discovered-add.allow"
                    text: header.values.discoveredAllow || ""
                    enabled: header.values.discoveredAllowEnabled !== false
                    help: header.values.discoveredAllowHelp || ""
                    onClicked: {
                        discoveredMenu.active = false
                        header.model.allowDiscoveredLogin()
                    }
                }
                AccountButton {
                    objectName: "tessory.account.discovered-add.reject"
                    text: header.values.discoveredReject || ""
                    onClicked: {
                        discoveredMenu.active = false
                        header.model.rejectDiscoveredLogin()
                    }
                }
            }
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
        // Leftwards from the header's end, never past the page's leading
        // edge (the model's rule).
        x: item ? header.model.moreMenuX(header.width, item.width, header.x) : 0
        anchors.top: parent.bottom
        anchors.topMargin: 4
        onActiveChanged: if (active && header.values.moreDisabled) active = false
        Connections {
            target: header.model
            function onHeaderChanged() { if (header.values.moreDisabled) moreMenu.active = false }
        }
        sourceComponent: Rectangle {
            objectName: "tessory.account.workspace-more.menu"
            // A menu the user opened: drawn over the grid, and what it hides, on purpose.
            readonly property bool layoutOverlay: true
            readonly property bool layoutCovers: true
            width: Math.max(entries.implicitWidth + 16, 120)
            height: entries.implicitHeight + 12
            radius: 6
            color: "#1c1c1e"
            border.color: Qt.rgba(1, 1, 1, 0.2)
            Column {
                id: entries
                anchors.centerIn: parent
                spacing: 4
                // The section's texts wrap at a menu's width.
                WrappedText {
                    textFormat: Text.PlainText
                    objectName: "tessory.account.workspace-more.host"
                    visible: header.values.moreSectionVisible
                    width: Math.min(implicitWidth, 220)
                    plainText: header.values.moreSectionText
                    wrapMode: Text.Wrap
                    color: "white"
                    font.pixelSize: 11
                }
                WrappedText {
                    textFormat: Text.PlainText
                    visible: header.values.moreSectionVisible && text.length > 0
                    width: Math.min(implicitWidth, 220)
                    plainText: header.values.moreSectionHint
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
