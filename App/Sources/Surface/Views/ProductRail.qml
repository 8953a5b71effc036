// The rail of global controls beside the page: the update item, then
// settings, language, AI, the ChatGPT plugin, the arrangement lock, and quit
// at the bottom. What each shows and whether it may be used is the rail
// model's; a press goes back to it.
import QtQuick
import Tessory.Shell 1.0

Item {
    id: rail
    readonly property var model: panelModel.rail
    Accessible.role: Accessible.Grouping
    enabled: !model.disabled

    // The language button, which the language guide points at; null while
    // the rail shows none.
    property Item languageButton: null

    readonly property var accents: ({ blue: "#0a84ff", purple: "#bf5af2", white: "white", red: "#ff453a" })
    readonly property var topControls: model.controls.filter(function(c) { return !c.spacerBefore })

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: "transparent"
        border.color: Qt.rgba(1, 1, 1, 0.12)
        border.width: 1
    }

    // On a screen too low for every button the flexible space above quit
    // shrinks to nothing and the rail scrolls: no button lies over another
    // and none is cut out of reach.
    Flickable {
        id: scroller
        objectName: "tessory.workspace.global-actions.scroll"
        readonly property real natural: top.y + top.height + 8 + 32 + 4
        // Where the view may end: under a button, at the next one's top, so
        // the rail's foot cuts none across.
        readonly property var lineEnds: {
            const blocks = []
            for (let i = 0; i < top.children.length; ++i) {
                const button = top.children[i]
                if (!button.visible || button.height <= 0) continue
                blocks.push(top.y + button.y, top.y + button.y + button.height)
            }
            blocks.push(natural - 32 - 4, natural - 4)
            return ShellRules.scrollEndsBelowBlocks(blocks)
        }
        width: parent.width
        height: ShellRules.scrollViewOnWholeLines(rail.height, natural, lineEnds)
        contentWidth: width
        contentHeight: Math.max(height, natural)
        interactive: natural > height
        clip: natural > height
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: top
            anchors.horizontalCenter: parent.horizontalCenter
            y: 4
            spacing: 8

            // The offered update: a mint download symbol that installs it and
            // pulses while the workspace is fully open.
            Item {
                id: install
                objectName: "tessory.workspace.update.rail-install"
                readonly property var item: rail.model.updateItem
                visible: item.kind === "offer"
                width: 36
                height: 32
                Accessible.role: Accessible.Button
                Accessible.name: item.title || ""
                Accessible.description: item.tooltip || ""
                Accessible.onPressAction: panelModel.updates.install()
                // The version, as the button's value.
                readonly property string accessibleValue: item.version || ""
                TapHandler { onTapped: panelModel.updates.install() }
                HoverHandler { id: installHover }
                HelpTip { target: install; text: install.item.tooltip || ""; shown: installHover.hovered }
                Rectangle {
                    anchors.centerIn: parent
                    width: 23
                    height: 23
                    radius: 11.5
                    color: "#63e6be"
                    opacity: installHover.hovered ? 0.18 : 0
                }
                ShellIcon {
                    id: downloadSymbol
                    objectName: "updateInstallSymbol"
                    anchors.centerIn: parent
                    width: 18
                    height: 18
                    role: "circle-arrow-down"
                    color: "#63e6be"
                    preserveForeground: true
                    Accessible.ignored: true
                    SequentialAnimation on opacity {
                        running: rail.model.updatePulses
                        loops: Animation.Infinite
                        onRunningChanged: if (!running) downloadSymbol.opacity = 1
                        NumberAnimation { from: 1; to: 0.35; duration: 600; easing.type: Easing.InOutQuad }
                        NumberAnimation { from: 0.35; to: 1; duration: 600; easing.type: Easing.InOutQuad }
                    }
                }
            }
            // The update's progress and outcomes: shown, not pressed.
            Item {
                id: updateStatus
                objectName: "tessory.workspace.update.rail-status"
                visible: rail.model.updateItem.kind === "status"
                width: 36
                height: 32
                Accessible.role: Accessible.Indicator
                Accessible.name: rail.model.updateItem.label || ""
                Accessible.description: rail.model.updateItem.help || rail.model.updateItem.percent || ""
                HoverHandler { id: statusHover }
                HelpTip { target: updateStatus; text: rail.model.updateItem.help || ""; shown: statusHover.hovered }
                Text {
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    visible: !!rail.model.updateItem.percent
                    text: rail.model.updateItem.percent || ""
                    color: rail.model.updateItem.color === "orange" ? "orange" : "#63e6be"
                    // The panel's font draws its figures at one width
                    // (tabular), so the share keeps its width as it counts.
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                }
                ShellIcon {
                    objectName: "updateStatusSymbol"
                    anchors.centerIn: parent
                    visible: !rail.model.updateItem.percent
                    width: 17
                    height: 17
                    role: rail.model.updateItem.symbol === "clock" ? "clock"
                        : rail.model.updateItem.symbol === "exclamationmark.circle" ? "circle-alert" : "refresh-cw"
                    color: rail.model.updateItem.color === "orange" ? "orange" : "#63e6be"
                    preserveForeground: true
                    Accessible.ignored: true
                }
            }

            // Over a count, so a change of the rail's model keeps its buttons
            // where they stand (the language guide's button among them)
            // rather than making each again at the column's top.
            Repeater {
                model: rail.topControls.length
                delegate: RailButton { control: rail.topControls[index] || ({}) }
            }
        }

        RailButton {
            anchors.horizontalCenter: parent.horizontalCenter
            // At the rail's foot, or right under the others on a rail too low
            // for the flexible space between them.
            y: Math.max(rail.height, scroller.natural) - height - 4
            control: rail.model.controls.length > 0 ? rail.model.controls[rail.model.controls.length - 1] : ({})
        }
    }
    // Where the buttons run past the rail's foot: its bar and a fade over the
    // cut button, so the rest reads as there to scroll to.
    ScrollCue {
        objectName: "tessory.workspace.global-actions.cue"
        flickable: scroller
    }

    component RailButton: IconButton {
        id: button
        property var control: ({})
        objectName: control.identifier || ""
        width: 36
        height: 32
        enabled: control.enabled === true
        role: control.iconRole || ""
        glyph: control.glyph || ""
        accent: rail.accents[control.accent] || "white"
        // Each symbol stands in its button's accent (the ChatGPT mark white).
        iconInAccent: true
        feedbackDiameter: 23
        label: control.label || ""
        help: control.help || ""
        // While the language guide's callout stands beside this button and
        // says what it does, a tip would only repeat it, and would have to
        // stand over the settings button to keep off the callout.
        helpTipShown: !(isLanguageButton && panelModel.guides.languageGuideShown)
        accessibleValue: control.value || ""
        onActivated: rail.model.activate(control.identifier)
        readonly property bool isLanguageButton: control.identifier === "tessory.workspace.language-toggle"
        onIsLanguageButtonChanged: claimLanguageAnchor()
        Component.onCompleted: claimLanguageAnchor()
        Component.onDestruction: if (rail.languageButton === button) rail.languageButton = null
        function claimLanguageAnchor() {
            if (isLanguageButton) rail.languageButton = button
            else if (rail.languageButton === button) rail.languageButton = null
        }
    }
}
