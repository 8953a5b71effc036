// The picture of one staged file: its content's thumbnail once one was made,
// and until then (or when none can be made) its file type's icon. A
// thumbnail is asked for only while `isVisible` holds, and once per picture.
import QtQuick
import QtQuick.Window

Item {
    id: picture
    property var item
    property bool isVisible: false
    // Set once the thumbnail was asked for: hiding the panel later asks no more.
    property bool asked: false
    // Set once the thumbnail was made: it stays from then on.
    property bool made: false
    width: 64
    height: 64
    onIsVisibleChanged: if (isVisible && item && item.thumbnailSource !== "") asked = true
    Component.onCompleted: if (isVisible && item && item.thumbnailSource !== "") asked = true
    Accessible.ignored: true

    Image {
        id: icon
        anchors.fill: parent
        visible: thumbnail.status !== Image.Ready
        source: picture.item ? picture.item.iconSource : ""
        sourceSize: Qt.size(64 * Screen.devicePixelRatio, 64 * Screen.devicePixelRatio)
        fillMode: Image.PreserveAspectFit
        asynchronous: true
    }
    Image {
        id: thumbnail
        objectName: "tessory.workspace.files.thumbnail"
        anchors.fill: parent
        // A request still under way when the panel hides is given up, and
        // asked again on the next showing; a thumbnail once made stays.
        source: picture.asked && (picture.isVisible || picture.made) ? picture.item.thumbnailSource : ""
        onStatusChanged: if (status === Image.Ready) picture.made = true
        sourceSize: Qt.size(64 * Screen.devicePixelRatio, 64 * Screen.devicePixelRatio)
        fillMode: Image.PreserveAspectFit
        asynchronous: true
        cache: false
    }
}
