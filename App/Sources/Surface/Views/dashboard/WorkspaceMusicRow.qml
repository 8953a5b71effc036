// The music card's row: what plays, and previous, play or pause and next;
// a connect button while no player is connected. Values and actions are the
// native modules model's.
import QtQuick
import ".."

Column {
    id: music
    required property var dashboardModel
    readonly property var state: panelModel.nativeModules.music
    objectName: "tessory.workspace.music.row"
    spacing: 6

    Text {
        objectName: "tessory.workspace.music.title"
        width: music.width
        text: music.state.hasCurrentEntry ? music.state.title : music.dashboardModel.text("尚未播放")
        color: "white"
        font.pixelSize: 13
        elide: Text.ElideRight
    }
    Text {
        width: music.width
        visible: music.state.hasCurrentEntry === true
        text: music.state.artist || ""
        color: "#99ffffff"
        font.pixelSize: 11
        elide: Text.ElideRight
    }
    Row {
        spacing: 6
        visible: music.state.connected === true
        ShellTextButton {
            objectName: "tessory.workspace.music.previous"
            label: "⏮"
            enabled: !music.state.busy
            onActivated: panelModel.nativeModules.skipMusic(false)
        }
        ShellTextButton {
            objectName: "tessory.workspace.music.toggle"
            label: music.state.isPlaying ? "⏸" : "▶"
            enabled: !music.state.busy
            onActivated: panelModel.nativeModules.toggleMusic()
        }
        ShellTextButton {
            objectName: "tessory.workspace.music.next"
            label: "⏭"
            enabled: !music.state.busy
            onActivated: panelModel.nativeModules.skipMusic(true)
        }
    }
    ShellTextButton {
        objectName: "tessory.workspace.music.connect"
        visible: music.state.connected !== true
        label: music.dashboardModel.text("连接 Apple Music")
        enabled: !music.state.busy
        onActivated: panelModel.nativeModules.connectMusic()
    }
    Text {
        width: music.width
        visible: text.length > 0
        text: music.state.state ? (music.state.state.text || "") : ""
        color: "orange"
        font.pixelSize: 10
        wrapMode: Text.Wrap
    }
}
