// The workspace user card: the summary (avatar, name, status and the profile
// button) and, while the profile is open, the profile detail in its place,
// the two crossing over in 0.2 s (at once with reduced motion). What each
// face says comes from panelModel.dashboard.userCard; with the application's
// own account the detail holds its account form (the compact sign-in while
// nobody is signed in), without one it says that the service is paused and
// offers nothing that cannot run. The avatar and the profile button answer
// the pointer with the workspace profile motion, no plate.
import QtQuick
import Tessory.Shell 1.0
import ".."

Item {
    id: userCard
    required property var dashboardModel
    // The part of the card's height in view: an expanded card's body is
    // taller than its card and scrolls; the summary stays in view.
    property real viewHeight: height
    readonly property real shownHeight: Math.min(height, viewHeight)
    readonly property var cardModel: dashboardModel.userCard
    readonly property bool reduced: dashboardModel.dock.values.reduced === true
    // Read again whenever the user, the language or the panel's state changes.
    readonly property var s: (panelModel.user.name, panelModel.user.status, panelModel.user.profilePresented,
                              dashboardModel.values, panelModel.workspace.values,
                              cardModel.summary(width, shownHeight, businessCardDraws))
    // The home's business card exists and may draw (the signed-in
    // session's profile): the collapsed card is then that card.
    readonly property bool businessCardDraws: panelModel.summaryCard !== null && panelModel.summaryCard.shows === true
    // A profile page the form opened brings its own back to the business card.
    readonly property bool formEditing: showsProfilePage && panelModel.stableProfile.page.mode === "editing"
    readonly property var d: (panelModel.user.name, panelModel.user.profilePresented, dashboardModel.values,
                              cardModel.detail(formEditing))
    // Read from the user, not from the summary: the summary is measured by
    // the card's room, which the presented form changes (its title row goes).
    readonly property bool presented: panelModel.user.profilePresented === true
    // Closed, the profile hands the focus (which assistive technologies
    // follow) back to the plain summary's profile button; the business
    // card's account button takes it from its model.
    onPresentedChanged: if (!presented && summary.visible) openButton.forceActiveFocus(Qt.OtherFocusReason)
    // The detail stands in the summary's place while the profile is
    // presented and while the card is expanded (the model decides).
    readonly property bool detailShown: d.shown === true
    // The own account's form takes the whole card, its module title too.
    readonly property bool fillsCard: detailShown && d.showsAccountForm === true
    // How tall the face shown is: the expanded card scrolls through no more.
    implicitHeight: detailLoader.item ? (formScrollsItself ? Math.min(detailLoader.item.naturalHeight, height)
                                                         : detailLoader.item.naturalHeight)
                  : summaryCard.item ? summaryCard.item.contentHeight : summary.height
    // Signed in with a profile editor: the profile page, in its card form, takes the form's place.
    readonly property bool showsProfilePage: panelModel.stableProfile !== null && panelModel.stableProfile.pageStandsInWorkspaceCard === true
    // Whether the card is the expanded one, which is sized to what it holds.
    property bool expanded: false
    // At rest in the home the own account's form scrolls by itself, under
    // its header row: the card's body around it never scrolls too.
    readonly property bool formScrollsItself: fillsCard && !expanded

    objectName: "tessory.user.workspace-card"
    clip: true
    Accessible.role: Accessible.Grouping

    // The profile motion of one control: grows and lifts under the pointer,
    // shrinks while pressed; `avatar` moves more.
    function profileLook(avatar, active, enabled, hovered, pressed) {
        const icons = panelModel.icons
        return icons ? (icons.revision, icons.profileLook(avatar, active, enabled, icons.expandedVisible,
                                                          icons.expandedVisible, icons.windowVisible, hovered, pressed))
                     : ({ scale: 1, offsetY: 0, brightness: 0, animates: false })
    }

    // A bordered button with the profile motion.
    component ProfileButton: Item {
        id: profileButton
        property string label
        signal activated()
        readonly property var look: userCard.profileLook(false, true, enabled, press.containsMouse, press.pressed)
        FeedbackMotion {
            id: buttonMotion
            curve: "glyph"
            look: profileButton.look
        }
        implicitWidth: caption.implicitWidth + 20
        implicitHeight: 24
        opacity: enabled ? 1 : 0.45
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: profileButton.activated()
        Item {
            anchors.fill: parent
            scale: buttonMotion.scale
            transform: Translate { y: buttonMotion.offsetY }
            Rectangle {
                anchors.fill: parent
                radius: 6
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.28 + buttonMotion.brightness)
            }
            Text {
                id: caption
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: profileButton.label
                color: Qt.rgba(1, 1, 1, Math.min(1, 0.9 + buttonMotion.brightness))
                font.pixelSize: 12
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 10
            }
        }
        MouseArea {
            id: press
            anchors.fill: parent
            hoverEnabled: true
            enabled: profileButton.enabled
            onClicked: profileButton.activated()
        }
    }

    // The summary face: the plain summary.
    Row {
        id: summary
        objectName: "tessory.workspace.user.summary"
        y: (userCard.shownHeight - height) / 2
        width: parent.width
        spacing: 12
        visible: userCard.s.showsBusinessCard !== true
        opacity: userCard.detailShown ? 0 : 1
        enabled: !userCard.detailShown
        Accessible.ignored: userCard.detailShown
        Behavior on opacity { enabled: !userCard.reduced; NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }

        Item {
            id: avatarFace
            objectName: "tessory.user.workspace-avatar"
            readonly property var look: userCard.profileLook(true, userCard.s.interactive === true, true,
                                                             avatarHover.hovered, false)
            visible: userCard.s.showsAvatar === true
            width: userCard.s.avatarSide || 0
            height: width
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
            FeedbackMotion {
                id: avatarMotion
                curve: "glyph"
                look: avatarFace.look
            }
            scale: avatarMotion.scale
            transform: Translate { y: avatarMotion.offsetY }
            HoverHandler { id: avatarHover }
            // A dragged image over the avatar would land here: a disc of the
            // accent behind the picture and its ring over it say so.
            readonly property bool dropTargeted: panelModel.user.avatarDropTargeted === true
            readonly property color dropAccent: Qt.rgba(0.45, 0.93, 0.75, 1)
            Rectangle {
                z: -1
                visible: avatarFace.dropTargeted
                anchors.fill: parent
                radius: width / 2
                color: Qt.rgba(avatarFace.dropAccent.r, avatarFace.dropAccent.g, avatarFace.dropAccent.b, 0.34)
            }
            Rectangle {
                objectName: "tessory.user.workspace-avatar.drop-target"
                z: 1
                visible: avatarFace.dropTargeted
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(avatarFace.dropAccent.r, avatarFace.dropAccent.g, avatarFace.dropAccent.b, 0.9)
            }
            // A guest blinks and bobs while the workspace is wholly open and
            // motion is on: the eyes follow the time since it appeared (at most
            // 30 frames a second), the face rises and sinks once a cycle.
            GuestPortrait {
                id: guestFace
                objectName: "tessory.user.workspace-guest"
                anchors.fill: parent
                visible: userCard.s.isGuest === true
                // Idle motion only while the summary takes input.
                readonly property bool idle: visible && ShellRules.guestIdleMotion(
                    userCard.s.interactive === true, typeof panelModel !== "undefined" && panelModel && panelModel.compact
                          ? panelModel.compact.workspaceFullyExpanded === true : false, userCard.reduced)
                property double idleStarted: 0
                property real lift: 0
                eyeHeight: 1
                transform: Translate { y: -guestFace.lift }
                onIdleChanged: {
                    idleStarted = Date.now()
                    if (!idle) {
                        eyeHeight = 1
                        lift = 0
                    }
                }
                Timer {
                    interval: 34
                    repeat: true
                    running: guestFace.idle
                    onTriggered: guestFace.eyeHeight = ShellRules.guestEyeHeight((Date.now() - guestFace.idleStarted) / 1000)
                }
                SequentialAnimation on lift {
                    running: guestFace.idle
                    loops: Animation.Infinite
                    NumberAnimation {
                        to: ShellRules.guestBobHeight(guestFace.width)
                        duration: ShellRules.guestCycleSeconds() * 500
                        easing.type: Easing.InOutQuad
                    }
                    NumberAnimation {
                        to: 0
                        duration: ShellRules.guestCycleSeconds() * 500
                        easing.type: Easing.InOutQuad
                    }
                }
            }
            Rectangle {
                anchors.fill: parent
                visible: userCard.s.isGuest !== true
                radius: width / 2
                color: Qt.rgba(1, 1, 1, 0.22)
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: userCard.s.initials || ""
                    color: "white"
                    font.pixelSize: parent.width * 0.4
                    font.weight: Font.Bold
                }
            }
        }
        Column {
            width: summary.width - (userCard.s.showsAvatar ? (userCard.s.avatarSide || 0) + summary.spacing : 0)
            spacing: 3
            anchors.verticalCenter: parent.verticalCenter
            Text {
                textFormat: Text.PlainText
                id: summaryName
                objectName: "tessory.user.workspace-name"
                width: parent.width
                text: userCard.s.name || ""
                color: "white"
                font.pixelSize: 15
                font.weight: Font.Bold
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.description: text
                // The whole name under the resting pointer, cut or not.
                HoverHandler { id: summaryNameHover }
                HelpTip { target: summaryName; text: summaryName.text; shown: summaryNameHover.hovered }
            }
            Text {
                textFormat: Text.PlainText
                objectName: "tessory.user.workspace-status"
                width: parent.width
                text: userCard.s.status || ""
                color: "#99ffffff"
                font.pixelSize: 11
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Item { width: 1; height: 2 }
            ProfileButton {
                id: openButton
                objectName: "tessory.user.top-open"
                label: userCard.s.buttonLabel || ""
                enabled: userCard.s.buttonEnabled === true
                onActivated: userCard.cardModel.openProfile()
            }
        }
        Shortcut {
            sequence: "Ctrl+Shift+U"
            // The business card's account button has it while that card shows.
            enabled: openButton.enabled && userCard.s.showsBusinessCard !== true
            onActivated: userCard.cardModel.openProfile()
        }
    }

    // The profile detail.
    Loader {
        id: detailLoader
        anchors.fill: parent
        active: userCard.detailShown
        opacity: userCard.detailShown ? 1 : 0
        Behavior on opacity { enabled: !userCard.reduced; NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        sourceComponent: Item {
            id: detail
            objectName: "tessory.user.profile-detail"
            // With the own account's form, the form scrolls under the header
            // row of the back button and the title; without the back (the
            // expanded card, whose Collapse goes back, or the page's edit,
            // whose header takes the card's width) it takes the whole card.
            readonly property bool sideBack: userCard.d.showsAccountForm === true
            readonly property real formTop: back.visible ? back.height + 6 : 0
            // What the face holds: the form's content, or the rows under the title.
            readonly property real naturalHeight: sideBack ? formTop + form.contentHeight : back.height + 6 + identity.height
            // The panel's icon button: no plate at rest, the mint chevron
            // with the pointer's disc under it.
            IconButton {
                id: back
                objectName: "tessory.user.profile-back"
                // In the expanded card its Collapse goes back.
                visible: userCard.d.backShown !== false
                width: visible ? 24 : 0
                height: 24
                role: "chevron-left"
                accent: "#63e6be"
                iconInAccent: true
                baseOpacity: 0
                feedbackDiameter: 23
                iconSize: 14
                label: userCard.d.backLabel || ""
                enabled: userCard.d.backEnabled === true
                onActivated: userCard.cardModel.closeProfile()
            }
            Text {
                textFormat: Text.PlainText
                objectName: "tessory.user.profile-title"
                visible: back.visible || !detail.sideBack
                x: back.visible ? back.width + 8 : 0
                width: detail.width - x
                height: back.height
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                text: userCard.d.title || ""
                color: "white"
                font.pixelSize: 14
                font.weight: Font.Bold
            }
            // The own account's form, scrolled within the card.
            Flickable {
                id: form
                objectName: "tessory.user.workspace-form"
                visible: userCard.d.showsAccountForm === true
                // The business card's avatar casts its glow (7 points) past
                // the card's side: the content moves in by the glow, so the
                // card's own clip does not cut it.
                readonly property real glowReach: 7
                y: detail.formTop
                width: detail.width
                height: visible ? Math.max(detail.height - y, 0) : 0
                contentHeight: userCard.showsProfilePage ? profilePage.height : accountForm.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                // A form that grows shorter (the card back from its profile form) stays in view.
                onContentHeightChanged: {
                    contentY = Math.min(contentY, Math.max(0, contentHeight - height))
                    Qt.callLater(form.showMessage)
                }
                // A message the form gains under its buttons (a save to check,
                // a refusal) comes into view whole, clear of the fade, once
                // for each new text while the form stays open: the user may
                // then scroll away from it, and a tab that shows it again
                // does not move the form under the pointer.
                property string shownMessage: ""
                function showMessage() {
                    const content = userCard.showsProfilePage ? profilePage.item : accountForm
                    const message = content ? (form.findNamed(content, "tessory.user.profile-error")
                                               || form.findNamed(content, "tessory.user.profile-notice")) : null
                    if (!message || message.text === shownMessage) return
                    shownMessage = message.text
                    const top = message.mapToItem(form.contentItem, 0, 0).y
                    contentY = ShellRules.scrollShowing(contentY, height, contentHeight, top, top + message.height)
                }
                function findNamed(item, name) {
                    if (item.objectName === name && item.visible) return item
                    for (let i = 0; i < item.children.length; ++i) {
                        const found = findNamed(item.children[i], name)
                        if (found) return found
                    }
                    return null
                }
                // The profile page and the account form each open at their top.
                readonly property bool profileShown: userCard.showsProfilePage
                onProfileShownChanged: {
                    contentY = 0
                    shownMessage = ""
                }
                // The account page's model appears with the form and disappears
                // with it, whichever of the sign-in and the profile page it
                // shows: its reloads run while the profile page shows, and
                // closing the card leaves the editor's page.
                Item {
                    id: accountHolder
                    readonly property var held: userCard.d.showsAccountForm === true ? panelModel.userAccount : null
                    property var shown: null
                    function follow() {
                        if (shown === held) return
                        if (shown) shown.disappear()
                        shown = held
                        if (shown) shown.appear()
                    }
                    onHeldChanged: follow()
                    Component.onCompleted: follow()
                    Component.onDestruction: if (shown) shown.disappear()
                }
                UserAccountPage {
                    id: accountForm
                    objectName: "tessory.user.workspace-account"
                    visible: !userCard.showsProfilePage
                    x: form.glowReach
                    width: form.width - form.glowReach
                    icons: panelModel.icons
                    account: userCard.d.showsAccountForm === true && !userCard.showsProfilePage ? panelModel.userAccount : null
                    // The form's holder below makes the model appear and disappear.
                    followsAccount: false
                }
                Loader {
                    id: profilePage
                    x: form.glowReach
                    width: form.width - form.glowReach
                    // A page that runs past the card scrolls, with room below
                    // its last row (one that fits does not scroll).
                    height: active && item ? ShellRules.scrollContentWithRoom(item.implicitHeight, form.height, 40) : 0
                    // Made once the form has given the page its entry, which
                    // the page acts on as it appears.
                    active: userCard.d.showsAccountForm === true && userCard.showsProfilePage
                            && panelModel.stableProfile.workspacePageReady === true
                    sourceComponent: Item {
                        objectName: "tessory.user.workspace-profile"
                        implicitHeight: cardPage.implicitHeight
                        UserProfilePage {
                            id: cardPage
                            // The scroll cue's bar (3 wide, 1 in from the edge)
                            // keeps clear of the controls that end an edit's rows.
                            width: Math.max(0, profilePage.width - (panelModel.stableProfile.page.mode !== "viewing" ? 5 : 0))
                            profile: panelModel.stableProfile.page
                            icons: panelModel.icons
                            // At rest the card is short of room: its text buttons
                            // are the small controls' 20 high (a code form's Cancel,
                            // Check and Confirm under its field).
                            buttonHeight: userCard.expanded ? 24 : 20
                        }
                    }
                }
                // The form stands while the open profile shows it: built, it
                // names the profile entry current then (the one it may claim)
                // and asks its sign-out under the panel's authority.
                readonly property bool built: userCard.detailShown && userCard.d.showsAccountForm === true
                onBuiltChanged: built ? panelModel.workspaceAccountFormBuilt() : panelModel.workspaceAccountFormGone()
                Component.onCompleted: if (built) panelModel.workspaceAccountFormBuilt()
                Component.onDestruction: if (built) panelModel.workspaceAccountFormGone()
                // What the page lays out for the card, given back when the form goes.
                Binding {
                    target: panelModel.userAccount
                    property: "inWorkspaceCard"
                    value: true
                    when: userCard.d.showsAccountForm === true
                    restoreMode: Binding.RestoreValue
                }
                Binding {
                    target: panelModel.userAccount
                    property: "compactLogin"
                    value: userCard.d.compactLogin === true
                    when: userCard.d.showsAccountForm === true
                    restoreMode: Binding.RestoreValue
                }
            }
            // The form says so when it holds more than the card shows (a
            // long profile page or form).
            ScrollCue {
                objectName: "tessory.user.workspace-form.scroll-cue"
                flickable: form
            }
            Column {
                id: identity
                visible: userCard.d.showsAccountForm !== true
                y: back.height + 6
                width: parent.width
                spacing: 4
                Text {
                    id: detailName
                    textFormat: Text.PlainText
                    width: parent.width
                    text: userCard.d.name || ""
                    color: "white"
                    font.pixelSize: 12
                    font.weight: Font.Bold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.description: text
                    HoverHandler { id: detailNameHover }
                    HelpTip { target: detailName; text: detailName.text; shown: detailNameHover.hovered }
                }
                Text {
                    textFormat: Text.PlainText
                    width: parent.width
                    text: userCard.d.status || ""
                    color: "#99ffffff"
                    font.pixelSize: 11
                    elide: Text.ElideRight
                }
                Row {
                    visible: userCard.d.showsIdentityRows === true
                    spacing: 6
                    Text { id: publicIDLabel; text: userCard.d.publicIDLabel || ""; color: "#99ffffff"; font.pixelSize: 11; textFormat: Text.PlainText }
                    // Selectable, cut in its middle where the card is narrower,
                    // whole under the resting pointer.
                    TextEdit {
                        id: publicID
                        textFormat: TextEdit.PlainText
                        objectName: "tessory.user.public-id"
                        readonly property string whole: userCard.d.publicID || ""
                        TextMetrics {
                            id: publicIDFit
                            font: publicID.font
                            text: publicID.whole
                            elide: Text.ElideMiddle
                            elideWidth: Math.max(0, identity.width - publicIDLabel.width - 6)
                        }
                        text: publicIDFit.elidedText
                        readOnly: true
                        selectByMouse: true
                        color: "white"
                        font.pixelSize: 11
                        Accessible.description: whole
                        HoverHandler { id: publicIDHover }
                        HelpTip { target: publicID; text: publicID.whole; shown: publicIDHover.hovered }
                    }
                }
                Row {
                    visible: userCard.d.showsIdentityRows === true
                    spacing: 6
                    Text { text: userCard.d.genderLabel || ""; color: "#99ffffff"; font.pixelSize: 11; textFormat: Text.PlainText }
                    Text { objectName: "tessory.user.gender"; text: userCard.d.gender || ""; color: "white"; font.pixelSize: 11; textFormat: Text.PlainText }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "tessory.user.service-paused"
                    visible: text.length > 0
                    width: parent.width
                    text: userCard.d.servicePaused || ""
                    color: "#99ffffff"
                    font.pixelSize: 11
                    elide: Text.ElideRight
                }
            }
        }
    }

    // The summary face, signed in: the business card at the card's size,
    // crossing over with the detail as the plain summary does. It comes
    // after the detail, which may hold a business card of its own: that one
    // is the first of the name while it shows. Its avatar casts its glow (7
    // points) past its side: it stands that far in, so the card's clip does
    // not cut the glow.
    Loader {
        id: summaryCard
        objectName: "tessory.workspace.user.summary-card"
        readonly property real glowReach: 7
        x: glowReach
        width: parent.width - glowReach
        height: userCard.shownHeight
        active: userCard.s.showsBusinessCard === true
        opacity: userCard.detailShown ? 0 : 1
        // Faded out, it is not on screen.
        visible: active && opacity > 0
        enabled: !userCard.detailShown
        Accessible.ignored: userCard.detailShown
        Behavior on opacity { enabled: !userCard.reduced; NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        sourceComponent: WorkspaceUserBusinessCard {
            width: summaryCard.width
            height: summaryCard.height
            // Its entries open the profile through the panel, over the home.
            card: panelModel.summaryCard
            icons: panelModel.icons
            // A file the panel routes to the avatar lights it.
            avatarTargeted: panelModel.user.avatarDropTargeted === true
        }
    }
}
