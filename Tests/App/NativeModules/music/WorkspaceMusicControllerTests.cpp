// The music controller against a scripted provider: connection outcomes and
// their texts, browsing with paging, de-duplication and superseded requests,
// the recommendation throttle, filter and watchdog, revoked access, and the
// playback commands with the flags they pass.

#include "NativeModules/music/WorkspaceMusicController.hpp"
#include "TessoryPlatform/http/HttpTransportError.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using State = WorkspaceNativeState;
using Status = WorkspaceMusicAuthorizationStatus;
using Songs = std::vector<WorkspaceMusicSong>;

// All texts derive from the id, so song("s1") has the title "Ts1" and the artist "As1". An
// ineligible song lacks artwork, which is one of the two reasons the recommendation filter drops a
// song.
WorkspaceMusicSong song(const std::string& id, bool eligible = true) {
    return {.id = id, .title = "T" + id, .artistName = "A" + id,
            .artwork = eligible ? std::optional<std::string>("art:" + id) : std::nullopt, .hasPlayParameters = true};
}

// Numbering starts at from, so songs(2, "s", 49) gives s49 and s50. Tests use this to build pages
// that overlap what the list already holds.
Songs songs(int count, const std::string& prefix = "s", int from = 0) {
    Songs out;
    for (int index = from; index < from + count; ++index) out.push_back(song(prefix + std::to_string(index)));
    return out;
}

// Each answer may wait (on the task clock) before it comes.
class ScriptedProvider final : public WorkspaceMusicProviding {
public:
    // What a plain status check returns, kept apart from the answer to an authorization request.
    // Changing it after connecting plays the part of access being withdrawn.
    Status status = Status::authorized;
    // Dereferenced without a check, so it may be empty only when requestError is set, because that
    // error is thrown first.
    std::optional<Status> requested = Status::authorized;
    std::exception_ptr requestError;
    // Each request takes one entry from the front, whether it is a library or a search request. A
    // test must queue pages in the order in which its requests start, not the order in which they
    // finish.
    std::deque<std::pair<std::chrono::seconds, Songs>> pages; // library and search answers, in order
    std::exception_ptr browseError;
    std::chrono::seconds recommendationDelay{0};
    WorkspaceMusicRecommendations recommended;
    std::exception_ptr recommendationError;
    WorkspaceMusicPlayback snapshot;
    std::exception_ptr commandError;
    std::chrono::seconds commandDelay{0};

    // Entries are written before any wait or error, so a command that is later cancelled or fails
    // is still listed. Recommendation requests have their own counter and do not disturb
    // calls.back().
    std::vector<std::string> calls;
    int recommendationRequests = 0;

