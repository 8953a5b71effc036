// The compact strip: the user's identity (a button that opens the profile),
// the account facts that fit the width budget, each in its ink, read by help
// and assistive technologies as "title: detail", and, while something plays,
// the playing title with a small equaliser. Widths come from the budget the
// compact sub-model publishes; the views only draw them.
import QtQuick
import Tessory.Shell 1.0

Item {
    id: strip
    height: 18
    readonly property var compact: panelModel.compact
    readonly property var identity: compact.identity
    readonly property var music: compact.music
    clip: true

    // The help of the element the pointer rests on: a tip below the strip
    // once the pointer has rested there for the delay, while the strip shows
    // and takes the pointer. Its window is made the first time one shows.
    property Item helpAnchor: null
    property string helpText: ""
    property bool helpDelayElapsed: false
    property int helpDelay: ShellRules.helpTipDelay()
    property bool helpTipMade: false
    readonly property bool helpTipShown: ShellRules.helpTipShows(helpAnchor !== null, helpText !== "", visible,
                                                                 enabled, helpDelayElapsed)
    onHelpTipShownChanged: if (helpTipShown) helpTipMade = true
    function hoverHelp(element, text, hovered) {
        if (hovered) {
            helpAnchor = element
            helpText = text || ""
            helpDelayElapsed = false
            helpTimer.restart()
        } else if (helpAnchor === element) {
            helpAnchor = null
            helpText = ""
            helpDelayElapsed = false
            helpTimer.stop()
        }
    }
    Timer {
        id: helpTimer
        interval: strip.helpDelay
        onTriggered: strip.helpDelayElapsed = true
    }
    Loader {
        id: helpTip
        objectName: "compactHelpTip"
        active: strip.helpTipMade
        sourceComponent: CompactHelpTip {
            shown: strip.helpTipShown
            anchor: strip.helpAnchor
            text: strip.helpText
            screenRect: Qt.rect(strip.Screen.virtualX, strip.Screen.virtualY, strip.Screen.width, strip.Screen.height)
        }
    }

    // One element holding the identity, the facts and the music row.
    Row {
        id: row
        objectName: "tessory.surface.compact-facts"
        anchors.centerIn: parent
        height: parent.height
        spacing: 16
        Accessible.role: Accessible.Grouping

        // The identity: avatar, name and (where it fits) the status, a button
        // in the panel's icon-button look (no plate at rest, white feedback).
        Item {
            id: identityButton
            objectName: "tessory.user.compact-identity"
            width: strip.identity.width || 0
            height: parent.height
            Accessible.role: Accessible.Button
            Accessible.name: strip.identity.name || ""
            // The status is the identity's value, read as a screen reader
            // reads a value; the help (the name, with the status while
            // signed out) is its description.
            property string accessibleValue: strip.identity.status || ""
            Accessible.description: strip.identity.help || ""
            Accessible.onPressAction: panelModel.openUserProfile()

            readonly property var environment: panelModel.icons || null
            readonly property var look: environment
                ? (environment.revision,
                   environment.buttonLook(enabled, true, true, environment.windowVisible, identityPress.containsMouse,
                                          identityPress.pressed, false, 0, 0))
                : ({ opacity: 1, plateOpacity: 0, borderOpacity: 0, brightness: 0, scale: 1, offsetY: 0,
                     discOpacity: 0, hoverActive: false, pressActive: false, animates: false })
            FeedbackMotion {
                id: identityFeedback
                curve: "standard"
                look: identityButton.look
            }
            Rectangle {
                objectName: "compactIdentityPlate"
                anchors.fill: parent
                radius: 5
                color: Qt.rgba(1, 1, 1, identityFeedback.plateOpacity)
                border.width: 0.5
                border.color: Qt.rgba(1, 1, 1, identityFeedback.borderOpacity)
            }

            Row {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                spacing: 4
                opacity: identityButton.look.opacity
                scale: identityFeedback.scale
                transform: Translate { y: identityFeedback.offsetY }
                CompactTessoryAvatar {
                    objectName: "compactAvatar"
                    anchors.verticalCenter: parent.verticalCenter
                    face: strip.identity.face || "portrait"
                    initials: strip.identity.initials || ""
                    picture: strip.identity.avatar || null
                    light: strip.identity.light || "none"
                }
                Text {
                    id: name
                    textFormat: Text.PlainText
                    objectName: "compactIdentityName"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, identityButton.width - 18 - 4
                                    - (status.visible ? status.implicitWidth + 4 : 0))
                    text: strip.identity.name || ""
                    color: Qt.rgba(1, 1, 1, 0.95)
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
                Text {
                    id: status
                    textFormat: Text.PlainText
                    objectName: "compactIdentityStatus"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: strip.identity.showsStatus === true
                    text: strip.identity.status || ""
                    color: Qt.rgba(1, 1, 1, 0.55)
                    font.pixelSize: 11
                    Accessible.ignored: true
                }
            }
            MouseArea {
                id: identityPress
                anchors.fill: parent
                hoverEnabled: true
                onClicked: panelModel.openUserProfile()
                onContainsMouseChanged: strip.hoverHelp(identityButton, strip.identity.help, containsMouse)
            }
        }

        Row {
            objectName: "compactFacts"
            visible: factRepeater.count > 0
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16

            Repeater {
                id: factRepeater
                model: strip.compact.notchFacts
                // The account's fact leads with the ChatGPT mark, whose own
                // help is how the login was observed.
                // Each in the width the budget measured for it, centred.
                delegate: Item {
                    id: fact
                    required property var modelData
                    objectName: "tessory.surface.compact-fact." + modelData.id
                    width: modelData.width
                    height: factRow.height
                    Accessible.role: Accessible.StaticText
                    Accessible.name: modelData.label
                    HoverHandler {
                        id: factHover
                        onHoveredChanged: if (!logoHover.hovered) strip.hoverHelp(fact, fact.modelData.label, hovered)
                    }
                    Row {
                        id: factRow
                        anchors.centerIn: parent
                        spacing: 4
                        ShellIcon {
                            objectName: "compactAccountLogo"
                            visible: fact.modelData.id === "account"
                            anchors.verticalCenter: parent.verticalCenter
                            role: "chatgpt"
                            width: 14
                            height: 14
                            color: "white"
                            preserveForeground: true
                            inExpandedSurface: false
                            Accessible.ignored: true
                            HoverHandler {
                                id: logoHover
                                enabled: parent.visible
                                onHoveredChanged: {
                                    strip.hoverHelp(parent, panelModel.facts.loginObservationHint, hovered)
                                    if (!hovered && factHover.hovered) strip.hoverHelp(fact, fact.modelData.label, true)
                                }
                            }
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: fact.modelData.value
                            color: fact.modelData.ink
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            elide: Text.ElideNone
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }

        // What plays: a note, the title and the equaliser.
        Item {
            id: musicRow
            objectName: "tessory.surface.compact-music"
            visible: strip.music.shown === true
            width: visible ? strip.music.width : 0
            height: parent.height
            Accessible.role: Accessible.StaticText
            Accessible.name: strip.music.label || ""
            HoverHandler {
                onHoveredChanged: strip.hoverHelp(musicRow, strip.music.title, hovered)
            }

            Row {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                spacing: 4
                Item {
                    width: 14
                    height: 14
                    anchors.verticalCenter: parent.verticalCenter
                    ShellIcon {
                        objectName: "compactMusicSymbol"
                        anchors.centerIn: parent
                        role: "music"
                        width: 11
                        height: 11
                        color: Qt.rgba(1, 1, 1, 0.95)
                        preserveForeground: true
                        inExpandedSurface: false
                        Accessible.ignored: true
                    }
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "compactMusicTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(parent.width - 14 - 16 - 8, 0)
                    text: strip.music.title || ""
                    color: Qt.rgba(1, 1, 1, 0.95)
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
                // Four bars at most 18 times a second, still unless it runs.
                Row {
                    id: equaliser
                    objectName: "compactEqualiser"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 13
                    spacing: 1.5
                    property var bars: ShellRules.equaliserBars(Date.now() / 1000, !strip.music.equaliserRuns)
                    Timer {
                        interval: 1000 / 18
                        repeat: true
                        running: strip.music.equaliserRuns === true && strip.visible
                        onTriggered: equaliser.bars = ShellRules.equaliserBars(Date.now() / 1000, false)
                    }
                    Repeater {
                        model: 4
                        delegate: Rectangle {
                            required property int index
                            anchors.verticalCenter: parent.verticalCenter
                            width: 2
                            height: equaliser.bars[index]
                            radius: 1
                            color: Qt.rgba(1, 0.38, 0.53, 1)
                        }
                    }
                    Accessible.ignored: true
                }
            }
        }
    }
}
