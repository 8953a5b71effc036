// The rail of global controls beside the page: the update item, then
// settings, language, AI, the ChatGPT plugin, the arrangement lock, and quit
// at the bottom. What each shows and whether it may be used is the rail
// model's; a press goes back to it.
import QtQuick

Item {
    id: rail
    readonly property var model: panelModel.rail
    Accessible.role: Accessible.Grouping
    Accessible.name: "tessory.workspace.global-actions"
    enabled: !model.disabled

    // The language button, which the language guide points at; null while
    // the rail shows none.
    property Item languageButton: null

    readonly property var accents: ({ blue: "#0a84ff", purple: "#bf5af2", white: "white", red: "#ff453a" })

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: "transparent"
        border.color: Qt.rgba(1, 1, 1, 0.12)
        border.width: 1
    }

    Column {
        id: top
        anchors.horizontalCenter: parent.horizontalCenter
        y: 4
        spacing: 8

        Item {
            objectName: "tessory.workspace.update.rail-status"
            visible: rail.model.updateItem.kind !== undefined
            width: 36
            height: 32
            Accessible.role: rail.model.updateItem.kind === "offer" ? Accessible.Button : Accessible.Indicator
            Accessible.name: rail.model.updateItem.kind === "offer" ? rail.model.updateItem.title
                                                                    : (rail.model.updateItem.label || "")
            Accessible.description: rail.model.updateItem.percent || ""
            // The offer installs the update; the status items only show.
            TapHandler {
                enabled: rail.model.updateItem.kind === "offer"
                onTapped: panelModel.updates.install()
            }
            Text {
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: rail.model.updateItem.kind === "offer" ? "↑"
                      : rail.model.updateItem.percent ? rail.model.updateItem.percent
                      : rail.model.updateItem.symbol === "clock" ? "◷"
                      : rail.model.updateItem.symbol === "exclamationmark.circle" ? "!" : "↻"
                color: rail.model.updateItem.color === "orange" ? "orange" : "#63e6be"
                font.pixelSize: rail.model.updateItem.percent ? 10 : 15
                font.weight: Font.DemiBold
            }
        }

        Repeater {
            model: rail.model.controls.filter(function(c) { return !c.spacerBefore })
            delegate: RailButton { control: modelData }
        }
    }

    RailButton {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4
        control: rail.model.controls.length > 0 ? rail.model.controls[rail.model.controls.length - 1] : ({})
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
        feedbackDiameter: 23
        label: control.label || ""
        help: control.help || ""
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
