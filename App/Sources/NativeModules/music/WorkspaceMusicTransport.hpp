#pragma once
// Which of the music row's controls may be used now: the transport buttons
// (previous, play or pause, next) and the browsing entries (recommendations
// and library) that open the music detail.
// - Nothing is allowed while a connection or a command is in progress, nor
//   before a player is connected.
// - The play-or-pause button pauses while playing and plays otherwise, each
//   only as the player takes it.
// - Previous and next need a current entry and the player's own consent.
// - A browsing entry is offered only where the service has one (a player on
//   the bus has neither a library nor recommendations).

#include "NativeModules/music/WorkspaceMusicProviding.hpp"

namespace tessory::app {

struct WorkspaceMusicTransport {
    bool previous = false;
    bool playback = false;
    bool next = false;
    // The play-or-pause button shows pause.
    bool showsPause = false;
    bool recommendations = false;
    bool library = false;
    friend bool operator==(const WorkspaceMusicTransport&, const WorkspaceMusicTransport&) = default;
};

WorkspaceMusicTransport workspaceMusicTransport(const WorkspaceMusicPlayback& playback, bool connected, bool busy,
                                                const WorkspaceMusicService& service);

} // namespace tessory::app
