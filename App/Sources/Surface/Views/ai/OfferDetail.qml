// The detail of the chosen offer: title and follow, status, the five facts,
// the official steps, the links, when it was verified, the local claimed mark
// and the reminder that the provider's account decides. An empty state when
// no offer can be shown.
import QtQuick
import ".."

Item {
    id: pane
    property var ai
    readonly property var d: ai.detail

    Column {
        anchors.centerIn: parent
        visible: !pane.d.present
        spacing: 6
        ShellIcon {
            objectName: "tessory.ai.offers.empty-symbol"
            anchors.horizontalCenter: parent.horizontalCenter
            role: pane.d.symbol || ""
            color: "#99ffffff"
            width: 36
            height: 36
        }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: pane.d.title || ""; color: "white"; font.pixelSize: 14; textFormat: Text.PlainText }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            visible: (pane.d.description || "") !== ""
            text: pane.d.description || ""
            color: "#99ffffff"
            font.pixelSize: 11
        }
    }

    Flickable {
        objectName: "tessory.ai.offers.detail"
        anchors.fill: parent
        visible: pane.d.present
        clip: true
        contentHeight: content.height + 44
        Column {
            id: content
            x: 22
            y: 22
            width: pane.width - 44
            spacing: 14
            Row {
                width: parent.width
                spacing: 12
                WrappedText { width: parent.width - follow.width - 12; plainText: pane.d.title || ""; color: "white"; font.pixelSize: 18; font.weight: Font.Bold; wrapMode: Text.Wrap; textFormat: Text.PlainText }
                Rectangle {
                    id: follow
                    objectName: "tessory.ai.offer.follow"
                    width: followRow.implicitWidth + 18
                    height: 24
                    radius: 5
                    color: Qt.rgba(1, 1, 1, 0.08)
                    Accessible.role: Accessible.Button
                    Accessible.name: pane.d.followLabel || ""
                    Accessible.onPressAction: pane.ai.toggleFollow(pane.d.id)
                    Row {
                        id: followRow
                        anchors.centerIn: parent
                        spacing: 4
                        // Filled while the offer is followed, outlined otherwise.
                        ShellIcon {
                            objectName: "tessory.ai.offer.follow.symbol"
                            anchors.verticalCenter: parent.verticalCenter
                            role: "star"
                            solid: pane.d.following === true
                            color: "#ffd60a"
                            width: 12
                            height: 12
                        }
                        Text { anchors.verticalCenter: parent.verticalCenter; text: pane.d.followLabel || ""; color: "white"; font.pixelSize: 11; textFormat: Text.PlainText }
                    }
                    MouseArea { anchors.fill: parent; onClicked: pane.ai.toggleFollow(pane.d.id) }
                }
            }
            Text { text: pane.d.status || ""; color: "#99ffffff"; font.pixelSize: 12; textFormat: Text.PlainText }
            Repeater {
                model: pane.d.fields || []
                delegate: Column {
                    required property var modelData
                    width: content.width
                    spacing: 3
                    Text { text: modelData.label; color: "white"; font.pixelSize: 12; font.weight: Font.Bold; textFormat: Text.PlainText }
                    TextEdit { width: parent.width; text: modelData.text; readOnly: true; selectByMouse: true; wrapMode: Text.Wrap; color: "#ddffffff"; font.pixelSize: 12; textFormat: TextEdit.PlainText }
                }
            }
            Rectangle { width: content.width; height: 1; color: Qt.rgba(1, 1, 1, 0.12) }
            Text { text: pane.d.stepsHeading || ""; color: "white"; font.pixelSize: 13; font.weight: Font.Bold; textFormat: Text.PlainText }
            Repeater {
                model: pane.d.steps || []
                delegate: TextEdit {
                    required property string modelData
                    textFormat: TextEdit.PlainText
                    width: content.width
                    text: modelData
                    readOnly: true
                    selectByMouse: true
                    wrapMode: Text.Wrap
                    color: "#ddffffff"
                    font.pixelSize: 12
                }
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12
                Repeater {
                    model: pane.d.links || []
                    delegate: Text {
                        required property var modelData
                        textFormat: Text.PlainText
                        objectName: modelData.identifier
                        text: modelData.label
                        color: "#8ab4ff"
                        font.pixelSize: 12
                        font.underline: true
                        MouseArea { anchors.fill: parent; onClicked: pane.ai.openLink(parent.modelData.url) }
                    }
                }
            }
            Text { text: pane.d.verified || ""; color: "#99ffffff"; font.pixelSize: 11; textFormat: Text.PlainText }
            Rectangle {
                objectName: "tessory.ai.offer.claimed"
                visible: pane.d.claimVisible || false
                width: claimRow.implicitWidth + 18
                height: 22
                radius: 4
                color: pane.d.claimed ? Qt.rgba(0.4, 0.5, 1, 0.35) : Qt.rgba(1, 1, 1, 0.06)
                Accessible.role: Accessible.CheckBox
                Accessible.name: pane.d.claimLabel || ""
                Accessible.checkable: true
                Accessible.checked: pane.d.claimed || false
                Accessible.onToggleAction: pane.ai.setClaimed(pane.d.id, !pane.d.claimed)
                Accessible.onPressAction: pane.ai.setClaimed(pane.d.id, !pane.d.claimed)
                Row {
                    id: claimRow
                    anchors.centerIn: parent
                    spacing: 5
                    // The check box: a rounded square, ticked while the mark is on.
                    Rectangle {
                        objectName: "tessory.ai.offer.claimed.box"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 12
                        height: 12
                        radius: 3
                        color: pane.d.claimed ? "#0a84ff" : "transparent"
                        border.width: pane.d.claimed ? 0 : 1
                        border.color: Qt.rgba(1, 1, 1, 0.6)
                        ShellIcon {
                            anchors.centerIn: parent
                            visible: pane.d.claimed || false
                            role: "check"
                            width: 10
                            height: 10
                            color: "white"
                            preserveForeground: true
                            Accessible.ignored: true
                        }
                    }
                    Text { anchors.verticalCenter: parent.verticalCenter; text: pane.d.claimLabel || ""; color: "white"; font.pixelSize: 11; textFormat: Text.PlainText }
                }
                MouseArea { anchors.fill: parent; onClicked: pane.ai.setClaimed(pane.d.id, !pane.d.claimed) }
            }
            WrappedText { width: content.width; plainText: pane.d.note || ""; color: "#99ffffff"; font.pixelSize: 11; wrapMode: Text.Wrap; textFormat: Text.PlainText }
        }
    }
}
