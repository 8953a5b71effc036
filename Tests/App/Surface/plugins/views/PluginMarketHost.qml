// A test host for the plugin views: one market card or one plugin grid, in a
// box of the size the test asks for, at (20, 20).
import QtQuick
import "qrc:/tessory/Views/plugins"

Rectangle {
    id: host
    color: "#1c1c1e"
    property string view: "card"
    property string cardStyle: "dashboard"
    property bool cardExpanded: true
    property string presentation: "normal"
    property bool iconsOnly: false
    property bool showAllAvailable: false
    property int showAllRequests: 0
    property real boxWidth: 145
    property real boxHeight: 88
    property real ringFraction: 0.25

    Loader {
        id: box
        objectName: "host.box"
        x: 20
        y: 20
        width: host.boxWidth
        height: host.boxHeight
        sourceComponent: host.view === "card" ? card : host.view === "grid" ? grid : ring
    }
    Component {
        id: card
        CalvessaMarketCard { style: host.cardStyle; initiallyExpanded: host.cardExpanded }
    }
    Component {
        id: grid
        PluginGrid {
            presentation: host.presentation
            iconsOnly: host.iconsOnly
            showAllAvailable: host.showAllAvailable
            onShowAllRequested: host.showAllRequests += 1
        }
    }
    Component {
        id: ring
        PluginInstallRing { kind: "fraction"; fraction: host.ringFraction; reduceMotion: true }
    }
}
