// One entry field of the icon colour picker. It shows the settings model's
// text for its field and reports focus, typing and leaving; when the model
// drops the draft (a swatch was picked meanwhile) the field lets go of focus.
import QtQuick

Rectangle {
    id: box
    property var settings: panelModel.settings
    readonly property var v: settings.values
    property string identifier: ""
    property string label: ""
    property string field: ""
    property string placeholder: ""
    readonly property string modelText: field === "hex" ? v.iconColorHex : field === "red" ? v.iconColorRed
                                        : field === "green" ? v.iconColorGreen : v.iconColorBlue

    height: 22
    radius: 4
    color: "#1c1c1e"
    border.color: input.activeFocus ? "#0a84ff" : "#555"

    TextInput {
        id: input
        objectName: box.identifier
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        verticalAlignment: TextInput.AlignVCenter
        color: "white"
        font.pixelSize: 12
        font.family: "monospace"
        selectByMouse: false
        clip: true
        text: box.modelText
        Accessible.role: Accessible.EditableText
        Accessible.name: box.label
        onActiveFocusChanged: activeFocus ? box.settings.beginIconColorField(box.field)
                                          : box.settings.endIconColorField(box.field)
        onTextEdited: box.settings.typeIconColorField(box.field, text)
        Keys.onEscapePressed: box.settings.closeIconColorEditor()
        Text {
            textFormat: Text.PlainText
            visible: input.text.length === 0
            text: box.placeholder
            color: "#636366"
            font: input.font
            anchors.verticalCenter: parent.verticalCenter
        }
        Connections {
            target: box.settings
            function onChanged() {
                // The draft was dropped: the field no longer owns the typing.
                if (input.activeFocus && box.v.iconColorEditing !== box.field) input.focus = false
                if (!box.v.iconColorEditorOpen && input.activeFocus) input.focus = false
            }
        }
    }
}
