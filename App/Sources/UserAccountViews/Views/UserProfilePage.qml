// The profile page of the application's own account in its three forms (the
// workspace card form, the compact profile pages, the full page). Every row,
// text, enabled state and action comes from `profile` (UserProfilePageModel);
// this file only draws them. Texts from outside (names, addresses) are plain
// text.
import QtQuick
import Tessory.UserAvatar 1.0

Item {
    id: page
    objectName: "tessory.user.profile"
    property var profile
    property string focusedField: ""
    implicitWidth: 360
    Component.onCompleted: if (page.profile) page.profile.appear()
    Component.onDestruction: if (page.profile) page.profile.disappear()

    readonly property color mint: "#73edbf"
    function fontSize(style) {
        if (style === "title") return 20
        if (style === "caption") return 11
        if (style === "callout") return 13
        return 12
    }
    function textColor(style) {
        if (style === "secondary") return "#99ffffff"
        return "white"
    }
    // The product's symbols drawn as plain glyphs.
    function glyph(symbol) {
        if (symbol === "checkmark") return "\u2713"
        if (symbol === "pencil") return "\u270e"
        if (symbol === "trash") return "\u2715"
        if (symbol === "rectangle.portrait.and.arrow.right") return "\u21e5"
        if (symbol === "person.2") return "\u263a"
        if (symbol === "person.crop.circle.badge.checkmark") return "\u2714"
        return "\u2022"
    }

    // The standalone compact pages keep 16 points to every edge.
    readonly property real inset: page.profile && page.profile.layout === "compactPages" ? 16 : 0
    implicitHeight: column.implicitHeight + 2 * inset
    Column {
        id: column
        x: page.inset
        y: page.inset
        width: parent.width - 2 * page.inset
        spacing: page.profile && page.profile.layout === "fullPage" ? 16 : 3
        Repeater {
            model: page.profile ? page.profile.rows : []
            delegate: Item {
                id: line
                required property var modelData
                readonly property var entry: modelData
                readonly property bool framed: entry.container === "card" || entry.container === "drop"
                objectName: entry.identifier
                width: column.width
                height: (entry.container === "hero" ? hero.height
                         : entry.container === "plain" || entry.container === "drop" ? across.height : down.height)
                        + (framed ? 10 : 0)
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
                    Column {
                        spacing: 5
                        width: line.width - 64 - 32 - (heroEdit.item ? heroEdit.item.width : 0)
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
                    x: line.framed ? 5 : 0
                    y: line.framed ? 5 : 0
                    visible: line.entry.container === "plain" || line.entry.container === "drop"
                    spacing: 6
                    Repeater {
                        model: across.visible ? line.entry.items : []
                        delegate: Loader {
                            required property var modelData
                            property var item: modelData
                            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                            sourceComponent: page.componentFor(modelData.kind)
                        }
                    }
                }
                Column {
                    id: down
                    x: line.framed ? 5 : 0
                    y: line.framed ? 5 : 0
                    visible: !across.visible && !hero.visible
                    spacing: 4
                    Repeater {
                        model: down.visible ? line.entry.items : []
                        delegate: Loader {
                            required property var modelData
                            property var item: modelData
                            sourceComponent: page.componentFor(modelData.kind)
                        }
                    }
                }
            }
        }
    }

    function componentFor(kind) {
        if (kind === "button" || kind === "navigation") return buttonItem
        if (kind === "iconButton") return iconItem
        if (kind === "tab") return tabItem
        if (kind === "nameField" || kind === "emailField" || kind === "codeField") return fieldItem
        if (kind === "value") return valueItem
        if (kind === "avatar") return avatarItem
        if (kind === "spacer") return spacerItem
        return textItem
    }

    Component {
        id: textItem
        Row {
            spacing: 14
            Text {
                visible: item.title !== ""
                width: visible ? 88 : 0
                text: item.title
                textFormat: Text.PlainText
                color: "#99ffffff"
                font.pixelSize: 12
            }
            TextEdit {
                objectName: item.identifier
                text: item.text
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: item.selectable
                width: Math.min(implicitWidth, (typeof maxWidth === "number" ? maxWidth : page.width) - (item.title !== "" ? 102 : 0))
                wrapMode: item.wraps || item.lineLimit === 0 ? TextEdit.Wrap : TextEdit.NoWrap
                clip: item.lineLimit > 0
                color: page.textColor(item.style)
                font.pixelSize: page.fontSize(item.style)
                font.weight: item.style === "title" || item.style === "semibold" ? Font.DemiBold : Font.Normal
            }
        }
    }
    Component {
        id: valueItem
        Row {
            objectName: item.identifier
            property string value: item.text
            spacing: 6
            Text {
                text: item.title
                textFormat: Text.PlainText
                color: "#99ffffff"
                font.pixelSize: 11
                width: 70
            }
            TextEdit {
                objectName: item.identifier + ".value"
                text: item.text
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                width: Math.min(implicitWidth, page.width - 80)
                wrapMode: item.wraps ? TextEdit.Wrap : TextEdit.NoWrap
                color: "white"
                font.pixelSize: 12
            }
            // The personal ID's copy button, while there is one to copy.
            Rectangle {
                objectName: "tessory.user.copy-friend-code"
                readonly property bool live: item.enabled
                visible: item.action === "copyPersonalID" && item.text !== ""
                width: 16
                height: 16
                radius: 8
                color: "transparent"
                opacity: live ? 1 : 0.45
                Accessible.role: Accessible.Button
                Accessible.name: item.help
                Text { anchors.centerIn: parent; text: "\u2750"; textFormat: Text.PlainText; color: "#99ffffff"; font.pixelSize: 11 }
                MouseArea { anchors.fill: parent; enabled: parent.live; onClicked: page.profile.act(item.action) }
            }
        }
    }
    Component {
        id: buttonItem
        Rectangle {
            objectName: item.identifier !== "" ? item.identifier : "tessory.user.action." + item.action
            readonly property bool live: item.enabled
            width: label.implicitWidth + 20
            height: 24
            radius: 6
            color: item.prominent ? page.mint : (item.destructive ? "#3a1c1c" : "#2c2c2e")
            opacity: live ? 1 : 0.45
            Accessible.role: Accessible.Button
            Accessible.name: item.help !== "" ? item.help : item.text
            Text {
                id: label
                anchors.centerIn: parent
                text: item.text
                textFormat: Text.PlainText
                color: item.prominent ? "#d9000000" : (item.destructive ? "#ff453a" : "white")
                font.pixelSize: 12
            }
            MouseArea {
                anchors.fill: parent
                enabled: parent.live
                onClicked: page.profile.act(item.action)
            }
        }
    }
    Component {
        id: iconItem
        Rectangle {
            objectName: item.identifier
            readonly property bool live: item.enabled
            width: 22
            height: 20
            radius: 10
            color: mouse.containsMouse && live ? Qt.rgba(0.45, 0.93, 0.75, 0.18) : "transparent"
            opacity: live ? 1 : 0.45
            Accessible.role: Accessible.Button
            Accessible.name: item.help
            Text {
                anchors.centerIn: parent
                text: page.glyph(item.symbol)
                textFormat: Text.PlainText
                color: page.mint
                font.pixelSize: 13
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
            objectName: item.identifier
            readonly property bool live: item.enabled
            width: tabLabel.implicitWidth + 10
            height: 19
            radius: 4
            color: item.selected ? Qt.rgba(0.45, 0.93, 0.75, 0.13) : "transparent"
            opacity: live ? 1 : 0.45
            Accessible.role: Accessible.PageTab
            Accessible.name: item.text
            Accessible.selected: item.selected
            Text {
                id: tabLabel
                anchors.centerIn: parent
                text: item.text
                textFormat: Text.PlainText
                color: item.selected ? page.mint : "#99ffffff"
                font.pixelSize: 12
                font.weight: item.selected ? Font.DemiBold : Font.Normal
            }
            MouseArea {
                anchors.fill: parent
                enabled: parent.live
                onClicked: page.profile.act(item.action)
            }
        }
    }
    Component {
        id: fieldItem
        Row {
            spacing: 6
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
            objectName: item.identifier !== "" ? item.identifier : "tessory.user.avatar"
            readonly property bool live: item.enabled
            width: item.size
            height: item.size
            radius: item.size / 2
            color: Qt.rgba(1, 1, 1, 0.065)
            border.color: Qt.rgba(1, 1, 1, 0.1)
            border.width: 0.5
            clip: true
            Accessible.role: item.action !== "none" ? Accessible.Button : Accessible.Graphic
            Accessible.name: item.help !== "" ? item.help : item.text
            Text {
                anchors.centerIn: parent
                visible: !picture.hasImage
                text: item.initials
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: item.size * 0.35
                font.weight: Font.DemiBold
            }
            UserAvatarPicture {
                id: picture
                objectName: "tessory.user.avatar-image"
                anchors.fill: parent
                image: item.image
                visible: picture.hasImage
            }
            MouseArea {
                anchors.fill: parent
                enabled: item.action !== "none" && parent.live
                onClicked: page.profile.act(item.action)
            }
        }
    }
    Component {
        id: spacerItem
        Item { width: 8; height: 1 }
    }
}
