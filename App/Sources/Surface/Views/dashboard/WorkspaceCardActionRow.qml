// A card's row of controls, exactly as panelModel.dashboard.cardActions
// returns it: text buttons, symbol buttons and status glyphs, each with its
// identifier, label and state. The actions go back to the model.
import QtQuick
import ".."
import "../accounts"

Row {
    id: row
    required property string module
    required property string title
    required property var dashboardModel
    // A row that is not drawn makes no controls (their identifiers would
    // stand for controls nobody can reach).
    property bool active: true
    spacing: 8

    function perform(control) {
        switch (control.action) {
        // Present the detail: the files open their page, an accepted
        // clipboard expansion the clipboard's.
        case 1: row.dashboardModel.presentDetail(control.target); break
        case 2: row.dashboardModel.requestExpansion(control.target); break
        case 3: row.dashboardModel.quickCopy(); break
        case 4: row.dashboardModel.openNotesList(); break
        }
    }

    Repeater {
        model: {
            // Rebuilt when the model's values change.
            row.dashboardModel.values
            panelModel.nativeModules.apps
            return row.active ? row.dashboardModel.cardActions(row.module, row.title) : []
        }
        delegate: Item {
            id: control
            required property var modelData
            objectName: modelData.identifier
            // A status shows only while its state has something to say.
            visible: modelData.kind !== "status" || (modelData.statusKind || "") !== ""
            implicitWidth: modelData.kind === "text" ? label.implicitWidth + 12
                         : modelData.statusKind === "notice" ? notice.width
                         : modelData.statusKind === "progress" ? 12 : 20
            implicitHeight: 16
            // Off, it is drawn faint and takes nothing, as a whole; faint,
            // but its symbol, or its label, still keeps 3:1 on the card.
            enabled: !modelData.disabled
            opacity: !modelData.disabled ? 1 : panelModel.icons
                ? (panelModel.icons.revision, panelModel.icons.legibleOpacity(
                       modelData.kind === "text" ? label.color : glyph.color, "#2c2c2e", 0.4)) : 0.4
            Accessible.role: modelData.kind === "status" ? Accessible.StaticText : Accessible.Button
            Accessible.name: modelData.accessibilityLabel
            Accessible.description: modelData.help || ""
            Accessible.onPressAction: if (modelData.kind !== "status" && !modelData.disabled) row.perform(modelData)
            // The label moves with the pointer; status glyphs stay still.
            WorkspaceProfileFeedback {
                id: feedback
                active: control.modelData.kind !== "status"
                enabled: !control.modelData.disabled
                hovered: press.containsMouse
                pressed: press.pressed
            }
            Item {
                id: motion
                anchors.fill: parent
                scale: feedback.motion.scale
                transform: Translate { y: feedback.motion.offsetY }
            // The apps' state in one line; its whole text is its help.
            Text {
                id: notice
                objectName: "cardActionNotice"
                textFormat: Text.PlainText
                visible: control.modelData.statusKind === "notice"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 140)
                elide: Text.ElideRight
                maximumLineCount: 1
                text: visible ? control.modelData.help : ""
                color: "#8e8e93"
                font.pixelSize: 10
            }
            Loader {
                objectName: "cardActionProgress"
                active: control.modelData.statusKind === "progress"
                visible: active
                anchors.centerIn: parent
                sourceComponent: BusyIndicatorDot {}
            }
            // The icons are made only for the controls that draw them: most
            // controls draw one or none, and each icon is a canvas.
            Loader {
                active: control.modelData.statusKind === "symbol"
                anchors.centerIn: parent
                sourceComponent: ShellIcon {
                    objectName: "cardActionAlert"
                    width: 12
                    height: 12
                    role: "circle-alert"
                    color: "#ff9f0a"
                    preserveForeground: true
                }
            }
            Text {
                id: label
                textFormat: Text.PlainText
                visible: control.modelData.kind === "text"
                anchors.centerIn: parent
                text: control.modelData.text
                color: feedback.white(0.8)
                font.pixelSize: 11
            }
            // A symbol is the catalogue's icon: as text glyphs they read as
            // empty squares or stray characters.
            readonly property string iconRole: ({
                "ellipsis.circle": "ellipsis", "doc.on.doc": "copy", "clock.arrow.circlepath": "history",
                "chevron.right": "chevron-right"
            })[control.modelData.symbol] || ""
            Loader {
                active: control.modelData.kind !== "text" && control.modelData.kind !== "status" && motion.iconRole !== ""
                anchors.centerIn: parent
                sourceComponent: ShellIcon {
                    objectName: "cardActionSymbol"
                    // 12-point symbols in the control's 20 x 16 frame.
                    width: 12
                    height: 12
                    role: motion.iconRole
                    // The show-all circle is drawn at medium whatever weight
                    // the user chose.
                    weight: control.modelData.symbol === "ellipsis.circle" ? "medium" : ""
                    color: glyph.color
                    interactive: true
                    buttonHovered: press.containsMouse
                    buttonPressed: press.pressed
                }
            }
            Text {
                id: glyph
                textFormat: Text.PlainText
                visible: control.modelData.kind !== "text" && motion.iconRole === ""
                anchors.centerIn: parent
                text: control.modelData.kind === "status" ? "" : "•"
                // The accents in their dark-appearance tones: the named
                // colours of QML are too dark to read on the panel.
                color: feedback.tone(({"blue": "#0a84ff", "yellow": "#ffd60a", "pink": "#ff375f", "orange": "#ff9f0a",
                         "green": "#30d158", "purple": "#bf5af2", "cyan": "#64d2ff"})[control.modelData.accent]
                       || control.modelData.accent || "white")
                font.pixelSize: 15
                font.weight: Font.Bold
            }
            }
            MouseArea {
                id: press
                anchors.fill: parent
                hoverEnabled: true
                enabled: control.modelData.kind !== "status" && !control.modelData.disabled
                onClicked: row.perform(control.modelData)
            }
            // A disabled button's mouse area is off; the hover handler still
            // sees the pointer, so its help shows then too.
            HoverHandler { id: helpHover }
            HelpTip {
                target: control
                text: control.modelData.help || ""
                shown: helpHover.hovered
            }
        }
    }
}
