// The expanded music module: before a player is connected, the prompt with
// its connect button; connected, the artwork with the controls, the status
// line (what plays, or that nothing does, with its playing time), the
// recommendations' caption with the suggested song, and the player's
// notices. What each shows is the native modules model's; titles and artists
// come from the player and are shown as plain text.
import QtQuick
import ".."

Column {
    id: detail
    required property var dashboardModel
    readonly property var state: panelModel.nativeModules.music
    objectName: "tessory.workspace.music.detail"
    spacing: 12

    Text {
        textFormat: Text.PlainText
        visible: detail.state.connected !== true
        width: detail.width
        text: detail.state.prompt || ""
        color: "#ccffffff"
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
    WorkspaceMusicRow {
        width: detail.width
        height: Math.min(Math.max(detail.width * 0.32, 96), 150)
        dashboardModel: detail.dashboardModel
        showsCaption: false
    }
    Row {
        objectName: "tessory.workspace.music.status"
        visible: detail.state.connected === true
        width: detail.width
        spacing: 8
        Text {
            width: Math.min(implicitWidth, detail.width - time.width - 8)
            text: detail.state.hasCurrentEntry === true ? (detail.state.title || "")
                                                        : detail.dashboardModel.text("尚未播放")
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 11
            elide: Text.ElideRight
        }
        Text {
            textFormat: Text.PlainText
            id: time
            objectName: "tessory.workspace.music.status-elapsed"
            text: detail.dashboardModel.elapsed(detail.state.seconds || 0)
            color: "#99ffffff"
            font.pixelSize: 11
            font.family: "monospace"
        }
    }
    Column {
        visible: detail.state.connected === true
        spacing: 4
        Text {
            textFormat: Text.PlainText
            objectName: "tessory.workspace.music.detail-recommendation-title"
            text: detail.state.recommendationTitle || ""
            color: "#99ffffff"
            font.pixelSize: 11
        }
        Text {
            visible: detail.state.suggested === true
            width: detail.width
            text: (detail.state.title || "") + (detail.state.artist ? " · " + detail.state.artist : "")
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 12
            elide: Text.ElideRight
        }
    }
    Text {
        textFormat: Text.PlainText
        width: detail.width
        visible: text.length > 0
        text: detail.state.recommendationState ? (detail.state.recommendationState.text || "") : ""
        color: "#99ffffff"
        font.pixelSize: 10
        wrapMode: Text.Wrap
    }
}
