// A pop-up choice: shows the selected title; a click, Space, Return or an
// arrow key opens the list of titles, and choosing one calls
// `chosen(index)`. While the list is open the arrows move through it, Return
// or Space choose, and Escape or a press anywhere outside it closes it
// without a choice. It holds no setting: the selection comes from the
// settings model and goes back to it.
import QtQuick

Item {
    id: popUp
    property var titles: []
    property int selectedIndex: -1
    property string identifier: ""
    property string label: ""
    signal chosen(int index)

    objectName: identifier
    width: panelModel.settings.controlWidth
    height: 28
    property bool open: false
    // The row the keys move through while the list is open.
    property int highlighted: -1
    readonly property bool usable: enabled && titles.length > 0
    readonly property string selectedTitle: selectedIndex >= 0 && selectedIndex < titles.length
                                            ? titles[selectedIndex] : ""
    // The selected title, as assistive technologies read the control's value.
    readonly property string accessibleValue: selectedTitle

    activeFocusOnTab: usable
    Accessible.role: Accessible.ComboBox
    Accessible.name: label
    // Qt Quick gives a drawn control no text value: its description carries it.
    Accessible.description: selectedTitle
    Accessible.focusable: true
    Accessible.focused: activeFocus
    Accessible.onPressAction: toggle()

    function openList() {
        if (!usable) return
        highlighted = selectedIndex >= 0 ? selectedIndex : 0
        // On whole pixels, so the list's edges are drawn sharp.
        const at = popUp.mapToItem(overlay.host, 0, popUp.height)
        overlay.anchor = Qt.point(Math.round(at.x), Math.round(at.y))
        open = true
    }
    function close() { open = false }
    function toggle() {
        if (open) close()
        else openList()
    }
    function choose(index) {
        open = false
        if (usable && index >= 0 && index < titles.length) chosen(index)
    }
    function step(by) {
        if (!open) { openList(); return }
        highlighted = Math.max(0, Math.min(titles.length - 1, highlighted + by))
    }

    onUsableChanged: if (!usable) close()
    onVisibleChanged: if (!visible) close()

    Keys.onPressed: (event) => {
        if (!usable) return
        switch (event.key) {
        case Qt.Key_Space:
        case Qt.Key_Return:
        case Qt.Key_Enter:
            if (open) choose(highlighted)
            else openList()
            event.accepted = true
            break
        case Qt.Key_Down:
            step(1)
            event.accepted = true
            break
        case Qt.Key_Up:
            step(-1)
            event.accepted = true
            break
        case Qt.Key_Escape:
            // Closed, Escape belongs to the panel.
            if (open) {
                close()
                event.accepted = true
            }
            break
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: popUp.usable ? "#3a3a3c" : "#2a2a2c"
        border.color: popUp.activeFocus ? "#0a84ff" : "#555"
        border.width: popUp.activeFocus ? 2 : 1
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.right: parent.right
            anchors.rightMargin: 10
            elide: Text.ElideRight
            text: popUp.selectedTitle
            color: popUp.usable ? "white" : "#888"
            font.pixelSize: 13
        }
        MouseArea {
            anchors.fill: parent
            onClicked: {
                if (!popUp.usable) return
                popUp.forceActiveFocus()
                popUp.toggle()
            }
        }
    }

    // While open, the list and a catcher of presses outside it lie over the
    // whole window (its content item, which lays out nothing), so no card
    // that clips its content cuts the list and a press anywhere else closes it.
    Item {
        id: overlay
        readonly property Item host: popUp.Window.contentItem
        parent: popUp.open && host ? host : popUp
        visible: popUp.open
        x: 0
        y: 0
        z: 1000
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        // Where the button's bottom edge lies in the overlay, taken when it opens.
        property point anchor: Qt.point(0, popUp.height)

        MouseArea {
            objectName: popUp.identifier + ".outside"
            anchors.fill: parent
            // Closed once the press ends, so that neither half of it reaches
            // what lies under the list.
            onReleased: popUp.close()
            onCanceled: popUp.close()
            // The page under the list stays where it is while the list is open.
            onWheel: (wheel) => { wheel.accepted = true }
        }

        Column {
            objectName: popUp.identifier + ".list"
            x: overlay.anchor.x
            y: overlay.anchor.y
            width: popUp.width
            Repeater {
                model: popUp.titles
                delegate: Rectangle {
                    objectName: popUp.identifier + ".item." + index
                    width: popUp.width
                    height: 26
                    color: index === popUp.highlighted ? "#0a84ff" : "#2c2c2e"
                    Text {
                        textFormat: Text.PlainText
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.left: parent.left
                        anchors.leftMargin: 10
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        elide: Text.ElideRight
                        text: modelData
                        color: "white"
                        font.pixelSize: 13
                    }
                    MouseArea {
                        anchors.fill: parent
                        hoverEnabled: true
                        onEntered: popUp.highlighted = index
                        onClicked: popUp.choose(index)
                    }
                }
            }
        }
    }
}
