// The workspace home's file card (and the files card's inline detail): the
// tray, disabled while an update installs. On the home page it lies on an
// inset surface that takes the accent tint while a file drag hovers; on any
// other page it has no surface and a dashed border instead.
import QtQuick
import "../files"
import Tessory.Shell 1.0
import ".."

Item {
    id: section
    property var files: panelModel.files
    // How far down from its top the language guide stands over the section.
    property real guideCovers: 0
    objectName: "tessory.workspace.files"
    implicitWidth: 260
    implicitHeight: 160
    enabled: !files.locked

    WorkspaceInsetSurface {
        objectName: "tessory.workspace.files.inset"
        anchors.fill: parent
        visible: section.files.homePage
        radius: 10
        shadowScale: 1
        focused: false
        highlight: Qt.rgba(0.04, 0.52, 1.0, section.files.hovering ? 0.24 : 0)
    }
    Canvas {
        id: dashed
        anchors.fill: parent
        visible: !section.files.homePage
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.strokeStyle = Qt.rgba(1, 1, 1, 0.22)
            ctx.lineWidth = 1
            ctx.setLineDash([4, 3])
            ctx.beginPath()
            ctx.roundedRect(0.5, 0.5, width - 1, height - 1, 10, 10)
            ctx.stroke()
        }
    }
    // The tray's list gives up whole rows first, so that its status lines
    // stand whole in the section's room. Where even one row leaves them too
    // little, the tray scrolls with the cue of a scroll view (an empty one
    // stands as it is); its view ends where a line of the tray ends, so the
    // line under it waits below its foot whole rather than cut across.
    // Under the language guide a tray with items starts its lines below the
    // guide, on the plate that stays where it is.
    Flickable {
        id: sectionScroll
        objectName: "tessory.workspace.files.scroll"
        readonly property real guideCovers: section.files.count > 0 ? section.guideCovers : 0
        y: guideCovers
        width: parent.width
        height: ShellRules.scrollViewOnWholeLines(section.height - guideCovers, trayView.implicitHeight, trayView.lineEnds)
        contentHeight: Math.max(height, trayView.implicitHeight)
        interactive: section.files.count > 0
        clip: true
        SurfaceTrayEmptyState {
            id: trayView
            width: parent.width
            height: Math.max(section.height - sectionScroll.guideCovers, implicitHeight)
            minimumHeight: 0
            offeredHeight: section.height
            room: section.height - sectionScroll.guideCovers
            centersEmpty: true
            compactEmptyPresentation: section.files.homePage
            guideCovers: section.guideCovers - sectionScroll.guideCovers
        }
    }
    ScrollCue {
        id: sectionCue
        objectName: "tessory.workspace.files.scroll-cue"
        flickable: sectionScroll
        visible: overflows && section.files.count > 0
    }
}
