#pragma once
// The music records the provider, the controller and the views share, and the
// provider interface the music controller reaches a player through.
//
// On Linux the provider is a media player on the session bus (MPRIS): there
// is no music library, catalogue or recommendation service, so those
// requirements answer WorkspaceNativeError("服务暂不可用，请稍后重试。"), and
// "authorized" means that a player is on the bus.
//
// Requirements that suspend are tasks on the main thread; playback() and
// pause() answer at once and never fail (playback() reads what the provider
// last learnt, without asking the player).

#include "TessoryPlatform/runtime/Task.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

inline constexpr const char* kWorkspaceMusicNotPlayingText = "尚未播放";

struct WorkspaceMusicSong {
    std::string id;
    std::string title;
    std::string artistName;
    // Where the artwork image is, when the song has one.
    std::optional<std::string> artwork;
    // The song can be queued for playback.
    bool hasPlayParameters = false;

    friend bool operator==(const WorkspaceMusicSong&, const WorkspaceMusicSong&) = default;
};

struct WorkspaceMusicPlayback {
    std::string title = kWorkspaceMusicNotPlayingText;
    std::string artist;
    std::optional<std::string> artwork;
    double seconds = 0;
    bool isPlaying = false;
    bool hasCurrentEntry = false;

    static WorkspaceMusicPlayback idle() { return {}; }
    friend bool operator==(const WorkspaceMusicPlayback&, const WorkspaceMusicPlayback&) = default;
};

struct WorkspaceMusicRecommendations {
    enum class Source { personal, charts };
    std::vector<WorkspaceMusicSong> songs;
    Source source = Source::charts;

    static WorkspaceMusicRecommendations empty() { return {}; }
    friend bool operator==(const WorkspaceMusicRecommendations&, const WorkspaceMusicRecommendations&) = default;
};

enum class WorkspaceMusicAuthorizationStatus { notDetermined, denied, restricted, authorized, unknown };

class WorkspaceMusicProviding {
public:
    virtual ~WorkspaceMusicProviding() = default;

    virtual WorkspaceMusicAuthorizationStatus authorizationStatus() const = 0;
    virtual platform::Task<WorkspaceMusicAuthorizationStatus> requestAuthorization() = 0;
    virtual platform::Task<std::vector<WorkspaceMusicSong>> library(long long offset) = 0;
    virtual platform::Task<std::vector<WorkspaceMusicSong>> search(std::string term) = 0;
    virtual platform::Task<WorkspaceMusicRecommendations> recommendations() = 0;
    virtual platform::Task<> play(std::vector<WorkspaceMusicSong> songs, WorkspaceMusicSong start,
                                  bool requiresCatalogSubscription) = 0;
    virtual platform::Task<> resume() = 0;
    virtual void pause() = 0;
    virtual platform::Task<> skip(bool forward) = 0;
    virtual WorkspaceMusicPlayback playback() const = 0;
};

} // namespace tessory::app
