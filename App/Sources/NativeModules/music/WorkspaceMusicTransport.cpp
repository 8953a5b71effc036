/*
 * Works out the music row's controls from one playback snapshot, the connection and busy flags and
 * the service record, keeping no state of its own.
 */
#include "NativeModules/music/WorkspaceMusicTransport.hpp"

namespace tessory::app {

WorkspaceMusicTransport workspaceMusicTransport(const WorkspaceMusicPlayback& playback, bool connected, bool busy,
                                                const WorkspaceMusicService& service) {
    WorkspaceMusicTransport transport{.showsPause = playback.isPlaying,
                                      .recommendations = service.recommendations,
                                      .library = service.library};
    // Returning here leaves the three transport buttons false, while the pause icon and browsing
    // entries keep their values.
    if (busy || !connected) return transport;
    const auto& controls = playback.controls;
    transport.playback = playback.isPlaying ? controls.pause : controls.play;
    transport.previous = playback.hasCurrentEntry && controls.previous;
    transport.next = playback.hasCurrentEntry && controls.next;
    return transport;
}

} // namespace tessory::app
