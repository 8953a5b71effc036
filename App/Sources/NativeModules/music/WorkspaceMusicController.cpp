/*
 * Connects to a music provider, pages its library or searches it, keeps a playback snapshot and
 * recommendations, and runs playback commands one at a time. Long operations are coroutines given
 * a weak pointer: they lock it, change state, publish, release it while the provider works, then
 * lock it again to store the outcome. connected_ gates browsing and commands, and falls once the
 * provider stops reporting authorization. Browsing and recommendations each carry a random
 * generation, and a result whose generation is no longer current is not applied. The Quietly
 * methods change state without publishing, so that their callers announce once.
 */
#include "NativeModules/music/WorkspaceMusicController.hpp"

#include "NativeModules/common/WorkspaceCancellation.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>
#include <set>

namespace tessory::app {
namespace {

constexpr const char* kCommandCancelledText = "播放操作已取消，请以当前播放状态为准。";
constexpr const char* kNoSuggestionArtistText = "在这里发现与播放音乐";


// Trims first and cuts to kLongestQuery afterwards, so leading blanks do not use up the allowed
// length.
std::string trimmedQuery(const std::string& query) {
    try {
        return std::string(
            platform::characterPrefix(platform::trimWhitespaceAndNewlines(query), WorkspaceMusicController::kLongestQuery));
    } catch (const std::exception&) {
        return {}; // no text: searched as nothing, which reads the library
    }
}

// Takes its arguments by value so that the coroutine frame owns them while the provider works. The
// offset counts only for the library; a search ignores it.
platform::Task<std::vector<WorkspaceMusicSong>> fetchSongs(std::shared_ptr<WorkspaceMusicProviding> provider,
                                                           std::string query, long long offset) {
    if (!query.empty()) co_return co_await provider->search(std::move(query));
    co_return co_await provider->library(offset);
}

// Pauses when something is playing, starts the suggestion when the player has no current entry,
// and resumes otherwise. With neither a current entry nor a suggestion it still calls resume, so
// the provider decides the outcome. It reads the provider's playback directly rather than the
// controller's snapshot, which may be older.
platform::Task<> toggleOperation(std::shared_ptr<WorkspaceMusicProviding> provider,
                                 std::vector<WorkspaceMusicSong> recommended,
                                 std::optional<WorkspaceMusicSong> suggestion) {
    if (provider->playback().isPlaying) {
        provider->pause();
        co_return;
    }
    if (!provider->playback().hasCurrentEntry && suggestion) {
        co_await provider->play(std::move(recommended), std::move(*suggestion), true);
        co_return;
    }
    co_await provider->resume();
}

// Gives a caller something to await when a request is dropped; it changes no state and publishes
// nothing.
platform::Task<> nothingToDoWorkspaceMusicController() { co_return; }

// Seconds on the uptime clock, so changing the wall time does not shift the recommendation
// intervals.
double uptimeSeconds() {
    return std::chrono::duration<double>(platform::SystemClock::shared().uptime()).count();
}

} // namespace

// The controller must be owned by a shared_ptr, because its operations reach it through
// weak_from_this. An empty clock function is replaced by the uptime clock; a caller can pass its
// own to control the retry times.
std::shared_ptr<WorkspaceMusicController> WorkspaceMusicController::create(
    std::shared_ptr<WorkspaceMusicProviding> provider, const platform::TaskRuntime& runtime,
    std::function<double()> recommendationClock) {
    if (!recommendationClock) recommendationClock = uptimeSeconds;
    return std::shared_ptr<WorkspaceMusicController>(
        new WorkspaceMusicController(std::move(provider), runtime, std::move(recommendationClock)));
}

WorkspaceMusicController::WorkspaceMusicController(std::shared_ptr<WorkspaceMusicProviding> provider,
                                                   const platform::TaskRuntime& runtime,
                                                   std::function<double()> recommendationClock)
    : recommendationClock_(std::move(recommendationClock)), provider_(std::move(provider)), runtime_(runtime) {}

bool WorkspaceMusicController::authorized() const {
    return provider_->authorizationStatus() == WorkspaceMusicAuthorizationStatus::authorized;
}

void WorkspaceMusicController::publish() const {
    // Recorded before the callback, so a refreshPlayback made inside onChange_ does not see the
    // same service change again and announce it twice.
    announcedService_ = service();
    if (onChange_) onChange_();
}

std::optional<WorkspaceMusicSong> WorkspaceMusicController::suggestedSong() const {
    if (recommendations_.songs.empty()) return std::nullopt;
    return recommendations_.songs.front();
}

std::string WorkspaceMusicController::displayTitle() const {
    // Title, artist and artwork all choose by hasCurrentEntry, so a current entry without artwork
    // shows none rather than borrowing the suggestion's.
    if (playback_.hasCurrentEntry) return playback_.title;
    if (auto song = suggestedSong()) return song->title;
    return kWorkspaceMusicNotPlayingText;
}

std::string WorkspaceMusicController::displayArtist() const {
    if (playback_.hasCurrentEntry) return playback_.artist;
    if (auto song = suggestedSong()) return song->artistName;
    return kNoSuggestionArtistText;
}

std::optional<std::string> WorkspaceMusicController::displayArtwork() const {
    if (playback_.hasCurrentEntry) return playback_.artwork;
    if (auto song = suggestedSong()) return song->artwork;
    return std::nullopt;
}

// Reads the existing status without requesting authorization. It leaves state_ and the playback
// snapshot as they are and publishes only when connected_ changes.
void WorkspaceMusicController::adoptExistingAuthorization() {
    if (!connected_ && authorized()) {
        connected_ = true;
        publish();
    }
}

// --- Connecting and browsing -------------------------------------------------

platform::Task<> WorkspaceMusicController::connect() { return connectTask(weak_from_this()); }

platform::Task<> WorkspaceMusicController::connectTask(Weak weakSelf) {
    auto self = weakSelf.lock();
    // The busy flag is shared with the playback commands: connecting is dropped, not queued, while
    // one runs, and commands are dropped until connecting ends, including its first library page.
    if (!self || self->commandBusy_) co_return;
    self->commandBusy_ = true;
    self->state_ = WorkspaceNativeState::loading();
    self->publish();
    const auto provider = self->provider_;
    // Releasing the strong reference lets the controller be destroyed while the authorization
    // request is pending; the copied provider pointer keeps the provider alive for the call.
    self.reset();

    std::optional<WorkspaceMusicAuthorizationStatus> status;
    std::exception_ptr failure;
    try {
        status = co_await provider->requestAuthorization();
        // The request may return normally although this task was cancelled meanwhile; throwing
        // here sends that case down the cancellation path, which leaves connected_ unchanged and
        // the state idle.
        if (co_await platform::isCancelled()) throw platform::CancellationError();
    } catch (...) {
        status.reset();
        failure = std::current_exception();
    }
    self = weakSelf.lock();
    if (!self) co_return;
    if (status) {
        self->connected_ = *status == WorkspaceMusicAuthorizationStatus::authorized;
        switch (*status) {
        case WorkspaceMusicAuthorizationStatus::notDetermined:
            self->state_ = WorkspaceNativeState::unavailable(self->service().notDetermined);
            break;
        case WorkspaceMusicAuthorizationStatus::denied:
            self->state_ = WorkspaceNativeState::unavailable(self->service().denied);
            break;
        case WorkspaceMusicAuthorizationStatus::restricted:
            self->state_ = WorkspaceNativeState::unavailable(self->service().restricted);
            break;
        case WorkspaceMusicAuthorizationStatus::authorized:
            self->state_ = WorkspaceNativeState::ready();
            // connected_ is already true here, which browseTask requires. The first page then sets
            // state_ itself, so a failed page leaves the controller connected but in the failed
            // state.
            self->publish();
            self.reset();
            co_await browseTask(weakSelf, "", false);
            self = weakSelf.lock();
            if (!self) co_return;
            break;
        case WorkspaceMusicAuthorizationStatus::unknown:
            self->state_ = WorkspaceNativeState::unavailable(self->service().unknownStatus);
            break;
        }
    } else if (isCancellation(failure)) {
        self->state_ = WorkspaceNativeState::idle();
    } else {
        self->state_ = WorkspaceNativeState::failed(workspaceServiceMessage(failure, self->service().name));
    }
    self->commandBusy_ = false;
    self->publish();
}

platform::Task<> WorkspaceMusicController::browse(std::string query, bool loadMore) {
    return browseTask(weak_from_this(), std::move(query), loadMore);
}

platform::Task<> WorkspaceMusicController::browseTask(Weak weakSelf, std::string query, bool loadMore) {
    auto self = weakSelf.lock();
    if (!self) co_return;
    if (!self->connected_) {
        self->state_ = WorkspaceNativeState::unavailable(self->service().connectFirst);
        self->publish();
        co_return;
    }
    const std::string q = trimmedQuery(query);
    // More can be loaded only for the plain library: the query is blank, the last successful
    // listing was the library, its last page was full and nothing is loading. Otherwise the
    // request is dropped without touching the running fetch.
    if (loadMore && !(q.empty() && self->lastQuery_.empty() && self->canLoadMoreLibrary_ && !self->state_.isLoading())) {
        co_return;
    }
    // A new browse replaces the running one. Cancelling may come too late to stop a fetch that has
    // already finished, so the generation taken next is what keeps its result out.
    if (self->browseTask_) self->browseTask_->cancel();
    const auto generation = platform::Uuid::random();
    self->browseGeneration_ = generation;
    const long long offset = loadMore ? self->libraryOffset_ : 0;
    auto fetch = platform::spawnChild(self->runtime_, fetchSongs(self->provider_, q, offset));
    self->browseTask_ = fetch;
    self->state_ = WorkspaceNativeState::loading();
    self->publish();
    self.reset();

    std::optional<std::vector<WorkspaceMusicSong>> page;
    std::exception_ptr failure;
    try {
        page = co_await fetch.value();
        // A page that arrives after cancellation is treated as cancelled and not shown.
        if (co_await platform::isCancelled()) throw platform::CancellationError();
    } catch (...) {
        page.reset();
        failure = std::current_exception();
    }
    self = weakSelf.lock();
    if (!self) co_return;
    // A newer browse or cancelBrowsingQuietly has taken over. Returning before any write matters,
    // because state_ and browseTask_ may now belong to the newer browse.
    if (self->browseGeneration_ != generation) co_return;
    if (page) {
        // Taken before the songs are moved out, and counted with duplicates, because the offset
        // follows the provider's list and not songs_. A page of 50 at offset 50 with 3 songs
        // already held adds 47 but moves the offset to 100.
        const std::size_t pageSize = page->size();
        if (loadMore) {
            std::set<std::string> held;
            for (const auto& song : self->songs_) held.insert(song.id);
            for (auto& song : *page) {
                if (!held.contains(song.id)) self->songs_.push_back(std::move(song));
            }
        } else {
            self->songs_ = std::move(*page);
        }
        // Set together with songs_ and only on success, so a failed search leaves both the old
        // list and the query it came from; play relies on that pairing.
        self->lastQuery_ = q;
        self->libraryOffset_ = offset + static_cast<long long>(pageSize);
        // A short page marks the end of the library. When the total is an exact multiple of the
        // page size, one more fetch returns an empty page and ends the paging.
        self->canLoadMoreLibrary_ = q.empty() && pageSize == kFullLibraryPage;
        self->state_ = WorkspaceNativeState::ready();
    } else if (isCancellation(failure)) {
        self->state_ = WorkspaceNativeState::idle();
    } else {
        self->state_ = WorkspaceNativeState::failed(workspaceServiceMessage(failure, self->service().name));
    }
    self->browseTask_.reset();
    self->publish();
}

platform::Task<> WorkspaceMusicController::prepareDetail(std::string query, bool showingRecommendations) {
    return prepareDetailTask(weak_from_this(), std::move(query), showingRecommendations);
}

// Refreshes playback first, which can also adopt an existing authorization, so the browse that
// follows finds connected_ set. A query with text starts no fetch here and leaves the songs as
// they are.
platform::Task<> WorkspaceMusicController::prepareDetailTask(Weak weakSelf, std::string query,
                                                             bool showingRecommendations) {
    auto self = weakSelf.lock();
    if (!self) co_return;
    self->preparePlayback();
    if (showingRecommendations) {
        self->prepareRecommendations(true);
        co_return;
    }
    bool blank = true;
    try {
        blank = platform::trimWhitespaceAndNewlines(query).empty();
    } catch (const std::exception&) {
        // Text that cannot be trimmed counts as not blank, so the library is not loaded over it.
        blank = false;
    }
    self.reset();
    if (blank) co_await browseTask(weakSelf, "", false);
}

void WorkspaceMusicController::cancelBrowsingQuietly() {
    // The new generation makes the outstanding browse return without writing, so the loading state
    // has to be ended here; that browse will not do it.
    browseGeneration_ = platform::Uuid::random();
    if (browseTask_) {
        browseTask_->cancel();
        browseTask_.reset();
    }
    if (state_.isLoading()) state_ = WorkspaceNativeState::idle();
}

void WorkspaceMusicController::cancelBrowsing() {
    cancelBrowsingQuietly();
    publish();
}

// --- Playback snapshot ---------------------------------------------------------

void WorkspaceMusicController::preparePlayback() {
    // Adopts an authorization given earlier, since refreshPlaybackQuietly returns at once while
    // not connected.
    if (!connected_ && authorized()) connected_ = true;
    refreshPlaybackQuietly();
    publish();
}

// While authorized it only updates the snapshot. Once authorization is gone it drops everything
// obtained under it: running fetches, recommendations, songs and playback.
void WorkspaceMusicController::refreshPlaybackQuietly() {
    if (!connected_) return;
    if (authorized()) {
        auto snapshot = provider_->playback();
        if (snapshot != playback_) playback_ = std::move(snapshot);
        return;
    }
    connected_ = false;
    cancelBrowsingQuietly();
    cancelRecommendationsQuietly(true);
    songs_.clear();
    canLoadMoreLibrary_ = false;
    playback_ = WorkspaceMusicPlayback::idle();
    // Set last, because cancelBrowsingQuietly may have turned a loading state into idle and would
    // otherwise overwrite the reason.
    state_ = WorkspaceNativeState::unavailable(service().revoked);
}

void WorkspaceMusicController::refreshPlayback() {
    const auto before = playback_;
    const bool wasConnected = connected_;
    refreshPlaybackQuietly();
    // Polled every second: announce only what changed.
    if (playback_ != before || connected_ != wasConnected || announcedService_ != service()) publish();
}

// --- Recommendations -----------------------------------------------------------

void WorkspaceMusicController::cancelRecommendationsQuietly(bool clear) {
    recommendationsActive_ = false;
    // Makes a load still under way inapplicable. Its handle stays in recommendationTask_ until the
    // load itself ends, which keeps a second load from starting beside it.
    recommendationGeneration_ = platform::Uuid::random();
    if (recommendationTask_) recommendationTask_->cancel();
    if (recommendationDeadline_) {
        recommendationDeadline_->cancel();
        recommendationDeadline_.reset();
    }
    if (clear) {
        if (recommendations_ != WorkspaceMusicRecommendations::empty()) recommendations_ = WorkspaceMusicRecommendations::empty();
        // Zero lifts the waiting time, so the next prepareRecommendations may load at once.
        recommendationNextAttempt_ = 0;
    }
    if (recommendationState_.isLoading()) {
        recommendationState_ = WorkspaceNativeState::idle();
        // A load cut short does not use up its retry interval: the next attempt is due now, and
        // the check in prepareRecommendations lets an equal time pass.
        recommendationNextAttempt_ = recommendationClock_();
    }
}

void WorkspaceMusicController::cancelRecommendations(bool clear) {
    cancelRecommendationsQuietly(clear);
    publish();
}

// Starts a load only when authorized and connected, with no load under way and the waiting time
// over. Without forBrowsing it also holds back while the player has a current entry, since the
// suggestion is not displayed then.
void WorkspaceMusicController::prepareRecommendations(bool forBrowsing) {
    recommendationsActive_ = true;
    if (!authorized()) {
        cancelRecommendations(true);
        return;
    }
    if (!connected_) {
        preparePlayback();
        if (!connected_) return;
    }
    if (playback_.hasCurrentEntry && !forBrowsing) return;
    if (recommendationTask_) return;
    if (recommendationNextAttempt_ > recommendationClock_()) return;
    // Set before the load starts, so a load that fails or times out also waits out the retry
    // interval. With a clock at 1000 and an interval of 30, calls before 1030 would start nothing;
    // a successful load replaces this time with its own.
    recommendationNextAttempt_ = recommendationClock_() + kRecommendationRetrySeconds;
    const auto generation = platform::Uuid::random();
    recommendationGeneration_ = generation;
    recommendationState_ = WorkspaceNativeState::loading();
    recommendationTask_ = platform::spawnDetached(runtime_, loadRecommendations(weak_from_this(), provider_, generation));
    // The watchdog gets the same generation as the load, so it acts only on this one.
    recommendationDeadline_ = platform::spawnDetached(runtime_, recommendationWatchdog(weak_from_this(), generation));
    publish();
}

platform::Task<> WorkspaceMusicController::loadRecommendations(Weak weakSelf,
                                                               std::shared_ptr<WorkspaceMusicProviding> provider,
                                                               platform::Uuid generation) {
    std::optional<WorkspaceMusicRecommendations> result;
    std::exception_ptr failure;
    try {
        result = co_await provider->recommendations();
        if (co_await platform::isCancelled()) throw platform::CancellationError();
    } catch (...) {
        result.reset();
        failure = std::current_exception();
    }
    auto self = weakSelf.lock();
    if (!self) co_return;
    // Authorization is checked again because it can be withdrawn while the provider answers.
    const bool applies =
        self->recommendationGeneration_ == generation && self->recommendationsActive_ && self->authorized();
    if (applies && result) {
        WorkspaceMusicRecommendations kept{.songs = {}, .source = result->source};
        for (auto& song : result->songs) {
            if (kept.songs.size() == kMostRecommendedSongs) break;
            // Keeps the provider's order and skips songs without artwork or play parameters;
            // skipped songs do not count towards kMostRecommendedSongs, so later ones can fill the
            // list.
            if (song.artwork && song.hasPlayParameters) kept.songs.push_back(std::move(song));
        }
        const bool found = !kept.songs.empty();
        self->recommendations_ = std::move(kept);
        self->recommendationState_ = WorkspaceNativeState::ready();
        // A result with no usable song counts as loaded but takes the retry interval instead of
        // the refresh interval.
        self->recommendationNextAttempt_ =
            self->recommendationClock_() + (found ? kRecommendationRefreshSeconds : kRecommendationRetrySeconds);
    } else if (applies) {
        self->recommendationState_ = isCancellation(failure)
                                         ? WorkspaceNativeState::idle()
                                         : WorkspaceNativeState::failed(workspaceServiceMessage(failure, self->service().name));
    }
    // Runs for results that were not applied too. No other load can start while
    // recommendationTask_ is set, so both handles still belong to this load, and clearing them is
    // what allows the next one.
    if (self->recommendationDeadline_) self->recommendationDeadline_->cancel();
    self->recommendationDeadline_.reset();
    self->recommendationTask_.reset();
    self->publish();
}

platform::Task<> WorkspaceMusicController::recommendationWatchdog(Weak weakSelf, platform::Uuid generation) {
    try {
        co_await platform::sleepFor(kRecommendationWatchdog);
    } catch (const platform::CancellationError&) {
        // Cancelled because the load ended or was called off, so there is no timeout to report.
        co_return;
    }
    auto self = weakSelf.lock();
    if (!self) co_return;
    if (self->recommendationGeneration_ != generation || !self->recommendationsActive_ || !self->authorized()) co_return;
    // Changed before the load is cancelled, so that its late end does not replace the timeout text
    // with idle. The load still clears the task handle when it ends.
    self->recommendationGeneration_ = platform::Uuid::random();
    if (self->recommendationTask_) self->recommendationTask_->cancel();
    self->recommendationState_ = WorkspaceNativeState::unavailable(self->service().recommendationTimeout);
    self->publish();
}

// --- Playback commands ---------------------------------------------------------

platform::Task<> WorkspaceMusicController::command(Weak weakSelf, Operation operation) {
    auto self = weakSelf.lock();
    if (!self) co_return;
    // Checks authorization before the command; if it was withdrawn, this clears connected_ and the
    // command stops at the next check with the revoked text in place.
    self->refreshPlayback();
    if (!self->connected_ || self->commandBusy_) co_return;
    self->commandBusy_ = true;
    self->publish();
    const auto provider = self->provider_;
    self.reset();

    std::exception_ptr failure;
    try {
        // A command cancelled before this point never reaches the player. Later cancellation may
        // leave the player's state either way, hence the text that points to the current playback.
        if (co_await platform::isCancelled()) throw platform::CancellationError();
        co_await operation(provider);
    } catch (...) {
        failure = std::current_exception();
    }
    self = weakSelf.lock();
    if (!self) co_return;
    if (!failure) {
        self->state_ = WorkspaceNativeState::ready();
    } else if (isCancellation(failure)) {
        self->state_ = WorkspaceNativeState::unavailable(kCommandCancelledText);
    } else {
        self->state_ = WorkspaceNativeState::failed(workspaceServiceMessage(failure, self->service().name));
    }
    self->commandBusy_ = false;
    // Runs after state_ is set, so an authorization lost during the command replaces ready with
    // the revoked text.
    self->refreshPlaybackQuietly();
    self->publish();
}

// Copies the list now, so a browse finishing before the command runs does not change what is
// played. A nonempty lastQuery_ means the list came from a search.
platform::Task<> WorkspaceMusicController::play(WorkspaceMusicSong song) {
    auto list = songs_;
    const bool catalogue = !lastQuery_.empty();
    return command(weak_from_this(), [list = std::move(list), song = std::move(song), catalogue](
                                         std::shared_ptr<WorkspaceMusicProviding> provider) {
        return provider->play(list, song, catalogue);
    });
}

platform::Task<> WorkspaceMusicController::playRecommendation(WorkspaceMusicSong song) {
    const auto& recommended = recommendations_.songs;
    // Matches by id, so a song from a list that has since been replaced or cleared is ignored
    // without an error.
    const bool listed = std::any_of(recommended.begin(), recommended.end(),
                                    [&song](const WorkspaceMusicSong& candidate) { return candidate.id == song.id; });
    if (!listed) return nothingToDoWorkspaceMusicController();
    return command(weak_from_this(), [list = recommended, song = std::move(song)](
                                         std::shared_ptr<WorkspaceMusicProviding> provider) {
        return provider->play(list, song, true);
    });
}

platform::Task<> WorkspaceMusicController::togglePlayback() {
    Weak weakSelf = weak_from_this();
    return command(weakSelf, [weakSelf](std::shared_ptr<WorkspaceMusicProviding> provider) {
        // The suggestion as it is when the command runs.
        auto self = weakSelf.lock();
        // The weak capture does not extend the controller's life; if it is gone, the toggle can
        // still pause or resume but has nothing to suggest.
        auto recommended = self ? self->recommendations_.songs : std::vector<WorkspaceMusicSong>{};
        auto suggestion = self ? self->suggestedSong() : std::nullopt;
        return toggleOperation(std::move(provider), std::move(recommended), std::move(suggestion));
    });
}

// Goes through command, so a second skip made while the first is running is dropped rather than
// queued.
platform::Task<> WorkspaceMusicController::skip(bool forward) {
    return command(weak_from_this(), [forward](std::shared_ptr<WorkspaceMusicProviding> provider) {
        return provider->skip(forward);
    });
}

} // namespace tessory::app
