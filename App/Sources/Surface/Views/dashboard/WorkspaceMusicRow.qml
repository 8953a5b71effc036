// The music card's row: what plays, and previous, play or pause and next;
// a connect button while no player is connected. Values and actions are the
// native modules model's.
import QtQuick
import ".."

Item {
    id: music
    required property var dashboardModel
    // The detail's status line takes the title and time over: the row then
    // shows only the artwork, the controls and the notices.
    property bool showsCaption: true
    readonly property var state: panelModel.nativeModules.music
    // Which controls may be used now: the model's rule.
    readonly property var transport: state.transport || ({})
    readonly property real artworkSide: Math.min(Math.max(width * 0.42, 1), Math.max(height, 1))
    readonly property real columnWidth: Math.max(width - artworkSide - 10, 1)
    objectName: "tessory.workspace.music.row"
    implicitHeight: Math.max(column.implicitHeight, 96)

    // The artwork a player gives as a local file; a note in its place else.
    Rectangle {
        id: artwork
        objectName: "tessory.workspace.music.artwork"
        width: music.artworkSide
        height: music.artworkSide
        anchors.verticalCenter: parent.verticalCenter
        radius: 10
        color: "#26ff375f"
        clip: true
        readonly property string source: music.state.artwork || ""
        Image {
            anchors.fill: parent
            visible: status === Image.Ready
            source: artwork.source.startsWith("file:") ? artwork.source : ""
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            sourceSize.width: 256
            sourceSize.height: 256
        }
        ShellIcon {
            objectName: "tessory.workspace.music.artwork-placeholder"
            anchors.centerIn: parent
            visible: parent.children[0].status !== Image.Ready
            role: "music"
            width: Math.max(parent.width * 0.4, 8)
            height: width
            color: "#ff6482"
            preserveForeground: true
            Accessible.ignored: true
        }
    }

    Column {
        id: column
        x: music.artworkSide + 10
        width: music.columnWidth
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

    Text {
        objectName: "tessory.workspace.music.title"
        width: column.width
        text: music.state.title || ""
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 13
        font.weight: Font.Bold
        elide: Text.ElideRight
        Accessible.description: text
    }
    Text {
        width: column.width
        visible: text.length > 0
        text: music.state.artist || ""
        textFormat: Text.PlainText
        color: "#99ffffff"
        font.pixelSize: 11
        // A track's artist keeps one line; the product's own line in its
        // place (nothing plays) wraps rather than losing its end.
        wrapMode: music.state.hasCurrentEntry === true || music.state.suggested === true ? Text.NoWrap : Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
    Text {
        textFormat: Text.PlainText
        objectName: "tessory.workspace.music.elapsed"
        visible: music.showsCaption && music.state.hasCurrentEntry === true
        text: music.dashboardModel.elapsed(music.state.seconds || 0)
        color: "#99ffffff"
        font.pixelSize: 11
        font.family: "monospace"
    }
    Text {
        textFormat: Text.PlainText
        objectName: "tessory.workspace.music.recommendation-title"
        visible: music.showsCaption && music.state.hasCurrentEntry !== true && music.state.suggested === true
        text: music.state.recommendationTitle || ""
        color: "#99ffffff"
        font.pixelSize: 11
        elide: Text.ElideRight
        width: column.width
    }
    Row {
        spacing: 6
        visible: music.state.connected === true
        TransportButton {
            objectName: "tessory.workspace.music.previous"
            glyph: "previous"
            name: music.dashboardModel.text("上一首")
            enabled: music.transport.previous === true
            onActivated: panelModel.nativeModules.skipMusic(false)
        }
        TransportButton {
            objectName: "tessory.workspace.music.playback"
            glyph: music.transport.showsPause === true ? "pause" : "play"
            name: music.dashboardModel.text(music.transport.showsPause === true ? "暂停" : "播放")
            enabled: music.transport.playback === true
            onActivated: panelModel.nativeModules.toggleMusic()
        }
        TransportButton {
            objectName: "tessory.workspace.music.next"
            glyph: "next"
            name: music.dashboardModel.text("下一首")
            enabled: music.transport.next === true
            onActivated: panelModel.nativeModules.skipMusic(true)
        }
    }
    // The browsing buttons open the music detail on the recommendations or
    // on the library, those the service offers; where it offers none (a
    // player on the bus without a track list), one opens the detail with
    // what plays, which the card would otherwise never reach.
    Row {
        visible: music.showsCaption
        spacing: 12
        Repeater {
            model: {
                const offered = [{name: "recommendations", text: "推荐"}, {name: "library", text: "资料库"}]
                    .filter(entry => music.transport[entry.name] === true)
                return offered.length > 0 ? offered : [{name: "details", text: "详情"}]
            }
            delegate: Text {
                textFormat: Text.PlainText
                id: entry
                required property var modelData
                objectName: "tessory.workspace.music." + modelData.name
                text: music.dashboardModel.text(modelData.text)
                color: "#ccffffff"
                font.pixelSize: 11
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: entry.open()
                function open() {
                    // What the detail opens on; the detail then loads it.
                    if (modelData.name === "recommendations")
                        panelModel.nativeModules.setMusicBrowsing(music.state.query || "", true)
                    else if (modelData.name === "library")
                        panelModel.nativeModules.setMusicBrowsing("", false)
                    music.dashboardModel.requestExpansion("music")
                }
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -4
                    onClicked: entry.open()
                }
            }
        }
    }
    WorkspaceTextButton {
        objectName: "tessory.workspace.music.connect"
        visible: music.state.connected !== true && label.length > 0
        maximumWidth: column.width
        label: music.state.connectTitle || ""
        enabled: !music.state.busy
        onActivated: panelModel.nativeModules.connectMusic()
    }
    Text {
        textFormat: Text.PlainText
        width: column.width
        visible: text.length > 0
        text: music.state.state ? (music.state.state.text || "") : ""
        color: "#ff9f0a"
        font.pixelSize: 11
        wrapMode: Text.Wrap
    }
    Text {
        textFormat: Text.PlainText
        width: column.width
        visible: text.length > 0 && music.state.hasCurrentEntry !== true && music.state.suggested !== true
        text: music.state.recommendationState ? (music.state.recommendationState.text || "") : ""
        color: "#99ffffff"
        font.pixelSize: 11
        wrapMode: Text.Wrap
    }
    }

    // The transport symbols come from the icon catalogue: no installed font
    // has them, and a missing glyph draws a box.
    component TransportButton: Item {
        id: button
        property string glyph
        property string name
        signal activated()

        implicitWidth: 36
        implicitHeight: 28
        opacity: enabled ? 1 : 0.45
        Accessible.role: Accessible.Button
        Accessible.name: name
        Accessible.onPressAction: button.activated()

        Rectangle {
            anchors.fill: parent
            radius: 5
            color: "white"
            opacity: mouse.pressed ? 0.24 : mouse.containsMouse ? 0.18 : 0.08
        }
        ShellIcon {
            objectName: "transportSymbol"
            anchors.centerIn: parent
            // The skip symbols at a little over half the play symbol's size.
            width: button.glyph === "play" || button.glyph === "pause" ? 22 : 13
            height: width
            role: button.glyph === "previous" ? "skip-back" : button.glyph === "next" ? "skip-forward"
                : button.glyph === "pause" ? "circle-pause" : "circle-play"
            color: "white"
            preserveForeground: true
            interactive: true
            enabled: button.enabled
            buttonHovered: mouse.containsMouse
            buttonPressed: mouse.pressed
            Accessible.ignored: true
        }
        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            onClicked: button.activated()
        }
    }
}
