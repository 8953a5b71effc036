// A pop-up choice: shows the selected title; a click opens the list of
// titles and choosing one calls `chosen(index)`. It holds no setting: the
// selection comes from the settings model and goes back to it.
import QtQuick

Item {
    id: popUp
    property var titles: []
    property int selectedIndex: -1
    property string identifier: ""
    property string label: ""
    signal chosen(int index)

    objectName: identifier
    width: panelModel.settings.values.controlWidth
    height: 28
    z: open ? 10 : 0
    property bool open: false
    readonly property bool usable: enabled && titles.length > 0
    Accessible.role: Accessible.ComboBox
    Accessible.name: label

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: popUp.usable ? "#3a3a3c" : "#2a2a2c"
        border.color: "#555"
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.right: parent.right
            anchors.rightMargin: 10
            elide: Text.ElideRight
            text: popUp.selectedIndex >= 0 && popUp.selectedIndex < popUp.titles.length
                  ? popUp.titles[popUp.selectedIndex] : ""
            color: popUp.usable ? "white" : "#888"
            font.pixelSize: 13
        }
        MouseArea {
            anchors.fill: parent
            onClicked: if (popUp.usable) popUp.open = !popUp.open
        }
    }

    Column {
        visible: popUp.open
        anchors.top: parent.bottom
        width: parent.width
        Repeater {
            model: popUp.titles
            delegate: Rectangle {
                objectName: popUp.identifier + ".item." + index
                width: popUp.width
                height: 26
                color: index === popUp.selectedIndex ? "#0a84ff" : "#2c2c2e"
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    text: modelData
                    color: "white"
                    font.pixelSize: 13
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        popUp.open = false
                        if (popUp.usable) popUp.chosen(index)
                    }
                }
            }
        }
    }
}
