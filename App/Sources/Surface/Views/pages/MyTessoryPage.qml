// The own-account page: the user's portrait, name and account state over the
// account page itself (sign-in, the signed-in summary, the note that this
// build has no account service, or the offer to open the account storage
// again), or, signed in with a profile editor, the stable profile section in
// the account page's place.
import QtQuick
import ".."

Item {
    id: page
    objectName: "tessory.user.guest"
    readonly property var user: panelModel.user
    implicitWidth: 360
    implicitHeight: content.implicitHeight + 16 + accountPage.height + stableProfile.implicitHeight
    // Signed in with a profile editor: the stable profile section, in the
    // account page's place.
    readonly property var section: panelModel.stableProfile
    readonly property bool sectionShown: page.section !== null && page.section.card.shows === true

    // Made anew when it returns, so it appears (and reloads) again.
    Loader {
        id: accountPage
        y: content.implicitHeight + 16
        width: page.width
        height: active && item ? item.implicitHeight : 0
        active: !page.sectionShown
        sourceComponent: UserAccountPage {
            objectName: "tessory.user.account"
            width: accountPage.width
            account: panelModel.userAccount
        }
    }

    Loader {
        id: stableProfile
        y: accountPage.y + accountPage.height + (accountPage.height > 0 ? 12 : 0)
        width: page.width
        active: page.sectionShown
        sourceComponent: UserAccountStableProfile {
            width: stableProfile.width
            section: page.section
            icons: panelModel.icons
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
                font.weight: Font.Bold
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
