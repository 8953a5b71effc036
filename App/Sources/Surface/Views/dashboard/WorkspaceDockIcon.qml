// One icon of the launcher dock: a 52-point round button holding the
// application's 44-point artwork on a grey disc, with the look the dock
// model computed for the pointer's hover (growth about the bottom centre,
// lift, light ring), the running dot of a pinned application or the plus
// badge of a suggestion, and the placeholder while no image is known.
import QtQuick
import ".."

Item {
    id: icon
    required property var entry
    required property var dock
    signal activated()
    signal menuRequested()

    objectName: entry.objectName
    x: entry.x
    y: entry.y
    width: entry.size
    height: entry.size
    enabled: entry.enabled
    Accessible.role: Accessible.Button
    Accessible.name: entry.accessibleName
    Accessible.description: entry.help
    // Running or not, as the icon's accessible value.
    readonly property string accessibleValue: entry.accessibleValue || ""
    Accessible.onPressAction: icon.activated()

    Item {
        id: artwork
        objectName: icon.entry.objectName + ".artwork"
        anchors.fill: parent
        transformOrigin: Item.Bottom
        scale: icon.entry.scale * (press.pressed ? icon.dock.pressedScale : 1)
        transform: Translate { y: icon.entry.lift }
        Behavior on scale {
            enabled: icon.entry.animationMs > 0
            NumberAnimation { duration: icon.entry.animationMs; easing.type: Easing.InOutQuad }
        }

        Rectangle {
            id: disc
            anchors.centerIn: parent
            width: 44
            height: 44
            radius: 22
            color: "#c2c2c2"
            opacity: icon.entry.opacity
            Image {
                id: image
                objectName: icon.entry.objectName + ".image"
                anchors.centerIn: parent
                // Inscribed in the disc, so a square image never shows its
                // corners outside it.
                width: 31
                height: 31
                visible: status === Image.Ready
                source: icon.entry.image
                sourceSize: Qt.size(64, 64)
                fillMode: Image.PreserveAspectFit
                smooth: true
                asynchronous: true
            }
            // No image: the application symbol in cyan at 22.
            ShellIcon {
                objectName: icon.entry.objectName + ".placeholder"
                visible: image.status !== Image.Ready
                anchors.centerIn: parent
                width: 22
                height: 22
                role: "app"
                color: "cyan"
                solid: true
                preserveForeground: true
                Accessible.ignored: true
            }
            // The press darkens the artwork.
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: "black"
                opacity: press.pressed ? -icon.dock.pressedBrightness : 0
            }
        }
        Rectangle {
            anchors.fill: disc
            radius: 22
            color: "transparent"
            border.width: 1
            border.color: "#38000000"
        }
        // The light ring of the hovered icon.
        Rectangle {
            objectName: icon.entry.objectName + ".gloss"
            anchors.fill: disc
            radius: 22
            color: "transparent"
            border.width: 1.4
            border.color: "#ccffffff"
            opacity: icon.entry.glossOpacity
        }
        // A suggestion's badge.
        Rectangle {
            visible: icon.entry.showsBadge
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: 5
            anchors.bottomMargin: 5
            width: 17
            height: 17
            radius: 8.5
            color: "#2b2b2b"
            border.width: 1
            border.color: "#6bffffff"
            Text {
                anchors.centerIn: parent
                // A glyph on a 14-pixel badge, not a text to read.
                property real layoutMinimumPixelSize: 9
                text: "+"
                color: "white"
                font.pixelSize: 9
                font.bold: true
            }
        }
        // A pinned application's running dot.
        Rectangle {
            objectName: icon.entry.objectName + ".running"
            visible: !icon.entry.showsBadge
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 5
            width: 5
            height: 5
            radius: 2.5
            color: "#34c759"
            opacity: icon.entry.runningOpacity
            scale: icon.entry.runningScale
            Behavior on opacity {
                enabled: !icon.dock.reduced
                NumberAnimation { duration: 180; easing.type: Easing.InOutQuad }
            }
            Behavior on scale {
                enabled: !icon.dock.reduced
                NumberAnimation { duration: 180; easing.type: Easing.InOutQuad }
            }
        }
    }

    // Only the inscribed disc takes the click, as it alone takes the hover.
    MouseArea {
        id: press
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        containmentMask: QtObject {
            function contains(point: point): bool {
                const dx = point.x - icon.width / 2
                const dy = point.y - icon.height / 2
                return dx * dx + dy * dy <= (icon.width / 2) * (icon.width / 2)
            }
        }
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton) icon.menuRequested()
            else icon.activated()
        }
    }
}
