// The compact bar's details: a warning when the user's name does not fit
// the strip, then every fact of the strip, its title over its detail. A
// strip without facts leaves the page at most its warning.
import QtQuick
import ".."
import Tessory.Shell 1.0

Item {
    id: page
    implicitHeight: content.implicitHeight
    objectName: "tessory.compact.details"
    readonly property var compact: panelModel.compact
    implicitWidth: 420
    Column {
        id: content
        width: page.width
        spacing: 10
        WrappedText {
            objectName: "tessory.compact.name-overflow"
            visible: page.compact.nameOverflowNotice !== ""
            width: page.width
            plainText: page.compact.nameOverflowNotice
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "orange"
            font.pixelSize: 12
        }
        Repeater {
            model: page.compact.factDetails
            Column {
                objectName: "tessory.compact.detail." + modelData.id
                width: page.width
                spacing: 3
                Text {
                    text: modelData.title
                    textFormat: Text.PlainText
                    color: "#99ffffff"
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
