// The signed-in user's business card in the workspace: title, level badge,
// avatar (a drop target for an image file), name, personal ID with its drawn
// mark, the e-mail fitted to the card, and the two buttons that open the
// profile. Everything comes from `card` (WorkspaceBusinessCardModel); this
// file only draws it. Names and addresses are plain text.
// Semibold texts are asked as bold: the panel's Chinese face has no bold of
// its own and is made bold only for bold; its Latin face draws both alike.
import QtQuick
import Tessory.UserAvatar 1.0

Item {
    id: root
    objectName: "tessory.user.business-card"
    property var card
    readonly property var c: card ? card.card : ({})
    readonly property bool shown: card ? card.shows : false
    readonly property color accent: Qt.rgba(0.45, 0.93, 0.75, 1)
    readonly property var texts: c.texts || ({})
    implicitWidth: 300
    implicitHeight: 150
    // What the card draws needs this much; a host that gives less lets it scroll.
    readonly property real contentHeight: frame.height
    onWidthChanged: if (card) card.setSize(width, height)
    onHeightChanged: if (card) card.setSize(width, height)
    Component.onCompleted: if (card) { card.setSize(width, height); card.appear() }
    Component.onDestruction: if (card) card.disappear()
    // The icon environment that gates the buttons' pointer motion (its
    // `profileLook`); without one nothing moves.
    property var icons: null
    // A file the panel's own drag routes to the avatar (the home's card):
    // lit as a drag over the avatar lights it.
    property bool avatarTargeted: false

    // A button's pointer motion, as the icon environment decides it.
    component PointerFeedback: ProfilePointerFeedback { icons: root.icons }
    // A button's face moved by its feedback.
    component PointerMotion: Translate {
        property QtObject feedback
        y: feedback ? feedback.offsetY : 0
    }

    component CardButton: Rectangle {
        id: control
        property string label: ""
        property string help: ""
        property bool prominent: false
        property bool live: true
        signal pressed()
        height: 20
        radius: 6
        color: motion.tone(prominent ? root.accent : Qt.rgba(1, 1, 1, 0.08))
        // Off, it fades, but its label still reads on its plate.
        opacity: live ? 1 : (prominent ? (root.c.prominentOffOpacity || 0.45) : (root.c.plainOffOpacity || 0.45))
        readonly property alias look: motion.look
        PointerFeedback {
            id: motion
            enabled: control.live
            hovered: controlArea.containsMouse
            pressed: controlArea.pressed
        }
        scale: motion.scale
        transform: PointerMotion { feedback: motion }
        Accessible.role: Accessible.Button
        Accessible.name: help
        Accessible.description: help
        Accessible.onPressAction: if (control.live) control.pressed()
        // One line, shrinking before it is elided: to 9 of its 11 pixels, as the
        // panel's face is wider than the one a 0.85 shrink was measured with
        // ("Account settings" needs 9 pixels on a card 300 wide).
        Text {
            readonly property real layoutMinimumPixelSize: 9
            anchors.centerIn: parent
            // Eight points of the button's face stay clear on each side of its
            // label, two on a narrow card, where its short title needs them.
            width: Math.min(implicitWidth, control.width - (root.c.narrow === true ? 4 : 16))
            // A label shrunk to fit stays on the button's middle line.
            height: control.height
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignHCenter
            text: control.label
            textFormat: Text.PlainText
            // Off, the label fades with its button, as an off control is drawn.
            enabled: control.live
            color: control.prominent ? Qt.rgba(0, 0, 0, 0.85) : motion.tone("white")
            font.pixelSize: 11
            font.weight: Font.Bold
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 9
            elide: Text.ElideRight
        }
        MouseArea { id: controlArea; anchors.fill: parent; enabled: control.live; hoverEnabled: true; onClicked: control.pressed() }
        // The help shows off too: it says what the button would do.
        HoverHandler { id: controlHover }
        HelpTip { target: control; text: control.help; shown: controlHover.hovered }
    }

    // The level's symbol: the product's own icon stroked and filled on its
    // 24 x 24 grid when the card model gives its strokes, else a glyph.
    component LevelMark: Item {
        id: mark
        property real size: 10
        readonly property var strokes: root.c.levelIcon || []
        width: size
        height: size
        Canvas {
            anchors.fill: parent
            visible: mark.strokes.length > 0
            onVisibleChanged: requestPaint()
            onWidthChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.scale(width / 24, height / 24)
                ctx.strokeStyle = root.accent
                ctx.fillStyle = root.accent
                ctx.lineWidth = 2
                ctx.lineCap = "round"
                ctx.lineJoin = "round"
                ctx.beginPath()
                const c = mark.strokes
                for (let i = 0; i + 6 < c.length; i += 7) {
                    switch (c[i]) {
                    case 0: ctx.moveTo(c[i + 5], c[i + 6]); break
                    case 1: ctx.lineTo(c[i + 5], c[i + 6]); break
                    case 2: ctx.bezierCurveTo(c[i + 1], c[i + 2], c[i + 3], c[i + 4], c[i + 5], c[i + 6]); break
                    default: ctx.closePath(); break
                    }
                }
                ctx.fill()
                ctx.stroke()
            }
        }
        Text {
            anchors.centerIn: parent
            visible: mark.strokes.length === 0
            text: root.c.levelGlyph || ""
            textFormat: Text.PlainText
            color: root.accent
            font.pixelSize: mark.size
            font.weight: Font.Bold
        }
    }

    // The account button's shortcut.
    Shortcut {
        sequence: "Ctrl+Shift+U"
        enabled: root.shown && root.c.canOpen === true
        onActivated: root.card.open("account")
    }

    // The avatar's accent shadow (0.18, 7 points, no offset): rings fading
    // outward under the circle, as a blur would draw it. It lies under the
    // whole card, so that it may spread over the rows beside the avatar as a
    // shadow does without being one of them.
    Item {
        id: avatarShadow
        objectName: "tessory.user.card-avatar-shadow"
        readonly property bool layoutOverlay: true
        readonly property real radius: 7
        visible: root.shown && body.visible
        x: frame.x + body.x + avatarFace.x
        y: frame.y + body.y + avatarFace.y
        width: avatar.width
        height: avatar.height
        scale: avatarFace.scale
        transform: PointerMotion { feedback: avatarMotion }
        Accessible.ignored: true
        Repeater {
            model: 7
            delegate: Rectangle {
                required property int index
                // From the widest in, each ring inside the one drawn before it.
                readonly property real spread: avatarShadow.radius * (7 - index) / 7
                x: -spread
                y: -spread
                width: avatar.width + 2 * spread
                height: width
                radius: width / 2
                // Stacked, the rings reach 0.18 at the circle's edge and fade to nothing 7 points out.
                color: Qt.rgba(0.45, 0.93, 0.75, 1 - Math.pow(1 - 0.18, 1 / 7))
            }
        }
    }
    Column {
        id: frame
        visible: root.shown
        x: root.c.margin || 0
        // The card's content stands in the middle of the height it is given.
        y: Math.max(0, (root.height - height) / 2)
        width: root.width - 2 * (root.c.margin || 0)
        spacing: root.c.spacing || 8

        Row {
            width: parent.width
            spacing: 4
            // The title leaves room for the level and the status; all three
            // stand on one middle line. Where one line is too narrow for it
            // the title breaks onto a second ("My" over "Tessory"), and where
            // a word is still too wide it is drawn smaller, to 9 pixels at
            // least: it is not cut.
            FontMetrics { id: titleMetrics; font.pixelSize: 11; font.weight: Font.Bold }
            // The title's room beside the level and the status, 4 from each.
            readonly property real titleRoom: Math.max(0, frame.width - 8 - level.width - statusSlot.width)
            readonly property real widestTitleWord: {
                const words = (root.c.title || "").split(" ")
                let widest = 0
                for (let i = 0; i < words.length; ++i) widest = Math.max(widest, titleMetrics.advanceWidth(words[i]))
                return widest
            }
            Text {
                id: cardTitle
                objectName: "tessory.user.card-title"
                anchors.verticalCenter: parent.verticalCenter
                readonly property real layoutMinimumPixelSize: 9
                readonly property real room: parent.titleRoom
                // Measured at its full size on one line, not by its own layout,
                // which its width changes as it wraps.
                width: Math.min(Math.ceil(titleMetrics.advanceWidth(text)), room)
                font.pixelSize: parent.widestTitleWord <= room + 0.5 ? 11
                    : Math.max(9, Math.floor(11 * room / Math.max(parent.widestTitleWord, 1)))
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                text: root.c.title || ""
                textFormat: Text.PlainText
                color: "white"
                font.weight: Font.Bold
            }
            // The room the title leaves; none (and no gap for it) where it takes all.
            Item {
                width: Math.max(0, parent.titleRoom - cardTitle.width - 4)
                visible: width > 0
                height: 1
            }
            Rectangle {
                id: level
                objectName: "tessory.user.activity-level"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.c.levelShown === true
                // On a narrow card its plate hugs its label, for the title's sake.
                width: visible ? levelRow.implicitWidth + (root.c.narrow === true ? 2 : 8) : 0
                height: 14
                radius: 4
                color: root.c.showsLevel ? Qt.rgba(0.45, 0.93, 0.75, 0.18) : "transparent"
                Accessible.role: Accessible.Button
                // Read as its label, the level itself; what it does is its help.
                Accessible.name: root.c.levelLabel || ""
                Accessible.description: root.texts.levelHelp || ""
                Accessible.selected: root.c.showsLevel === true
                Accessible.onPressAction: root.card.toggleLevel()
                PointerFeedback { id: levelMotion; hovered: levelArea.containsMouse; pressed: levelArea.pressed }
                scale: levelMotion.scale
                transform: PointerMotion { feedback: levelMotion }
                Row {
                    id: levelRow
                    anchors.centerIn: parent
                    spacing: 2
                    Text {
                        text: root.c.levelLabel || ""
                        textFormat: Text.PlainText
                        color: root.accent
                        font.pixelSize: 11
                        font.weight: Font.Bold
                    }
                    LevelMark { size: 11; anchors.verticalCenter: parent.verticalCenter }
                }
                MouseArea { id: levelArea; anchors.fill: parent; hoverEnabled: true; onClicked: root.card.toggleLevel() }
                HelpTip { target: level; text: root.texts.levelHelp || ""; shown: levelArea.containsMouse }
            }
            Item {
                id: statusSlot
                anchors.verticalCenter: parent.verticalCenter
                width: root.c.narrow && root.c.levelShown ? 5 : statusText.implicitWidth
                height: 12
                Rectangle {
                    id: statusDot
                    objectName: "tessory.user.card-status-dot"
                    visible: root.c.narrow === true && root.c.levelShown === true
                    width: 5; height: 5; radius: 2.5
                    anchors.centerIn: parent
                    color: root.accent
                    Accessible.role: Accessible.StaticText
                    Accessible.name: root.c.status || ""
                    Accessible.description: root.c.status || ""
                    // The dot stands for the status text: its help says it.
                    HoverHandler { id: statusHover }
                    HelpTip { target: statusDot; text: root.c.status || ""; shown: statusHover.hovered }
                }
                Text {
                    id: statusText
                    objectName: "tessory.user.card-status"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !(root.c.narrow === true && root.c.levelShown === true)
                    text: root.c.status || ""
                    textFormat: Text.PlainText
                    color: root.accent
                    font.pixelSize: 11
                    font.weight: Font.Medium
                }
            }
        }

        // The full e-mail view in place of the body.
        Column {
            visible: root.c.showsFullEmail === true
            width: parent.width
            spacing: 4
            Row {
                spacing: 6
                Rectangle {
                    objectName: "tessory.user.card-email-back"
                    width: 20; height: 20; radius: 10
                    color: "transparent"
                    Accessible.role: Accessible.Button
                    Accessible.name: root.texts.closeEmail || ""
                    Accessible.onPressAction: root.card.closeEmail()
                    // The icon button style's pointer glyph over its mint disc of 18.
                    PointerFeedback {
                        id: backMotion
                        buttonStyle: true
                        diameter: 18
                        hovered: backArea.containsMouse
                        pressed: backArea.pressed
                    }
                    Rectangle {
                        objectName: "tessory.user.card-email-back.disc"
                        anchors.centerIn: parent
                        width: backMotion.diameter
                        height: width
                        radius: width / 2
                        color: Qt.rgba(0.45, 0.93, 0.75, backMotion.discOpacity)
                    }
                    CatalogIcon {
                        objectName: "tessory.user.card-email-back.symbol"
                        anchors.centerIn: parent
                        width: 12
                        height: 12
                        lineWidth: 2.4
                        symbol: "chevron.left"
                        color: backMotion.tone("white")
                        scale: backMotion.scale
                        transform: PointerMotion { feedback: backMotion }
                        Accessible.ignored: true
                    }
                    MouseArea { id: backArea; anchors.fill: parent; hoverEnabled: true; onClicked: root.card.closeEmail() }
                }
                // Shrinking to 0.85 of its size on a narrow card before it is elided.
                Text {
                    readonly property real layoutMinimumPixelSize: 9
                    width: Math.min(implicitWidth, frame.width - 26)
                    elide: Text.ElideRight
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 9
                    text: root.texts.signInEmail || ""
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 11
                    font.weight: Font.Bold
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Flickable {
                id: emailScroll
                width: parent.width
                height: 38
                contentWidth: fullEmail.implicitWidth
                clip: true
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                // The scroll indicator, shown while the address is wider than the card.
                // Its track runs right under the address, so that the thumb
                // reads as the address's scroll bar rather than a stray bar.
                Rectangle {
                    parent: emailScroll
                    visible: emailScroll.contentWidth > emailScroll.width
                    y: fullEmail.y + fullEmail.height + 3
                    width: emailScroll.width
                    height: 3
                    radius: 1.5
                    color: Qt.rgba(1, 1, 1, 0.1)
                    Rectangle {
                        x: emailScroll.visibleArea.xPosition * emailScroll.width
                        width: emailScroll.visibleArea.widthRatio * emailScroll.width
                        height: 3
                        radius: 1.5
                        color: Qt.rgba(1, 1, 1, 0.45)
                    }
                }
                TextEdit {
                    id: fullEmail
                    objectName: "tessory.user.card-email-full"
                    y: 3
                    text: root.c.email || ""
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    color: "white"
                    font.pixelSize: 11
                }
            }
        }

        // The narrow card puts the name beside the avatar and the rest under
        // both; the wide one puts everything beside the avatar.
        Item {
            id: body
            visible: root.c.showsFullEmail !== true
            readonly property real gap: root.c.narrow ? 8 : root.c.detailsGap || 12
            readonly property real besideX: avatar.width + gap
            // The wide body centres the avatar and the column beside it on each other.
            readonly property real besideHeight: name.height + details.height
            width: frame.width
            height: root.c.narrow ? avatar.height + (root.c.nameBottom || 4) + details.height
                                  : Math.max(avatar.height, besideHeight)
            PointerFeedback {
                id: avatarMotion
                avatar: true
                active: !avatar.lit
                enabled: avatar.live
                hovered: avatarArea.containsMouse
                pressed: avatarArea.pressed
            }
            // The avatar button and its badge move as one.
            Item {
                id: avatarFace
                y: root.c.narrow ? 0 : (body.height - avatar.height) / 2
                width: avatar.width
                height: avatar.height
                scale: avatarMotion.scale
                transform: PointerMotion { feedback: avatarMotion }
                // The avatar button and drop target.
                Rectangle {
                    id: avatar
                    objectName: "tessory.user.card-choose-avatar"
                    readonly property bool live: root.c.canEdit === true
                    readonly property bool lit: drop.containsDrag || root.avatarTargeted
                    width: root.c.avatarDiameter || 48
                    height: width
                    radius: width / 2
                    color: avatarMotion.tone(Qt.rgba(0.45, 0.93, 0.75, avatar.lit ? 0.34 : 0.13))
                    Accessible.role: Accessible.Button
                    Accessible.name: root.texts.chooseAvatar || ""
                    Accessible.description: root.texts.chooseAvatar || ""
                    Accessible.onPressAction: if (avatar.live) root.card.open("chooseAvatar")
                    GuestPortrait {
                        objectName: "tessory.user.card-guest-avatar"
                        anchors.fill: parent
                        visible: root.c.avatarFace === "guest"
                    }
                    UserAvatarFace {
                        objectName: "tessory.user.avatar"
                        anchors.fill: parent
                        size: avatar.width
                        visible: root.c.avatarFace !== "guest"
                        face: root.c.avatarFace || "icon"
                        initials: root.c.initials || ""
                        image: root.c.avatar
                        iconStrokes: root.c.personIcon || []
                        pictureName: "tessory.user.card-avatar-image"
                    }
                    // The accent ring lies over the picture, so that a file dragged
                    // over a photo or the guest portrait still lights it.
                    Rectangle {
                        objectName: "tessory.user.card-avatar-ring"
                        readonly property bool layoutOverlay: true
                        anchors.fill: parent
                        radius: width / 2
                        color: "transparent"
                        border.color: avatarMotion.tone(Qt.rgba(0.45, 0.93, 0.75, 0.3))
                        border.width: 1
                        Accessible.ignored: true
                    }
                    // Lit while a file that would become the avatar is over it.
                    Rectangle {
                        objectName: "tessory.user.card-avatar.drop-target"
                        readonly property bool layoutOverlay: true
                        visible: avatar.lit
                        anchors.fill: parent
                        radius: width / 2
                        color: "transparent"
                        border.color: avatarMotion.tone(Qt.rgba(0.45, 0.93, 0.75, 0.9))
                        border.width: 1
                        Accessible.ignored: true
                    }
                    MouseArea { id: avatarArea; anchors.fill: parent; enabled: avatar.live; hoverEnabled: true; onClicked: root.card.open("chooseAvatar") }
                    // The help shows while the avatar cannot be chosen too.
                    HoverHandler { id: avatarHover }
                    HelpTip { target: avatar; text: root.texts.chooseAvatar || ""; shown: avatarHover.hovered }
                    DropArea {
                        id: drop
                        anchors.fill: parent
                        enabled: avatar.live
                        onDropped: (event) => {
                            if (root.card.dropAvatar(event.urls.map((url) => url.toString()))) event.accept(Qt.CopyAction)
                        }
                    }
                }
                // The camera badge at the avatar's bottom trailing corner.
                Rectangle {
                    objectName: "tessory.user.card-avatar-badge"
                    readonly property bool layoutOverlay: true
                    readonly property real glyph: root.c.narrow ? 8 : 10
                    width: glyph + 6
                    height: width
                    radius: width / 2
                    x: avatar.x + avatar.width - width * 0.8
                    y: avatar.y + avatar.height - height * 0.8
                    color: root.accent
                    Accessible.ignored: true
                    // The catalogue's camera, in a heavier line at this small size.
                    CatalogIcon {
                        objectName: "tessory.user.card-avatar-badge.symbol"
                        anchors.centerIn: parent
                        width: parent.glyph
                        height: parent.glyph
                        symbol: "camera.fill"
                        color: Qt.rgba(0, 0, 0, 0.82)
                        lineWidth: 3
                    }
                }
            }
            Text {
                id: name
                objectName: "tessory.user.card-name"
                x: body.besideX
                y: root.c.narrow ? (avatar.height - height) / 2 : (body.height - body.besideHeight) / 2
                width: frame.width - body.besideX
                text: root.c.displayName || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                // The user's own name, cut at its end where the card is too
                // narrow for it and read whole in its help.
                readonly property bool layoutMayElide: true
                color: "white"
                font.pixelSize: root.c.narrow ? 13 : 17
                font.weight: Font.Bold
                bottomPadding: root.c.narrow ? 0 : root.c.nameBottom || 5
                // A name cut at its end is read whole in its help.
                Accessible.description: root.c.displayName || ""
                HoverHandler { id: nameHover }
                HelpTip { target: name; text: root.c.displayName || ""; shown: nameHover.hovered }
            }
            Column {
                id: details
                x: root.c.narrow ? 0 : body.besideX
                y: root.c.narrow ? avatar.height + (root.c.nameBottom || 4) : name.y + name.height
                width: frame.width - x
                spacing: 0
                Column {
                    width: parent.width
                    spacing: root.c.metadataSpacing || 3
                    // The activity panel in place of the identity rows.
                    Rectangle {
                        visible: root.c.showsLevel === true
                        width: parent.width
                        height: panel.implicitHeight + 6
                        radius: 6
                        color: Qt.rgba(0, 0, 0, 0.16)
                        Column {
                            id: panel
                            x: 6; y: 3
                            width: parent.width - 12
                            spacing: 2
                            // The level at the start, the active days at the end, the room between them flexible.
                            Row {
                                width: panel.width
                                spacing: 5
                                Row {
                                    id: panelLevel
                                    spacing: 2
                                    Text { text: root.c.levelLabel || ""; textFormat: Text.PlainText; color: root.accent; font.pixelSize: 11; font.weight: Font.Bold }
                                    LevelMark { size: 11; anchors.verticalCenter: parent.verticalCenter }
                                }
                                Item { width: Math.max(0, panel.width - panelLevel.width - activeDaysText.width - 10); height: 1 }
                                Text { id: activeDaysText; objectName: "tessory.user.active-days"; text: root.c.activeDays || ""; textFormat: Text.PlainText; color: "#99ffffff"; font.pixelSize: 11 }
                            }
                            Rectangle {
                                objectName: "tessory.user.activity-progress"
                                width: panel.width; height: 4; radius: 2
                                color: Qt.rgba(1, 1, 1, 0.12)
                                // One progress element: its label, and the next-level text
                                // as its value (this Qt gives a drawn bar no value of its
                                // own, so assistive technologies read it as the description).
                                readonly property string accessibleValue: root.c.nextLevel || ""
                                Accessible.role: Accessible.ProgressBar
                                Accessible.name: root.texts.levelProgress || ""
                                Accessible.description: root.c.nextLevel || ""
                                Rectangle { width: parent.width * (root.c.progress || 0); height: 4; radius: 2; color: root.accent }
                            }
                            Text { objectName: "tessory.user.activity-next-level"; text: root.c.nextLevel || ""; textFormat: Text.PlainText; color: "#99ffffff"; font.pixelSize: 11; font.weight: Font.Medium }
                        }
                    }
                    Row {
                        visible: root.c.showsLevel !== true && (root.c.personalID || "") !== ""
                        spacing: 4
                        Item {
                            width: 14; height: 16
                            Repeater {
                                model: root.c.mark || []
                                delegate: Rectangle {
                                    required property var modelData
                                    x: modelData.x; y: modelData.y
                                    width: modelData.size; height: modelData.size
                                    radius: modelData.radius
                                    color: root.accent
                                }
                            }
                        }
                        Text {
                            objectName: "tessory.user.card-friend-code"
                            // On one line: it shrinks (to 0.82 at most) before it gives way at its end.
                            width: Math.min(codeMetrics.advanceWidth + 1, Math.max(0, details.width - 14 - 16 - 8))
                            text: root.c.personalID || ""
                            textFormat: Text.PlainText
                            color: "#99ffffff"
                            font.pixelSize: root.c.personalIDSize || 11
                            font.family: "monospace"
                            font.weight: Font.Medium
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: root.c.personalIDMinimumSize || 10
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            TextMetrics { id: codeMetrics; text: root.c.personalID || ""; font.pixelSize: root.c.personalIDSize || 11; font.family: "monospace"; font.weight: Font.Medium }
                            Accessible.name: (root.texts.personalID || "") + " " + (root.c.personalID || "")
                        }
                        Rectangle {
                            objectName: "tessory.user.copy-friend-code"
                            width: 16; height: 16; radius: 8
                            color: "transparent"
                            id: copyFriendCode
                            Accessible.role: Accessible.Button
                            Accessible.name: root.texts.copy || ""
                            Accessible.description: root.texts.copy || ""
                            Accessible.onPressAction: root.card.copyPersonalID()
                            // The icon button style's pointer glyph over its mint disc of 15.
                            PointerFeedback {
                                id: copyMotion
                                buttonStyle: true
                                diameter: 15
                                hovered: copyArea.containsMouse
                                pressed: copyArea.pressed
                            }
                            Rectangle {
                                objectName: "tessory.user.copy-friend-code.disc"
                                anchors.centerIn: parent
                                width: copyMotion.diameter
                                height: width
                                radius: width / 2
                                color: Qt.rgba(0.45, 0.93, 0.75, copyMotion.discOpacity)
                            }
                            CatalogIcon {
                                objectName: "tessory.user.copy-friend-code.symbol"
                                anchors.centerIn: parent
                                width: 11
                                height: 11
                                lineWidth: 2.2
                                symbol: root.c.copied ? "checkmark" : "document.on.document"
                                color: copyMotion.tone(root.c.copied ? root.accent : "#99ffffff")
                                scale: copyMotion.scale
                                transform: PointerMotion { feedback: copyMotion }
                            }
                            MouseArea { id: copyArea; anchors.fill: parent; hoverEnabled: true; onClicked: root.card.copyPersonalID() }
                            HelpTip { target: copyFriendCode; text: root.texts.copy || ""; shown: copyArea.containsMouse }
                        }
                    }
                    Text {
                        objectName: "tessory.user.card-email"
                        visible: root.c.showsLevel !== true && root.c.emailFits === true
                        text: root.c.emailFitted || ""
                        textFormat: Text.PlainText
                        color: "#99ffffff"
                        font.pixelSize: 11
                        Accessible.name: root.texts.signInEmail || ""
                        Accessible.description: root.c.email || ""
                        readonly property string accessibleValue: root.c.email || ""
                    }
                    Rectangle {
                        objectName: "tessory.user.card-email-expand"
                        visible: root.c.showsLevel !== true && root.c.emailFits !== true
                        width: expandFace.width + 8
                        height: 16
                        radius: 4
                        color: "transparent"
                        Accessible.role: Accessible.Button
                        Accessible.name: root.texts.viewFullEmail || ""
                        Accessible.onPressAction: root.card.expandEmail()
                        Accessible.description: root.c.email || ""
                        // The whole address, as the button's value.
                        readonly property string accessibleValue: root.c.email || ""
                        PointerFeedback { id: expandMotion; hovered: expandArea.containsMouse; pressed: expandArea.pressed }
                        scale: expandMotion.scale
                        transform: PointerMotion { feedback: expandMotion }
                        Row {
                            id: expandFace
                            anchors.centerIn: parent
                            spacing: 3
                            CatalogIcon {
                                objectName: "tessory.user.card-email-expand.symbol"
                                anchors.verticalCenter: parent.verticalCenter
                                width: 11
                                height: 11
                                lineWidth: 2.2
                                symbol: "envelope"
                                color: expandText.color
                            }
                            Text { id: expandText; anchors.verticalCenter: parent.verticalCenter; text: root.texts.viewFullEmail || ""; textFormat: Text.PlainText; color: expandMotion.tone("#99ffffff"); font.pixelSize: 11 }
                        }
                        MouseArea { id: expandArea; anchors.fill: parent; hoverEnabled: true; onClicked: root.card.expandEmail() }
                    }
                }
                Row {
                    topPadding: root.c.actionsTop || 6
                    width: parent.width
                    spacing: 5
                    CardButton {
                        objectName: "tessory.user.edit-profile"
                        width: (parent.width - 5) / 2
                        label: root.texts.edit || ""
                        help: root.texts.editHelp || ""
                        prominent: true
                        live: root.c.canEdit === true
                        onPressed: root.card.open("edit")
                    }
                    CardButton {
                        id: accountButton
                        objectName: "tessory.user.account-settings"
                        width: (parent.width - 5) / 2
                        label: root.texts.account || ""
                        help: root.texts.accountHelp || ""
                        live: root.c.canOpen === true
                        onPressed: root.card.open("account")
                        // Assistive technologies follow the keyboard focus: the
                        // button takes it while the card's summary focus is asked
                        // for, and gives the request up when the focus moves on.
                        activeFocusOnTab: true
                        Accessible.focusable: true
                        readonly property bool summaryFocus: root.card ? root.card.summaryFocused === true : false
                        readonly property bool takesFocus: summaryFocus && root.shown
                        onTakesFocusChanged: if (takesFocus) forceActiveFocus(Qt.OtherFocusReason)
                        Component.onCompleted: if (takesFocus) forceActiveFocus(Qt.OtherFocusReason)
                        onActiveFocusChanged: if (!activeFocus && root.card && root.card.summaryFocused) root.card.summaryFocused = false
                    }
                }
            }
        }
    }
}
