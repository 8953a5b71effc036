// The own-account page: the account page itself (sign-in, the signed-in
// summary, the note that this build has no account service, or the offer to
// open the account storage again), or, signed in with a profile editor, the
// stable profile section in the account page's place.
import QtQuick
import ".."

Item {
    id: page
    objectName: "tessory.user.guest"
    implicitWidth: 360
    implicitHeight: accountPage.height + stableProfile.implicitHeight + (stableProfile.active && accountPage.height > 0 ? 12 : 0)
    // Signed in with a profile editor: the stable profile section, in the
    // account page's place.
    readonly property var section: panelModel.stableProfile
    readonly property bool sectionShown: page.section !== null && page.section.standsOnSettingsPage === true
    // Padded 12 at each side inside at most 660, centred in a wide panel.
    readonly property real columnWidth: Math.max(Math.min(page.width, 660) - 24, 0)
    readonly property real columnX: Math.max((page.width - columnWidth) / 2, 0)

    // Made anew when it returns, so it appears (and reloads) again.
    Loader {
        id: accountPage
        x: page.columnX
        width: page.columnWidth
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
        x: page.columnX
        y: accountPage.height + (accountPage.height > 0 ? 12 : 0)
        width: page.columnWidth
        active: page.sectionShown
        sourceComponent: UserAccountStableProfile {
            width: stableProfile.width
            section: page.section
            icons: panelModel.icons
        }
    }
}
