#pragma once
// What the system's music player is playing, for the panel's compact strip
// when the module's own playback has nothing: on Linux the system player is
// the media player the music provider follows (MPRIS), so the title is read
// from its snapshot, only while it plays, and never by asking the player.
//
// title() is the one normalisation every title shown goes through: the text
// split at every newline character (LF, VT, FF, CR, U+0085, U+2028, U+2029),
// empty pieces dropped, joined with one space and trimmed; nothing for none
// or an empty result. Pure functions; main thread only for the reads.

#include "NativeModules/music/WorkspaceMusicProviding.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tessory::app {

class WorkspaceMusicObservation {
public:
    enum class Access { allowed, needsMusicRunning, denied, unavailable };

    static std::optional<std::string> title(const std::optional<std::string>& text);

    // The playing track's title; nothing while nothing plays or no player is
    // on the bus.
    static std::optional<std::string> currentSystemTitle(const WorkspaceMusicProviding& provider);

    // Nothing is asked of the user here: a player on the bus may be read.
    static Access requestPermission(const WorkspaceMusicProviding& provider);
};

} // namespace tessory::app
