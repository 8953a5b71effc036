// The friends page of the own account, as the page frame would hold it: the
// panel's own page body around it, for its pictures on each screen.
import QtQuick
import ".."

Item {
    id: host
    implicitWidth: 360
    implicitHeight: friends.implicitHeight
    UserFriendsPage {
        id: friends
        width: host.width
        friends: ownFriendsPage
    }
}
