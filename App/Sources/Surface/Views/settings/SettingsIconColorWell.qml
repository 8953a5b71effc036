// The icon colour well: a click, Space or Return opens the picker below it,
// with swatches and the entry fields; Escape on the well closes it. Every decision (whether it may open, what the fields
// show, when typing counts, the status line) is the settings model's; the
// well only reports what the user did.
import QtQuick

Item {
    id: well
    property var settings: panelModel.settings
    readonly property var v: settings.values

    objectName: "tessory.settings.icon-color.well"
    width: 44
    height: 28
    z: v.iconColorEditorOpen ? 10 : 0
    activeFocusOnTab: v.iconColorEditable
    Accessible.role: Accessible.Button
    Accessible.name: v.iconColorWellLabel
    Accessible.focusable: true
    Accessible.focused: activeFocus
    Accessible.onPressAction: settings.openIconColorEditor()

    Keys.onPressed: (event) => {
        switch (event.key) {
        case Qt.Key_Space:
        case Qt.Key_Return:
        case Qt.Key_Enter:
            if (!well.v.iconColorEditorOpen) well.settings.openIconColorEditor()
            event.accepted = true
            break
        case Qt.Key_Escape:
            // Closed, Escape belongs to the panel.
            if (well.v.iconColorEditorOpen) {
                well.settings.closeIconColorEditor()
                event.accepted = true
            }
            break
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: "#3a3a3c"
        border.color: well.v.iconColorEditorOpen || well.activeFocus ? "#0a84ff" : "#555"
        border.width: well.activeFocus ? 2 : 1
        opacity: well.v.iconColorEditable ? 1 : 0.5
        Rectangle {
            anchors.fill: parent
            anchors.margins: 5
            radius: 3
            color: well.v.iconColorWell
        }
        MouseArea {
            anchors.fill: parent
            onClicked: {
                if (well.v.iconColorEditable) well.forceActiveFocus()
                well.v.iconColorEditorOpen ? well.settings.closeIconColorEditor()
                                           : well.settings.openIconColorEditor()
            }
        }
    }

    Rectangle {
        id: picker
        objectName: "tessory.settings.icon-color.picker"
        visible: well.v.iconColorEditorOpen
        anchors.top: parent.bottom
        anchors.topMargin: 4
        width: 264
        height: swatches.height + accessory.height + 24
        radius: 8
        color: "#2c2c2e"
        border.color: "#555"

        Grid {
            id: swatches
            x: 12
            y: 8
            columns: 8
            spacing: 4
            Repeater {
                model: well.v.iconColorSwatches
                delegate: Rectangle {
                    objectName: "tessory.settings.icon-color.swatch." + index
                    width: 26
                    height: 18
                    radius: 3
                    color: modelData
                    border.color: modelData === well.v.iconColorWell ? "white" : "transparent"
                    MouseArea {
                        anchors.fill: parent
                        onClicked: well.settings.pickIconColor(modelData)
                    }
                }
            }
        }

        Column {
            id: accessory
            anchors.top: swatches.bottom
            anchors.topMargin: 8
            x: 12
            spacing: 6
            Row {
                spacing: 6
                Repeater {
                    model: [{ label: "R", field: "red" }, { label: "G", field: "green" },
                            { label: "B", field: "blue" }]
                    delegate: Row {
                        spacing: 6
                        Text {
                            textFormat: Text.PlainText
                            text: modelData.label
                            color: "#8e8e93"
                            font.pixelSize: 11
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        SettingsIconColorField {
                            identifier: "tessory.settings.icon-color." + modelData.label
                            label: modelData.label
                            field: modelData.field
                            width: 50
                        }
                    }
                }
            }
            Row {
                spacing: 8
                Text {
                    text: "HEX"
                    color: "#8e8e93"
                    font.pixelSize: 11
                    anchors.verticalCenter: parent.verticalCenter
                }
                SettingsIconColorField {
                    identifier: "tessory.settings.icon-color.hex"
                    label: "HEX"
                    field: "hex"
                    placeholder: "#RRGGBB"
                    width: 110
                }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "tessory.settings.icon-color.input-status"
                height: 16
                text: well.v.iconColorStatus
                color: "#8e8e93"
                font.pixelSize: 11
            }
        }
    }
}
