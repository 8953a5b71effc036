// The own-account page while no account of Tessory's own is signed in: the
// guest's portrait, name and account state. (Signing in to an account of
// Tessory's own is not offered by this build.)
import QtQuick
import ".."

Item {
    id: page
    objectName: "tessory.user.guest"
    readonly property var user: panelModel.user
    implicitWidth: 360
    implicitHeight: content.implicitHeight

    Row {
        id: content
        spacing: 14
        GuestPortrait {
            objectName: "tessory.user.guest.portrait"
            width: 56
            height: 56
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Text {
                objectName: "tessory.user.guest.name"
                text: page.user.name
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "tessory.user.guest.status"
                text: page.user.status
                textFormat: Text.PlainText
                color: "#99ffffff"
                font.pixelSize: 12
            }
        }
    }
}
