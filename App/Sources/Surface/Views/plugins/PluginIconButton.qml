// The market's icon button: its content (a symbol or any item) over a
// feedback circle that shows on hover and press, announced as a button by
// its name, with its help text shown after a moment's hover. A disabled
// button is drawn faded and takes no click.
import QtQuick
import ".."

Item {
    id: button
    property string name
    property string description
    property string symbol: ""
    property real symbolSize: 11
    property color accent: "white"
    property real feedbackDiameter: 0 // 0: the whole button
    property real baseOpacity: 0
    property string help: ""
    default property alias content: holder.data
    readonly property bool hovered: mouse.containsMouse
    readonly property bool pressed: mouse.pressed
    signal activated()

    implicitWidth: 20
    implicitHeight: 20
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: name
    // The help reaches assistive technologies as the description; the status
    // it includes is the button's value for in-process automation.
    readonly property string accessibleValue: description
    Accessible.description: help !== "" ? help : description
    Accessible.onPressAction: button.activated()

    Rectangle {
        anchors.centerIn: parent
        width: button.feedbackDiameter > 0 ? button.feedbackDiameter : Math.min(button.width, button.height)
        height: width
        radius: width / 2
        color: button.accent
        opacity: button.symbol === "" ? 0 : mouse.pressed ? 0.3 : mouse.containsMouse ? 0.18 : button.baseOpacity
    }
    PluginSymbol {
        visible: button.symbol !== ""
        anchors.centerIn: parent
        width: button.symbolSize
        height: button.symbolSize
        name: button.symbol
        color: button.accent
    }
    Item {
        id: holder
        anchors.fill: parent
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.activated()
    }

    // The help text, above everything in the window, below the button; it
    // goes when the button is pressed.
    HelpTip {
        objectName: "tessory.market.help"
        target: button
        text: button.help
        shown: mouse.containsMouse && !mouse.pressed
    }
}
