// The compact bar's details: every fact of the compact account line, title
// over detail, after a warning when the name does not fit the line. The
// details come from the account services: shown as plain text.
import QtQuick

Item {
    id: page
    objectName: "tessory.compact.details"
    readonly property var v: panelModel.settings.values
    implicitWidth: 520
    implicitHeight: content.implicitHeight + 8

    Column {
        id: content
        y: 4
        width: page.width
        spacing: 10
        Text {
            objectName: "tessory.compact.name-overflow"
            visible: text.length > 0
            width: parent.width
            text: page.v.compactNameOverflow || ""
            textFormat: Text.PlainText
            color: "#ff9f0a"
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
        Repeater {
            model: page.v.compactFacts || []
            delegate: Column {
                objectName: "tessory.compact.fact." + modelData.id
                width: content.width
                spacing: 3
                Text {
                    text: modelData.title
                    textFormat: Text.PlainText
                    color: "#8e8e93"
                    font.pixelSize: 11
                }
                TextEdit {
                    width: parent.width
                    text: modelData.detail
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    color: "white"
                    font.pixelSize: 13
                }
            }
        }
    }
}
