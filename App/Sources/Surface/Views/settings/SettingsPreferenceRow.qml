// A titled row whose control keeps its width; the title takes the rest and
// wraps when it must, and is its own hover help.
import QtQuick
import ".."

Item {
    id: row
    property string title: ""
    default property alias control: holder.data
    width: parent ? parent.width : 400
    height: Math.max(28, titleText.implicitHeight)
    WrappedText {
        id: titleText
        textFormat: Text.PlainText
        anchors.left: parent.left
        anchors.right: holder.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        plainText: row.title
        wrapMode: Text.Wrap
        color: "white"
        font.pixelSize: 13
        Accessible.description: row.title
        HoverHandler { id: titleHover }
        HelpTip { target: titleText; text: row.title; shown: titleHover.hovered }
    }
    Item {
        id: holder
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: 28
        z: 5
    }
}
