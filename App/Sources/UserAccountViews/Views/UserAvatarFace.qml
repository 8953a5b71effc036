// The round user picture of the account and profile views at one diameter:
// a faint disc, then what the model chose for it (`face`): the picture, the
// initials, or the neutral person icon, stroked from the product's
// catalogue; a faint rim over it all. "guest" draws nothing here: the card
// puts the guest portrait in its place.
import QtQuick
import Tessory.UserAvatar 1.0

Item {
    id: avatar
    property real size: 36
    property string face: "icon"
    property string initials: ""
    property var image: null
    property var iconStrokes: []
    property string pictureName: "tessory.user.avatar-image"
    width: size
    height: size

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(1, 1, 1, 0.065)
    }
    UserAvatarPicture {
        objectName: avatar.pictureName
        anchors.fill: parent
        visible: avatar.face === "picture"
        image: avatar.face === "picture" ? avatar.image : null
    }
    Text {
        objectName: "tessory.user.avatar-initials"
        anchors.centerIn: parent
        visible: avatar.face === "initials"
        text: avatar.initials
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: avatar.size * 0.35
        font.weight: Font.Bold
        // The avatar is one element to assistive technologies; its callers name it.
        Accessible.ignored: true
    }
    CatalogIcon {
        objectName: "tessory.user.avatar-icon"
        anchors.centerIn: parent
        visible: avatar.face === "icon"
        width: avatar.size * 0.44
        height: width
        strokes: avatar.iconStrokes
        color: Qt.rgba(1, 1, 1, 0.55)
    }
    // The rim over the content, on purpose.
    Rectangle {
        readonly property bool layoutOverlay: true
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.color: Qt.rgba(1, 1, 1, 0.1)
        border.width: 0.5
    }
}
