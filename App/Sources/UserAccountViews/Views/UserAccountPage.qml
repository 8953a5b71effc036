// The application's own account: the sign-in with an e-mailed code, the
// signed-in summary and the feedback below them. Every row, text, enabled
// state and action comes from `account` (UserAccountPageModel); this file
// only draws them. Texts from outside (addresses, names) are plain text.
// Semibold texts are asked as bold: the panel's Chinese face has no bold of
// its own and is made bold only for bold; its Latin face draws both alike.
import QtQuick

Item {
    id: page
    objectName: "tessory.user.account-page"
    property var account
    // The icon environment that moves the sign-in's buttons in the user card
    // (its `profileLook`); without one nothing moves.
    property var icons: null
    property string focusedField: ""
    // The field the page puts the focus in (on appearing, a new phase, the
    // panel window becoming key), or none when the panel stops being key.
    readonly property string modelFocus: page.account ? page.account.loginFocus : ""
    onModelFocusChanged: page.focusedField = page.modelFocus
    implicitWidth: 360
    implicitHeight: column.implicitHeight
    // The model the page shows appears and disappears with it: a host that
    // takes the model away (or gives another) makes the page leave it, so a
    // page no longer drawn neither reloads nor takes the focus.
    property var shownAccount: null
    // False where the host makes the model appear and disappear itself (the
    // user card, whose profile page takes this page's place while the
    // model's page stays on screen).
    property bool followsAccount: true
    function follow() {
        if (!page.followsAccount || page.shownAccount === page.account) return
        if (page.shownAccount) page.shownAccount.disappear()
        page.shownAccount = page.account
        if (page.shownAccount) page.shownAccount.appear()
    }
    onAccountChanged: if (completed) follow()
    property bool completed: false
    Component.onCompleted: { completed = true; follow() }
    Component.onDestruction: if (page.shownAccount) page.shownAccount.disappear()

    // The short form and the user card's form take small controls, so that the
    // code form's row of buttons fits the card on one line; each text is drawn
    // at the size the model gives it (`size`: its own font's, else the form's).
    readonly property bool small: page.account ? (page.account.compactLogin === true || page.account.inWorkspaceCard === true) : false
    function textColor(style) {
        if (style === "orange" || style === "captionOrange") return "#ff9f0a"
        if (style === "secondary" || style === "captionSecondary" || style === "secondaryCallout") return "#99ffffff"
        return "white"
    }

    // The information rows (a fixed-width title, then the value) stand in
    // one card: its ground spans from the first such row to the last.
    // What a cell reads while its row has fewer items than it drew (on the
    // way to the new count): an empty text.
    readonly property var noItem: ({kind: "text", text: "", identifier: "", label: "", style: "body", width: 0,
                                    enabled: false, selectable: false, lineLimit: 0, truncatesMiddle: false,
                                    trailing: false, help: "", spacingAbove: -1, rowIdentifier: ""})
    property Item infoFirst: null
    property Item infoLast: null
    Rectangle {
        objectName: "tessory.user.profile-info"
        readonly property bool layoutOverlay: true
        visible: page.infoFirst !== null && page.infoLast !== null
        y: visible ? column.y + page.infoFirst.y + page.infoFirst.lead : 0
        width: column.width
        height: visible ? page.infoLast.y + page.infoLast.height - page.infoFirst.y - page.infoFirst.lead : 0
        radius: 12
        color: Qt.rgba(1, 1, 1, 0.035)
        border.color: Qt.rgba(1, 1, 1, 0.07)
        border.width: 0.5
    }

    Column {
        id: column
        // The account service content as a whole ("tessory.user.profile").
        objectName: page.account ? page.account.identifier : ""
        width: parent.width
        spacing: page.small ? 4 : 16
        // The recovery feedback above the sign-in form, while there is any.
        Loader {
            width: column.width
            active: page.account !== null && page.account !== undefined && page.account.recovery !== null
            // Shown while the feedback has rows: a hidden page lays out no rows,
            // so its own height cannot say whether it has any.
            visible: active && item !== null && page.account.recovery.rows.length > 0
            height: visible ? item.implicitHeight : 0
            sourceComponent: UserProfilePage {
                objectName: "tessory.user.account-recovery"
                width: column.width
                profile: page.account.recovery
            }
        }
        // Rows kept across a new state keep their items: a field being typed
        // in is never made anew under the typing.
        Repeater {
            model: page.account ? page.account.rowList : null
            delegate: Item {
                id: line
                required property var model
                required property int index
                readonly property var modelData: line.model.entry || []
                // A row that starts with the avatar is the hero: the avatar
                // beside the name over the address, centred on it.
                readonly property bool hero: modelData.length > 1 && modelData[0].kind === "avatar"
                objectName: modelData.length > 0 ? modelData[0].rowIdentifier : ""
                // A row of navigation rows is one card, the rows parted by dividers.
                readonly property bool navigation: !hero && modelData.length > 0 && modelData[0].kind === "navigation"
                // An information row, and whether its neighbours are too.
                function isInfo(row) { return row !== undefined && row.length > 1 && row[0].kind === "text" && row[0].width > 0 }
                readonly property bool info: isInfo(modelData)
                readonly property var rows: page.account ? page.account.rows : []
                readonly property bool afterInfo: info && index > 0 && isInfo(rows[index - 1])
                readonly property bool beforeInfo: info && isInfo(rows[index + 1])
                // Each row is padded by 11 above and below; between two rows the
                // page's spacing takes its share of the 22.
                readonly property real between: Math.max(0, (22 - column.spacing) / 2)
                readonly property real padTop: info ? (afterInfo ? between : 11) : 0
                readonly property real padBottom: info ? (beforeInfo ? between : 11) : 0
                // Room above the row beyond the page's spacing, as the model asks.
                readonly property real lead: modelData.length > 0 && modelData[0].spacingAbove >= 0
                    ? Math.max(0, modelData[0].spacingAbove - column.spacing) : 0
                // A kept row can start or stop the information card.
                readonly property bool startsInfo: info && !afterInfo
                readonly property bool endsInfo: info && !beforeInfo
                function claimInfo() {
                    if (startsInfo) page.infoFirst = line
                    else if (page.infoFirst === line) page.infoFirst = null
                    if (endsInfo) page.infoLast = line
                    else if (page.infoLast === line) page.infoLast = null
                }
                onStartsInfoChanged: claimInfo()
                onEndsInfoChanged: claimInfo()
                Component.onCompleted: claimInfo()
                Component.onDestruction: {
                    if (page.infoFirst === line) page.infoFirst = null
                    if (page.infoLast === line) page.infoLast = null
                }
                width: column.width
                height: lead + (hero ? Math.max(heroAvatar.height, heroText.height) : across.height + padTop + padBottom)
                // The divider between two information rows, in the gap between them.
                Rectangle {
                    visible: line.afterInfo
                    x: 12
                    y: -column.spacing / 2
                    width: line.width - 24
                    height: 0.5
                    color: Qt.rgba(1, 1, 1, 0.5 * 0.2)
                }
                Loader {
                    id: heroAvatar
                    active: line.hero
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: line.lead / 2
                    sourceComponent: avatarItem
                    property var entry: line.hero ? line.modelData[0] : ({})
                }
                Column {
                    id: heroText
                    visible: line.hero
                    x: heroAvatar.width + 16
                    width: line.width - x
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: line.lead / 2
                    spacing: 5
                    Repeater {
                        model: line.hero ? line.modelData.slice(1) : []
                        delegate: Loader {
                            required property var modelData
                            property var entry: modelData
                            property real available: heroText.width
                            sourceComponent: textItem
                        }
                    }
                }
                Rectangle {
                    visible: line.navigation
                    y: line.lead
                    width: across.width
                    height: across.height
                    radius: 12
                    color: Qt.rgba(1, 1, 1, 0.035)
                    border.color: Qt.rgba(1, 1, 1, 0.07)
                    border.width: 0.5
                }
                // Items side by side; those that do not fit go on the next line.
                Flow {
                    id: across
                    visible: !line.hero
                    x: line.info ? 12 : 0
                    y: line.padTop + line.lead
                    width: column.width - 2 * x
                    spacing: line.navigation ? 0 : line.info ? 14 : 8
                    // By count, each item read by its place: a new state that
                    // keeps the row's items keeps what draws them (a field
                    // being typed in beside a button that comes on).
                    Repeater {
                        id: cells
                        model: line.hero ? 0 : line.modelData.length
                        delegate: Item {
                            id: cell
                            required property int index
                            readonly property var entry: cell.index < line.modelData.length ? line.modelData[cell.index] : page.noItem
                            // A trailing item takes what the line leaves after the
                            // item before it and stands at the line's end.
                            readonly property Item before: cell.index > 0 ? cells.itemAt(cell.index - 1) : null
                            width: !loader.item ? 0
                                : cell.entry.trailing
                                    ? Math.max(loader.item.width, Math.floor(across.width - (cell.before
                                        ? cell.before.x + cell.before.width + across.spacing : 0)))
                                    : loader.item.width
                            height: loader.item ? loader.item.height : 0
                            Loader {
                                id: loader
                                anchors.right: cell.entry.trailing ? parent.right : undefined
                                sourceComponent: cell.entry.kind === "text" && cell.entry.lineLimit > 0 && !cell.entry.selectable ? limitedTextItem
                                    : cell.entry.kind === "button" ? buttonItem
                                    : cell.entry.kind === "emailField" ? emailItem
                                    : cell.entry.kind === "codeField" ? codeItem
                                    : cell.entry.kind === "progress" ? progressItem
                                    : cell.entry.kind === "avatar" ? avatarItem
                                    : cell.entry.kind === "navigation" ? navigationItem
                                    : cell.entry.kind === "iconButton" ? iconButtonItem
                                    : textItem
                                property var entry: cell.entry
                                property bool firstInRow: cell.index === 0
                                // What is left of the row right of this cell's start.
                                property real available: Math.max(0, across.width - cell.x)
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: textItem
        TextEdit {
            id: plainText
            objectName: entry.identifier
            text: entry.text
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: entry.selectable
            Accessible.description: entry.help
            // Its help, when it has one (the code form's address), under the resting pointer.
            HoverHandler { id: plainHover }
            HelpTip { target: plainText; text: entry.help; shown: plainHover.hovered && entry.help !== "" }
            // A title keeps its fixed width; a value takes what the row has left and wraps there.
            width: entry.width > 0 ? entry.width : Math.min(implicitWidth, available)
            // A one-line text (the short form's address) keeps one line, cut at the row's end.
            wrapMode: entry.lineLimit === 1 ? TextEdit.NoWrap : TextEdit.Wrap
            clip: entry.lineLimit === 1
            color: page.textColor(entry.style)
            font.pixelSize: entry.size
            font.family: entry.style === "monospacedCallout" ? "monospace" : Qt.application.font.family
            font.weight: entry.style === "title" ? Font.Bold : entry.style === "headline" ? Font.Bold : Font.Normal
        }
    }
    // A text of a few lines at most, elided where it is cut (in its middle for
    // an address, so that both its ends stay); assistive technologies read it whole.
    Component {
        id: limitedTextItem
        Text {
            id: limitedText
            objectName: entry.identifier
            text: entry.text
            textFormat: Text.PlainText
            width: Math.min(implicitWidth, available)
            wrapMode: entry.lineLimit > 1 ? Text.Wrap : Text.NoWrap
            maximumLineCount: entry.lineLimit
            elide: entry.truncatesMiddle ? Text.ElideMiddle : Text.ElideRight
            color: page.textColor(entry.style)
            font.pixelSize: entry.size
            Accessible.description: entry.help !== "" ? entry.help : entry.text
            // Its help: the whole text, however it is cut.
            HoverHandler { id: limitedHover }
            HelpTip { target: limitedText; text: entry.help; shown: limitedHover.hovered }
        }
    }
    Component {
        id: navigationItem
        Item {
            objectName: entry.identifier
            width: column.width
            height: 40
            // The divider above every row but the first, indented past the icon.
            Rectangle {
                visible: !firstInRow
                x: 44
                width: parent.width - 44
                height: 0.5
                color: Qt.rgba(1, 1, 1, 0.5 * 0.2)
            }
            Accessible.role: Accessible.Button
            Accessible.name: entry.text
            Accessible.onPressAction: page.account.act(entry.action)
            // The icon button's plate: clear at rest, lit under the pointer, deeper while pressed.
            Rectangle {
                objectName: entry.identifier + ".plate"
                anchors.fill: parent
                radius: 5
                color: Qt.rgba(1, 1, 1, rowMouse.pressed ? 0.24 : rowMouse.containsMouse ? 0.18 : 0)
                border.width: 0.5
                border.color: Qt.rgba(1, 1, 1, rowMouse.containsMouse ? 0.24 : 0)
            }
            CatalogIcon {
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                strokes: entry.iconStrokes
            }
            Text {
                x: 44
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 72
                text: entry.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"
                font.pixelSize: 13
            }
            // The row leads on: the catalogue's chevron.
            CatalogIcon {
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 11
                height: 11
                symbol: "chevron.right"
                color: "#99ffffff"
                lineWidth: 2.4
                Accessible.ignored: true
            }
            MouseArea {
                id: rowMouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: page.account.act(entry.action)
            }
        }
    }
    Component {
        id: buttonItem
        Rectangle {
            id: pageButton
            objectName: entry.identifier !== "" ? entry.identifier : "tessory.user.action." + entry.action
            readonly property bool live: entry.enabled
            width: label.implicitWidth + (page.small ? 14 : 20)
            height: page.small ? 22 : 26
            radius: 6
            color: motion.tone(entry.destructive ? "#3a1c1c" : "#2c2c2e")
            opacity: live ? 1 : 0.4
            Accessible.role: Accessible.Button
            Accessible.name: entry.label !== "" ? entry.label : entry.text
            Accessible.onPressAction: if (pageButton.live) page.account.act(entry.action)
            // The sign-in's buttons move under the pointer in the user card, as its other buttons do.
            ProfilePointerFeedback {
                id: motion
                icons: page.icons
                active: entry.pointerFeedback === true
                enabled: pageButton.live
                hovered: buttonMouse.containsMouse
                pressed: buttonMouse.pressed
            }
            scale: motion.scale
            transform: Translate { y: motion.offsetY }
            Text {
                id: label
                anchors.centerIn: parent
                text: entry.text
                textFormat: Text.PlainText
                color: motion.tone(entry.destructive ? "#ff453a" : "white")
                font.pixelSize: page.small ? 11 : 12
            }
            MouseArea {
                id: buttonMouse
                anchors.fill: parent
                enabled: parent.live
                hoverEnabled: true
                onClicked: page.account.act(entry.action)
            }
        }
    }
    Component {
        id: iconButtonItem
        // The product icon, 13 in a 24 by 22 frame, its help under the resting pointer.
        Rectangle {
            id: iconButton
            objectName: entry.identifier
            readonly property bool live: entry.enabled
            width: 24
            height: 22
            radius: 5
            // The icon button's plate: clear at rest, lit under the pointer, deeper while pressed.
            color: Qt.rgba(1, 1, 1, !live ? 0 : iconMouse.pressed ? 0.24 : iconHover.hovered ? 0.18 : 0)
            border.width: 0.5
            border.color: Qt.rgba(1, 1, 1, live && iconHover.hovered ? 0.24 : 0)
            opacity: live ? 1 : 0.45
            Accessible.role: Accessible.Button
            Accessible.name: entry.label !== "" ? entry.label : entry.help
            Accessible.description: entry.help
            Accessible.onPressAction: if (iconButton.live) page.account.act(entry.action)
            CatalogIcon {
                objectName: entry.identifier + ".symbol"
                anchors.centerIn: parent
                width: 13
                height: 13
                lineWidth: 2
                strokes: entry.iconStrokes
                color: "white"
                Accessible.ignored: true
            }
            HoverHandler { id: iconHover }
            HelpTip { target: iconButton; text: entry.help; shown: iconHover.hovered }
            MouseArea {
                id: iconMouse
                anchors.fill: parent
                enabled: parent.live
                onClicked: page.account.act(entry.action)
            }
        }
    }
    Component {
        id: emailItem
        UserAccountField {
            identifier: entry.identifier
            placeholder: entry.text
            // A page narrower than the field (the home's user card) keeps it whole.
            width: Math.min(220, page.width)
            enabled: entry.enabled
            text: page.account ? page.account.email : ""
            onEdited: (value) => page.account.email = value
            onSubmitted: page.account.act("start")
            wantsFocus: page.focusedField === entry.identifier
            onFocused: page.focusedField = entry.identifier
        }
    }
    Component {
        id: codeItem
        UserAccountField {
            identifier: entry.identifier
            placeholder: entry.text
            masked: true
            width: Math.min(220, page.width)
            enabled: entry.enabled
            text: page.account ? page.account.code : ""
            onEdited: (value) => page.account.code = value
            onSubmitted: page.account.act("verify")
            wantsFocus: page.focusedField === entry.identifier
            onFocused: page.focusedField = entry.identifier
        }
    }
    Component {
        id: progressItem
        Rectangle {
            objectName: "tessory.user.progress"
            width: 12
            height: 12
            radius: 6
            color: "#0a84ff"
            SequentialAnimation on opacity {
                loops: Animation.Infinite
                NumberAnimation { from: 1; to: 0.3; duration: 500 }
                NumberAnimation { from: 0.3; to: 1; duration: 500 }
            }
        }
    }
    Component {
        id: avatarItem
        UserAvatarFace {
            objectName: entry.identifier
            size: 64
            face: entry.face
            initials: entry.text
            iconStrokes: entry.personIcon
            Accessible.role: Accessible.Graphic
            Accessible.name: entry.label
        }
    }
}
