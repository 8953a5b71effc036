// The cue of a scroll view whose content runs past its edge: a thin bar at
// the trailing side showing where the view stands, and a fade over the edge
// that more content lies beyond. Drawn only while the content does not fit;
// takes no clicks and is not announced.
import QtQuick
import Tessory.Shell 1.0

Item {
    id: cue
    property Flickable flickable
    // The bar's distance inside the view's trailing edge; a content that
    // runs to that edge gives way to the bar while it scrolls
    // (ShellRules.scrollContentBesideBar), the bar never drawn past the view.
    property real barMargin: 1
    // Whether the fades are drawn over the view's edges (else the bar alone):
    // a view that stands straight over another scrolling view keeps to its
    // bar, as their fades would meet across the gap as one dark band over
    // the other's first row.
    property bool showsFades: true
    // A view with no height yet (its card still being laid out) shows nothing to scroll.
    readonly property bool overflows: flickable !== null && flickable.height > 0
        && flickable.contentHeight > flickable.height + 0.5
    // Measured from the content's origin, which a list moves when rows come
    // or go above its first (a plain Flickable's stays at 0).
    readonly property real offset: flickable ? flickable.contentY - flickable.originY : 0
    // Each fade as high as what is still hidden beyond its edge: none once
    // the view is scrolled to that end, a thin one over a view a little short.
    readonly property var fades: overflows ? ShellRules.scrollFades(offset, flickable.height, flickable.contentHeight)
                                           : ({ below: 0, above: 0 })
    readonly property bool moreBelow: fades.below > 0
    readonly property bool moreAbove: fades.above > 0
    x: flickable ? flickable.x : 0
    y: flickable ? flickable.y : 0
    width: flickable ? flickable.width : 0
    height: flickable ? flickable.height : 0
    visible: overflows
    enabled: false
    // Drawn over the content's edge on purpose: its fade dims the rows there.
    property bool layoutOverlay: true
    property bool layoutCovers: true
    Accessible.ignored: true

    // Over the fades, which run the view's whole width under it.
    Rectangle {
        objectName: "scrollCueBar"
        z: 1
        property bool layoutOverlay: true
        // For the layout check: a bar, which must not cross a control's text.
        property bool layoutScrollBar: true
        anchors.right: parent.right
        anchors.rightMargin: cue.barMargin
        width: 3
        radius: 1.5
        color: Qt.rgba(1, 1, 1, 0.45)
        readonly property real share: cue.overflows ? cue.flickable.height / cue.flickable.contentHeight : 1
        height: Math.max(cue.height * share, 16)
        y: cue.overflows ? (cue.height - height) * (cue.offset / (cue.flickable.contentHeight - cue.flickable.height)) : 0
    }
    Rectangle {
        objectName: "scrollCueBelow"
        visible: cue.showsFades && cue.moreBelow
        anchors.bottom: parent.bottom
        width: parent.width
        height: cue.fades.below
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0) }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.55) }
        }
    }
    Rectangle {
        objectName: "scrollCueAbove"
        visible: cue.showsFades && cue.moreAbove
        anchors.top: parent.top
        width: parent.width
        height: cue.fades.above
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.45) }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0) }
        }
    }
}
