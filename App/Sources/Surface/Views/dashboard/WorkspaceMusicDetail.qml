// The expanded music module: the not-connected prompt with its connect
// button, or the playback row and the player's status. The library and the
// catalogue have no service on this platform, so their answer is the
// controller's own unavailable state.
import QtQuick
import ".."

Column {
    id: detail
    required property var dashboardModel
    readonly property var state: panelModel.nativeModules.music
    objectName: "tessory.workspace.music.detail"
    spacing: 8

    Text {
        textFormat: Text.PlainText
        visible: detail.state.connected !== true
        width: detail.width
        text: detail.dashboardModel.text("允许访问后，可浏览音乐资料库、搜索与播放 Apple Music。")
        color: "#ccffffff"
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
    WorkspaceMusicRow { width: detail.width; dashboardModel: detail.dashboardModel }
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
