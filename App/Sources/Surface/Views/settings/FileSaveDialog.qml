// The application's own save dialog, where the desktop has no file-chooser
// portal: the place and its folders, the file name, then Cancel and Save.
// Every text, the folders and what a save makes come from saveDialog.
import QtQuick
import ".."

Rectangle {
    id: dialog
    objectName: "tessory.save-dialog.content"
    color: "#2c2c2e"
    implicitWidth: 520
    implicitHeight: 400

    Column {
        id: top
        x: 16
        y: 14
        width: dialog.width - 32
        spacing: 8
        Text {
            width: parent.width
            text: saveDialog.texts.title
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 15
            font.bold: true
            elide: Text.ElideRight
        }
        Row {
            width: parent.width
            spacing: 8
            SettingsButton {
                id: upButton
                identifier: "tessory.save-dialog.up"
                text: saveDialog.texts.up
                onActivated: saveDialog.up()
            }
            Text {
                width: parent.width - upButton.width - 8
                height: upButton.height
                verticalAlignment: Text.AlignVCenter
                text: saveDialog.texts.place + "  " + saveDialog.folder
                textFormat: Text.PlainText
                color: "#c7c7cc"
                font.pixelSize: 12
                elide: Text.ElideMiddle
            }
        }
    }

    Rectangle {
        id: listFrame
        x: 16
        anchors.top: top.bottom
        anchors.topMargin: 10
        anchors.bottom: nameRow.top
        anchors.bottomMargin: 10
        width: dialog.width - 32
        radius: 6
        color: "#1c1c1e"
        border.color: "#48484a"
        clip: true
        ListView {
            id: list
            objectName: "tessory.save-dialog.folders"
            anchors.fill: parent
            anchors.margins: 4
            boundsBehavior: Flickable.StopAtBounds
            model: saveDialog.folders
            delegate: Rectangle {
                required property string modelData
                objectName: "tessory.save-dialog.folder." + modelData
                width: list.width
                height: 26
                radius: 4
                color: folderArea.containsMouse ? "#3a3a3c" : "transparent"
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData
                Accessible.onPressAction: saveDialog.enter(modelData)
                ShellIcon {
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14
                    height: 14
                    role: "folder"
                    color: "#64d2ff"
                    Accessible.ignored: true
                }
                Text {
                    x: 28
                    width: parent.width - 36
                    anchors.verticalCenter: parent.verticalCenter
                    text: parent.modelData
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }
                MouseArea {
                    id: folderArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onDoubleClicked: saveDialog.enter(parent.modelData)
                }
            }
        }
        Text {
            anchors.centerIn: parent
            visible: list.count === 0
            text: saveDialog.texts.empty
            textFormat: Text.PlainText
            color: "#8e8e93"
            font.pixelSize: 12
        }
    }

    Column {
        id: nameRow
        x: 16
        anchors.bottom: buttons.top
        anchors.bottomMargin: 10
        width: dialog.width - 32
        spacing: 6
        Text {
            text: saveDialog.texts.name
            textFormat: Text.PlainText
            color: "#c7c7cc"
            font.pixelSize: 12
        }
        Rectangle {
            width: parent.width
            height: 28
            radius: 6
            color: "#1c1c1e"
            border.color: nameInput.activeFocus ? "#0a84ff" : "#48484a"
            TextInput {
                id: nameInput
                objectName: "tessory.save-dialog.name"
                x: 8
                width: parent.width - 16
                anchors.verticalCenter: parent.verticalCenter
                text: saveDialog.fileName
                color: "white"
                font.pixelSize: 13
                clip: true
                selectByMouse: true
                focus: true
                onTextEdited: saveDialog.fileName = text
                onAccepted: saveDialog.save()
                Keys.onEscapePressed: saveDialog.cancel()
            }
        }
        WrappedText {
            objectName: "tessory.save-dialog.problem"
            width: parent.width
            visible: saveDialog.problem !== ""
            plainText: saveDialog.problem
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "#ff9f0a"
            font.pixelSize: 12
        }
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 14
        spacing: 8
        SettingsButton {
            identifier: "tessory.save-dialog.cancel"
            text: saveDialog.texts.cancel
            onActivated: saveDialog.cancel()
        }
        SettingsButton {
            identifier: "tessory.save-dialog.save"
            text: saveDialog.texts.save
            onActivated: saveDialog.save()
        }
    }
}
