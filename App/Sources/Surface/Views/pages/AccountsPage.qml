// The saved sign-ins: one row per saved account with its name and a
// "Remove" that asks for the removal confirmation; while the account pool is
// off, a note and the way to the plug-in page instead.
import QtQuick
import ".."
import "../accounts"

Item {
    id: page

    property var model: panelModel.accounts
    readonly property var values: model.savedSignIns

    objectName: "tessory.account.saved-sign-ins"
    implicitWidth: 360
    implicitHeight: rows.implicitHeight

    // Every row (note, button, placeholder, account) stands 20 below the
    // one before, as on the other pages of the frame.
    Column {
        id: rows
        objectName: "tessory.account.saved-sign-ins.rows"
        width: parent.width
        spacing: 20

        Text {
            textFormat: Text.PlainText
            visible: page.values.enabled !== true
            text: page.values.disabledNotice || ""
            color: "#b0b0b0"
            font.pixelSize: 12
        }
        AccountButton {
            objectName: "tessory.account.open-plugins"
            visible: page.values.enabled !== true
            text: page.values.pluginLabel || ""
            onClicked: page.model.openPluginPage()
        }
        Text {
            textFormat: Text.PlainText
            visible: page.values.enabled === true && (page.values.placeholder || "").length > 0
            text: page.values.placeholder || ""
            color: "#b0b0b0"
            font.pixelSize: 12
        }
        Repeater {
            model: page.values.rows || []
            delegate: Item {
                width: page.width
                height: Math.max(label.implicitHeight, remove.implicitHeight)
                Column {
                    id: label
                    anchors.left: parent.left
                    anchors.right: remove.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    WrappedText {
                        id: name
                        textFormat: Text.PlainText
                        width: parent.width
                        plainText: modelData.name
                        color: "white"
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    // The e-mail of a row whose name another row shares.
                    WrappedText {
                        objectName: "tessory.account.saved-sign-ins.email." + modelData.id
                        visible: (modelData.tellApart || "") !== ""
                        textFormat: Text.PlainText
                        width: parent.width
                        plainText: modelData.tellApart || ""
                        color: "#b0b0b0"
                        font.pixelSize: 11
                        wrapMode: Text.WrapAnywhere
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
                AccountButton {
                    id: remove
                    objectName: "tessory.account.remove." + modelData.id
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.removeLabel
                    destructive: true
                    enabled: !modelData.removeDisabled
                    onClicked: page.model.requestRemoval(modelData.id)
                }
            }
        }
    }
}