    Status authorizationStatus() const override { return status; }
    platform::Task<Status> requestAuthorization() override {
        calls.push_back("authorize");
        if (requestError) std::rethrow_exception(requestError);
        co_return *requested;
    }
    platform::Task<Songs> library(long long offset) override {
        calls.push_back("library:" + std::to_string(offset));
        co_return co_await answer();
    }
    platform::Task<Songs> search(std::string term) override {
        calls.push_back("search:" + term);
        co_return co_await answer();
    }
    platform::Task<WorkspaceMusicRecommendations> recommendations() override {
        ++recommendationRequests;
        if (recommendationDelay.count() > 0) co_await platform::sleepFor(recommendationDelay);
        if (recommendationError) std::rethrow_exception(recommendationError);
        co_return recommended;
    }
    // Records the start id, the list length and the flag in one text: s1 out of three library
    // songs reads "play:s1:3:library".
    platform::Task<> play(Songs list, WorkspaceMusicSong start, bool catalogue) override {
        calls.push_back("play:" + start.id + ":" + std::to_string(list.size()) + (catalogue ? ":catalogue" : ":library"));
        co_await command();
    }
    platform::Task<> resume() override {
        calls.push_back("resume");
        co_await command();
    }
    // Unlike the other commands this is no task, so commandDelay and commandError have no effect
    // on it.
    void pause() override { calls.push_back("pause"); }
    platform::Task<> skip(bool forward) override {
        calls.push_back(forward ? "next" : "previous");
        co_await command();
    }
    WorkspaceMusicPlayback playback() const override { return snapshot; }
    // A pointer to a service owned elsewhere, so a test can swap what the provider offers while
    // the controller is connected. It must not be null, since service() dereferences it.
    const WorkspaceMusicService* offered = &WorkspaceMusicService::appleMusic();
    const WorkspaceMusicService& service() const override { return *offered; }

private:
    platform::Task<Songs> answer() {
        // The page is copied out and popped before the wait. A second request made meanwhile thus
        // gets the next page, and the copy outlives the removal from the queue. With nothing
        // queued the answer is an empty page at once.
        auto [delay, page] = pages.empty() ? std::pair<std::chrono::seconds, Songs>{0s, {}} : pages.front();
        if (!pages.empty()) pages.pop_front();
        if (delay.count() > 0) co_await platform::sleepFor(delay);
        // Checked after the wait and after the page is taken, so a failing request still uses up
        // its entry in the queue.
        if (browseError) std::rethrow_exception(browseError);
        co_return page;
    }
    // Shared by play, resume and skip: first the wait, then the error if one is set, otherwise
    // plain success.
    platform::Task<> command() {
        if (commandDelay.count() > 0) co_await platform::sleepFor(commandDelay);
        if (commandError) std::rethrow_exception(commandError);
    }
};

class MusicControllerTests : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the controller and the provider go away while the
    // runtime still exists.
    platform::ManualTaskRuntime runtime;
    std::shared_ptr<ScriptedProvider> provider = std::make_shared<ScriptedProvider>();
    // The clock for the recommendation throttle, in seconds. It is separate from the scheduler's
    // clock, which drives the scripted delays and the watchdog: advance() does not move it, and
    // changing it wakes no task.
    double now = 1000;
    std::shared_ptr<WorkspaceMusicController> controller =
        WorkspaceMusicController::create(provider, runtime.runtime, [this] { return now; });

    // Runs the task until nothing more can happen, so on return it has either ended or is waiting
    // on the task clock. Dropping the returned handle does not cancel the task; keep it only to
    // call cancel().
    platform::DetachedTask start(platform::Task<> task) {
        auto handle = platform::spawnDetached(runtime.runtime, std::move(task));
        runtime.runUntilIdle();
        return handle;
    }
    // Moving the clock only makes sleeping tasks due; running until idle afterwards lets them go
    // on and deliver their answers.
    void advance(std::chrono::seconds duration) {
        runtime.scheduler.advance(duration);
        runtime.runUntilIdle();
    }
    // The page is added at the back, so the queue must be empty for it to be the one that
    // connecting receives. A failed ASSERT here leaves only this helper, and the calling test goes
    // on.
    void connectWith(Songs firstPage) {
        provider->pages.push_back({0s, std::move(firstPage)});
        start(controller->connect());
        ASSERT_TRUE(controller->connected());
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& entry : controller->songs()) out.push_back(entry.id);
        return out;
    }
};

