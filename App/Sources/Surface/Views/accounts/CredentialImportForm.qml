// The credential JSON import form: the editor, the results the controller
// published, and cancel, choose a file and confirm. Each accepted submission,
// cancel or teardown replaces the editor with an empty one.
import QtQuick

Rectangle {
    id: form

    property var model: panelModel.accounts
    readonly property var values: model.form
    property int session: 0
    property string fileError: ""

    objectName: "tessory.account.json-panel"
    color: "#111113"
    radius: 12

    function input() { return editorLoader.item ? editorLoader.item.text : "" }
    function renew() {
        session += 1
        fileError = ""
    }

    Connections {
        target: form.model
        function onImportFileRead(text, error) {
            if (error.length > 0) {
                form.fileError = error
            } else {
                form.fileError = ""
                editorLoader.pendingText = text
                form.session += 1
            }
        }
    }

    Column {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8

        Text { text: form.values.title; color: "white"; font.pixelSize: 13; font.weight: Font.DemiBold; width: parent.width; horizontalAlignment: Text.AlignHCenter; textFormat: Text.PlainText }
        Text { text: form.values.subtitle; color: "#b0b0b0"; font.pixelSize: 10; width: parent.width; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignHCenter; textFormat: Text.PlainText }
        Text { text: form.values.hint; color: "#b0b0b0"; font.pixelSize: 10; width: parent.width; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignHCenter; textFormat: Text.PlainText }

        Loader {
            id: editorLoader
            property string pendingText: ""
            property int session: form.session
            width: parent.width
            height: 112
            onSessionChanged: { active = false; active = true }
            sourceComponent: CredentialEditor {
                editable: !form.values.isImporting
                Component.onCompleted: {
                    text = editorLoader.pendingText
                    editorLoader.pendingText = ""
                }
                onEdited: function (text) {
                    confirm.enabled = form.values.canSubmit && text.trim().length > 0
                    form.model.importEdited(text)
                }
            }
        }

        Flickable {
            width: parent.width
            height: Math.max(0, form.height - 12 * 2 - 112 - 28 - 8 * 6 - 60)
            clip: true
            contentHeight: lines.implicitHeight
            Column {
                id: lines
                width: parent.width
                spacing: 6
                Repeater {
                    model: form.values.lines
                    delegate: Text {
                        textFormat: Text.PlainText
                        objectName: modelData.identifier
                        width: lines.width
                        text: modelData.text
                        color: "white"
                        font.pixelSize: 11
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    visible: form.fileError.length > 0
                    width: lines.width
                    text: form.fileError
                    color: "#ff8a80"
                    font.pixelSize: 11
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
            }
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 18
            height: 28
            AccountButton {
                objectName: "tessory.account.json-cancel"
                text: form.values.cancelLabel
                onClicked: {
                    form.renew()
                    form.model.closeImport()
                }
            }
            AccountButton {
                objectName: "tessory.account.json-choose"
                text: form.values.chooseLabel
                enabled: form.values.chooseEnabled
                onClicked: form.model.chooseImportFile()
            }
            AccountButton {
                id: confirm
                objectName: "tessory.account.json-submit"
                text: form.values.confirmLabel
                enabled: false
                onClicked: {
                    if (form.model.submitImport(form.input())) form.renew()
                }
            }
        }
    }
}
