// The promotion slot: a campaign's poster with its muted looping video, the
// built-in promotion, or nothing, in one tappable rounded area that fills
// what the host gives it. Everything shown comes from the slot's model; a
// tap opens the plugin's details while the promotion is visible.
import QtQuick
import Tessory.Shell
import "../dashboard"

Item {
    id: view
    objectName: "tessory.workspace.promotion-slot"
    property var promotions: panelModel.promotions
    readonly property var slotModel: promotions.newSlot()
    readonly property var compact: panelModel.compact
    // The panel's state, as the slot reads it (a host may set them itself).
    property bool english: compact.language === "en"
    property bool admitted: compact.interactionAdmitted
    property bool promotionVisible: compact.workspacePromotionVisible
    property bool reduceMotion: compact.reducedMotion

    Binding { target: view.slotModel; property: "areaWidth"; value: view.width }
    Binding { target: view.slotModel; property: "areaHeight"; value: view.height }
    Binding { target: view.slotModel; property: "english"; value: view.english }
    Binding { target: view.slotModel; property: "admitted"; value: view.admitted }
    Binding { target: view.slotModel; property: "promotionVisible"; value: view.promotionVisible }
    Binding { target: view.slotModel; property: "animate"; value: !view.reduceMotion }

    MouseArea {
        id: button
        objectName: "tessory.workspace.calvessa-promotion"
        anchors.fill: parent
        visible: view.slotModel.showsButton
        cursorShape: Qt.PointingHandCursor
        Accessible.role: Accessible.Button
        Accessible.name: view.slotModel.accessibilityLabel
        Accessible.onPressAction: view.slotModel.activate()
        onClicked: view.slotModel.activate()
        hoverEnabled: true
        // Presses count only on the button's rounded shape, never in its corners.
        containmentMask: QtObject {
            function contains(point: point): bool { return view.slotModel.tapContains(point.x, point.y) }
        }

        // A plain button: the promotion keeps still under the pointer, since
        // an area this wide grown by the buttons' hover scale would reach
        // over the cards beside it.
        WorkspaceProfileFeedback {
            id: feedback
            active: false
            hovered: button.containsMouse
            pressed: button.pressed
        }
        Item {
            anchors.fill: parent
            scale: feedback.motion.scale
            transform: Translate { y: feedback.motion.offsetY }

        // The artwork exists only while it shows: a hidden promotion holds no
        // player, so no video decodes before the panel opens or after it closes.
        Loader {
            anchors.centerIn: parent
            active: view.slotModel.showsButton && view.slotModel.kind === "media"
            sourceComponent: Item {
                objectName: "tessory.workspace.promotion-artwork"
                width: view.slotModel.artworkWidth
                height: view.slotModel.artworkHeight
                Accessible.ignored: true

                // The poster, and the video's frames in its place once they
                // show, clipped to the artwork's rounded rectangle.
                PromotionRoundedPicture {
                    id: poster
                    objectName: "tessory.workspace.promotion-poster"
                    anchors.fill: parent
                    radius: 12
                    fillMode: "fit"
                    source: view.slotModel.posterUrl
                    showsVideo: video.item ? video.item.showsFrames : false
                }
                // A new video location makes a new player; none while motion is reduced.
                Loader {
                    id: video
                    readonly property url location: view.slotModel.videoUrl
                    anchors.fill: parent
                    active: location.toString() !== ""
                    source: "WorkspaceAdvertisementPlayer.qml"
                    // The old player goes and a new one starts the new video from its start.
                    onLocationChanged: {
                        active = false
                        active = Qt.binding(() => location.toString() !== "")
                    }
                    onLoaded: {
                        item.output = poster
                        item.source = location
                    }
                }
            }
        }

        Loader {
            anchors.fill: parent
            active: view.slotModel.showsButton && view.slotModel.kind === "bundled"
            sourceComponent: WorkspaceBundledPromotionView {
                english: view.english
                animating: !view.reduceMotion
            }
        }
        }
    }
}