TEST_F(MusicControllerTests, ConnectMapsEachAuthorizationOutcome) {
    struct Case {
        const char* name;
        std::optional<Status> status;
        std::exception_ptr error;
        State expected;
        bool connected;
    };
    // Rows without a status carry an error, which the provider throws before it would read the
    // missing status. A cancelled request ends as idle and not as a failure, so no error text is
    // shown for it. The authorized row queues no page, so an empty library still counts as ready.
    const Case cases[] = {
        {"not determined", Status::notDetermined, {}, State::unavailable("尚未完成 Apple Music 授权。"), false},
        {"denied", Status::denied, {}, State::unavailable("Apple Music 访问未获允许，可在系统隐私设置中调整。"), false},
        {"restricted", Status::restricted, {}, State::unavailable("此设备限制了 Apple Music 访问。"), false},
        {"unknown", Status::unknown, {}, State::unavailable("无法确认 Apple Music 授权状态。"), false},
        {"recognised failure", std::nullopt, std::make_exception_ptr(WorkspaceNativeError("这个版本缺少音乐访问说明。")),
         State::failed("这个版本缺少音乐访问说明。"), false},
        {"offline", std::nullopt,
         std::make_exception_ptr(platform::HttpTransportError(platform::HttpTransportErrorKind::notConnectedToInternet)),
         State::failed("Apple Music 暂时无法联网，请检查网络后重试。"), false},
        {"cancelled", std::nullopt, std::make_exception_ptr(platform::CancellationError()), State::idle(), false},
        {"authorized", Status::authorized, {}, State::ready(), true},
    };
    for (const auto& testCase : cases) {
        // A new provider and controller for each row, so that no connection, state or error
        // carries over from the row before.
        provider = std::make_shared<ScriptedProvider>();
        controller = WorkspaceMusicController::create(provider, runtime.runtime, [this] { return now; });
        provider->requested = testCase.status;
        provider->requestError = testCase.error;
        start(controller->connect());
        EXPECT_EQ(controller->state(), testCase.expected) << testCase.name;
        EXPECT_EQ(controller->connected(), testCase.connected) << testCase.name;
        // Busy has to be released on every way out, including thrown errors and cancellation;
        // otherwise later commands would be ignored.
        EXPECT_FALSE(controller->commandBusy()) << testCase.name;
    }
}

TEST_F(MusicControllerTests, ConnectLoadsTheFirstLibraryPageAndIgnoresPlaybackMeanwhile) {
    // The five seconds hold the connection open after authorization, while the first library page
    // is still being fetched.
    provider->pages.push_back({5s, songs(3)});
    start(controller->connect());
    EXPECT_TRUE(controller->commandBusy());
    EXPECT_EQ(controller->state(), State::loading());
    // Both calls arrive while the connection is still busy. Neither reaches the provider, so the
    // call list keeps just the two entries of the first connect.
    start(controller->togglePlayback());
    start(controller->connect());
    EXPECT_EQ(provider->calls, (std::vector<std::string>{"authorize", "library:0"}));
    advance(5s);
    EXPECT_EQ(controller->state(), State::ready());
    EXPECT_FALSE(controller->commandBusy());
    EXPECT_EQ(ids(), (std::vector<std::string>{"s0", "s1", "s2"}));
}

TEST_F(MusicControllerTests, BrowsingTrimsCutsPagesAndDeduplicates) {
    // Browsing before connecting only sets the text.
    start(controller->browse("x", false));
    EXPECT_EQ(controller->state(), State::unavailable("请先连接 Apple Music。"));

    // Fifty songs make a full page, and a full page is the sign that more may follow.
    connectWith(songs(50));
    EXPECT_TRUE(controller->canLoadMoreLibrary());
    // The page holds s49, s50 and s50. Only songs held before the page arrived are dropped, so 50
    // + 2 makes the 52 checked below.
    provider->pages.push_back({0s, [] {
                                   auto page = songs(2, "s", 49); // s49 is held already
                                   page.push_back(song("s50"));   // and a duplicate inside the page stays
                                   return page;
                               }()});
    start(controller->browse("", true));
    EXPECT_EQ(controller->songs().size(), 52u);
    EXPECT_EQ(controller->songs().back().id, "s50");
    // The page brought three songs, fewer than fifty, so the library counts as read to its end.
    EXPECT_FALSE(controller->canLoadMoreLibrary());
    // The last call still being "library:50" shows that no further request went out.
    start(controller->browse("", true)); // short last page: no more
    EXPECT_EQ(provider->calls.back(), "library:50");

    // The space and line break in front and the tab behind are trimmed, then the 250 letters are
    // cut to 200.
    const std::string longQuery = " \n" + std::string(250, 'q') + "\t";
    provider->pages.push_back({0s, songs(50, "c")});
    start(controller->browse(longQuery, false));
    EXPECT_EQ(provider->calls.back(), "search:" + std::string(200, 'q'));
    EXPECT_FALSE(controller->canLoadMoreLibrary()); // a search is never paged
    // Asking for more after a search sends nothing, although the search page was a full fifty.
    start(controller->browse("", true));
    EXPECT_EQ(provider->calls.back(), "search:" + std::string(200, 'q'));

    provider->pages.push_back({0s, songs(50)});
    start(controller->browse("  ", false)); // blank: the library again
    EXPECT_EQ(provider->calls.back(), "library:0");
    provider->pages.push_back({3s, songs(1, "m")});
    start(controller->browse("", true));
    // Counted after the slow request has started, so an equal count proves that the second one was
    // not sent.
    const auto calls = provider->calls.size();
    start(controller->browse("", true)); // while loading: nothing
    EXPECT_EQ(provider->calls.size(), calls);
    advance(3s);
    // The 50 songs of the reloaded library plus the one new song; the earlier 52 were replaced,
    // not added to.
    EXPECT_EQ(controller->songs().size(), 51u);
}

