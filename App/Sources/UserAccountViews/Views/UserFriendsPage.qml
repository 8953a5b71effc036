// The friends page of the development channel's account page: the ID field
// with its send and refresh buttons, then friends, incoming and outgoing
// requests and blocked users, the feedback, and the question before a friend
// is removed. Every text, enabled state and action comes from `friends`
// (FriendsPageModel); this file only draws them. While the friends content is
// not shown (not signed in, or the session needs a check) the account page
// takes its place. Names and ids from outside are plain text.
import QtQuick

Item {
    id: page
    objectName: "tessory.user.friends-page"
    property var friends
    readonly property var content: friends ? friends.content : ({})
    implicitWidth: 360
    implicitHeight: friends && friends.shown ? column.implicitHeight : (accountPage.item ? accountPage.item.implicitHeight : 0)
    Component.onCompleted: if (page.friends) page.friends.appear()
    Component.onDestruction: if (page.friends) page.friends.disappear()

    component PlainText: Text {
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 13
        wrapMode: Text.Wrap
    }
    component PageButton: Rectangle {
        id: control
        property string label: ""
        property string action: ""
        property bool live: true
        property bool destructive: false
        signal pressed()
        width: caption.implicitWidth + 20
        height: 26
        radius: 6
        color: destructive ? "#3a1c1c" : "#2c2c2e"
        opacity: live ? 1 : 0.4
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: if (control.live) control.pressed()
        Text {
            id: caption
            anchors.centerIn: parent
            text: control.label
            textFormat: Text.PlainText
            color: control.destructive ? "#ff453a" : "white"
            font.pixelSize: 12
        }
        MouseArea {
            anchors.fill: parent
            enabled: control.live
            onClicked: control.pressed()
        }
    }

    Loader {
        id: accountPage
        width: parent.width
        // Taken after the event that changed it: the account page's appearance
        // changes the friends model, which would otherwise re-enter this binding.
        Binding on active {
            value: page.friends !== null && page.friends !== undefined && !page.friends.shown
            delayed: true
        }
        sourceComponent: UserAccountPage {
            width: accountPage.width
            account: page.friends.account
        }
    }

    Column {
        id: column
        objectName: "tessory.user.friends"
        visible: page.friends && page.friends.shown
        width: parent.width
        spacing: 16

        Row {
            spacing: 8
            UserAccountField {
                identifier: "tessory.user.friend-id"
                placeholder: page.content.idPlaceholder || ""
                text: page.friends ? page.friends.targetID : ""
                onEdited: (value) => page.friends.targetID = value
                // Return sends nothing.
            }
            PageButton {
                objectName: "tessory.user.friends.send"
                label: page.content.sendLabel || ""
                live: page.content.sendEnabled === true
                onPressed: page.friends.act("send")
            }
            // Refresh: the catalogue's circling arrows at 14, its help under the resting pointer.
            PageButton {
                id: refreshButton
                objectName: "tessory.user.friends.refresh"
                width: 26
                Accessible.name: page.content.refreshLabel || ""
                Accessible.description: page.content.refreshLabel || ""
                onPressed: page.friends.act("refresh")
                CatalogIcon {
                    objectName: "tessory.user.friends.refresh.symbol"
                    anchors.centerIn: parent
                    width: 14
                    height: 14
                    symbol: "arrow.clockwise"
                    lineWidth: 2
                    Accessible.ignored: true
                }
                HoverHandler { id: refreshHover }
                HelpTip { target: refreshButton; text: page.content.refreshLabel || ""; shown: refreshHover.hovered }
            }
        }

        Repeater {
            model: page.content.sections || []
            delegate: Column {
                id: section
                required property var modelData
                required property int index
                width: column.width
                spacing: 10
                Rectangle { width: parent.width; height: 1; color: "#33ffffff" }
                PlainText {
                    width: parent.width
                    text: section.modelData.title
                    font.pixelSize: 15
                    font.weight: Font.Bold
                }
                PlainText {
                    visible: section.modelData.empty
                    width: parent.width
                    text: section.modelData.emptyText
                    color: "#99ffffff"
                }
                Repeater {
                    model: section.modelData.rows
                    delegate: Item {
                        id: peer
                        required property var modelData
                        required property int index
                        objectName: "tessory.user.friends.row." + peer.modelData.key
                        width: section.width
                        readonly property bool wide: page.friends.fitsWide(width, label.implicitWidth, buttons.implicitWidth)
                        height: wide ? Math.max(label.height, buttons.height) : label.height + 8 + buttons.height
                        Column {
                            id: label
                            width: peer.wide ? implicitWidth : peer.width
                            PlainText { text: peer.modelData.displayName; width: Math.min(implicitWidth, peer.width) }
                            TextEdit {
                                text: peer.modelData.publicID
                                textFormat: TextEdit.PlainText
                                readOnly: true
                                selectByMouse: true
                                color: "#99ffffff"
                                font.pixelSize: 11
                            }
                        }
                        Row {
                            id: buttons
                            spacing: 8
                            x: peer.wide ? peer.width - width : 0
                            y: peer.wide ? (peer.height - height) / 2 : label.height + 8
                            Repeater {
                                model: peer.modelData.buttons
                                delegate: PageButton {
                                    required property var modelData
                                    objectName: "tessory.user.friends." + modelData.action
                                    label: modelData.text
                                    action: modelData.action
                                    destructive: modelData.destructive
                                    live: section.modelData.enabled
                                    onPressed: page.friends.act(modelData.action, section.index, peer.index)
                                }
                            }
                        }
                    }
                }
            }
        }

        Repeater {
            model: page.content.feedback || []
            delegate: PlainText {
                required property var modelData
                objectName: "tessory.user.error"
                width: column.width
                text: modelData
                color: "#99ffffff"
            }
        }
    }

    // The question before a friend is removed; a click beside it closes it.
    MouseArea {
        anchors.fill: parent
        visible: page.content.removal !== undefined && page.content.removal.title !== undefined
        onClicked: page.friends.dismissRemoval()
        Rectangle {
            objectName: "tessory.user.friends.removal"
            anchors.centerIn: parent
            width: question.width + 32
            height: question.height + 32
            radius: 10
            color: "#2c2c2e"
            border.color: "#555"
            MouseArea { anchors.fill: parent }
            Column {
                id: question
                anchors.centerIn: parent
                spacing: 12
                PlainText {
                    text: page.content.removal ? page.content.removal.title || "" : ""
                    font.weight: Font.Bold
                }
                Row {
                    spacing: 8
                    PageButton {
                        objectName: "tessory.user.friends.confirm-removal"
                        label: page.content.removal ? page.content.removal.confirm || "" : ""
                        destructive: true
                        onPressed: page.friends.confirmRemoval()
                    }
                    PageButton {
                        objectName: "tessory.user.friends.cancel-removal"
                        label: page.content.removal ? page.content.removal.cancel || "" : ""
                        onPressed: page.friends.cancelRemoval()
                    }
                }
            }
        }
    }
}
