// The friends and friend account sharing pages: the signed-in user's friends
// list on the friends page, or else what the page's state is (the account
// service not set up, not signed in, nothing shared yet) as a heading and a
// line under it, never an empty body. The texts are the shell's rules'.
import QtQuick
import Tessory.Shell 1.0
import ".."

Item {
    id: page
    objectName: "tessory.social.page"
    readonly property string pageName: panelModel.navigation.page
    readonly property var account: panelModel.userAccount
    readonly property var friends: panelModel.friends
    readonly property bool listShown: pageName === "friends" && friends !== null && friends.shown === true
    readonly property var notice: ShellRules.socialPageNotice(pageName, panelModel.compact.language,
                                                              account !== null && account.configured === true,
                                                              account !== null && account.phase === "signedIn")
    implicitWidth: 420
    implicitHeight: listShown ? (list.item ? list.item.implicitHeight : 0) : state.implicitHeight

    // Made only while the list shows, so it never stands in for the sign-in.
    Loader {
        id: list
        width: page.width
        active: page.listShown
        sourceComponent: UserFriendsPage {
            objectName: "tessory.social.friends"
            width: list.width
            friends: page.friends
        }
    }

    Column {
        id: state
        objectName: "tessory.social.state"
        visible: !page.listShown
        width: page.width
        spacing: 6
        Text {
            objectName: "tessory.social.state.title"
            width: parent.width
            text: page.notice.title || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "white"
            font.pixelSize: 15
            font.weight: Font.Bold
        }
        WrappedText {
            objectName: "tessory.social.state.detail"
            width: parent.width
            plainText: page.notice.detail || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "#b3ffffff"
            font.pixelSize: 12
        }
    }
}