TEST_F(MusicControllerTests, OnlyTheLatestBrowseWritesAndACancelledOneLeavesTheListIdle) {
    connectWith(songs(2));
    // The older request gets the slower page, so its answer arrives after the newer one has
    // already been shown.
    provider->pages.push_back({5s, songs(3, "first")});
    provider->pages.push_back({1s, songs(1, "second")});
    start(controller->browse("first", false));
    start(controller->browse("second", false));
    advance(1s);
    EXPECT_EQ(ids(), (std::vector<std::string>{"second0"}));
    // Now the answer for "first" falls due. It belongs to a superseded request, so it changes
    // neither the list nor the state.
    advance(5s);
    EXPECT_EQ(ids(), (std::vector<std::string>{"second0"}));
    EXPECT_EQ(controller->state(), State::ready());

    provider->pages.push_back({5s, songs(4, "late")});
    start(controller->browse("late", false));
    // Takes effect at once, without running the tasks. The songs already shown stay, and the
    // answer that falls due later is dropped.
    controller->cancelBrowsing();
    EXPECT_EQ(controller->state(), State::idle());
    advance(5s);
    EXPECT_EQ(ids(), (std::vector<std::string>{"second0"}));

    // The caller's own cancellation reaches the fetch, and the state goes back to idle.
    provider->pages.push_back({5s, songs(4, "dropped")});
    auto handle = start(controller->browse("dropped", false));
    // Cancelling only marks the task; it has to run once more to notice, hence the run before the
    // checks.
    handle.cancel();
    runtime.runUntilIdle();
    EXPECT_EQ(controller->state(), State::idle());
    EXPECT_EQ(ids(), (std::vector<std::string>{"second0"}));

    // The code 7 is expected to appear in the message for the user.
    provider->browseError = std::make_exception_ptr(WorkspaceSystemError("service", 7));
    start(controller->browse("x", false));
    EXPECT_EQ(controller->state(), State::failed("Apple Music 服务暂不可用（错误 7），请稍后重试。"));
}

