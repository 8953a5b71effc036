#pragma once
// The music records the provider, the controller and the views share, and the
// provider interface the music controller reaches a player through.
//
// On Linux the provider is a media player on the session bus (MPRIS):
// "authorized" means that a player is on the bus; there is no recommendation
// service, so the recommendations come back empty. A player with a track
// list gives it as the library (paged) and as what a search looks through;
// one without answers an empty library page, and a search with
// WorkspaceNativeError("服务暂不可用，请稍后重试。"). service() says which of
// these the provider offers and how its texts name it, so the views offer
// only what exists and never name a service the user does not have.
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

// Which transport commands the player takes now (a player may refuse "next"
// on its last track, or every command while it shows an advertisement).
struct WorkspaceMusicControls {
    bool play = true;
    bool pause = true;
    bool next = true;
    bool previous = true;
    friend bool operator==(const WorkspaceMusicControls&, const WorkspaceMusicControls&) = default;
};

struct WorkspaceMusicPlayback {
    std::string title = kWorkspaceMusicNotPlayingText;
    std::string artist;
    std::optional<std::string> artwork;
    double seconds = 0;
    bool isPlaying = false;
    bool hasCurrentEntry = false;
    WorkspaceMusicControls controls;
    // The player's own name ("Rhythmbox"), when it gives one: outside text.
    std::string playerName;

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

// What a provider offers and the texts (Simplified Chinese source forms) that
// name it: `name` goes into service messages ("<name> 服务暂不可用…").
struct WorkspaceMusicService {
    std::string name;
    std::string notDetermined;
    std::string denied;
    std::string restricted;
    std::string unknownStatus;
    std::string connectFirst;
    std::string revoked;
    std::string recommendationTimeout;
    // The connect button's title and the prompt shown before connecting.
    std::string connectTitle;
    std::string prompt;
    // The search field's placeholder.
    std::string searchPlaceholder;
    bool library = true;
    bool search = true;
    bool recommendations = true;

    friend bool operator==(const WorkspaceMusicService&, const WorkspaceMusicService&) = default;

    // Apple Music through MusicKit.
    static const WorkspaceMusicService& appleMusic();
    // A media player on the session bus (MPRIS): playback and its controls only.
    static const WorkspaceMusicService& mediaPlayer();
    // A media player with a track list: also its tracks, paged and searched.
    static const WorkspaceMusicService& mediaPlayerWithTrackList();
};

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
    virtual const WorkspaceMusicService& service() const { return WorkspaceMusicService::appleMusic(); }
};

} // namespace tessory::app
