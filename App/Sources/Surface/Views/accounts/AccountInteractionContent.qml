// The account dialog a page shows in place of its body, the first that
// holds: the removal confirmation, the credential import form, or the choice
// of how to add an account.
import QtQuick
import ".."

Item {
    id: dialog

    property var model: panelModel.accounts
    readonly property var values: model.interaction
    readonly property var form: model.form
    // The height the shown dialog needs at its own size; a lower holder
    // scrolls it instead of shrinking its text.
    // The removal question and the import form fill what they are given
    // (0: no width of their own); the add choice keeps its buttons' width.
    implicitWidth: values.kind === "add" ? choice.implicitWidth + 40 : 0
    // The removal question keeps 20 clear on every side.
    implicitHeight: values.kind === "removal" ? removal.implicitHeight + 40
                  : values.kind === "add" ? choice.implicitHeight + 24
                  : values.kind === "import" ? (importForm.item ? importForm.item.naturalHeight : 0) : 0
    // The least height the shown dialog keeps whole: the import form lets
    // its editor give way first, the others keep their own height.
    readonly property real leastHeight: values.kind === "import"
                                        ? (importForm.item ? importForm.item.leastHeight : implicitHeight)
                                        : implicitHeight

    // One element for an assistive technology, named by its question, that
    // holds its texts and buttons; it takes the whole width it is given.
    Column {
        id: removal
        objectName: "tessory.account.remove.confirmation"
        visible: dialog.values.kind === "removal"
        anchors.centerIn: parent
        width: Math.max(parent.width - 40, 0)
        spacing: 10
        Accessible.role: Accessible.Grouping
        Accessible.name: dialog.values.removalTitle || ""
        Accessible.ignored: !visible
        // The question in the dialogs' headline.
        Text {
            objectName: "tessory.account.remove.title"
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: dialog.values.removalTitle || ""
            color: "white"
            font.pixelSize: dialog.form.headlinePixelSize
            font.weight: Font.Bold
        }
        WrappedText {
            textFormat: Text.PlainText
            width: parent.width
            plainText: dialog.values.removalExplanation || ""
            color: "#b0b0b0"
            font.pixelSize: 11
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        WrappedText {
            textFormat: Text.PlainText
            width: parent.width
            plainText: dialog.values.removalName || ""
            color: "white"
            font.pixelSize: 12
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        // Which of two accounts of one name is asked about.
        WrappedText {
            objectName: "tessory.account.remove.email"
            visible: (dialog.values.removalEmail || "") !== ""
            textFormat: Text.PlainText
            width: parent.width
            plainText: dialog.values.removalEmail || ""
            color: "white"
            font.pixelSize: 12
            wrapMode: Text.WrapAnywhere
            horizontalAlignment: Text.AlignHCenter
        }
        // Cancel and confirm at the two edges, far apart.
        Item {
            objectName: "tessory.account.remove.buttons"
            width: parent.width
            height: Math.max(removeCancel.implicitHeight, removeConfirm.implicitHeight)
            AccountButton {
                id: removeCancel
                objectName: "tessory.account.remove.cancel"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: dialog.values.cancelLabel || ""
                enabled: dialog.values.cancelEnabled === true
                onClicked: dialog.model.cancelPendingRemoval()
            }
            AccountButton {
                id: removeConfirm
                objectName: "tessory.account.remove.confirm"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: dialog.values.confirmLabel || ""
                destructive: true
                enabled: dialog.values.confirmEnabled === true
                onClicked: dialog.model.confirmPendingRemoval()
            }
        }
        WrappedText {
            textFormat: Text.PlainText
            visible: text.length > 0
            width: parent.width
            plainText: dialog.values.removalReason || ""
            color: "#ff9f0a"
            font.pixelSize: 10
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }

    Column {
        id: choice
        objectName: "tessory.account.add-choice"
        visible: dialog.values.kind === "add"
        anchors.centerIn: parent
        spacing: 18
        // In the headline the import form's title has too.
        Text {
            objectName: "tessory.account.add-title"
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: dialog.form.addTitle || ""
            color: "white"
            font.pixelSize: dialog.form.headlinePixelSize
            font.weight: Font.Bold
        }
        Row {
            spacing: 20
            enabled: dialog.values.choiceEnabled === true
            AccountButton {
                objectName: "tessory.account.add-json"
                text: dialog.form.importLabel || ""
                onClicked: dialog.model.openImport()
            }
            AccountButton {
                objectName: "tessory.account.official-login"
                text: dialog.form.signInLabel || ""
                onClicked: dialog.model.signInWithBrowser()
            }
            AccountButton {
                text: dialog.form.closeLabel || ""
                onClicked: dialog.model.closeAdd()
            }
        }
    }

    Loader {
        id: importForm
        anchors.fill: parent
        active: dialog.values.kind === "import"
        sourceComponent: CredentialImportForm {}
    }
}
