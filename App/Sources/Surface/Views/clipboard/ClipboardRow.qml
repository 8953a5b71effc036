// One saved text: a click, Return or Space copies it back; a right click
// asks the page for its menu (favourite, delete) at the pointer, which a
// screen reader finds as the row's named actions. The model decides what a
// key or an action does.
import QtQuick
import ".."

Item {
    id: row
    property var entry
    property var clipboard: panelModel.clipboard
    // A fixed text in the product language, drawn again when it changes.
    function tr(key) { return clipboard.language, clipboard.text(key) }
    // A right click at (x, y) of the row.
    signal menuRequested(real x, real y)
    // Tab (forward) or Backtab: the list moves the focus and accepts the event.
    signal focusStep(bool forward, var event)
    // What the list's focus steps pass over when they leave the list.
    readonly property bool clipboardRow: true

    objectName: entry.objectName
    implicitHeight: label.implicitHeight + 20
    enabled: !clipboard.controlsBusy
    opacity: enabled ? 1 : 0.45
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: entry.text
    Accessible.description: row.tr("复制完整原文")
    // When it was saved ("保存于 " and the time): Qt Quick keeps no text
    // value of its own, automation reads it here.
    property string accessibleValue: entry.accessibleValue || ""
    Accessible.onPressAction: row.clipboard.copy(row.entry.id)
    // The menu's entries ("收藏" or "取消收藏", then "删除") as named actions,
    // for those who cannot give the right click (the panel's accessibility
    // factory offers them).
    readonly property var accessibleActionNames: entry.accessibleActions || []
    signal accessibleActionTriggered(string name)
    onAccessibleActionTriggered: name => row.clipboard.rowAction(row.entry.id, name)

    Keys.onPressed: (event) => {
        event.accepted = row.clipboard.rowKey(row.entry.id, event.key, event.modifiers,
                                              event.isAutoRepeat ? "repeat" : "down")
    }
    Keys.onTabPressed: (event) => { event.accepted = false; row.focusStep(true, event) }
    Keys.onBacktabPressed: (event) => { event.accepted = false; row.focusStep(false, event) }
    Keys.onReleased: (event) => {
        event.accepted = row.clipboard.rowKey(row.entry.id, event.key, event.modifiers, "up")
    }

    Rectangle {
        anchors.fill: parent
        color: "white"
        opacity: mouse.containsMouse || row.activeFocus ? 0.08 : 0
    }
    Row {
        id: label
        x: 8
        y: 10
        width: row.width - 16
        spacing: 12
        Text {
            // The saved text on one line, cut at its end when too long.
            readonly property bool layoutMayElide: true
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            width: parent.width - time.width - parent.spacing
            text: row.entry.text
            elide: Text.ElideRight
            maximumLineCount: 1
            color: "white"
            font.pixelSize: 13
        }
        Text {
            id: time
            // When it was saved, in the row's small secondary face (its
            // figures are of one width in the panel's face).
            readonly property real layoutMinimumPixelSize: 10
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: row.entry.time
            color: "#99ffffff"
            font.pixelSize: 10
        }
    }
    MouseArea {
        id: mouse
        width: row.width
        height: label.implicitHeight + 20
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (event) => {
            row.forceActiveFocus()
            if (event.button === Qt.RightButton) row.menuRequested(event.x, event.y)
            else row.clipboard.copy(row.entry.id)
        }
    }
}
