// One saved account on the workspace page: its name over the monitor face
// with the plan, the remaining quota, the resets and the time to the next
// reset. A click switches to it; the right button opens its actions; a
// pending removal turns it into its confirmation. Every length is a multiple
// of u = tileSize / 64, so the card scales as a whole; under the pointer it
// tilts towards it, grows a little and lifts by a point. It takes keyboard
// focus by Tab (a ring on the monitor's outline shows it) and Return or
// Space switch to it as a click does; its help shows while the pointer rests
// on it.
import QtQuick
import ".."

Item {
    id: card
    // Drawn to the tile's scale: every text takes its size from the tile,
    // never under the readable floor the grid's fit gives.
    readonly property real layoutMinimumPixelSize: fit.minimum || 9
    // The grid's fit: the pixel size of each text (AccountsModel.gridFit).
    property var fit: ({})
    function px(key, size) { return card.fit[key] !== undefined ? card.fit[key] : Math.max(9, size * card.u) }

    property var account: ({})
    property real tileSize: 64
    property var model: panelModel.accounts
    property bool menuOpen: false
    readonly property real u: tileSize / 64
    // The light its tube shows (the current login's is the running light, the
    // command line's login as much as the desktop application's) and whether
    // it may move: the model's rule, to which the face adds mounted and in view.
    readonly property string drawnLamp: card.account.drawnLamp || "unknown"
    // The screen's glass and the lines' ink, as the model's contrast rule has them.
    readonly property var screenLook: card.model.compactScreen(card.tileSize)
    readonly property color ink: card.screenLook.ink || Qt.rgba(0.96, 0.97, 1.0, 1)
    readonly property bool reduced: panelModel.compact.reducedMotion === true
    readonly property bool hoverEligible: card.account.canActivate === true && card.account.confirming !== true
    readonly property bool hovered: mouse.containsMouse && hoverEligible
    // The pointer inside the monitor square, 0 … 1 on each axis.
    readonly property point pointer: hovered
        ? Qt.point(Math.max(0, Math.min(1, mouse.mouseX / tileSize)),
                   Math.max(0, Math.min(1, (mouse.mouseY - 20 * u) / tileSize)))
        : Qt.point(0.5, 0.5)
    readonly property bool tilting: hovered && !reduced
    // The card is pressed by the pointer or by Return or Space.
    property bool keyPressed: false
    readonly property bool pressed: mouse.pressed || keyPressed
    readonly property bool activatable: card.account.canActivate === true && card.account.confirming !== true

    width: tileSize
    height: tileSize + 20 * u
    objectName: "tessory.account.card." + (account.id || "")
    // The identifier of the card's button, which switches to the account.
    readonly property string activationID: "tessory.account.switch." + (account.id || "")
    // The whole card holds its button (or the confirmation) and tells the
    // light its tube shows; the button is the click area below, which takes
    // the keyboard focus (its confirmation's buttons take it while it asks).
    Accessible.role: Accessible.Grouping
    // The whole name, however the caption shortens it.
    Accessible.name: card.account.name || ""
    readonly property string accessibleValue: card.account.lampText || ""

    // Hover and press spring on their own curves (0.23 s / 0.94 and
    // 0.19 s / 0.96), the brightness with them; nothing animates under
    // reduced motion, where the brightness still changes but the label
    // neither tilts, grows nor lifts.
    readonly property QtObject motion: labelMotion
    FeedbackMotion {
        id: labelMotion
        curve: "compactCard"
        look: ({
            scale: card.reduced ? 1 : card.pressed ? 0.975 : card.hovered ? 1.025 : 1,
            offsetY: card.tilting && !card.pressed ? -1 : 0,
            // The tilt springs in and out with the hover and follows the
            // pointer between.
            tiltX: card.tilting ? -4 * (card.pointer.y - 0.5) * 2 : 0,
            tiltY: card.tilting ? 5 * (card.pointer.x - 0.5) * 2 : 0,
            brightness: card.pressed ? -0.07 : card.hovered ? 0.042 : 0,
            hoverActive: card.hovered,
            pressActive: card.pressed,
            animates: !card.reduced
        })
    }
    // A colour of the label at the brightness the spring has reached.
    function brightened(colour) {
        const b = labelMotion.brightness
        const lift = function (c) { return Math.max(0, Math.min(1, c + b)) }
        return Qt.rgba(lift(colour.r), lift(colour.g), lift(colour.b), colour.a)
    }

    function activate() {
        card.menuOpen = false
        if (card.activatable) card.model.activate(card.account.id)
    }

    // The whole card takes the click and the hover, its caption too (the
    // pointer over the caption lights the screen's top edge); under the
    // confirmation's buttons, which take their own.
    MouseArea {
        id: mouse
        objectName: card.activationID
        anchors.fill: parent
        z: -1
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        enabled: !card.account.confirming
        // The card's button: the account's name, its membership, quota and
        // resets as its value, then its help and what a press does.
        readonly property string accessibleValue: card.account.spokenValue || ""
        Accessible.role: Accessible.Button
        Accessible.name: card.account.name || ""
        Accessible.focusable: true
        Accessible.description: [card.account.help || "", card.account.hint || ""]
            .filter(function (part) { return part.length > 0 }).join(" · ")
        Accessible.onPressAction: card.activate()
        // The actions the right button's menu holds, as the button's named
        // actions (the ones the menu draws enabled).
        readonly property var accessibleActionNames: card.account.confirming === true ? []
            : (card.account.actions || []).filter(function (action) { return !action.disabled })
                                          .map(function (action) { return action.title })
        signal accessibleActionTriggered(string name)
        onAccessibleActionTriggered: name => {
            const actions = card.account.actions || []
            for (let i = 0; i < actions.length; ++i) {
                if (actions[i].title === name && !actions[i].disabled) {
                    card.menuOpen = false
                    card.model.perform(card.account.id, actions[i].id)
                    return
                }
            }
        }
        activeFocusOnTab: card.account.confirming !== true
        // Once per key press, never per repeat; the release clears the press.
        Keys.onPressed: function (event) {
            if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter && event.key !== Qt.Key_Space) return
            event.accepted = true
            if (event.isAutoRepeat) return
            card.keyPressed = card.activatable
            card.activate()
        }
        Keys.onReleased: function (event) {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                event.accepted = true
                if (!event.isAutoRepeat) card.keyPressed = false
            }
        }
        onActiveFocusChanged: if (!activeFocus) card.keyPressed = false
        onPressed: function (event) {
            const at = mapToItem(null, event.x, event.y)
            card.model.dismissTip(card.account.id || "", at.x, at.y)
        }
        onClicked: function (event) {
            if (event.button === Qt.RightButton) {
                card.menuOpen = !card.menuOpen
            } else {
                card.activate()
            }
        }
    }

    // The card's label, its caption and its monitor square: the pointer's
    // tilt, the press and hover scale, the lift and the brightness move it
    // as one, while the card's click area stays where it is.
    Item {
        id: label
        objectName: "label"
        width: card.tileSize
        height: card.tileSize + 20 * card.u
        // The tilt follows the pointer, by at most 4° about the horizontal
        // axis and 5° about the vertical one; press and hover scale it.
        transform: [
            Rotation {
                origin.x: label.width / 2; origin.y: label.height / 2
                axis { x: 1; y: 0; z: 0 }
                angle: labelMotion.tiltX
            },
            Rotation {
                origin.x: label.width / 2; origin.y: label.height / 2
                axis { x: 0; y: 1; z: 0 }
                angle: labelMotion.tiltY
            },
            Scale {
                origin.x: label.width / 2; origin.y: label.height / 2
                xScale: labelMotion.scale
                yScale: labelMotion.scale
            },
            Translate { y: labelMotion.offsetY }
        ]

        Text {
            id: name
            objectName: "name"
            width: parent.width
            height: 16 * card.u
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            // Shortened by the model so no two accounts read alike; whole on hover.
            text: card.account.shownName || card.account.name || ""
            textFormat: Text.PlainText
            color: card.brightened(card.ink)
            font.pixelSize: card.px("caption", 10)
            // A name too wide in the tile's face is set in the condensed one the
            // model measured, its letters as close as it needs.
            font.family: (card.account.captionFamily || "") !== "" ? card.account.captionFamily : Qt.application.font.family
            font.styleName: card.account.captionStyle || ""
            font.letterSpacing: card.account.captionSpacing || 0
            font.weight: (card.account.captionFamily || "") !== "" ? Font.Normal : Font.Medium
        }

        Item {
            id: face
            y: 20 * card.u
            width: card.tileSize
            height: card.tileSize

            MonitorFace {
                anchors.fill: parent
                monitor: card.model.compactMonitor(card.tileSize)
                screenOutline: card.screenLook.outline || []
                screenClearance: card.screenLook.clearance || 0
                glassColor: card.screenLook.glass || "#08090b"
                lamp: card.drawnLamp
                current: card.account.current === true
                lit: card.drawnLamp === "running" || card.drawnLamp === "standby"
                hovered: card.hovered
                animatesRunningLamp: card.account.animatesRunningLamp === true
                standbyMayGlint: card.account.standbyMayGlint === true
                pointerLight: card.hovered ? card.pointer : null
            }
            // The current account: a green line round its screen, inside the
            // tube that the running light circles.
            Rectangle {
                objectName: "currentMark"
                visible: card.account.current === true && card.account.confirming !== true
                anchors.fill: parent
                anchors.margins: 6 * card.u
                radius: 4 * card.u
                color: "transparent"
                border.color: "#34c759"
                border.width: Math.max(1.5, 1.5 * card.u)
                Accessible.ignored: true
            }
            // The brightness of the hover or the press over the monitor's own
            // outline: white lightens it, black darkens it, each as far as the
            // spring has brought the brightness.
            Repeater {
                model: [1, -1]
                Canvas {
                    required property int modelData
                    anchors.fill: parent
                    opacity: Math.max(0, modelData * labelMotion.brightness)
                    visible: opacity > 0
                    enabled: false
                    Accessible.ignored: true
                    readonly property var outline: (card.model.compactMonitor(card.tileSize) || {}).outline || []
                    onOutlineChanged: if (visible) requestPaint()
                    onVisibleChanged: if (visible) requestPaint()
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        ctx.fillStyle = modelData > 0 ? "white" : "black"
                        ctx.beginPath()
                        for (let i = 0; i < outline.length; ++i) {
                            const step = outline[i]
                            if (i === 0) ctx.moveTo(step.x, step.y)
                            else if (step.curve) ctx.quadraticCurveTo(step.cx, step.cy, step.x, step.y)
                            else ctx.lineTo(step.x, step.y)
                        }
                        ctx.closePath()
                        ctx.fill()
                    }
                }
            }

            // The readout on the screen: each line on the baseline and in the
            // room the model gave it for the row its letters cover, clear of
            // the screen's rim and its cut corners, in the face and size the
            // model fitted there.
            Item {
                id: readout
                objectName: "readout"
                visible: card.account.confirming !== true
                anchors.fill: parent
                Text {
                    objectName: "plan"
                    // A plan is named in Latin letters in either language: the Latin floor.
                    readonly property real layoutMinimumPixelSize: card.fit.latinMinimum || 9
                    width: card.account.planRoom !== undefined ? card.account.planRoom : card.tileSize - 22 * card.u
                    x: (card.tileSize - width) / 2
                    y: (card.account.planBaseline || 0) - baselineOffset
                    horizontalAlignment: Text.AlignHCenter
                    text: card.account.plan || ""
                    textFormat: Text.PlainText
                    color: card.account.planColor || "#ffd60a"
                    // The model's face (a narrow one for a name too wide), size and weight.
                    font.family: (card.account.planFamily || "") !== "" ? card.account.planFamily : Qt.application.font.family
                    font.styleName: card.account.planStyle || ""
                    font.pixelSize: card.account.planPixels || card.px("plan", 8)
                    font.weight: card.account.planWeight || Font.DemiBold
                    // Small letters drawn sharp by the font's own rasteriser,
                    // hinted upright as the model measured them.
                    renderType: Text.NativeRendering
                    font.hintingPreference: Font.PreferVerticalHinting
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "quota"
                    width: card.account.quotaRoom !== undefined ? card.account.quotaRoom : card.tileSize - 22 * card.u
                    x: (card.tileSize - width) / 2
                    y: (card.account.quotaBaseline || 0) - baselineOffset
                    // At its smallest size a quota still too wide is cut at its end, on one line.
                    readonly property bool layoutMayElide: true
                    elide: Text.ElideRight
                    readonly property bool coloured: (card.account.quotaColor || "") !== ""
                    horizontalAlignment: Text.AlignHCenter
                    text: card.account.quota || ""
                    textFormat: Text.PlainText
                    color: coloured ? card.account.quotaColor : card.ink
                    // The model's face: bold, or for a word too wide the narrow
                    // face, bold or regular, its letters closer where it needs.
                    font.family: (card.account.quotaFamily || "") !== "" ? card.account.quotaFamily : Qt.application.font.family
                    font.styleName: card.account.quotaStyle || ""
                    font.pixelSize: card.account.quotaPixels || (coloured ? card.px("quota", 18) : card.px("quotaWord", 11))
                    font.weight: card.account.quotaWeight || Font.Bold
                    font.letterSpacing: card.account.quotaSpacing || 0
                    renderType: Text.NativeRendering
                    font.hintingPreference: Font.PreferVerticalHinting
                }
                // "Reset <count>" at the left, the time to the next reset at the
                // right, so the two never run together.
                Item {
                    id: resetLine
                    objectName: "resetLine"
                    width: card.account.resetRoom !== undefined ? card.account.resetRoom : card.tileSize - 22 * card.u
                    x: (card.tileSize - width) / 2
                    y: (card.account.resetBaseline || 0) - resets.baselineOffset
                    height: resets.implicitHeight
                    // The model's face: the tile's own, or the narrow one in its
                    // regular weight, its letters closer where the line needs.
                    readonly property string family: (card.account.resetFamily || "") !== "" ? card.account.resetFamily
                                                                                           : Qt.application.font.family
                    Text {
                        id: resets
                        objectName: "resets"
                        anchors.left: parent.left
                        // The word as the model fitted it: shortened only where
                        // the line has no room for it beside the figures apart.
                        text: (card.account.resetLabel !== undefined ? card.account.resetLabel : card.account.resetWord || "")
                              + (card.account.resetCount || "")
                        textFormat: Text.PlainText
                        color: (card.account.resetColor || "") !== "" ? card.account.resetColor : card.ink
                        font.family: resetLine.family
                        font.styleName: card.account.resetStyle || ""
                        font.pixelSize: card.account.resetPixels || card.px("reset", 6.5)
                        font.weight: card.account.resetWeight || Font.Medium
                        font.letterSpacing: card.account.resetSpacing || 0
                        renderType: Text.NativeRendering
                        font.hintingPreference: Font.PreferVerticalHinting
                    }
                    // At the line's end, at its own width: the model's face and
                    // spacing leave a gap between the two figures plainly wider
                    // than the word's space, so "1" and "2H" never read as "12H".
                    Text {
                        objectName: "reset"
                        anchors.right: parent.right
                        // On the count's baseline: a Chinese count sets a taller
                        // line than the figures alone.
                        anchors.baseline: resets.baseline
                        horizontalAlignment: Text.AlignRight
                        text: card.account.reset || ""
                        textFormat: Text.PlainText
                        color: card.ink
                        font.family: resetLine.family
                        font.styleName: card.account.resetStyle || ""
                        font.pixelSize: card.account.resetPixels || card.px("reset", 6.5)
                        font.weight: card.account.resetWeight || Font.Medium
                        font.letterSpacing: card.account.resetSpacing || 0
                        renderType: Text.NativeRendering
                        font.hintingPreference: Font.PreferVerticalHinting
                    }
                }
            }

            // The removal confirmation, over the obscured face; made while it is
            // asked for only, as a page of cards seldom asks for one.
            Loader {
                active: card.account.confirming === true
                anchors.centerIn: parent
                sourceComponent: confirmation
            }
        }
        // The focus ring: the monitor's outline, over the square, while the card
        // holds the keyboard focus.
        Canvas {
            objectName: "focusRing"
            y: 20 * card.u
            width: card.tileSize
            height: card.tileSize
            visible: mouse.activeFocus
            enabled: false
            Accessible.ignored: true
            readonly property var outline: (card.model.compactMonitor(card.tileSize) || {}).outline || []
            onOutlineChanged: requestPaint()
            onVisibleChanged: if (visible) requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.65)
                ctx.lineWidth = card.u
                ctx.beginPath()
                for (let i = 0; i < outline.length; ++i) {
                    const step = outline[i]
                    if (i === 0) ctx.moveTo(step.x, step.y)
                    else if (step.curve) ctx.quadraticCurveTo(step.cx, step.cy, step.x, step.y)
                    else ctx.lineTo(step.x, step.y)
                }
                ctx.closePath()
                ctx.stroke()
            }
        }
    }
    Component {
        id: confirmation
        Column {
            objectName: "tessory.account.card.confirmation"
            width: card.tileSize - 20 * card.u
            spacing: 4 * card.u
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: card.account.confirmQuestion || ""
                textFormat: Text.PlainText
                color: card.ink
                font.pixelSize: card.px("question", 8)
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            // Which of two accounts alike in name is to go.
            Text {
                objectName: "tessory.account.card.confirmation.email"
                visible: text !== ""
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: card.account.tellApart || ""
                textFormat: Text.PlainText
                color: card.ink
                font.pixelSize: card.px("question", 7)
                elide: Text.ElideMiddle
            }
            // Delete on its red plate and cancel on its white one, sharing
            // the line, at the grid's measures: corners of 3 at any scale.
            Row {
                id: confirmButtons
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 3 * card.u
                readonly property real share: (parent.width - spacing) / 2
                readonly property color red: Qt.rgba(1, 0.27, 0.23, 1)
                AccountButton {
                    objectName: "tessory.account.remove.confirm"
                    text: card.account.confirmLabel || ""
                    destructive: true
                    enabled: !card.account.confirmationDisabled
                    width: Math.max(confirmButtons.share, implicitWidth)
                    fontSize: card.px("button", 7.5)
                    minimumFontSize: card.layoutMinimumPixelSize
                    sidePadding: 2
                    minimumHeight: card.fit.buttonHeight !== undefined ? card.fit.buttonHeight : 15 * card.u
                    verticalPadding: 1
                    radius: card.fit.buttonRadius !== undefined ? card.fit.buttonRadius : 3
                    plate: confirmButtons.red
                    restOpacity: card.fit.deletePlate !== undefined ? card.fit.deletePlate : 0.13
                    ink: Qt.rgba(confirmButtons.red.r, confirmButtons.red.g, confirmButtons.red.b,
                                 card.fit.deleteText !== undefined ? card.fit.deleteText : 0.9)
                    onClicked: card.model.confirmRemoval(card.account.id)
                }
                AccountButton {
                    objectName: "tessory.account.remove.cancel"
                    text: card.account.cancelLabel || ""
                    width: Math.max(confirmButtons.share, implicitWidth)
                    fontSize: card.px("button", 7.5)
                    minimumFontSize: card.layoutMinimumPixelSize
                    sidePadding: 2
                    minimumHeight: card.fit.buttonHeight !== undefined ? card.fit.buttonHeight : 15 * card.u
                    verticalPadding: 1
                    radius: card.fit.buttonRadius !== undefined ? card.fit.buttonRadius : 3
                    restOpacity: card.fit.cancelPlate !== undefined ? card.fit.cancelPlate : 0.12
                    onClicked: card.model.cancelRemoval(card.account.id)
                }
            }
        }
    }

    // A press puts the help away until the pointer moves, so it lies over no
    // other tile while the pointer rests after a click, even when the page
    // is laid out anew under it (which hovers the card afresh) or the card
    // is drawn anew (the home grown or given back for a notice): the model
    // keeps where the press was.
    readonly property var tipDismissal: card.model.tipDismissal
    readonly property bool tipDismissed: tipDismissal.seat !== undefined && tipDismissal.seat === (card.account.id || "")
    HoverHandler { id: cardHover }
    readonly property point hoverInWindow: cardHover.point.scenePosition
    onHoverInWindowChanged: {
        if (card.tipDismissed && cardHover.hovered &&
                (Math.abs(hoverInWindow.x - tipDismissal.x) > 3 || Math.abs(hoverInWindow.y - tipDismissal.y) > 3))
            card.model.restoreTip()
    }
    HelpTip {
        // The card's button, which fills the card.
        target: mouse
        // The whole name first where the caption shortens it.
        text: [card.account.shownName !== undefined && card.account.shownName !== card.account.name
                   ? card.account.name || "" : "", card.account.help || ""]
              .filter(function (part) { return part.length > 0 }).join("\n")
        shown: cardHover.hovered && !card.tipDismissed && !card.menuOpen && card.account.confirming !== true
    }

    // The context menu, built only while open: each action, checked again
    // when chosen.
    // Beside the tile, never over it: to its right where the window has
    // room, else to its left; level with the monitor square.
    Loader {
        id: menuLoader
        z: 10
        readonly property Item stage: card.Window.window ? card.Window.window.contentItem : null
        readonly property real rightRoom: stage ? stage.width - card.mapToItem(stage, card.width, 0).x : 0
        x: item && rightRoom < item.width + 8 ? -item.width - 4 : card.width + 4
        y: 20 * card.u
        active: card.menuOpen
        sourceComponent: Rectangle {
            objectName: "tessory.account.card.menu"
            width: actions.implicitWidth + 12
            height: actions.implicitHeight + 12
            radius: 6
            color: "#1c1c1e"
            border.color: Qt.rgba(1, 1, 1, 0.2)
            Column {
                id: actions
                anchors.centerIn: parent
                spacing: 2
                // The account the actions are for, where another reads alike.
                Text {
                    objectName: "tessory.account.card.menu.email"
                    visible: text !== ""
                    text: card.account.tellApart || ""
                    textFormat: Text.PlainText
                    color: "#b0b0b0"
                    font.pixelSize: 11
                    leftPadding: 4
                    rightPadding: 4
                }
                Repeater {
                    model: card.account.actions || []
                    delegate: AccountButton {
                        objectName: modelData.id
                        text: modelData.title
                        destructive: modelData.destructive
                        enabled: !modelData.disabled
                        help: modelData.help
                        onClicked: {
                            card.menuOpen = false
                            card.model.perform(card.account.id, modelData.id)
                        }
                    }
                }
            }
        }
    }
}
