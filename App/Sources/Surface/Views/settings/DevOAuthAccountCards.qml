// The development cards of the local OAuth add-account simulation: the
// flow's gate, the pending browser plan, each placeholder seat with its four
// buttons, the add button and the section its status gives. It keeps no state;
// each button names itself by key and the settings model acts on it.
import QtQuick
import ".."

Column {
    id: cards
    objectName: "tessory.settings.baseline.oauth-cards"
    property var value: ({})
    signal pressed(string key)
    spacing: 2
    // Drawn small on purpose, never under 9.
    property real layoutMinimumPixelSize: 9
    Accessible.role: Accessible.Grouping
    Accessible.name: value.accessibility || ""

    component Line: Text {
        textFormat: Text.PlainText
        width: cards.width
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 9
    }
    // Text only: no plate at rest, a faint one under the pointer.
    component CardButton: Item {
        id: cardButton
        property var button: ({})
        property bool medium: false
        objectName: "oauthCard." + (button.key || "")
        implicitWidth: label.implicitWidth + 8
        implicitHeight: label.implicitHeight + 4
        Accessible.role: Accessible.Button
        Accessible.name: button.title || ""
        Accessible.onPressAction: cards.pressed(button.key)
        Rectangle {
            anchors.fill: parent
            radius: 3
            color: "white"
            opacity: area.pressed ? 0.24 : area.containsMouse ? 0.14 : 0
        }
        Text {
            id: label
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: cardButton.button.title || ""
            color: "white"
            font.pixelSize: 9
            font.weight: cardButton.medium ? Font.Medium : Font.Normal
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            onClicked: cards.pressed(cardButton.button.key)
        }
    }

    // The title a step above the lines.
    WrappedText {
        objectName: "oauthCard.title"
        width: cards.width
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        plainText: cards.value.title || ""
        color: "white"
        font.pixelSize: 10
        font.weight: Font.Medium
    }
    Line { objectName: "oauthCard.explanation"; text: cards.value.explanation || ""; color: "#66ffffff" }
    Line { objectName: "oauthCard.gate"; text: cards.value.gateLine || ""; color: "#99ffffff" }
    Line {
        objectName: "oauthCard.plan"
        visible: (cards.value.planLine || "") !== ""
        text: cards.value.planLine || ""
        color: "#66ffffff"
    }
    Repeater {
        model: cards.value.seats || []
        delegate: Column {
            id: seat
            required property var modelData
            width: cards.width
            spacing: 2
            Line { objectName: "oauthCard.seat." + seat.modelData.id; text: seat.modelData.line; color: "#99ffffff" }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 3
                Repeater {
                    model: seat.modelData.buttons
                    delegate: CardButton { required property var modelData; button: modelData }
                }
            }
        }
    }
    CardButton {
        anchors.horizontalCenter: parent.horizontalCenter
        button: cards.value.add || ({})
        medium: true
    }
    Line {
        visible: (cards.value.sectionText || "") !== ""
        text: cards.value.sectionText || ""
        color: "#66ffffff"
    }
    Flow {
        width: cards.width
        spacing: 3
        Repeater {
            model: cards.value.section || []
            delegate: CardButton { required property var modelData; button: modelData }
        }
    }
}
