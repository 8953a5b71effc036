// The control centre's product content: the page on the left and the rail of
// global controls on the right, with the language guide pointing at the
// rail's language button over both, and the quit confirmation drawn over
// everything while it holds the surface, asking and once the quit is
// committed until the surface hides (then the page and rail take no clicks
// and are not announced).
import QtQuick
import Tessory.Shell 1.0
import "updates"
import "guides"

Item {
    id: frame
    property string page
    property string language
    readonly property bool quitOpen: panelModel.quit.holdsSurface
    readonly property bool offersFirstChoice: panelModel.settings.values.launchAtLoginOffersFirstChoice === true
    // The gap the panel was sized with, so page and rail fill it exactly.
    readonly property real navigationGap: panelModel.rail.navigationGap
    readonly property real railWidth: 36

    Row {
        id: content
        anchors.fill: parent
        spacing: frame.navigationGap
        enabled: !frame.quitOpen
        Accessible.ignored: frame.quitOpen

        PageFrame {
            id: pageFrame
            objectName: "pageFrame"
            visible: !frame.offersFirstChoice
            width: Math.max(frame.width - frame.railWidth - frame.navigationGap, 1)
            height: frame.height
            pageName: frame.page
            language: frame.language
        }

        // The first-launch question stands in place of the page while
        // offered, laid out at its natural width (its widest line capped by
        // the widest a page may be) and centred where the page stands; the
        // panel takes the size it has there.
        Item {
            visible: frame.offersFirstChoice
            width: frame.offersFirstChoice ? Math.max(frame.width - frame.railWidth - frame.navigationGap, 1) : 0
            height: frame.height
            LaunchAtLoginChoiceView {
                id: firstChoice
                visible: frame.offersFirstChoice
                onNaturalWidthChanged: Qt.callLater(frame.reportFirstChoiceSize)
                onNaturalHeightChanged: Qt.callLater(frame.reportFirstChoiceSize)
                onVisibleChanged: Qt.callLater(frame.reportFirstChoiceSize)
                onWidthChanged: Qt.callLater(frame.reportFirstChoiceSize)
                width: frame.offersFirstChoice
                    ? ShellRules.naturalLayoutWidth(naturalWidth, panelModel.navigation.naturalMaximumWidth) : 0
                x: Math.round((parent.width - width) / 2)
                height: parent.height
            }
        }

        ProductRail {
            id: rail
            objectName: "tessory.workspace.global-actions"
            width: frame.railWidth
            y: 8
            // Beside the dashboard the rail moves sideways with its padding.
            transform: Translate { x: panelModel.rail.offset }
            height: ShellRules.railHeight(frame.height, panelModel.compact.launcherHeight)
        }
    }

    // Drawn only while the rail holds a language button to point at; the
    // button's frame is followed whenever the frame or the rail moves.
    WorkspaceLanguageGuide {
        id: languageGuide
        objectName: "languageGuideOverlay"
        // It points at the rail from over the page.
        property bool layoutOverlay: true
        anchors.fill: parent
        visible: rail.languageButton !== null
        enabled: panelModel.rail.languageGuideMayAppear && rail.languageButton !== null
        anchorRect: {
            const button = rail.languageButton
            if (!button) return Qt.rect(0, 0, 0, 0)
            // Read so the frame is worked out again when any of them moves:
            // every item between the button and this frame, since a frame
            // made asynchronously is sized after its rail first laid out.
            void [frame.width, frame.height, rail.height]
            for (let item = button; item && item !== frame; item = item.parent) void [item.x, item.y, item.width]
            return languageGuide.mapFromItem(button, 0, 0, button.width, button.height)
        }
    }

    Connections {
        target: panelModel.navigation
        function onChanged() { Qt.callLater(frame.reportFirstChoiceSize) }
    }
    function reportFirstChoiceSize() {
        if (!frame.offersFirstChoice) return
        pageFrame.settleLayout(firstChoice)
        panelModel.recordModalNaturalSize(panelModel.modalMeasurementIdentity(), firstChoice.naturalWidth,
                                          firstChoice.width, firstChoice.naturalHeight)
    }

    // Made the first time the quit is asked and kept from then on: a panel
    // that is never quit from never makes it, and its card's items are no
    // part of the expanded content's first making.
    Loader {
        id: quitCard
        objectName: "quitConfirmationLoader"
        property bool layoutOverlay: true
        property bool made: false
        Component.onCompleted: if (frame.quitOpen) made = true
        Connections {
            target: frame
            function onQuitOpenChanged() { if (frame.quitOpen) quitCard.made = true }
        }
        anchors.fill: parent
        active: made
        visible: frame.quitOpen
        sourceComponent: QuitConfirmationCard {
            objectName: "tessory.quit.confirmation.scrim"
            property bool layoutOverlay: true
            visible: frame.quitOpen
            language: frame.language
        }
    }
}
