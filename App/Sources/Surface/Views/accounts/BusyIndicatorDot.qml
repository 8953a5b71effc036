// A small turning arc: an account is being read.
import QtQuick

Item {
    width: 9
    height: 9
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 1.5
        border.color: Qt.rgba(1, 1, 1, 0.7)
        Rectangle { width: 3; height: 3; color: "#111114"; anchors.top: parent.top; anchors.right: parent.right }
        RotationAnimation on rotation { from: 0; to: 360; duration: 900; loops: Animation.Infinite }
    }
}
