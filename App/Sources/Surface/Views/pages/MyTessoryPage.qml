// The own-account page: the user's portrait, name and account state over the
// account page itself (sign-in, the signed-in summary, or the note that this
// build has no account service).
import QtQuick
import ".."

Item {
    id: page
    objectName: "tessory.user.guest"
    readonly property var user: panelModel.user
    implicitWidth: 360
    implicitHeight: content.implicitHeight + 16 + accountPage.implicitHeight + stableProfile.implicitHeight
    // Signed in with a profile editor: the stable profile section under the account page.
    readonly property var section: panelModel.stableProfile

    UserAccountPage {
        id: accountPage
        objectName: "tessory.user.account"
        y: content.implicitHeight + 16
        width: page.width
        account: panelModel.userAccount
    }

    Loader {
        id: stableProfile
        y: accountPage.y + accountPage.implicitHeight + 12
        width: page.width
        active: page.section !== null && page.section.card.shows === true
        sourceComponent: UserAccountStableProfile {
            width: stableProfile.width
            section: page.section
        }
    }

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
