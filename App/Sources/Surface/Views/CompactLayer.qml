// The compact strip: the account facts that fit the width budget, each in
// its ink, read by help and assistive technologies as "title: detail". The
// user's identity and the music row join it when the model offers them.
import QtQuick

Item {
    id: strip
    height: 18
    Accessible.role: Accessible.Grouping
    Accessible.name: "tessory.surface.compact-facts"

    Row {
        objectName: "compactFacts"
        anchors.centerIn: parent
        spacing: 16

        Repeater {
            model: panelModel.compact.notchFacts
            delegate: Text {
                required property var modelData
                objectName: "tessory.surface.compact-fact." + modelData.id
                text: modelData.value
                color: modelData.ink
                font.pixelSize: 11
                font.weight: Font.Medium
                elide: Text.ElideNone
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData.label
            }
        }
    }
}