TEST_F(MusicControllerTests, RecommendationsAreThrottledFilteredAndCut) {
    connectWith({});
    // With the two unusable songs put in front, 42 are offered. The filter leaves s0 to s39 and
    // the cut keeps the first 25. Filtering has to come first: s0 leads the result and the count
    // is still full.
    Songs offered = songs(40);
    offered.insert(offered.begin(), song("no-art", false));
    auto noPlay = song("no-play");
    noPlay.hasPlayParameters = false;
    offered.insert(offered.begin(), noPlay);
    provider->recommended = {.songs = offered, .source = WorkspaceMusicRecommendations::Source::personal};

    // The call returns at once and loads in a task of its own, so the runtime must run before the
    // result can be checked.
    controller->prepareRecommendations(false);
    runtime.runUntilIdle();
    EXPECT_EQ(provider->recommendationRequests, 1);
    EXPECT_EQ(controller->recommendationState(), State::ready());
    ASSERT_EQ(controller->recommendations().songs.size(), 25u);
    EXPECT_EQ(controller->recommendations().songs.front().id, "s0");
    // With nothing playing, the first recommendation is the suggestion, and the card's title and
    // artist come from it.
    EXPECT_EQ(controller->suggestedSong()->id, "s0");
    EXPECT_EQ(controller->displayTitle(), "Ts0");
    EXPECT_EQ(controller->displayArtist(), "As0");

    // After a load with songs the next one waits 1800 seconds: at 1799 the request is still held
    // back, and one second more lets it through.
    now += 1799;
    controller->prepareRecommendations(false);
    runtime.runUntilIdle();
    EXPECT_EQ(provider->recommendationRequests, 1);
    now += 1;
    controller->prepareRecommendations(false);
    runtime.runUntilIdle();
    EXPECT_EQ(provider->recommendationRequests, 2);

    // After a load without songs, one minute.
    provider->recommended = {};
    // Passing true also lifts the waiting time, so the next load starts although the clock has not
    // moved since the last one.
    controller->cancelRecommendations(true);
    controller->prepareRecommendations(false);
    runtime.runUntilIdle();
    EXPECT_EQ(provider->recommendationRequests, 3);
    EXPECT_EQ(controller->displayTitle(), "尚未播放");
    EXPECT_EQ(controller->displayArtist(), "在这里发现与播放音乐");
    now += 59;
    controller->prepareRecommendations(false);
    runtime.runUntilIdle();
    EXPECT_EQ(provider->recommendationRequests, 3);
    now += 1;
    // A current track needs no suggestion unless browsing.
    provider->snapshot = {.title = "Now", .artist = "B", .artwork = {}, .seconds = 3, .isPlaying = true, .hasCurrentEntry = true, .controls = {}, .playerName = {}};
    // The controller shows its own copy of the playback, so the new snapshot counts only after
    // this refresh. The minute is over by now, which leaves the current track as the sole reason
    // why no request follows.
    controller->refreshPlayback();
    controller->prepareRecommendations(false);
    runtime.runUntilIdle();
    EXPECT_EQ(provider->recommendationRequests, 3);
    EXPECT_EQ(controller->displayTitle(), "Now");
    // Browsing asks for recommendations even while a track is current.
    controller->prepareRecommendations(true);
    runtime.runUntilIdle();
    EXPECT_EQ(provider->recommendationRequests, 4);
}

TEST_F(MusicControllerTests, TheWatchdogEndsASlowLoadAndItsLateAnswerIsDropped) {
    connectWith({});
    // Longer than the watchdog's eight seconds, so the watchdog fires first and the answer comes
    // two seconds after it.
    provider->recommendationDelay = 10s;
    provider->recommended = {.songs = songs(3), .source = WorkspaceMusicRecommendations::Source::charts};
    controller->prepareRecommendations(true);
    runtime.runUntilIdle();
    EXPECT_EQ(controller->recommendationState(), State::loading());
    controller->prepareRecommendations(true); // running: nothing
    // Seven seconds and then one more pin the limit: still loading at 7, given up at 8.
    advance(7s);
    EXPECT_EQ(controller->recommendationState(), State::loading());
    advance(1s);
    EXPECT_EQ(controller->recommendationState(), State::unavailable("Apple Music 推荐暂时无法载入，请稍后重试。"));
    // At ten seconds the provider's three songs would arrive, but that load was already ended, so
    // the list stays empty.
    advance(2s);
    EXPECT_TRUE(controller->recommendations().songs.empty());
    EXPECT_EQ(provider->recommendationRequests, 1);

    // Cancelling a running load allows the next one at once.
    now += 60;
    // The clock was moved on a minute first, because advance() leaves the throttle's time alone.
    controller->prepareRecommendations(true);
    runtime.runUntilIdle();
    EXPECT_EQ(provider->recommendationRequests, 2);
    // False is enough to free a load that is still running: the next request goes out without the
    // clock being moved.
    controller->cancelRecommendations(false);
    EXPECT_EQ(controller->recommendationState(), State::idle());
    runtime.runUntilIdle();
    controller->prepareRecommendations(true);
    runtime.runUntilIdle();
    EXPECT_EQ(provider->recommendationRequests, 3);

    provider->recommendationDelay = 0s;
    provider->recommendationError = std::make_exception_ptr(WorkspaceNativeError("服务暂不可用，请稍后重试。"));
    // The third load is still asleep with its old delay of ten seconds. It must be cancelled
    // first, or the next request would be ignored as already running.
    controller->cancelRecommendations(true);
    runtime.runUntilIdle();
    controller->prepareRecommendations(true);
    runtime.runUntilIdle();
    EXPECT_EQ(controller->recommendationState(), State::failed("服务暂不可用，请稍后重试。"));
}

