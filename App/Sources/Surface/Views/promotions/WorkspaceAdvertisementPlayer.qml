// A campaign's video over its poster: muted, from its start, in an endless
// loop, shown only once a frame is ready so the poster shows through until
// then. It takes no clicks; they reach the slot's button below.
import QtQuick
import QtMultimedia

Item {
    id: player
    objectName: "tessory.workspace.promotion-video"
    property url source

    MediaPlayer {
        id: media
        source: player.source
        loops: MediaPlayer.Infinite
        videoOutput: output
        // No audio output: the video plays muted.
        Component.onCompleted: play()
    }
    VideoOutput {
        id: output
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectFit
        opacity: media.playbackState === MediaPlayer.PlayingState && media.hasVideo ? 1 : 0
    }
    Component.onDestruction: media.stop()
}
