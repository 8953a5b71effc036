// One row of the notes list: the title on one line and, for a note held
// locked or read-only, its state under it (orange for a deletion still to
// be checked), on a light ground while it is the chosen note and on none
// otherwise: a ground under the pointer too would read as a second chosen
// note. A row is a button; it does not open while the notes work, a note is
// edited or a write waits for a new read, nor ever for a note that cannot be
// read. Its label, ground and all, moves as the workspace's profile buttons
// do: it brightens, grows a little and lifts under the pointer and darkens
// and shrinks while pressed.
import QtQuick
import ".."
import "../dashboard"

Item {
    id: row
    required property var modelData
    readonly property var row: modelData
    signal opened()

    implicitHeight: column.implicitHeight + 16
    Accessible.role: Accessible.Button
    Accessible.name: row.row.title
    Accessible.description: row.row.badge
    // Its enabled state, not only the row's own, so a browser held by the
    // delete question refuses a screen reader's press as it refuses a click.
    Accessible.onPressAction: if (row.enabled) row.opened()
    objectName: "tessory.notes.row." + row.row.id
    enabled: row.row.opens === true
    readonly property alias feedback: feedback

    WorkspaceProfileFeedback {
        id: feedback
        enabled: row.enabled
        hovered: mouse.containsMouse
        pressed: mouse.pressed
    }
    Item {
        id: label
        objectName: "label"
        anchors.fill: parent
        scale: feedback.motion.scale
        transform: Translate { y: feedback.motion.offsetY }
        Rectangle {
            objectName: "ground"
            anchors.fill: parent
            radius: 8
            color: "white"
            opacity: row.row.selected ? 0.1 : 0
        }
        Column {
            id: column
            x: 8
            y: 8
            width: parent.width - 16
            spacing: 4
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: row.row.title
                color: row.row.opens ? feedback.white(1) : Qt.rgba(1, 1, 1, 0.5)
                font.pixelSize: 13
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            WrappedText {
                textFormat: Text.PlainText
                width: parent.width
                visible: row.row.badge.length > 0
                plainText: row.row.badge
                color: row.row.badgeWarns ? feedback.tone("#ff9f0a") : feedback.white(0.6)
                font.pixelSize: 11
                wrapMode: Text.Wrap
            }
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: row.row.opens
        onClicked: row.opened()
    }
}