TEST_F(MusicControllerTests, RevokedAccessDropsEverythingShownWithItsText) {
    connectWith(songs(50));
    provider->recommended = {.songs = songs(2), .source = WorkspaceMusicRecommendations::Source::charts};
    controller->prepareRecommendations(true);
    runtime.runUntilIdle();
    provider->snapshot = {.title = "Now", .artist = "", .artwork = {}, .seconds = 1, .isPlaying = true, .hasCurrentEntry = true, .controls = {}, .playerName = {}};
    // This refresh happens while access still holds, so there is a track on show for the
    // revocation to clear.
    controller->refreshPlayback();
    provider->status = Status::denied;
    // The refresh checks the access status itself. Finding it denied, it clears the songs,
    // recommendations and playback together and sets the text that says access was withdrawn.
    controller->refreshPlayback();
    EXPECT_FALSE(controller->connected());
    EXPECT_TRUE(controller->songs().empty());
    EXPECT_FALSE(controller->canLoadMoreLibrary());
    EXPECT_EQ(controller->recommendations(), WorkspaceMusicRecommendations::empty());
    EXPECT_EQ(controller->playback(), WorkspaceMusicPlayback::idle());
    EXPECT_EQ(controller->displayTitle(), "尚未播放");
    EXPECT_EQ(controller->state(), State::unavailable("Apple Music 访问已撤销，请重新连接并检查系统隐私设置。"));

    // Found authorised again by a caller: connected without asking.
    provider->status = Status::authorized;
    controller->adoptExistingAuthorization();
    EXPECT_TRUE(controller->connected());
}

// A player found before it said it has a track list: the next poll
// announces what it offers now, though nothing plays, so the card offers
// its library; polls that find nothing new announce nothing.
TEST_F(MusicControllerTests, APollAnnouncesWhatTheProviderOffersOnceItChanges) {
    // Set before adopting the authorization, so the service without a track list is the one the
    // controller knows first.
    provider->offered = &WorkspaceMusicService::mediaPlayer();
    int announced = 0;
    controller->setOnChange([&] { ++announced; });
    controller->adoptExistingAuthorization();
    ASSERT_TRUE(controller->connected());
    // Adopting the authorization announces once by itself; the later counts build on this one.
    ASSERT_EQ(announced, 1);
    controller->refreshPlayback();
    EXPECT_EQ(announced, 1);
    // Nothing else changes between the two refreshes, so the second announcement can only come
    // from the different service.
    provider->offered = &WorkspaceMusicService::mediaPlayerWithTrackList();
    controller->refreshPlayback();
    EXPECT_EQ(announced, 2);
    EXPECT_TRUE(controller->service().library);
    controller->refreshPlayback();
    EXPECT_EQ(announced, 2);
}

