// A visitor's portrait: a round face with two eyes that can close
// (`eyeHeight` 1 open, down to 0.12 at the blink's deepest). Drawn here in
// place of the maker's guest picture, which this build does not carry; the
// eyes sit where that picture has them (centres 37.2 % and 61.7 % across,
// 59.5 % down, 7.8 % wide and 15 % high).
import QtQuick

Item {
    id: portrait
    property real eyeHeight: 1
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        gradient: Gradient {
            GradientStop { position: 0; color: "#f2d3b8" }
            GradientStop { position: 1; color: "#dcae8c" }
        }
    }
    Repeater {
        model: [0.372, 0.617]
        delegate: Rectangle {
            required property real modelData
            readonly property real s: portrait.width
            width: s * 0.078
            height: s * 0.15 * portrait.eyeHeight
            radius: width / 2
            x: s * modelData - width / 2
            y: s * 0.595 - height / 2
            color: "#2b2320"
        }
    }
}
