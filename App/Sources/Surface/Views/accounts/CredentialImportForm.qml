// The credential JSON import form: the editor, the results the controller
// published, and cancel, choose a file and confirm. Each accepted submission,
// cancel or teardown replaces the editor with an empty one; a refused one
// leaves the text for the user to correct. Confirm follows the model's
// `confirmEnabled`, which follows the editor's text.
import QtQuick
import ".."

Rectangle {
    id: form

    property var model: panelModel.accounts
    readonly property var values: model.form
    property int session: 0
    property string fileError: ""

    objectName: "tessory.account.json-panel"
    color: "#111113"
    radius: 12

    // The editor gives way in a low room so the buttons stay in it; below
    // the form's least height its holder scrolls.
    readonly property var heights: model.importFormHeights(height, titles.height, lines.implicitHeight)
    // (Asked without the room, so the holder's height never waits on its own.)
    readonly property real leastHeight: model.importFormHeights(0, titles.height, lines.implicitHeight).least
    // What the form needs at its own size (the editor at 112, every result
    // line): the home grows its card for this, not for a fixed height.
    readonly property real naturalHeight: model.importFormNaturalHeight(titles.height, lines.implicitHeight)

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
        spacing: 12

        Column {
            id: titles
            width: parent.width
            spacing: 12
            // The dialogs' headline over two captions (at the panel's readable 11).
            WrappedText { objectName: "tessory.account.json-title"; plainText: form.values.title; textFormat: Text.PlainText; color: "white"; font.pixelSize: form.values.headlinePixelSize; font.weight: Font.Bold; width: parent.width; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignHCenter }
            WrappedText { objectName: "tessory.account.json-subtitle"; plainText: form.values.subtitle; textFormat: Text.PlainText; color: "#b0b0b0"; font.pixelSize: 11; width: parent.width; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignHCenter }
            WrappedText { objectName: "tessory.account.json-hint"; plainText: form.values.hint; textFormat: Text.PlainText; color: "#b0b0b0"; font.pixelSize: 11; width: parent.width; wrapMode: Text.Wrap; horizontalAlignment: Text.AlignHCenter }
        }

        Loader {
            id: editorLoader
            property string pendingText: ""
            property int session: form.session
            width: parent.width
            height: form.heights.editor
            onSessionChanged: { active = false; active = true }
            sourceComponent: CredentialEditor {
                editable: !form.values.isImporting
                label: form.values.editorLabel || ""
                menuLabels: form.values.menuLabels || ({})
                Component.onCompleted: {
                    text = editorLoader.pendingText
                    editorLoader.pendingText = ""
                }
                onEdited: function (text) { form.model.importEdited(text) }
            }
        }

        // The results scroll, with their cue, so a long list never grows the
        // form; they are set in the form's own 13 and take what is left.
        Item {
            width: parent.width
            height: form.heights.results
            Flickable {
                id: results
                objectName: "tessory.account.json-results"
                anchors.fill: parent
                clip: true
                contentHeight: lines.implicitHeight
                Column {
                    id: lines
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: form.values.lines
                        delegate: Text {
                            objectName: modelData.identifier
                            width: lines.width
                            text: modelData.text
                            textFormat: Text.PlainText
                            color: "white"
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                        }
                    }
                    WrappedText {
                        objectName: "tessory.account.json-paste-refused"
                        visible: text.length > 0
                        width: lines.width
                        plainText: form.values.pasteRefusal || ""
                        textFormat: Text.PlainText
                        color: "#ff8a80"
                        font.pixelSize: 13
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                    }
                    WrappedText {
                        visible: form.fileError.length > 0
                        width: lines.width
                        plainText: form.fileError
                        textFormat: Text.PlainText
                        color: "#ff8a80"
                        font.pixelSize: 13
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                    }
                }
            }
            ScrollCue { flickable: results }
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
                enabled: form.values.confirmEnabled === true
                onClicked: {
                    if (form.model.submitImport(form.input())) form.renew()
                }
            }
        }
    }
}
