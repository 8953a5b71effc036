#pragma once
// The music module: whether a player is connected, the browsed songs, a short
// list of recommended songs, the player's last snapshot and the playback
// commands, all through one WorkspaceMusicProviding.
//
// Rules the views rely on:
// - Nothing throws: every outcome ends in state(), recommendationState() or
//   the other published values (texts in their Simplified Chinese source form).
// - Superseded work is disowned by a generation: a browse or recommendation
//   load that finishes after a newer one started, or after it was cancelled,
//   writes nothing, not even its failure.
// - connect() and the playback commands are serialised by commandBusy(): a
//   tap while one runs is ignored, not queued.
// - Recommendation loads are throttled (60 s after a start, 30 min after a
//   load that found songs, 60 s after one that found none) and bounded by an
//   8-second watchdog on the continuous clock.
// Main thread only. Create through create(): the tasks hold the controller
// weakly, and its destruction cancels nothing (its tasks find it gone).

#include "NativeModules/common/WorkspaceNativeState.hpp"
#include "NativeModules/music/WorkspaceMusicProviding.hpp"
#include "TessoryPlatform/runtime/ChildTask.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

class WorkspaceMusicController : public std::enable_shared_from_this<WorkspaceMusicController> {
public:
    static constexpr std::size_t kLongestQuery = 200;
    static constexpr std::size_t kFullLibraryPage = 50;
    static constexpr std::size_t kMostRecommendedSongs = 25;
    static constexpr std::chrono::seconds kRecommendationWatchdog{8};
    static constexpr double kRecommendationRetrySeconds = 60;
    static constexpr double kRecommendationRefreshSeconds = 1800;

    // `recommendationClock`: monotonic seconds; the uptime by default.
    static std::shared_ptr<WorkspaceMusicController> create(std::shared_ptr<WorkspaceMusicProviding> provider,
                                                            const platform::TaskRuntime& runtime,
                                                            std::function<double()> recommendationClock = {});

    const WorkspaceNativeState& state() const noexcept { return state_; }
    const std::vector<WorkspaceMusicSong>& songs() const noexcept { return songs_; }
    const WorkspaceMusicPlayback& playback() const noexcept { return playback_; }
    const WorkspaceMusicRecommendations& recommendations() const noexcept { return recommendations_; }
    const WorkspaceNativeState& recommendationState() const noexcept { return recommendationState_; }
    bool connected() const noexcept { return connected_; }
    bool commandBusy() const noexcept { return commandBusy_; }
    bool canLoadMoreLibrary() const noexcept { return canLoadMoreLibrary_; }
    // What the provider offers and how the module's texts name it.
    const WorkspaceMusicService& service() const { return provider_->service(); }

    std::optional<WorkspaceMusicSong> suggestedSong() const;
    std::string displayTitle() const;
    std::string displayArtist() const;
    std::optional<std::string> displayArtwork() const;

    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    // What the one-second loops do: connected becomes true when it is false
    // and the provider reports access.
    void adoptExistingAuthorization();

    platform::Task<> connect();
    platform::Task<> browse(std::string query, bool loadMore);
    platform::Task<> prepareDetail(std::string query, bool showingRecommendations);
    void preparePlayback();
    void prepareRecommendations(bool forBrowsing);
    void cancelBrowsing();
    void cancelRecommendations(bool clear);
    void refreshPlayback();
    platform::Task<> play(WorkspaceMusicSong song);
    platform::Task<> playRecommendation(WorkspaceMusicSong song);
    platform::Task<> togglePlayback();
    platform::Task<> skip(bool forward);

private:
    using Weak = std::weak_ptr<WorkspaceMusicController>;
    using Operation = std::function<platform::Task<>(std::shared_ptr<WorkspaceMusicProviding>)>;

    WorkspaceMusicController(std::shared_ptr<WorkspaceMusicProviding> provider, const platform::TaskRuntime& runtime,
                             std::function<double()> recommendationClock);

    bool authorized() const;
    void publish() const;
    void cancelBrowsingQuietly();
    void cancelRecommendationsQuietly(bool clear);
    void refreshPlaybackQuietly();

    static platform::Task<> connectTask(Weak weakSelf);
    static platform::Task<> browseTask(Weak weakSelf, std::string query, bool loadMore);
    static platform::Task<> prepareDetailTask(Weak weakSelf, std::string query, bool showingRecommendations);
    static platform::Task<> loadRecommendations(Weak weakSelf, std::shared_ptr<WorkspaceMusicProviding> provider,
                                                platform::Uuid generation);
    static platform::Task<> recommendationWatchdog(Weak weakSelf, platform::Uuid generation);
    static platform::Task<> command(Weak weakSelf, Operation operation);

    WorkspaceNativeState state_;
    std::vector<WorkspaceMusicSong> songs_;
    WorkspaceMusicPlayback playback_;
    WorkspaceMusicRecommendations recommendations_;
    WorkspaceNativeState recommendationState_;
    std::optional<platform::DetachedTask> recommendationTask_;
    std::optional<platform::DetachedTask> recommendationDeadline_;
    platform::Uuid recommendationGeneration_ = platform::Uuid::random();
    bool recommendationsActive_ = false;
    double recommendationNextAttempt_ = 0;
    std::function<double()> recommendationClock_;
    bool connected_ = false;
    bool commandBusy_ = false;
    bool canLoadMoreLibrary_ = false;
    std::shared_ptr<WorkspaceMusicProviding> provider_;
    platform::Uuid browseGeneration_ = platform::Uuid::random();
    std::optional<platform::ChildTask<std::vector<WorkspaceMusicSong>>> browseTask_;
    long long libraryOffset_ = 0;
    std::string lastQuery_;

    platform::TaskRuntime runtime_;
    std::function<void()> onChange_;
    // What the last announcement offered: a provider may learn what it
    // offers after it is found (a player's track list), with nothing playing.
    mutable std::optional<WorkspaceMusicService> announcedService_;
};

} // namespace tessory::app
