// The profile page of the application's own account in its three forms (the
// workspace card form, the compact profile pages, the full page). Every row,
// text, enabled state and action comes from `profile` (UserProfilePageModel);
// this file only draws them. Texts from outside (names, addresses) are plain
// text.
// Semibold texts are asked as bold: the panel's Chinese face has no bold of
// its own and is made bold only for bold; its Latin face draws both alike.
import QtQuick
import Tessory.UserAvatar 1.0

Item {
    id: page
    objectName: "tessory.user.profile-view"
    property var profile
    property string focusedField: ""
    // The text buttons' height: a host short of room (the home's card)
    // asks for the small controls' 20.
    property real buttonHeight: 24
    // The icon environment that moves the workspace card's controls under the
    // pointer (its `profileLook` and `buttonLook`); without one nothing moves.
    property var icons: null
    readonly property bool inWorkspace: page.profile ? page.profile.layout === "workspaceCard" : false
    implicitWidth: 360
    Component.onCompleted: if (page.profile) page.profile.appear()
    Component.onDestruction: if (page.profile) page.profile.disappear()

    readonly property color mint: "#73edbf"
    function fontSize(style) {
        if (style === "title") return 20
        if (style === "caption" || style === "secondaryCaption") return 11
        if (style === "callout" || style === "secondaryCallout" || style === "monospacedCallout") return 13
        return 12
    }
    function textColor(style) {
        if (style === "secondary" || style === "secondaryCallout" || style === "secondaryCaption") return "#99ffffff"
        return "white"
    }
    // The standalone compact pages keep 16 points to every edge.
    readonly property real inset: page.profile && page.profile.layout === "compactPages" ? 16 : 0
    // What a row on its way out reads: nothing to draw.
    readonly property var noRow: ({container: "plain", identifier: "", items: [], spacing: 0, spacingAbove: -1, highlighted: false})
    implicitHeight: column.implicitHeight + 2 * inset
    Column {
        id: column
        x: page.inset
        y: page.inset
        width: parent.width - 2 * page.inset
        spacing: page.profile && page.profile.layout === "fullPage" ? 16 : 3
        // Rows kept across a new state keep their items: a field being typed
        // in is never made anew under the typing.
        Repeater {
            model: page.profile ? page.profile.rowList : null
            delegate: Item {
                id: line
                required property var model
                readonly property var entry: line.model.entry || page.noRow
                readonly property bool framed: entry.container === "card" || entry.container === "drop"
                // The card form's details stand 4 in from their frame, the avatar page 5.
                readonly property real margin: entry.container === "card" ? 4 : 5
                objectName: entry.identifier
                width: column.width
                readonly property bool details: entry.container === "details"
                readonly property bool navigation: entry.items.length > 0 && entry.items[0].kind === "navigation"
                height: (entry.container === "hero" ? hero.height
                         : entry.container === "plain" || entry.container === "drop" ? across.height
                         : details ? detailsColumn.height : down.height)
                        + (framed ? 2 * margin : 0) + lead
                // The room above the row where it differs from the page's
                // spacing (a row of a stack of its own, as the card form's
                // verification or the recovery feedback): more, or less.
                readonly property real lead: entry.spacingAbove !== undefined && entry.spacingAbove >= 0
                    ? entry.spacingAbove - column.spacing : 0
                Item {
                    id: face
                    y: line.lead
                    width: line.width
                    height: line.height - line.lead
                    Rectangle {
                        anchors.fill: parent
                        visible: line.framed
                        radius: 6
                        color: Qt.rgba(0, 0, 0, line.entry.container === "drop" ? 0.18 : 0.16)
                        border.width: line.entry.container === "drop" ? 1 : 0
                        border.color: Qt.rgba(0.45, 0.93, 0.75, line.entry.highlighted ? 0.8 : 0.24)
                    }
                    DropArea {
                        anchors.fill: parent
                        enabled: line.entry.container === "drop"
                        onEntered: (drag) => { page.profile.setAvatarDropTargeted(true); drag.accept(Qt.CopyAction) }
                        onExited: page.profile.setAvatarDropTargeted(false)
                        onDropped: (drop) => {
                            const urls = drop.urls.map((url) => url.toString())
                            if (page.profile.dropAvatar(urls)) drop.accept(Qt.CopyAction)
                        }
                    }
                    // The head: the avatar, the name over the address, the edit button.
                    Row {
                        id: hero
                        visible: line.entry.container === "hero"
                        spacing: 16
                        Loader {
                            property var item: line.entry.items[0]
                            sourceComponent: hero.visible ? avatarItem : null
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        // What the avatar and the edit button leave (the Loader's own
                        // `item` is shadowed by the entry it is given).
                        Column {
                            spacing: 5
                            width: Math.max(0, line.width - 64 - 2 * hero.spacing - heroEdit.width)
                            anchors.verticalCenter: parent.verticalCenter
                            Repeater {
                                model: hero.visible ? line.entry.items.slice(1, 3) : []
                                delegate: Loader {
                                    required property var modelData
                                    property var item: modelData
                                    property real maxWidth: parent ? parent.width : page.width
                                    sourceComponent: textItem
                                }
                            }
                        }
                        Loader {
                            id: heroEdit
                            property var item: line.entry.items.length > 3 ? line.entry.items[3] : null
                            sourceComponent: hero.visible && item ? buttonItem : null
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    Row {
                        id: across
                        x: line.framed ? line.margin : 0
                        y: line.framed ? line.margin : 0
                        visible: line.entry.container === "plain" || line.entry.container === "drop"
                        spacing: line.entry.spacing !== undefined ? line.entry.spacing : 6
                        // The row's first one-line text gives way (it is cut at
                        // its end) so the row's controls stay inside its frame;
                        // in a row of tabs, the tab not selected gives way.
                        readonly property int yielding: {
                            const items = across.visible ? line.entry.items : []
                            for (let i = 0; i < items.length; ++i)
                                if (items[i].kind === "text" && items[i].lineLimit === 1) return i
                            for (let i = 0; i < items.length; ++i)
                                if (items[i].kind === "tab" && !items[i].selected) return i
                            return -1
                        }
                        // Text buttons keep 10 on each side of their label, 6
                        // where the row would otherwise run past its frame (the
                        // home card's code form: Cancel, Check and Confirm).
                        readonly property int buttonCount: {
                            const items = across.visible ? line.entry.items : []
                            let count = 0
                            for (let i = 0; i < items.length; ++i)
                                if (items[i].kind === "button") ++count
                            return count
                        }
                        readonly property real roomWidth: line.width - (line.framed ? 2 * line.margin : 0)
                        property bool tight: false
                        function fit() {
                            const loose = across.implicitWidth + (across.tight ? 8 * across.buttonCount : 0)
                            across.tight = across.buttonCount > 0 && loose > across.roomWidth + 0.5
                        }
                        onImplicitWidthChanged: Qt.callLater(across.fit)
                        onRoomWidthChanged: Qt.callLater(across.fit)
                        onButtonCountChanged: Qt.callLater(across.fit)
                        // The flexible space takes what is left, so it is not counted.
                        function othersWidth(index) {
                            let width = 0
                            for (let i = 0; i < across.children.length; ++i) {
                                const child = across.children[i]
                                if (child.rowIndex === undefined || child.rowIndex === index || !child.visible) continue
                                if (child.item !== undefined && child.item.kind === "spacer") {
                                    width += across.spacing
                                    continue
                                }
                                width += child.width + across.spacing
                            }
                            return width
                        }
                        // By count, each item read by its place: a new state that
                        // keeps the row's items keeps what draws them (a field
                        // being typed in beside a button that comes on).
                        Repeater {
                            model: across.visible ? line.entry.items.length : 0
                            delegate: Loader {
                                required property int index
                                readonly property var modelData: page.itemAt(line.entry, index)
                                readonly property int rowIndex: index
                                readonly property bool tightRow: across.tight
                                property var item: modelData
                                property real maxWidth: index === across.yielding
                                    ? Math.max(0, line.width - (line.framed ? 2 * line.margin : 0) - across.othersWidth(index))
                                    : page.width
                                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                                sourceComponent: page.componentFor(modelData.kind)
                            }
                        }
                    }
                    // A column of navigation rows is one card, the rows parted by dividers.
                    Rectangle {
                        visible: down.visible && line.navigation
                        width: down.width
                        height: down.height
                        radius: 12
                        color: Qt.rgba(1, 1, 1, 0.035)
                        border.color: Qt.rgba(1, 1, 1, 0.07)
                        border.width: 0.5
                    }
                    // The full page's details card: titled rows, 12 in from its
                    // sides, 11 above and below each, parted by dividers.
                    Rectangle {
                        visible: line.details
                        anchors.fill: parent
                        radius: 12
                        color: Qt.rgba(1, 1, 1, 0.035)
                    }
                    Column {
                        id: detailsColumn
                        visible: line.details
                        x: 12
                        width: Math.max(0, line.width - 24)
                        Repeater {
                            model: line.details ? line.entry.items.length : 0
                            delegate: Item {
                                id: detailRow
                                required property int index
                                readonly property var modelData: page.itemAt(line.entry, index)
                                width: detailsColumn.width
                                height: detailLoader.height + 22
                                Rectangle {
                                    visible: detailRow.index > 0
                                    width: parent.width
                                    height: 0.5
                                    color: Qt.rgba(1, 1, 1, 0.5 * 0.2)
                                }
                                Loader {
                                    id: detailLoader
                                    y: 11
                                    property var item: detailRow.modelData
                                    property real maxWidth: detailsColumn.width
                                    sourceComponent: page.componentFor(detailRow.modelData.kind)
                                }
                            }
                        }
                    }
                    Column {
                        id: down
                        x: line.framed ? line.margin : 0
                        y: line.framed ? line.margin : 0
                        visible: !across.visible && !hero.visible && !line.details
                        spacing: line.navigation ? 0 : 4
                        Repeater {
                            model: down.visible ? line.entry.items.length : 0
                            delegate: Loader {
                                required property int index
                                readonly property var modelData: page.itemAt(line.entry, index)
                                property var item: modelData
                                property bool firstInRow: index === 0
                                // What the card form's details leave to a field beside its symbol.
                                property var maxWidth: line.entry.container === "card"
                                    ? Math.max(0, line.width - 2 * line.margin) : undefined
                                sourceComponent: page.componentFor(modelData.kind)
                            }
                        }
                    }
                }
            }
        }
    }

    // The row's item at `index`, or a spacer while the row's items are
    // fewer than its drawn items (on the way to the new count).
    function itemAt(entry, index) {
        return entry && index < entry.items.length ? entry.items[index] : ({kind: "spacer", text: "", identifier: ""})
    }
    function componentFor(kind) {
        if (kind === "button") return buttonItem
        if (kind === "navigation") return navigationItem
        if (kind === "iconButton") return iconItem
        if (kind === "tab") return tabItem
        if (kind === "nameField" || kind === "emailField" || kind === "codeField") return fieldItem
        if (kind === "value") return valueItem
        if (kind === "personalID") return personalIDItem
        if (kind === "avatar") return avatarItem
        if (kind === "spacer") return spacerItem
        return textItem
    }

    Component {
        id: textItem
        Row {
            id: textRow
            spacing: 14
            // A text with help (the recovery feedback's notice and error)
            // says it whole under the resting pointer, however it is cut.
            HoverHandler { id: textHover; enabled: item.help !== "" }
            HelpTip { target: textRow; text: item.help; shown: textHover.hovered && item.help !== "" }
            Text {
                visible: item.title !== ""
                width: visible ? 88 : 0
                text: item.title
                textFormat: Text.PlainText
                color: "#99ffffff"
                font.pixelSize: 12
            }
            // The text, then its caption line when it has one (the avatar page's formats).
            Column {
                spacing: 2
                TextEdit {
                    objectName: limited.visible ? "" : item.identifier
                    visible: !limited.visible
                    text: item.text
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: item.selectable
                    width: Math.min(implicitWidth, (typeof maxWidth === "number" ? maxWidth : page.width) - (item.title !== "" ? 102 : 0))
                    wrapMode: TextEdit.Wrap
                    color: page.textColor(item.style)
                    font.pixelSize: page.fontSize(item.style)
                    font.weight: item.style === "title" || item.style === "semibold" ? Font.Bold : Font.Normal
                    Accessible.description: item.help
                }
                // A text held to a few lines ends in an ellipsis where it is cut,
                // never at the card's edge; assistive technologies read it whole.
                Text {
                    id: limited
                    objectName: visible ? item.identifier : ""
                    visible: item.lineLimit > 0 && !item.wraps
                    text: item.text
                    textFormat: Text.PlainText
                    width: Math.min(implicitWidth, (typeof maxWidth === "number" ? maxWidth : page.width) - (item.title !== "" ? 102 : 0))
                    wrapMode: item.lineLimit > 1 ? Text.Wrap : Text.NoWrap
                    maximumLineCount: Math.max(1, item.lineLimit)
                    elide: Text.ElideRight
                    color: page.textColor(item.style)
                    font.pixelSize: page.fontSize(item.style)
                    font.weight: item.style === "title" || item.style === "semibold" ? Font.Bold : Font.Normal
                    Accessible.description: item.text
                }
                Text {
                    objectName: item.identifier !== "" ? item.identifier + ".caption" : ""
                    visible: item.caption !== ""
                    text: item.caption
                    textFormat: Text.PlainText
                    color: page.textColor("secondaryCaption")
                    font.pixelSize: page.fontSize("secondaryCaption")
                }
            }
        }
    }
    Component {
        id: valueItem
        // The row on its tinted ground: 6 in from its sides, 2 above and below.
        Item {
            id: valueRow
            objectName: item.identifier
            property string value: item.text
            // One element: its title, and the shown value as its value and help.
            readonly property string accessibleValue: item.text
            Accessible.name: item.title
            Accessible.description: item.text
            width: typeof maxWidth === "number" && maxWidth < page.width ? maxWidth : column.width
            height: valueLine.height + 4
            Rectangle {
                objectName: valueRow.objectName + ".ground"
                anchors.fill: parent
                radius: 5
                color: Qt.rgba(0, 0, 0, 0.14)
            }
            HoverHandler { id: valueHover }
            HelpTip {
                target: valueRow
                text: item.text
                shown: valueHover.hovered && !valueMenu.visible
            }
            Row {
                id: valueLine
                x: 6
                y: 2
                spacing: 14
                // The symbol, then the title on one line at its own width.
                Row {
                    id: valueLabel
                    spacing: 5
                    anchors.verticalCenter: parent.verticalCenter
                    CatalogIcon {
                        objectName: item.identifier + ".symbol"
                        visible: item.iconStrokes.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        width: visible ? 13 : 0
                        height: 13
                        strokes: item.iconStrokes
                        color: page.mint
                        lineWidth: 1.8
                    }
                    Text {
                        objectName: item.identifier + ".title"
                        text: item.title
                        textFormat: Text.PlainText
                        color: "#99ffffff"
                        font.pixelSize: 12
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                TextEdit {
                    id: valueText
                    objectName: item.identifier + ".value"
                    // Wrapped, at the places the model allows (an address at its "@" and dots).
                    text: item.wraps && item.shownText ? item.shownText : item.text
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    // A read-only text read by its row's title; its context menu copies it.
                    Accessible.role: Accessible.EditableText
                    Accessible.readOnly: true
                    Accessible.selectableText: true
                    Accessible.name: item.title
                    // A wrapped value is selectable. Its shown text holds the marks
                    // that let it wrap: what a selection hands to the X selection and
                    // a copy to the clipboard is the plain text, the marks taken out.
                    selectByMouse: item.wraps
                    // And by the keys, once a click gave it the focus.
                    selectByKeyboard: item.wraps
                    // Whatever made the selection (a key or the pointer), the
                    // X selection is then the plain text.
                    onSelectedTextChanged: if (item.wraps && selectedText !== "") Qt.callLater(() => {
                        if (valueText.selectedText !== "") page.profile.selectValue(valueText.selectedText)
                    })
                    Keys.onPressed: (event) => {
                        if (!event.matches(StandardKey.Copy) || valueText.selectedText === "") return
                        page.profile.copyValue(valueText.selectedText)
                        event.accepted = true
                    }
                    // After the text's own press and release (which put the marked
                    // text in the X selection), the plain one takes its place.
                    PointHandler {
                        acceptedButtons: Qt.LeftButton
                        enabled: item.wraps
                        onActiveChanged: if (!active) Qt.callLater(() => {
                            if (valueText.selectedText !== "") page.profile.selectValue(valueText.selectedText)
                        })
                    }
                    // The rest of the row, the value at its end.
                    width: Math.max(0, valueRow.width - 12 - valueLabel.width - valueLine.spacing)
                    horizontalAlignment: TextEdit.AlignRight
                    wrapMode: item.wraps ? TextEdit.Wrap : TextEdit.NoWrap
                    clip: !item.wraps
                    // A one-line value is drawn by the elided text over it.
                    color: item.wraps ? "white" : "transparent"
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    anchors.verticalCenter: parent.verticalCenter
                    // A value on one line gives way in its middle, so both its ends stay.
                    Text {
                        objectName: item.identifier + ".shown"
                        // Its whole text is the row's help under the pointer.
                        readonly property bool layoutMayElide: true
                        anchors.fill: parent
                        visible: !item.wraps
                        text: item.text
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignRight
                        elide: Text.ElideMiddle
                        color: "white"
                        font: valueText.font
                        Accessible.ignored: true
                    }
                    // The row's context menu: copy the value, once there is one.
                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.RightButton
                        enabled: item.copyLabel !== ""
                        onClicked: (mouse) => {
                            const at = valueText.mapToItem(page, mouse.x, mouse.y)
                            valueMenu.x = Math.min(at.x, page.width - valueMenu.width)
                            valueMenu.y = Math.min(at.y, page.height - valueMenu.height)
                            valueMenu.visible = true
                        }
                    }
                    // Drawn on the page, over the rows, where the value's own clip cannot cut it.
                    Rectangle {
                        id: valueMenu
                        parent: page
                        readonly property bool layoutOverlay: true
                        objectName: item.identifier + ".copy-menu"
                        visible: false
                        z: 10
                        width: menuFace.implicitWidth + 24
                        height: 24
                        radius: 6
                        color: "#2c2c2e"
                        border.color: "#48484a"
                        Accessible.role: Accessible.MenuItem
                        Accessible.name: item.copyLabel
                        Accessible.onPressAction: { valueMenu.visible = false; page.profile.copyValue(valueRow.value) }
                        // The copy symbol, then the item's text.
                        Row {
                            id: menuFace
                            anchors.centerIn: parent
                            spacing: 5
                            CatalogIcon {
                                objectName: valueMenu.objectName + ".symbol"
                                anchors.verticalCenter: parent.verticalCenter
                                width: 12
                                height: 12
                                lineWidth: 2
                                symbol: "document.on.document"
                                color: "white"
                                Accessible.ignored: true
                            }
                            Text {
                                id: menuLabel
                                anchors.verticalCenter: parent.verticalCenter
                                text: item.copyLabel
                                textFormat: Text.PlainText
                                color: "white"
                                font.pixelSize: 12
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: { valueMenu.visible = false; page.profile.copyValue(valueRow.value) }
                        }
                    }
                }
            }
        }
    }
    Component {
        id: personalIDItem
        // The personal ID: its title, the ID in the monospaced callout face,
        // and its copy button at the row's end (a check once copied, until
        // the friend code changes).
        Row {
            spacing: 14
            Text {
                width: 88
                text: item.title
                textFormat: Text.PlainText
                color: "#99ffffff"
                font.pixelSize: 12
                anchors.verticalCenter: parent.verticalCenter
            }
            Item {
                id: personalID
                width: Math.max(0, (typeof maxWidth === "number" ? maxWidth : page.width) - 102)
                height: Math.max(idText.implicitHeight, 22)
                TextEdit {
                    id: idText
                    objectName: item.identifier
                    text: item.text
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: item.selectable
                    width: Math.min(implicitWidth, Math.max(0, personalID.width - 24 - 8))
                    clip: true
                    color: "white"
                    font.family: "monospace"
                    font.pixelSize: page.fontSize(item.style)
                    anchors.verticalCenter: parent.verticalCenter
                }
                // The personal ID's copy button: a check once copied, until the friend code changes.
                Rectangle {
                    id: copyButton
                    objectName: "tessory.user.copy-id"
                    readonly property bool live: item.enabled
                    visible: item.action === "copyPersonalID"
                    width: 24
                    height: 22
                    radius: 6
                    color: "transparent"
                    opacity: live ? 1 : 0.45
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.role: Accessible.Button
                    Accessible.name: item.actionLabel
                    Accessible.description: item.help
                    Accessible.onPressAction: if (copyButton.live) page.profile.act(item.action)
                    CatalogIcon {
                        anchors.centerIn: parent
                        width: 13
                        height: 13
                        symbol: item.selected ? "checkmark" : "document.on.document"
                        color: item.selected ? page.mint : "#99ffffff"
                        lineWidth: 1.8
                    }
                    MouseArea { anchors.fill: parent; enabled: parent.live; onClicked: page.profile.act(item.action) }
                    HoverHandler { id: copyHover }
                    HelpTip {
                        target: copyButton
                        text: item.help
                        shown: copyHover.hovered
                    }
                }
            }
        }
    }
    Component {
        id: buttonItem
        Rectangle {
            objectName: item.identifier !== "" ? item.identifier : "tessory.user.action." + item.action
            readonly property bool live: item.enabled
            width: label.implicitWidth + (typeof tightRow === "boolean" && tightRow ? 12 : 20)
            height: page.buttonHeight
            radius: 6
            // One look for every text button: a filled face with a fine edge,
            // so that a disabled one still reads as a button, only fainter.
            color: buttonMotion.tone(item.prominent ? page.mint : (item.destructive ? "#3a1c1c" : Qt.rgba(1, 1, 1, 0.08)))
            border.width: item.prominent ? 0 : 1
            border.color: item.destructive ? Qt.rgba(1, 0.27, 0.23, 0.35) : Qt.rgba(1, 1, 1, 0.16)
            opacity: live ? 1 : 0.45
            id: textButton
            Accessible.role: Accessible.Button
            Accessible.name: item.text
            Accessible.description: item.help
            Accessible.onPressAction: if (textButton.live) page.profile.act(item.action)
            ProfilePointerFeedback {
                id: buttonMotion
                icons: page.icons
                active: item.pointerFeedback === true
                enabled: textButton.live
                hovered: buttonMouse.containsMouse
                pressed: buttonMouse.pressed
            }
            scale: buttonMotion.scale
            transform: Translate { y: buttonMotion.offsetY }
            // The button's symbol, when it has one, before its text on one line.
            Row {
                id: label
                anchors.centerIn: parent
                spacing: 5
                CatalogIcon {
                    objectName: textButton.objectName + ".symbol"
                    visible: item.iconStrokes.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12
                    height: 12
                    strokes: item.iconStrokes
                    color: buttonText.color
                    lineWidth: 2
                    Accessible.ignored: true
                }
                Text {
                    id: buttonText
                    anchors.verticalCenter: parent.verticalCenter
                    text: item.text
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    color: item.prominent ? "#d9000000" : buttonMotion.tone(item.destructive ? "#ff453a" : "white")
                    font.pixelSize: 12
                }
            }
            HoverHandler { id: buttonHover }
            HelpTip {
                target: textButton
                text: item.help
                shown: buttonHover.hovered && item.help !== ""
            }
            MouseArea {
                id: buttonMouse
                anchors.fill: parent
                enabled: parent.live
                hoverEnabled: true
                onClicked: page.profile.act(item.action)
            }
        }
    }
    Component {
        id: navigationItem
        Item {
            objectName: item.identifier
            width: column.width
            height: 40
            // The divider above every row but the first, indented past the icon.
            Rectangle {
                visible: typeof firstInRow !== "undefined" && !firstInRow
                x: 44
                width: parent.width - 44
                height: 0.5
                color: Qt.rgba(1, 1, 1, 0.5 * 0.2)
            }
            Accessible.role: Accessible.Button
            Accessible.name: item.text
            Accessible.onPressAction: page.profile.act(item.action)
            // The icon button's plate: clear at rest, lit under the pointer, deeper while pressed.
            Rectangle {
                objectName: item.identifier + ".plate"
                anchors.fill: parent
                radius: 5
                color: Qt.rgba(1, 1, 1, navigationMouse.pressed ? 0.24 : navigationMouse.containsMouse ? 0.18 : 0)
                border.width: 0.5
                border.color: Qt.rgba(1, 1, 1, navigationMouse.containsMouse ? 0.24 : 0)
            }
            CatalogIcon {
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                strokes: item.iconStrokes
            }
            Text {
                x: 44
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 72
                text: item.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: "white"
                font.pixelSize: 13
            }
            // The row leads on: the catalogue's chevron at 14.
            CatalogIcon {
                objectName: item.identifier + ".chevron"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                symbol: "chevron.right"
                color: "#99ffffff"
                lineWidth: 2.4
                Accessible.ignored: true
            }
            MouseArea {
                id: navigationMouse
                anchors.fill: parent
                hoverEnabled: true
                onClicked: page.profile.act(item.action)
            }
        }
    }
    Component {
        id: iconItem
        Rectangle {
            objectName: item.identifier
            readonly property bool live: item.enabled
            width: item.frameWidth > 0 ? item.frameWidth : 22
            height: item.frameHeight > 0 ? item.frameHeight : 20
            radius: height / 2
            // Without an icon environment the frame lights under the pointer.
            color: !page.icons && mouse.containsMouse && live ? Qt.rgba(0.45, 0.93, 0.75, 0.18) : "transparent"
            opacity: live ? 1 : 0.45
            id: iconButton
            Accessible.role: Accessible.Button
            Accessible.name: item.help
            Accessible.description: item.help
            Accessible.onPressAction: if (iconButton.live) page.profile.act(item.action)
            readonly property bool signOut: item.symbol === "rectangle.portrait.and.arrow.right"
            readonly property color tint: signOut ? "white" : page.mint
            // The icon button style's look: in the workspace card the pointer
            // glyph over its disc (or brightness only), elsewhere the plate.
            ProfilePointerFeedback {
                id: iconMotion
                icons: page.icons
                buttonStyle: true
                diameter: item.feedbackDiameter || 0
                workspace: page.inWorkspace || diameter > 0
                enabled: iconButton.live
                hovered: mouse.containsMouse
                pressed: mouse.pressed
            }
            Rectangle {
                objectName: item.identifier + ".disc"
                anchors.centerIn: parent
                visible: iconMotion.diameter > 0
                width: iconMotion.diameter
                height: width
                radius: width / 2
                color: Qt.rgba(iconButton.tint.r, iconButton.tint.g, iconButton.tint.b, iconMotion.discOpacity)
            }
            Rectangle {
                objectName: item.identifier + ".plate"
                anchors.fill: parent
                visible: iconMotion.diameter <= 0
                radius: 5
                color: Qt.rgba(iconButton.tint.r, iconButton.tint.g, iconButton.tint.b, iconMotion.plateOpacity)
                border.width: 0.5
                border.color: Qt.rgba(iconButton.tint.r, iconButton.tint.g, iconButton.tint.b, iconMotion.borderOpacity)
            }
            // The catalogue's picture of the button's symbol; sign-out's in white.
            CatalogIcon {
                objectName: item.identifier + ".symbol"
                anchors.centerIn: parent
                width: 13
                height: 13
                strokes: item.iconStrokes
                color: iconMotion.tone(iconButton.tint)
                lineWidth: 2
                scale: iconMotion.scale
                transform: Translate { y: iconMotion.offsetY }
                Accessible.ignored: true
            }
            // A disabled button says why it is off too: the hover handler
            // still sees the pointer.
            HoverHandler { id: iconHover }
            HelpTip {
                target: iconButton
                text: item.help
                shown: iconHover.hovered
            }
            MouseArea {
                id: mouse
                anchors.fill: parent
                hoverEnabled: true
                enabled: parent.live
                onClicked: page.profile.act(item.action)
            }
        }
    }
    Component {
        id: tabItem
        Rectangle {
            id: tabButton
            objectName: item.identifier
            readonly property bool live: item.enabled
            width: tabFace.width + 10
            height: 19
            radius: 4
            color: item.selected ? Qt.rgba(0.45, 0.93, 0.75, 0.13) : "transparent"
            opacity: live ? 1 : 0.45
            ProfilePointerFeedback {
                id: tabMotion
                icons: page.icons
                active: item.pointerFeedback === true
                enabled: tabButton.live
                hovered: tabMouse.containsMouse
                pressed: tabMouse.pressed
            }
            scale: tabMotion.scale
            transform: Translate { y: tabMotion.offsetY }
            Accessible.role: Accessible.PageTab
            Accessible.name: item.text
            Accessible.selectable: true
            Accessible.selected: item.selected
            Accessible.onPressAction: if (tabButton.live) page.profile.act(item.action)
            // The room the row leaves this tab (the whole page when it does not give way).
            readonly property real room: typeof maxWidth === "number" ? maxWidth : page.width
            // A tab not chosen, in a row too tight for its whole title, is its
            // symbol alone (its title still names it): a title is never cut.
            readonly property bool titleShown: item.selected || item.iconStrokes.length === 0
                                               || tabLabel.implicitWidth + 10 + 14 <= room
            // The tab's symbol, then its title.
            Row {
                id: tabFace
                anchors.centerIn: parent
                spacing: 3
                CatalogIcon {
                    objectName: item.identifier + ".symbol"
                    visible: item.iconStrokes.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    width: visible ? 11 : 0
                    height: 11
                    strokes: item.iconStrokes
                    color: tabLabel.color
                    Accessible.ignored: true
                }
                Text {
                    id: tabLabel
                    objectName: item.identifier + ".title"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: tabButton.titleShown
                    width: Math.min(implicitWidth, Math.max(0, tabButton.room - 10 - (item.iconStrokes.length > 0 ? 14 : 0)))
                    elide: Text.ElideRight
                    text: item.text
                    textFormat: Text.PlainText
                    color: tabMotion.tone(item.selected ? page.mint : "#99ffffff")
                    font.pixelSize: 12
                    // Semibold while selected, regular otherwise.
                    font.weight: item.selected ? Font.Bold : Font.Normal
                }
            }
            MouseArea {
                id: tabMouse
                anchors.fill: parent
                enabled: parent.live
                hoverEnabled: true
                onClicked: page.profile.act(item.action)
            }
        }
    }
    Component {
        id: fieldItem
        Row {
            id: fieldRow
            // A titled field stands in a details row, 14 from its title; the
            // card form's fields follow their symbol, 5 from it.
            readonly property bool marked: item.title === "" && item.iconStrokes.length > 0
            spacing: item.title !== "" ? 14 : marked ? 5 : 6
            // The field's symbol in mint, in a frame 13 wide.
            Item {
                visible: fieldRow.marked
                width: 13
                height: 13
                anchors.verticalCenter: parent.verticalCenter
                Accessible.ignored: true
                CatalogIcon {
                    objectName: item.identifier + ".symbol"
                    anchors.centerIn: parent
                    width: 13
                    height: 13
                    strokes: item.iconStrokes
                    color: page.mint
                    lineWidth: 2
                    Accessible.ignored: true
                }
            }
            Text {
                visible: item.title !== ""
                width: visible ? 88 : 0
                text: item.title
                textFormat: Text.PlainText
                color: "#99ffffff"
                font.pixelSize: 12
                anchors.verticalCenter: parent.verticalCenter
            }
            UserAccountField {
                identifier: item.identifier
                // Beside its symbol the field takes the rest of the card's width;
                // beside its title, the rest of its details row.
                width: typeof maxWidth !== "number" ? 220
                    : fieldRow.marked ? Math.max(120, maxWidth - 13 - fieldRow.spacing)
                    : item.title !== "" ? Math.max(120, maxWidth - 88 - fieldRow.spacing)
                    // A field of its own (the code) is 220 wide, or the row's width where that is less.
                    : Math.max(0, Math.min(220, maxWidth))
                placeholder: item.text
                masked: item.kind === "codeField"
                enabled: item.enabled
                text: item.kind === "nameField" ? page.profile.displayName
                    : item.kind === "emailField" ? page.profile.email : page.profile.code
                onEdited: (value) => {
                    if (item.kind === "nameField") page.profile.displayName = value
                    else if (item.kind === "emailField") page.profile.email = value
                    else page.profile.code = value
                }
                onSubmitted: if (item.kind === "codeField") page.profile.act("submitCode")
                wantsFocus: page.focusedField === item.identifier
                onFocused: page.focusedField = item.identifier
            }
        }
    }
    Component {
        id: avatarItem
        Rectangle {
            id: avatarFrame
            objectName: item.identifier !== "" ? item.identifier : "tessory.user.avatar"
            readonly property bool live: item.enabled
            width: item.size
            height: item.size
            radius: item.size / 2
            color: "transparent"
            Accessible.role: item.action !== "none" ? Accessible.Button : Accessible.Graphic
            Accessible.name: item.help !== "" ? item.help : item.text
            Accessible.description: item.help
            Accessible.onPressAction: if (item.action !== "none" && live) page.profile.act(item.action)
            ProfilePointerFeedback {
                id: avatarMotion
                icons: page.icons
                avatar: item.feedbackAvatar === true
                active: item.pointerFeedback === true
                enabled: avatarFrame.live
                hovered: avatarMouse.containsMouse
                pressed: avatarMouse.pressed
            }
            scale: avatarMotion.scale
            transform: Translate { y: avatarMotion.offsetY }
            UserAvatarFace {
                anchors.fill: parent
                size: item.size
                face: item.face
                initials: item.initials
                image: item.image
                iconStrokes: item.personIcon
            }
            MouseArea {
                id: avatarMouse
                anchors.fill: parent
                enabled: item.action !== "none" && parent.live
                hoverEnabled: true
                onClicked: page.profile.act(item.action)
            }
            // The avatar that opens the chooser says so under the resting pointer.
            HoverHandler { id: avatarHover }
            HelpTip { target: avatarFrame; text: item.help; shown: avatarHover.hovered && item.help !== "" }
        }
    }
    Component {
        id: spacerItem
        // The row's flexible space: what the row's other items leave of the
        // line, so that the items after it stand at the line's end.
        Item {
            readonly property Item row: parent ? parent.parent : null
            width: {
                if (!row || !row.parent) return 8
                let used = 0
                let count = 0
                for (let i = 0; i < row.children.length; ++i) {
                    const child = row.children[i]
                    if (child === parent || child.item === undefined || !child.visible) continue
                    used += child.width
                    count += 1
                }
                return Math.max(0, row.parent.width - 2 * row.x - used - row.spacing * count)
            }
            height: 1
        }
    }
}
