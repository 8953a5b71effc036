// The plugin's artwork: the brand logo with its pointer feedback (an orange
// circle of at most 29 across, shown on hover and press), framed by the ring
// side, and the install ring over it while the catalogue works.
import QtQuick

Item {
    id: art
    property var plugins: panelModel.plugins
    property real size: 42
    property real ringSize: 44
    property bool reduceMotion: true
    property bool hovered: false
    property bool pressed: false
    // The update badge (the grid's artwork only).
    property bool badge: false
    width: ringSize
    height: ringSize
    implicitWidth: ringSize
    implicitHeight: ringSize
    Accessible.ignored: true

    DovrelleLogo {
        anchors.centerIn: parent
        size: art.size
        scale: art.pressed && !art.reduceMotion ? 0.94 : 1
    }
    Rectangle {
        anchors.centerIn: parent
        width: Math.min(art.size, 29)
        height: width
        radius: width / 2
        color: "orange"
        opacity: art.pressed ? 0.3 : art.hovered ? 0.18 : 0
    }
    PluginInstallRing {
        anchors.fill: parent
        visible: art.plugins.progressKind !== "none"
        kind: art.plugins.progressKind === "indeterminate" ? "indeterminate" : "fraction"
        fraction: art.plugins.progressFraction
        reduceMotion: art.reduceMotion
    }
    Rectangle {
        objectName: "tessory.market.update-badge"
        visible: art.badge
        anchors.right: parent.right
        anchors.top: parent.top
        width: 12
        height: 12
        radius: 6
        color: "orange"
        enabled: false
        PluginSymbol { anchors.centerIn: parent; width: 7; height: 7; name: "arrow.down"; color: "black" }
    }
}
