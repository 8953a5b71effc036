// One icon of the launcher dock: a 52-point round button holding the
// application's 44-point artwork standing on its bottom edge (the image
// filling a grey disc, clipped to it), with the look the dock model computed
// for the pointer's hover (growth about the bottom centre, lift, the gloss
// ring turning), the glowing running dot of a pinned application or the plus
// badge of a suggestion, and the placeholder while no image is known. The
// press shrinks and darkens it on the dock's spring.
import QtQuick
import Tessory.Shell
import ".."

Item {
    id: icon
    required property var entry
    required property var dock
    // The dock's model, for the press's spring.
    required property var dockModel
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
    // A screen reader's press is refused as the pointer's is while the
    // dock is off.
    Accessible.onPressAction: if (icon.enabled) icon.activated()
    // A pinned application's removal, which the pointer reaches by the
    // right button, as the icon's named action.
    readonly property var accessibleActionNames: entry.kind === "pinned" && entry.removeEnabled === true
                                                 ? [icon.dock.removeLabel || ""] : []
    signal accessibleActionTriggered(string name)
    onAccessibleActionTriggered: name => {
        if (entry.kind === "pinned" && entry.removeEnabled === true) icon.dockModel.removeFromDock(entry.id)
    }

    // The same help under a resting pointer, on the icon the dock's model
    // takes as hovered (only the inscribed disc counts).
    HelpTip {
        target: icon
        text: icon.entry.help || ""
        shown: (icon.dock.hoveredID || "") !== "" && icon.dock.hoveredID === icon.entry.iconID
    }

    // The press springs to its look: how far the last change of the press
    // has come (0 at its start, 1 at rest).
    property real pressProgress: 1
    property real pressFrom: 1
    property real pressTo: 1
    readonly property real pressScale: pressFrom + (pressTo - pressFrom) * pressProgress
    property real darkFrom: 0
    property real darkTo: 0
    readonly property real darkening: darkFrom + (darkTo - darkFrom) * pressProgress
    function followPress(pressed) {
        const scale = pressed ? icon.dock.pressedScale : 1
        const dark = pressed ? -icon.dock.pressedBrightness : 0
        pressSpring.stop()
        pressFrom = pressScale
        darkFrom = darkening
        pressTo = scale
        darkTo = dark
        if (icon.dock.reduced) {
            pressProgress = 1
            return
        }
        pressProgress = 0
        pressSpring.start()
    }
    property real pressElapsed: 0
    onPressElapsedChanged: pressProgress = icon.dock.pressSeconds > 0
                           ? icon.dockModel.pressProgress(pressElapsed) : 1
    NumberAnimation {
        id: pressSpring
        target: icon
        property: "pressElapsed"
        from: 0
        to: icon.dock.pressSeconds || 0
        duration: Math.round((icon.dock.pressSeconds || 0) * 1000)
        easing.type: Easing.Linear
        onStopped: if (icon.pressElapsed >= to) icon.pressProgress = 1
    }

    // The press scales the whole label about its centre; the hover grows the
    // artwork about its bottom centre and lifts it.
    Item {
        id: label
        anchors.fill: parent
        scale: icon.pressScale

    Item {
        id: artwork
        objectName: icon.entry.objectName + ".artwork"
        anchors.fill: parent
        transformOrigin: Item.Bottom
        scale: icon.entry.scale
        transform: Translate { y: icon.entry.lift }
        Behavior on scale {
            enabled: icon.entry.animationMs > 0
            NumberAnimation { duration: icon.entry.animationMs; easing.type: Easing.InOutQuad }
        }

        // The 44-point disc stands on the icon's bottom edge: its grey
        // ground, the image filling the circle, the border and the gloss ring.
        WorkspaceDockArtwork {
            id: disc
            objectName: icon.entry.objectName + ".disc"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            width: 44
            height: 44
            source: icon.entry.image || ""
            fillScale: icon.dock.imageFill || 1.2
            imageOpacity: icon.entry.opacity
            glossOpacity: icon.entry.glossOpacity
            glossTurn: icon.entry.glossDiagonal ? 1 : 0
            Accessible.ignored: true
            Behavior on glossOpacity {
                enabled: icon.entry.animationMs > 0
                NumberAnimation { duration: icon.entry.animationMs; easing.type: Easing.InOutQuad }
            }
            Behavior on glossTurn {
                enabled: icon.entry.animationMs > 0
                NumberAnimation { duration: icon.entry.animationMs; easing.type: Easing.InOutQuad }
            }
        }
        // The image as read, for the tests and the accessibility tree's
        // absence of it: shown exactly while the disc draws a picture.
        Item {
            objectName: icon.entry.objectName + ".image"
            anchors.fill: disc
            visible: disc.ready
        }
        // No image: the application symbol in cyan at 22.
        ShellIcon {
            objectName: icon.entry.objectName + ".placeholder"
            visible: !disc.ready
            anchors.centerIn: disc
            width: 22
            height: 22
            opacity: icon.entry.opacity
            role: "app"
            color: "cyan"
            solid: true
            preserveForeground: true
            Accessible.ignored: true
        }
        // A suggestion's badge, at the disc's bottom-trailing corner.
        Rectangle {
            objectName: icon.entry.objectName + ".badge"
            visible: icon.entry.showsBadge
            anchors.right: disc.right
            anchors.bottom: disc.bottom
            anchors.rightMargin: 5
            anchors.bottomMargin: 5
            width: 17
            height: 17
            radius: 8.5
            color: "#2b2b2b"
            border.width: 1
            border.color: "#6bffffff"
            // The "plus" symbol at 9 points, bold.
            ShellIcon {
                objectName: icon.entry.objectName + ".badge.symbol"
                anchors.centerIn: parent
                width: icon.entry.badgeSymbolSize || 9
                height: width
                role: icon.entry.badgeSymbol || "plus"
                color: "white"
                preserveForeground: true
                pictureStrokeWidth: 3
                Accessible.ignored: true
            }
        }
        // A pinned application's running dot with its glow, 5 above the
        // disc's bottom.
        WorkspaceDockRunningDot {
            objectName: icon.entry.objectName + ".running"
            visible: !icon.entry.showsBadge
            anchors.horizontalCenter: disc.horizontalCenter
            anchors.bottom: disc.bottom
            // The dot is 5 of the 9 points; its glow takes the other 4.
            anchors.bottomMargin: 5 - 2
            width: 9
            height: 9
            opacity: icon.entry.runningOpacity
            scale: icon.entry.runningScale
            Accessible.ignored: true
            Behavior on opacity {
                enabled: !icon.dock.reduced
                NumberAnimation { duration: 180; easing.type: Easing.InOutQuad }
            }
            Behavior on scale {
                enabled: !icon.dock.reduced
                NumberAnimation { duration: 180; easing.type: Easing.InOutQuad }
            }
        }
        // The press darkens the artwork.
        Rectangle {
            anchors.fill: disc
            radius: 22
            color: "black"
            opacity: icon.darkening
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
        onPressedChanged: icon.followPress(pressed)
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton) icon.menuRequested()
            else icon.activated()
        }
    }
}
