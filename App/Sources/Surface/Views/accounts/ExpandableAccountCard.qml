// One saved account of the accounts overview: its name over the monitor
// face with the facts readout. Collapsed, a click asks to expand it; expanded,
// it spans several columns and two rows, shows the full facts, the quota bar,
// the freshness line and its actions, and collapses when the pointer leaves
// it after having been inside. The collapsed card is one button that Tab
// reaches (a ring inside the face shows its focus) and Return or Space
// press; where the grid leaves no room it stays off and says so. Every
// place, size and text is the model's.
import QtQuick
import ".."
import Tessory.Accounts

Item {
    id: card
    // Drawn to the tile's scale: every text takes its size from the tile,
    // never under 9 pixels.
    // The readable floors the model gives: a Chinese text's a pixel above a
    // Latin one's.
    readonly property var textFit: panelModel.accounts.overview.textFit || ({})
    readonly property real textFloor: textFit.minimum || 9
    readonly property real latinTextFloor: textFit.latinMinimum || 9
    readonly property real layoutMinimumPixelSize: textFloor

    // The tile's values: a row of the overview's tiles (one property per
    // value, each with its own change) or a plain object.
    property var tile: ({})
    // Milliseconds from expanding until the actions act (the page's value).
    property int readinessDelay: 250
    // Reduced motion (the product's choice or the system's): the hover
    // frame, the pointer probe and the actions' fade take no time.
    property bool reduceMotion: false
    // The face's outline and tube for the card's size (shared by its size).
    property var monitor: ({})
    property var accounts: panelModel.accounts
    // The page shows in the open panel, and it admits the pointer (the
    // page's values): only a live card runs its readiness and polls the
    // pointer, and only an interactive one opens its actions.
    property bool live: true
    property bool interactive: true
    // Set once the readiness delay has passed on the expanded, live card.
    property bool actionsReady: false
    // Whether icons here may run their symbol animations: the expanded
    // content lets them while it takes the pointer.
    property bool iconMotionVisible: typeof panelModel !== "undefined" && panelModel
                                     ? panelModel.compact.expandedInteractive : true
    // The action row's gate (the model's): the actions act, take the pointer
    // and the keyboard and are spoken only while open, and their icons move
    // only then; drawn whenever the card is expanded.
    readonly property var actionsGate: card.accounts.actionsLiveGate(live, interactive, expanded, actionsReady,
                                                                     iconMotionVisible)
    readonly property bool actionsOpen: actionsGate.open === true
    // The pointer has been inside the expanded card.
    readonly property bool pointerWasInside: probe.armed
    readonly property bool expanded: tile.expanded === true
    readonly property color ink: Qt.rgba(0.96, 0.97, 1.0, 1)
    objectName: "tessory.account.card." + (tile.id || "")
    // What the end-to-end probe reads of a card.
    readonly property var account: ({ id: tile.id, name: tile.name, lamp: tile.lamp, current: tile.current === true })
    // The card's size at rest; an expansion or a collapse eases the card to
    // it over 0.22 s (in and out) with its neighbours, while `eases` (the
    // page's, set just before the model gives the new sizes). The face is
    // laid out at its size at rest and drawn to the card's eased size.
    property bool eases: false
    readonly property real restWidth: tile.cardWidth || 0
    readonly property real restFaceHeight: tile.faceHeight || 0
    readonly property bool easing: widthEase.running || heightEase.running
    width: restWidth
    height: 28 + restFaceHeight
    Behavior on width { enabled: card.eases; NumberAnimation { id: widthEase; duration: 220; easing.type: Easing.InOutQuad } }
    Behavior on height { enabled: card.eases; NumberAnimation { id: heightEase; duration: 220; easing.type: Easing.InOutQuad } }
    Accessible.role: Accessible.Grouping
    Accessible.name: title.plainText
    // The card's value: what its lamp says (Qt Quick keeps no text value of
    // its own, so it is the description too).
    readonly property string accessibleValue: card.tile.lampText || ""
    Accessible.description: accessibleValue

    // What the actions layer shows: the expanded card's actions, and after
    // a collapse the ones it had, held while they fade out. The page tells
    // the card the expanded one (`modelExpandedID`) before the model gives
    // the collapsed card its values, so they are held as they were.
    property string modelExpandedID: ""
    property var heldActions: null
    // The fade's delay: a tenth of a second before the actions come, none
    // before they go (known before the values change).
    property int actionsFadeDelay: 100
    onModelExpandedIDChanged: {
        card.actionsFadeDelay = modelExpandedID === (card.tile.id || "") ? 100 : 0
        if (!card.expanded || modelExpandedID === (card.tile.id || "") || card.readinessDelay === 0) return
        card.heldActions = { width: card.restWidth, faceHeight: card.restFaceHeight,
                             box: card.tile.actionArea || ({}), list: card.tile.actions || [],
                             columns: card.tile.actionColumns || 1, confirmation: card.tile.confirmation || "" }
    }
    readonly property var shownActions: heldActions && !(expanded && (tile.actions || []).length > 0)
        ? heldActions
        : { list: expanded ? (tile.actions || []) : [], columns: tile.actionColumns || 1,
            confirmation: expanded ? (tile.confirmation || "") : "" }

    // Expanded from the keyboard: the focus moves on to its first action.
    // once they open.
    property bool focusActionsOnExpand: false
    // Readiness starts again whenever the card expands or collapses, or
    // turns live or not: never ready while collapsed or not live, ready the
    // delay after it is both, if it is still live then.
    function restartReadiness() {
        actionsReady = false
        if (expanded && live) readiness.restart()
        else readiness.stop()
    }
    onExpandedChanged: {
        if (expanded) heldActions = null
        restartReadiness()
        if (!expanded) focusActionsOnExpand = false
    }
    // A page that stops being live forgets the pointer's visit: the card
    // is no longer hovered and its boundary is idle.
    onLiveChanged: {
        restartReadiness()
        if (!live) probe.reset()
    }
    onActionsOpenChanged: {
        if (!actionsOpen || !focusActionsOnExpand) return
        focusActionsOnExpand = false
        const first = actionButtons.itemAt(0)
        if (first) first.forceActiveFocus(Qt.TabFocusReason)
    }
    Timer {
        id: readiness
        interval: card.readinessDelay
        onTriggered: card.actionsReady = card.expanded && card.live
    }
    // Under the pointer, on a live page only.
    readonly property bool hovered: hover.hovered && card.live
    HoverHandler {
        id: hover
        onHoveredChanged: if (card.live) probe.hoverEvent()
    }
    // Polls the pointer while the card is expanded: once the pointer has been
    // inside, the card collapses at the first poll that finds it outside,
    // and never before the settle time, so a pointer that leaves while the
    // card settles collapses it when the settle time is over.
    CardPointerProbe {
        id: probe
        anchors.fill: parent
        expanded: card.expanded && card.live
        reduceMotion: card.reduceMotion
        onExited: card.accounts.collapseOverviewCard(card.tile.id)
    }
    Component.onDestruction: probe.reset()

    WrappedText {
        textFormat: Text.PlainText
        id: title
        objectName: "title"
        width: parent.width
        height: 24
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        plainText: card.tile.title || ""
        color: "white"
        font.pixelSize: card.tile.titleFont || 10
        font.weight: Font.Medium
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        // The name and how fresh the profile is, heard as the tip reads.
        Accessible.description: card.expanded ? (card.tile.titleHelp || "") : ""
        HoverHandler { id: titleHover }
        HelpTip {
            target: title
            text: card.tile.titleHelp || ""
            // The collapsed card's own tip says what a click does.
            shown: titleHover.hovered && card.expanded
        }
    }

    Item {
        id: face
        objectName: "face"
        y: 28
        width: card.restWidth
        height: card.restFaceHeight
        transform: Scale {
            xScale: card.restWidth > 0 ? card.width / card.restWidth : 1
            yScale: card.restFaceHeight > 0 ? (card.height - 28) / card.restFaceHeight : 1
        }

        MonitorFace {
            anchors.fill: parent
            screen: card.tile.screen || ({ x: 0, y: 0, width: 0, height: 0 })
            monitor: card.monitor
            lit: card.tile.lit === true
            lamp: card.tile.lamp || "unknown"
            current: card.tile.current === true
            hovered: card.hovered && !card.expanded
            animatesRunningLamp: card.tile.animatesRunningLamp === true
            standbyMayGlint: card.tile.standbyMayGlint === true
            // The overview's faces take no light from the pointer.
            pointerLight: null
        }

        Text {
            objectName: "obscuredNotice"
            textFormat: Text.PlainText
            visible: card.tile.obscured === true
            x: 0
            width: parent.width
            height: card.expanded ? 70 : parent.height
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            // A hidden text is not laid out again for every new value.
            text: visible ? (card.tile.obscuredNotice || "") : ""
            color: card.ink
            font.pixelSize: 10
            font.weight: Font.Medium
        }

        Item {
            objectName: "readout"
            anchors.fill: parent
            visible: card.tile.obscured !== true

            Text {
                id: planText
                objectName: "plan"
                // A plan is named in Latin letters in either language: the Latin floor.
                readonly property real layoutMinimumPixelSize: card.latinTextFloor
                // The collapsed card speaks these facts as its own value.
                Accessible.ignored: !card.expanded
                readonly property var box: card.tile.plan || ({})
                x: box.x || 0; y: box.y || 0; width: box.width || 0; height: box.height || 0
                text: card.tile.membership || ""
                textFormat: Text.PlainText
                // The plan's own ink.
                color: card.tile.planColor || "#ffd60a"
                // Shrinks to fit its width, down to 70 % (measured once per text).
                font.pixelSize: card.accounts.fittedPixelSize(text, width, box.pixels || card.latinTextFloor,
                                                              Math.max(card.latinTextFloor, Math.round((box.font || 1) * 0.7)), Font.Bold)
                font.weight: Font.Bold
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                maximumLineCount: card.expanded ? 2 : 1
                elide: Text.ElideRight
                // The plan and how fresh it is; the collapsed card's own tip
                // says what a click does.
                Accessible.description: card.expanded ? (card.tile.planHelp || "") : ""
                HoverHandler { id: planHover; enabled: card.expanded }
                HelpTip { target: planText; text: card.tile.planHelp || ""; shown: planHover.hovered && card.expanded }
            }
            // The catalogue's circular arrow, as large as the mark's font.
            Item {
                objectName: "staleMark"
                readonly property var box: card.tile.staleMark || ({})
                visible: box.shown === true
                x: box.x || 0; y: box.y || 0; width: box.width || 0; height: box.height || 0
                ShellIcon {
                    objectName: "staleMarkSymbol"
                    anchors.centerIn: parent
                    width: Math.max(1, parent.box.font || 1)
                    height: width
                    role: "refresh-cw"
                    color: Qt.rgba(0.96, 0.97, 1.0, 0.65)
                    preserveForeground: true
                    Accessible.ignored: true
                }
            }
            Text {
                id: quotaText
                objectName: "quota"
                // The collapsed card speaks these facts as its own value.
                Accessible.ignored: !card.expanded
                // At its smallest size a quota still too wide is cut at its end, on one line.
                readonly property bool layoutMayElide: true
                elide: Text.ElideRight
                readonly property var box: card.tile.quotaText || ({})
                x: box.x || 0; y: box.y || 0; width: box.width || 0; height: box.height || 0
                text: card.tile.quota || ""
                textFormat: Text.PlainText
                // The quota's colour while the figure is the quota itself,
                // else the card's ink.
                color: (card.tile.quotaColor || "") !== "" ? card.tile.quotaColor : card.ink
                // Shrinks to fit its width (measured once per text): down to
                // 60 % of its size, never under the floor nor under the reset
                // line below it (the model's smallest), before it would be cut.
                readonly property int fittedSize: card.accounts.fittedPixelSize(text, width, box.pixels || card.textFloor,
                                                              box.smallest || card.textFloor, Font.Bold)
                font.pixelSize: fittedSize
                // A word still too wide there ("Unavailable") takes the
                // font's condensed face, bold or, narrower still, regular.
                readonly property var condensed: card.accounts.quotaWordFace(text, width, fittedSize)
                // The figure's face: no rounded face is installed, so it is
                // the application's own in bold (or the condensed one above).
                font.weight: condensed.weight !== undefined ? condensed.weight : Font.Bold
                font.family: condensed.family !== undefined ? condensed.family : Qt.application.font.family
                font.styleName: condensed.style !== undefined ? condensed.style : ""
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                // How fresh the quota is.
                Accessible.description: card.expanded ? (card.tile.quotaHelp || "") : ""
                HoverHandler { id: quotaHover; enabled: card.expanded }
                HelpTip { target: quotaText; text: card.tile.quotaHelp || ""; shown: quotaHover.hovered && card.expanded }
            }
            Item {
                objectName: "tessory.account.quota-bar." + (card.tile.id || "")
                readonly property var box: card.tile.quotaBar || ({})
                visible: box.shown === true
                x: box.x || 0; y: box.y || 0; width: box.width || 0; height: box.height || 0
                Accessible.role: Accessible.Indicator
                Accessible.name: card.tile.quotaBarLabel || ""
                readonly property bool measured: card.tile.fraction !== undefined && card.tile.fraction !== null
                // The track of a measured quota.
                Rectangle {
                    objectName: "quotaTrack"
                    visible: parent.measured
                    anchors.fill: parent
                    radius: height / 2
                    color: Qt.rgba(0.96, 0.97, 1.0, 0.15)
                }
                // No reading: the capsule's outline, dashed 3 drawn, 3 left out.
                Canvas {
                    id: unmeasured
                    objectName: "quotaUnmeasured"
                    visible: !parent.measured
                    anchors.fill: parent
                    onWidthChanged: requestPaint()
                    onHeightChanged: requestPaint()
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        // The stroke's middle, half a point inside the edge.
                        const r = Math.max(0.01, (height - 1) / 2)
                        const left = 0.5 + r
                        const right = Math.max(left, width - 0.5 - r)
                        ctx.strokeStyle = Qt.rgba(0.96, 0.97, 1.0, 0.4)
                        ctx.lineWidth = 1
                        ctx.setLineDash([3, 3])
                        ctx.beginPath()
                        ctx.moveTo(left, 0.5)
                        ctx.lineTo(right, 0.5)
                        ctx.arc(right, height / 2, r, -Math.PI / 2, Math.PI / 2, false)
                        ctx.lineTo(left, height - 0.5)
                        ctx.arc(left, height / 2, r, Math.PI / 2, Math.PI * 3 / 2, false)
                        ctx.closePath()
                        ctx.stroke()
                    }
                }
                Rectangle {
                    objectName: "quotaFill"
                    visible: parent.measured
                    height: parent.height
                    width: parent.width * Math.max(0, Math.min(1, card.tile.fraction || 0))
                    radius: height / 2
                    color: Qt.rgba(0.96, 0.97, 1.0, 0.85)
                }
            }
            // "Reset <count>" at the left and the time to the next reset at
            // the right, so the count never runs into the time. The line
            // keeps to its box on the screen: on a tile too small for it at
            // the readable floor it takes the condensed face, and only then
            // is one of its texts cut (the model's widths); the spoken value
            // keeps the whole texts.
            Item {
                id: resetLine
                objectName: "resetLine"
                readonly property var box: card.tile.resetLine || ({})
                readonly property int pixels: box.pixels || card.textFloor
                readonly property var face: card.accounts.condensedFace(resetCount.text + resetTime.text,
                                                                        Math.max(0, (box.width || 0) - 2), pixels,
                                                                        Font.Medium)
                readonly property var widths: card.accounts.resetLineWidths(box.width || 0, resetCount.implicitWidth,
                                                                            resetTime.implicitWidth)
                x: box.x || 0
                y: box.y || 0
                width: box.width || 0
                height: box.height || 0
                Text {
                    id: resetCount
                    objectName: "resets"
                    // The collapsed card speaks these facts as its own value.
                    Accessible.ignored: !card.expanded
                    // Cut only where even the condensed face is too wide,
                    // in its middle so its count shows.
                    readonly property bool layoutMayElide: true
                    anchors.left: parent.left
                    width: resetLine.widths.count || 0
                    height: parent.height
                    verticalAlignment: Text.AlignVCenter
                    text: (panelModel.accounts.overview.resetWord || "") + (card.tile.resetCount || "")
                    textFormat: Text.PlainText
                    // The exhausted colour the model gives for a count of "0".
                    color: (card.tile.resetColor || "") !== "" ? card.tile.resetColor : card.ink
                    font.pixelSize: resetLine.pixels
                    font.weight: Font.Medium
                    font.family: resetLine.face.family !== undefined ? resetLine.face.family : Qt.application.font.family
                    font.styleName: resetLine.face.style !== undefined ? resetLine.face.style : ""
                    elide: Text.ElideMiddle
                }
                Text {
                    id: resetTime
                    objectName: "reset"
                    // The collapsed card speaks these facts as its own value.
                    Accessible.ignored: !card.expanded
                    // Cut only where even the condensed face is too wide.
                    readonly property bool layoutMayElide: true
                    anchors.right: parent.right
                    width: resetLine.widths.time || 0
                    height: parent.height
                    horizontalAlignment: Text.AlignRight
                    verticalAlignment: Text.AlignVCenter
                    text: card.tile.resetTime || ""
                    textFormat: Text.PlainText
                    color: card.ink
                    font.pixelSize: resetLine.pixels
                    font.weight: Font.Medium
                    font.family: resetCount.font.family
                    font.styleName: resetCount.font.styleName
                    elide: Text.ElideLeft
                }
            }
            WrappedText {
                textFormat: Text.PlainText
                objectName: "freshness"
                readonly property var box: card.tile.freshnessLine || ({})
                visible: box.shown === true
                x: box.x || 0; y: box.y || 0; width: box.width || 0; height: box.height || 0
                plainText: visible ? (card.tile.freshness || "") : ""
                color: Qt.rgba(0.96, 0.97, 1.0, 0.65)
                font.pixelSize: box.pixels || card.textFloor
                wrapMode: Text.Wrap
                maximumLineCount: 2
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
            }
        }

        BusyIndicatorDot {
            visible: card.tile.refreshing === true
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 4
            Accessible.role: Accessible.Indicator
            Accessible.name: card.tile.busyLabel || ""
        }

        // The focus ring of the collapsed card's button.
        Rectangle {
            objectName: "focusRing"
            visible: expandButton.activeFocus && !card.expanded
            anchors.fill: parent
            anchors.margins: 3
            radius: 7
            color: "transparent"
            border.color: "white"
            border.width: 2
            enabled: false
            Accessible.ignored: true
        }

        // The hover frame: a thin light edge while the pointer is over the
        // collapsed card on a live page.
        Canvas {
            id: hoverFrame
            objectName: "hoverFrame"
            readonly property bool lit: card.tile.hoverFrame === true && card.hovered
            anchors.fill: parent
            enabled: false
            Accessible.ignored: true
            opacity: card.expanded ? 0 : (lit ? 1 : 0)
            visible: opacity > 0
            Behavior on opacity {
                enabled: !card.reduceMotion
                NumberAnimation { duration: 140; easing.type: Easing.OutQuad }
            }
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const gradient = ctx.createLinearGradient(0, 0, width, height)
                gradient.addColorStop(0, Qt.rgba(1, 1, 1, 0.32))
                gradient.addColorStop(1, Qt.rgba(1, 1, 1, 0.08))
                ctx.strokeStyle = gradient
                ctx.lineWidth = 1
                const r = Math.min(10, width / 2, height / 2)
                const x = 0.5, y = 0.5, w = width - 1, h = height - 1
                ctx.beginPath()
                ctx.moveTo(x + r, y)
                ctx.arcTo(x + w, y, x + w, y + h, r)
                ctx.arcTo(x + w, y + h, x, y + h, r)
                ctx.arcTo(x, y + h, x, y, r)
                ctx.arcTo(x, y, x + w, y, r)
                ctx.closePath()
                ctx.stroke()
            }
        }
    }

    // The actions, under the reset line of the expanded card, drawn with
    // the face: they fade in a tenth of a second after it expands and fade
    // out at once when it collapses, shrinking with it, as they were.
    Item {
        id: actionsFrame
        readonly property var held: card.heldActions
        readonly property real frameWidth: held ? held.width : card.restWidth
        readonly property real frameHeight: held ? held.faceHeight : card.restFaceHeight
        y: 28
        width: frameWidth
        height: frameHeight
        transform: Scale {
            xScale: actionsFrame.frameWidth > 0 ? card.width / actionsFrame.frameWidth : 1
            yScale: actionsFrame.frameHeight > 0 ? (card.height - 28) / actionsFrame.frameHeight : 1
        }
        Flickable {
            id: actionsLayer
            objectName: "actions"
            readonly property var box: actionsFrame.held && !(card.expanded && (card.tile.actions || []).length > 0)
                                       ? actionsFrame.held.box : (card.tile.actionArea || ({}))
            visible: card.expanded || (actionsFrame.held !== null && opacity > 0)
            opacity: card.actionsGate.opacity
            Behavior on opacity {
                enabled: !card.reduceMotion
                SequentialAnimation {
                    PauseAnimation { duration: card.actionsFadeDelay }
                    NumberAnimation { duration: 140; easing.type: Easing.OutQuad }
                }
            }
            onOpacityChanged: if (opacity === 0 && !card.expanded) card.heldActions = null
            interactive: card.actionsOpen
            x: box.x || 0; y: box.y || 0; width: box.width || 0; height: box.height || 0
            clip: true
            contentHeight: panel.height
            Column {
                id: panel
                width: parent.width
                spacing: 5
                WrappedText {
                    textFormat: Text.PlainText
                    objectName: "tessory.account.remove.confirmation"
                    visible: text.length > 0
                    // Unspoken, as the buttons are, until the actions open.
                    Accessible.ignored: !card.actionsOpen
                    width: parent.width
                    plainText: card.shownActions.confirmation
                    color: card.ink
                    font.pixelSize: Math.max(card.textFloor, card.textFit.question || card.textFloor)
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
                Grid {
                    id: buttons
                    readonly property int cells: card.shownActions.columns
                    readonly property var columnWidths: card.accounts.actionColumnWidths(width, cells, card.shownActions.list)
                    columns: cells
                    columnSpacing: 8
                    rowSpacing: 5
                    width: parent.width
                    // Only the expanded card (and one fading out) has its buttons made.
                    Repeater {
                        id: actionButtons
                        // By count, so a refresh that changes an action's
                        // texts or state keeps its button, with its focus
                        // and the pointer over it.
                        model: card.shownActions.list.length
                        delegate: AccountButton {
                            readonly property var action: card.shownActions.list[index] || ({})
                                objectName: action.id || ""
                                // Its column's width, the model's: a long label
                                // beside a short one takes the room it needs.
                                width: buttons.columnWidths[index % buttons.cells] || 0
                                // Two rows of 18 and their gap of 5 fill the 41
                                // points the actions have.
                                height: 18
                                fontSize: card.textFit.button || 9.5
                                iconSize: 9
                                // Never under the readable floor: a label too
                                // wide at the floor takes the condensed face, with the
                                // label's room widened to all but 4 each side.
                                minimumFontSize: card.textFloor
                                sidePadding: 4
                                face: card.accounts.condensedFace(text, width - 2 * sidePadding - iconRoom, card.textFloor, Font.Medium)
                                icon: action.icon || ""
                                text: action.title || ""
                                help: action.help || ""
                                destructive: action.destructive === true
                                enabled: action.disabled !== true
                                // Drawn as they are, but deaf, unreachable and
                                // unspoken until the actions open.
                                live: card.actionsOpen
                                iconMotionVisible: card.actionsGate.iconMotionVisible === true
                                onClicked: if (card.actionsOpen) card.accounts.performExpanded(card.tile.id, action.id)
                            }
                        }
                    }
                }
            }
    }

    // The collapsed card is one button: a click, Return or Space asks to
    // expand it. Off where the grid has no room; its tip then says why.
    Item {
        id: expandButton
        objectName: "tessory.account.expand." + (card.tile.id || "")
        visible: !card.expanded
        anchors.fill: parent
        // Off and without hits while the page is not interactive, and then
        // not seen by assistive technologies either.
        enabled: card.tile.expandEnabled === true
        activeFocusOnTab: true
        Accessible.ignored: card.tile.collapsedInteractive !== true
        Accessible.role: Accessible.Button
        Accessible.name: title.plainText
        // The facts (or the pending save) are the button's value; the
        // accessibility factory puts them before the hint in the description.
        readonly property string accessibleValue: card.tile.expandValue || ""
        Accessible.description: card.tile.expandHint || ""
        Accessible.focusable: true
        Accessible.onPressAction: if (enabled) card.accounts.expandOverviewCard(card.tile.id)
        Keys.onPressed: function (event) {
            if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter && event.key !== Qt.Key_Space) return
            event.accepted = true
            if (event.isAutoRepeat || !expandButton.enabled) return
            card.focusActionsOnExpand = true
            card.accounts.expandOverviewCard(card.tile.id)
            if (!card.expanded) card.focusActionsOnExpand = false
        }
        MouseArea {
            anchors.fill: parent
            enabled: expandButton.enabled
            onClicked: card.accounts.expandOverviewCard(card.tile.id)
        }
        HoverHandler { id: expandHover }
        HelpTip {
            target: expandButton
            text: card.tile.expandHint || ""
            shown: expandHover.hovered
        }
    }
}
