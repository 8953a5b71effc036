// The permission guide: one row per permission the enabled modules need,
// showing what this system reports for it, with "Allow"/"Decline" where a
// request can be made, the playback-reading block for the music module, and
// "Done". Every text and state comes from panelModel.guides.
import QtQuick

Item {
    id: guide
    property var guides: panelModel.guides
    objectName: "tessory.permissions.guide"
    // At most 420 wide, padded 14 around that.
    implicitWidth: 420 + 28
    implicitHeight: column.implicitHeight + 28
    // The rows start from what the system answers each time the page is
    // shown, the panel's reopening on it included: the page is kept while
    // the panel is closed.
    Component.onCompleted: guides.openPermissions()
    onVisibleChanged: if (visible) guides.openPermissions()

    component Caption: Text {
        textFormat: Text.PlainText
        width: column.width
        color: "#99ffffff"
        font.pixelSize: 11
        wrapMode: Text.Wrap
    }
    // A block's title, subheadline and semibold: each permission row's and the
    // playback block's alike, at the panel's subheadline size of 11 (as the
    // settings' offered version), a step under the guide's 13 headline.
    // Semibold would leave the Chinese regular (its face has no such weight):
    // bold in both scripts.
    component BlockTitle: Text {
        textFormat: Text.PlainText
        color: "white"
        width: column.width
        wrapMode: Text.Wrap
        font.pixelSize: 11
        font.weight: Font.Bold
    }
    component LinkButton: Text {
        id: button
        textFormat: Text.PlainText
        signal activated()
        property bool active: true
        // Off as well as faded, so a screen reader tells it is off.
        enabled: active
        color: active ? "#8fc3ff" : "#558fc3ff"
        font.pixelSize: 12
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: if (button.active) button.activated()
        MouseArea { anchors.fill: parent; anchors.margins: -4; enabled: button.active; onClicked: button.activated() }
    }

    Column {
        id: column
        x: 14
        y: 14
        width: Math.max(Math.min(420, guide.width - 28), 0)
        spacing: 14

        // The headline, as every page's title: 13, bold.
        Text {
            objectName: "tessory.permissions.guide.title"
            textFormat: Text.PlainText
            text: guide.guides.permissionTexts.title
            color: "white"
            font.pixelSize: 13
            font.weight: Font.Bold
        }

        // The music row, the playback reading's block, then the notes row.
        Repeater {
            model: guide.guides.permissionOrder
            delegate: Loader {
                id: blockLoader
                required property string modelData
                readonly property var row: {
                    const rows = guide.guides.permissionRows
                    for (let index = 0; index < rows.length; ++index) {
                        if (rows[index].key === blockLoader.modelData) return rows[index]
                    }
                    return ({})
                }
                width: column.width
                sourceComponent: modelData === "" ? playbackBlock : rowBlock
                Component {
                    id: rowBlock
                    Column {
                        objectName: blockLoader.row.key
                        width: column.width
                        spacing: 4
                        BlockTitle {
                            objectName: blockLoader.row.key + ".title"
                            text: blockLoader.row.title
                        }
                        Caption { text: blockLoader.row.purpose }
                        // The status and the buttons centred on one line; a
                        // long status wraps beside the buttons.
                        Row {
                            id: controls
                            objectName: blockLoader.row.key + ".controls"
                            spacing: 10
                            opacity: blockLoader.row.enabled ? 1 : 0.5
                            Caption {
                                objectName: blockLoader.row.key + ".status"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: blockLoader.row.status !== ""
                                width: Math.min(implicitWidth, Math.max(column.width - (blockLoader.row.showsButtons
                                    ? allowButton.implicitWidth + declineButton.implicitWidth + 2 * controls.spacing : 0), 0))
                                text: blockLoader.row.status
                            }
                            LinkButton {
                                id: allowButton
                                objectName: blockLoader.row.key + ".allow"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: blockLoader.row.showsButtons
                                active: blockLoader.row.enabled
                                text: blockLoader.row.allowLabel
                                onActivated: guide.guides.allowPermission(blockLoader.row.key)
                            }
                            LinkButton {
                                id: declineButton
                                objectName: blockLoader.row.key + ".decline"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: blockLoader.row.showsButtons
                                active: blockLoader.row.enabled
                                text: blockLoader.row.declineLabel
                                onActivated: guide.guides.declinePermission(blockLoader.row.key)
                            }
                        }
                    }
                }
                Component {
                    id: playbackBlock
                    Column {
                        visible: guide.guides.showsPlaybackBlock
                        width: column.width
                        spacing: 4
                        BlockTitle {
                            objectName: "tessory.permissions.music-observation.title"
                            text: guide.guides.permissionTexts.playbackTitle
                        }
                        Caption { text: guide.guides.permissionTexts.playbackPurpose }
                        LinkButton {
                            objectName: "tessory.permissions.music-observation.allow"
                            active: !guide.guides.requestInFlight
                            text: guide.guides.permissionTexts.playbackButton
                            onActivated: guide.guides.allowPlaybackReading()
                        }
                        Caption {
                            visible: guide.guides.playbackStatus !== ""
                            text: guide.guides.playbackStatus
                        }
                    }
                }
            }
        }

        Rectangle {
            objectName: "tessory.permissions.done"
            width: doneText.implicitWidth + 28
            height: 26
            radius: 6
            enabled: !guide.guides.requestInFlight
            color: enabled ? "#2f7cf6" : "#552f7cf6"
            Accessible.role: Accessible.Button
            Accessible.name: doneText.text
            Accessible.onPressAction: if (enabled) guide.guides.finishPermissions()
            Text {
                id: doneText
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: guide.guides.permissionTexts.done
                color: "white"
                font.pixelSize: 12
                font.weight: Font.Medium
            }
            MouseArea {
                anchors.fill: parent
                onClicked: guide.guides.finishPermissions()
            }
        }
    }
}
