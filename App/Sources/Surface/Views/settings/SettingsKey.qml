// A console key: its glyph over its title, raised when idle, sunk when
// pressed or selected, with the attention badge or the selected dot in its
// corner. Announced by its title, selected when it is, with "needs
// attention" as its value while the badge shows.
import QtQuick
import ".."

Item {
    id: key
    property string title: ""
    property bool selected: false
    property bool attention: false
    property bool selectedDot: false
    property string identifier: ""
    // The catalogue's icon for the key's glyph.
    property string glyph: ""
    // "需要处理" while the badge shows, else empty.
    property string accessibleValue: ""
    signal activated()

    objectName: identifier
    height: 62
    readonly property bool down: selected || area.pressed
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.onPressAction: key.activated()

    SettingsConsoleKeyFace {
        objectName: key.identifier + ".face"
        down: key.down
        selected: key.selected
    }
    Column {
        anchors.centerIn: parent
        spacing: 7
        ShellIcon {
            objectName: key.identifier + ".glyph"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: key.glyph !== ""
            role: key.glyph
            width: 17
            height: 17
            color: keyTitle.color
            preserveForeground: true
            Accessible.ignored: true
        }
        Text {
            id: keyTitle
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, key.width - 16)
            text: key.title
            color: !key.enabled ? "#8e8e93" : (key.selected ? "#63e6be" : "white")
            font.pixelSize: 13
            font.weight: Font.Bold
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.floor(13 * 0.82)
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Rectangle {
        visible: key.selectedDot
        width: 6; height: 6; radius: 3
        color: "#63e6be"
        anchors.top: parent.top; anchors.right: parent.right; anchors.margins: 9
    }
    ShellIcon {
        visible: key.attention
        objectName: key.identifier + ".attention"
        role: "circle-alert"
        width: 11
        height: 11
        color: "orange"
        preserveForeground: true
        Accessible.ignored: true
        anchors.top: parent.top; anchors.right: parent.right; anchors.margins: 7
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: key.activated()
    }
}
