// The full profile page of the own account, as the page frame would hold it.
import QtQuick
import ".."

Item {
    id: host
    implicitWidth: 360
    implicitHeight: profile.implicitHeight
    UserProfilePage {
        id: profile
        width: host.width
        profile: ownProfilePage
    }
}