TEST_F(MusicControllerTests, PlaybackCommandsPassTheirListsAndFlags) {
    connectWith(songs(3));
    // The whole list on show goes along with the chosen song, so three songs are passed and not
    // one.
    start(controller->play(song("s1")));
    EXPECT_EQ(provider->calls.back(), "play:s1:3:library");
    EXPECT_EQ(controller->state(), State::ready());
    provider->pages.push_back({0s, songs(2, "c")});
    start(controller->browse("term", false));
    start(controller->play(song("c0")));
    // After a search the same command passes the two results and marks them as catalogue songs.
    EXPECT_EQ(provider->calls.back(), "play:c0:2:catalogue");

    start(controller->playRecommendation(song("r0"))); // not recommended: ignored
    EXPECT_EQ(provider->calls.back(), "play:c0:2:catalogue");

    // Nothing queued, no suggestion: resume. A suggestion: the recommendations from the first.
    start(controller->togglePlayback());
    EXPECT_EQ(provider->calls.back(), "resume");
    provider->recommended = {.songs = songs(4, "r"), .source = WorkspaceMusicRecommendations::Source::charts};
    controller->prepareRecommendations(true);
    runtime.runUntilIdle();
    start(controller->togglePlayback());
    EXPECT_EQ(provider->calls.back(), "play:r0:4:catalogue");
    start(controller->playRecommendation(song("r2")));
    EXPECT_EQ(provider->calls.back(), "play:r2:4:catalogue");
    // No refresh follows this change. The toggle must read the provider's current state before
    // choosing, otherwise it would start the recommendations again instead of pausing.
    provider->snapshot.isPlaying = true;
    provider->snapshot.hasCurrentEntry = true;
    start(controller->togglePlayback());
    EXPECT_EQ(provider->calls.back(), "pause");
    start(controller->skip(true));
    start(controller->skip(false));
    EXPECT_EQ(provider->calls.back(), "previous");

    // One command at a time; a cancelled one and a failed one say so.
    provider->commandDelay = 5s;
    // The handle is kept because this command is cancelled below while it waits.
    auto running = start(controller->skip(true));
    EXPECT_TRUE(controller->commandBusy());
    start(controller->skip(false));
    // The second skip left no entry, so it was turned away before reaching the provider.
    EXPECT_EQ(provider->calls.back(), "next");
    running.cancel();
    runtime.runUntilIdle();
    // The player may already have acted on the command, so the text sends the user to the actual
    // playback state instead of claiming a result.
    EXPECT_EQ(controller->state(), State::unavailable("播放操作已取消，请以当前播放状态为准。"));
    EXPECT_FALSE(controller->commandBusy());
    provider->commandDelay = 0s;
    // The delay was set back to zero, so the error surfaces within start() and needs no advance.
    provider->commandError = std::make_exception_ptr(WorkspaceNativeError("所选曲目已不在当前列表中，请重新选择。"));
    start(controller->play(song("c1")));
    EXPECT_EQ(controller->state(), State::failed("所选曲目已不在当前列表中，请重新选择。"));

    // Not connected: ignored after a refresh.
    provider->status = Status::notDetermined;
    // The status no longer grants access, so the skip must end without adding to this count.
    const auto calls = provider->calls.size();
    start(controller->skip(true));
    EXPECT_EQ(provider->calls.size(), calls);
}

TEST_F(MusicControllerTests, ADestroyedControllerIsLeftAloneByItsTasks) {
    connectWith({});
    provider->recommendationDelay = 3s;
    // Two tasks are left waiting for three seconds, one for recommendations and one for a search,
    // so both kinds are pending when the controller goes.
    controller->prepareRecommendations(true);
    provider->pages.push_back({3s, songs(1)});
    start(controller->browse("x", false));
    // Gives up the fixture's reference. Both waits fall due in the advance that follows, when the
    // tasks must not touch a controller that is gone.
    controller.reset();
    advance(10s);
    // There is no state left to compare; getting here without a crash is the result.
    SUCCEED();
}

} // namespace
} // namespace tessory::app
