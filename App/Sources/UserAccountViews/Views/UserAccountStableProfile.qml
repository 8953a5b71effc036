// The account page's stable profile section: the business card over the
// recovery feedback, or the back button over the profile page the card
// opened. Everything comes from `section` (StableProfileSectionModel).
import QtQuick

Item {
    id: root
    objectName: "tessory.user.stable-profile"
    property var section
    // The icon environment that moves the card's and its profile form's controls under the pointer.
    property var icons: null
    // The business card's height: the space its host gives it (the card's
    // layout follows it, shorter cards drawing a smaller avatar).
    property real cardHeight: 150
    // Room its host keeps at the trailing side of the profile form for its
    // scroll bar, so the form's last control is not drawn under it. Kept
    // while the form edits (Save and the code buttons end their rows); the
    // profile's values keep the whole width.
    property real trailingRoom: 0
    // A host whose room is `cardHeight` in all (the home's card) keeps the
    // recovery feedback in it too: the card gives up the feedback's room,
    // down to what it draws, so a save to check shows without scrolling.
    property bool feedbackWithinHeight: false
    implicitWidth: 360
    implicitHeight: column.implicitHeight
    Component.onDestruction: if (root.section) root.section.leave()

    Column {
        id: column
        width: parent.width
        spacing: 8
        // Each face is sized by what it holds, and by nothing once it goes.
        Loader {
            width: parent.width
            height: active && item ? item.implicitHeight : 0
            visible: active
            active: root.section && !root.section.entryOpen
            sourceComponent: Column {
                width: column.width
                // Closer in the home's card, whose height holds both.
                spacing: root.feedbackWithinHeight ? 2 : 8
                WorkspaceUserBusinessCard {
                    id: businessCard
                    width: column.width
                    height: Math.max(root.cardHeight - (root.feedbackWithinHeight && feedback.implicitHeight > 0
                                                        ? feedback.implicitHeight + parent.spacing : 0),
                                     businessCard.contentHeight)
                    card: root.section.card
                    icons: root.icons
                }
                UserProfilePage {
                    id: feedback
                    // In line with the card's title and avatar, inside its margin.
                    x: businessCard.c.margin || 0
                    width: column.width - 2 * x
                    buttonHeight: root.feedbackWithinHeight ? 20 : 24
                    profile: root.section
                    icons: root.icons
                }
            }
        }
        Loader {
            width: parent.width
            height: active && item ? item.implicitHeight : 0
            visible: active
            active: root.section && root.section.entryOpen
            sourceComponent: Column {
                width: column.width
                spacing: 8
                Rectangle {
                    objectName: "tessory.user.card-back"
                    readonly property bool live: root.section.backEnabled
                    width: backLabel.implicitWidth + 20
                    height: 22
                    radius: 6
                    color: "transparent"
                    opacity: live ? 1 : 0.45
                    Accessible.role: Accessible.Button
                    Accessible.name: root.section.backText
                    Accessible.onPressAction: if (root.section.backEnabled) root.section.back()
                    // The catalogue's chevron, then the title, on one line.
                    Row {
                        id: backLabel
                        anchors.centerIn: parent
                        spacing: 4
                        CatalogIcon {
                            objectName: "tessory.user.card-back.symbol"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 10
                            height: 10
                            symbol: "chevron.left"
                            lineWidth: 2.4
                            Accessible.ignored: true
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.section.backText
                            textFormat: Text.PlainText
                            color: "white"
                            font.pixelSize: 12
                        }
                    }
                    MouseArea { anchors.fill: parent; enabled: parent.live; onClicked: root.section.back() }
                }
                UserProfilePage {
                    width: Math.max(0, column.width - (root.section.page && root.section.page.mode !== "viewing"
                                                       ? root.trailingRoom : 0))
                    profile: root.section.page
                    icons: root.icons
                }
            }
        }
    }
}
