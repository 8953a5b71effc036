// A campaign's video over its poster: muted, from its start, in an endless
// loop. Its frames are painted by `output` (the poster's rounded picture) in
// the poster's place once they show, so the poster shows through until
// then. It takes no clicks; they reach the slot's button below.
import QtQuick
import QtMultimedia

Item {
    id: player
    objectName: "tessory.workspace.promotion-video"
    property url source
    // The item that paints the frames: it gives the player its video sink.
    property var output: null
    readonly property bool showsFrames: media.playbackState === MediaPlayer.PlayingState && media.hasVideo
    // Set once playback has been asked for, whatever the decoder makes of the file.
    property bool started: false

    MediaPlayer {
        id: media
        source: player.source
        loops: MediaPlayer.Infinite
        videoOutput: player.output
        // No audio output: the video plays muted.
        Component.onCompleted: { play(); player.started = true }
    }
    Component.onDestruction: media.stop()
}
