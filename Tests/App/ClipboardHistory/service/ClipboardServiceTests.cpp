// The clipboard service over a fixture pasteboard, a real history store and
// real queues: what the page and the tile see after each user action, and
// what the gates refuse.

#include "ClipboardHistory/service/ClipboardService.hpp"

#include "ClipboardHistory/custody/ClipboardOwnKeyCustody.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"
#include "TessoryPlatform/pasteboard/PasteboardFixture.hpp"
#include "TessoryPlatform/pasteboard/PasteboardX11.hpp"
#include "TessoryPlatform/pasteboard/VirtualDisplay.hpp"
#include "TestSupport/DiagnosticSegments.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <limits>
#include <thread>

#include <sqlite3.h>
#include <sys/stat.h>

namespace tessory::clipboard {
namespace {

using namespace std::chrono_literals;

// A thread queue that counts the jobs handed to it.
class CountingWorkQueue final : public platform::SerialWorkQueue {
public:
    explicit CountingWorkQueue(std::string label) : inner_(std::move(label)) {}
    void async(Job job) override {
        ++jobs;
        inner_.async(std::move(job));
    }
    void asyncAfter(std::chrono::nanoseconds delay, Job job) override {
        ++jobs;
        inner_.asyncAfter(delay, std::move(job));
    }
    bool isCurrent() const override { return inner_.isCurrent(); }
    std::atomic<int> jobs{0};

private:
    platform::ThreadSerialWorkQueue inner_;
};

// The main queue: a thread queue that numbers the jobs it runs and can look
// at the service after each (both on its thread).
class MainWorkQueue final : public platform::SerialWorkQueue {
public:
    explicit MainWorkQueue(std::string label) : inner_(std::move(label)) {}
    void async(Job job) override { inner_.async(numbered(std::move(job))); }
    void asyncAfter(std::chrono::nanoseconds delay, Job job) override {
        inner_.asyncAfter(delay, numbered(std::move(job)));
    }
    bool isCurrent() const override { return inner_.isCurrent(); }
    int ran = 0;
    std::function<void()> afterJob;

private:
    Job numbered(Job job) {
        return [this, job = std::move(job)]() mutable {
            ++ran;
            job();
            if (afterJob) afterJob();
        };
    }
    platform::ThreadSerialWorkQueue inner_;
};

class ClipboardServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_unique<storage::ClipboardHistoryStore>(
            folder.path() / "Clipboard" / "v1",
            std::make_shared<ClipboardOwnKeyCustody>(std::make_shared<platform::KeychainMemoryBackend>(),
                                                     "tessory.test.clipboard.encryption.v1"),
            INT64_MAX);
        preferences = std::make_unique<platform::UserDefaults>(folder.path() / "defaults", "tessory.test");
        make();
    }
    void TearDown() override {
        // The service is stopped and waited for, as at the application's
        // end, so no job outlives it; then it goes, and the queues after it.
        std::atomic<bool> ended{false};
        if (!onMain([&] { return service->prepareForTermination([&] { ended = true; }); })) {
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (!ended && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
            EXPECT_TRUE(ended.load());
        }
        onMain([&] {
            service.reset();
            return true;
        });
        // The queues that hand results to the main queue end before it.
        storeQueueOwner.reset();
        noticesOwner.reset();
        metadataOwner.reset();
        metadataDeadlineOwner.reset();
        readOwner.reset();
        readDeadlineOwner.reset();
        mainQueueOwner.reset();
    }

    // `isolatedPerformanceFixture`: the service a benchmark builds.
    void make(bool isolatedPerformanceFixture = false) {
        onMain([&] {
            ClipboardService::Closures closures;
            closures.canInteract = [this] { return interacting.load(); };
            closures.sensitiveInteraction = [this] { return sensitive.load(); };
            closures.applicationActive = [this] { return active.load(); };
            closures.hasKeyWindow = [this] { return keyWindow.load(); };
            closures.canPreviewHome = [this] { return previewingHome.load(); };
            closures.pausesAutomaticCapture = [this] { return pausing.load(); };
            // The panel comes forward: the user works with the history now.
            closures.activateHomeCopy = [this] {
                ++activations;
                if (activates) {
                    interacting = true;
                    service->contextChanged();
                }
            };
            closures.onBusyChange = [this] {
                if (onBusyChange) onBusyChange();
            };
            closures.onChange = [this] {
                const auto& notice = service ? service->state().notice : std::nullopt;
                if (notice && (noticesSaid.empty() || noticesSaid.back() != *notice)) noticesSaid.push_back(*notice);
                if (onChange) onChange();
            };
            service = std::make_unique<ClipboardService>(
                ClipboardService::Collaborators{*board, *store, *preferences, clock,
                                                {mainQueue, storeQueue, notices, metadata, metadataDeadline, read,
                                                 readDeadline},
                                                diagnostics, indexingSlice, indexRestDelay, tickInterval},
                closures, isolatedPerformanceFixture);
            return true;
        });
    }

    bool onMain(const std::function<bool()>& body) {
        std::promise<bool> done;
        mainQueue.async([&] { done.set_value(body()); });
        return done.get_future().get();
    }
    // Ticks the service until `done` holds on the main queue (a bounded wait on real queues).
    bool until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!onMain([&] {
            service->tick();
            return done();
        })) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    // Waits until `done` holds on the main queue without ticking: a tick
    // starts a sample of the clipboard's state, which is work in flight.
    bool settles(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!onMain(done)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    const ClipboardService::State& state() { return service->state(); }
    // Clicks a home row, again when the copy said it did not finish (a
    // privacy reading that missed its deadline, or the reading lane still
    // held by the one that missed it); whether it was copied.
    bool copyHomeUntilCopied(const platform::Uuid& id) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        for (bool first = true; std::chrono::steady_clock::now() < deadline; first = false) {
            // A user clicks again a moment later, not at once.
            if (!first) std::this_thread::sleep_for(100ms);
            // A reading that missed its deadline hides the rows until the next
            // good one: the user waits for the row (a panel not in front shows
            // none, and the click brings it forward).
            until([&] { return state().homeAvailable && !state().homeLoading && !state().busy; });
            // The click's answer is the end of the intent it starts, not a
            // notice's change: each missed reading says the same text.
            const bool started = onMain([&] {
                service->copyHome(id);
                return state().homeCopyPending;
            });
            if (!started) continue;
            if (!until([&] { return !state().homeCopyPending && !state().busy; })) return false;
            if (onMain([&] { return state().notice == "已复制"; })) return true;
        }
        return false;
    }
    // A search for `query` that stays in the store, held behind a job of
    // the store's queue until the answer is set; none when it never got there.
    std::shared_ptr<std::atomic<bool>> searchHeldInTheStore(const std::string& query) {
        auto released = std::make_shared<std::atomic<bool>>(false);
        storeQueue.async([released] {
            while (!*released) std::this_thread::sleep_for(1ms);
        });
        const int queued = storeQueue.jobs;
        onMain([&] {
            service->search(query, std::nullopt, false, false);
            return true;
        });
        // Past the typing's debounce: the search is queued on the store.
        const auto debounced = std::chrono::steady_clock::now() + 300ms;
        if (!settles([&] { return std::chrono::steady_clock::now() > debounced && storeQueue.jobs > queued; })) {
            *released = true;
            return nullptr;
        }
        return released;
    }
    // Automatic saving on, and a copy of `text` whose capture's read waits
    // behind a job of the reader's queue until the answer is set; none when
    // the capture never started.
    std::shared_ptr<std::atomic<bool>> captureHeldInTheReader(const std::string& text) {
        return captureHeldInTheReader([&] { pasteboard.offerText(text); });
    }
    // The same, for what `copy` puts on the clipboard.
    std::shared_ptr<std::atomic<bool>> captureHeldInTheReader(const std::function<void()>& copy) {
        onMain([&] {
            service->setAutomaticRequested(true);
            return true;
        });
        if (!until([&] { return state().automaticEffective && !state().busy && !state().providerBusy; })) return nullptr;
        auto released = std::make_shared<std::atomic<bool>>(false);
        read.async([released] {
            while (!*released) std::this_thread::sleep_for(1ms);
        });
        copy();
        if (!until([&] { return state().busy && state().providerBusy; })) {
            *released = true;
            return nullptr;
        }
        return released;
    }
    // Run on the main queue: the reader's work is done, and its answer waits
    // behind the caller's job of the main queue.
    void readAnswered() {
        std::promise<void> readDone;
        read.async([&] { readDone.set_value(); });
        readDone.get_future().wait();
    }
    // The ways the user ends automatic capture, each run on the main queue.
    struct CaptureEnding {
        const char* name;
        std::function<void()> reset;
    };
    std::vector<CaptureEnding> captureEndings() {
        return {
            {"automatic saving turned off", [this] { service->setAutomaticRequested(false); }},
            {"the panel pausing capture", [this] {
                 pausing = true;
                 service->contextChanged();
             }},
        };
    }
    // Automatic saving on and watching, the list shown, and nothing running.
    void watchingBesideTheList() {
        onMain([&] {
            service->setAutomaticRequested(true);
            service->openList(true);
            return true;
        });
        ASSERT_TRUE(until([&] {
            return state().automaticEffective && state().previewsAvailable && !state().busy &&
                !state().providerBusy && !state().searching;
        }));
    }
    // What any of those endings left is undone: the page is no longer
    // sensitive and the panel no longer pauses capture.
    void captureEndingUndone() {
        sensitive = false;
        pausing = false;
        onMain([&] {
            service->contextChanged();
            return true;
        });
    }
    // Every notice the authority sent so far has been handled on the main queue.
    void noticesHandled() {
        std::promise<void> drained;
        notices.async([&] { drained.set_value(); });
        drained.get_future().wait();
        onMain([] { return true; });
    }
    // Holds the store's next write inside its transaction, past every check
    // of the write's grant, until it is released; or refuses each write as
    // over the history's budget.
    struct CommitGate {
        std::atomic<bool> armed{false};
        std::atomic<bool> reached{false};
        std::atomic<bool> released{false};
        std::atomic<bool> refuses{false};
        // What a refused write fails with.
        std::atomic<storage::ClipboardHistoryStoreError::Case> refusal{
            storage::ClipboardHistoryStoreError::Case::capacity};
    };
    // The service made again over a store whose writes pass `gate`.
    // The service made again over a store of the same history whose writes
    // or file opens go through `hook` (a commit hook or a file opener).
    template <typename Hook>
    void remakeOverAStoreWith(Hook hook) {
        onMain([&] {
            service.reset();
            return true;
        });
        store = std::make_unique<storage::ClipboardHistoryStore>(
            folder.path() / "Clipboard" / "v1",
            std::make_shared<ClipboardOwnKeyCustody>(std::make_shared<platform::KeychainMemoryBackend>(),
                                                     "tessory.test.clipboard.encryption.v1"),
            INT64_MAX, std::move(hook));
        make();
    }
    std::shared_ptr<CommitGate> remakeWithCommitGate() {
        auto gate = std::make_shared<CommitGate>();
        remakeOverAStoreWith(storage::ClipboardHistoryStore::CommitHook([gate] {
                if (gate->refuses) throw storage::ClipboardHistoryStoreError(gate->refusal.load());
                if (!gate->armed.exchange(false)) return;
                gate->reached = true;
                while (!gate->released) std::this_thread::sleep_for(1ms);
            }));
        return gate;
    }
    // Automatic saving on over a history that a sensitive moment closed, with
    // neither the home tile nor a list to open it again: the next capture
    // opens it.
    void automaticSavingOverAClosedHistory() {
        previewingHome = false;
        onMain([&] {
            service->prepareStorage();
            return true;
        });
        ASSERT_TRUE(until([&] { return state().initialized && !state().busy; }));
        sensitive = true;
        onMain([&] {
            service->contextChanged();
            return true;
        });
        ASSERT_TRUE(until([&] { return !store->isOpen() && !state().busy; }));
        sensitive = false;
        onMain([&] {
            service->contextChanged();
            service->setAutomaticRequested(true);
            return true;
        });
        ASSERT_TRUE(until([&] { return state().automaticEffective && !state().busy; }));
    }
    // A new service that records into a started diagnostics log; its folder.
    std::filesystem::path recordDiagnostics() {
        const auto root = folder.path() / "ProductDiagnostics-v1";
        diagnostics = storage::ProductDiagnostics::create(1024, 1 << 20);
        storage::DiagnosticEnvironment environment;
        environment.appVersion.components = {1, 2, 3};
        environment.appBuild.components = {42};
        environment.channel = storage::DiagnosticEnvironment::Channel::fixture;
        environment.operatingSystem.components = {6, 1, 0};
        diagnostics->start(root, environment);
        onMain([&] {
            service.reset();
            return true;
        });
        make();
        return root;
    }
    // Copies each text elsewhere and saves it, one after the other.
    void saveEach(std::initializer_list<const char*> texts) {
        for (const auto* text : texts) {
            pasteboard.offerText(text);
            ASSERT_TRUE(until([&] { return !state().busy && !state().providerBusy; }));
            onMain([&] {
                service->saveCurrent();
                return true;
            });
            ASSERT_TRUE(until([&] { return state().notice == "已保存" && !state().busy; }));
        }
    }
    // Runs `request` on the main queue with the store's answer to it coming
    // back late: the store waits until the main queue is held, and the main
    // queue is held past the clipboard reading's second once the store has
    // answered, as on a busy machine. Returns once the answer is taken.
    void answeredLate(const std::function<void()>& request) {
        std::atomic<bool> holding{false};
        std::atomic<bool> answered{false};
        storeQueue.async([&] {
            while (!holding) std::this_thread::sleep_for(1ms);
        });
        onMain([&] {
            request();
            storeQueue.async([&] { answered = true; });
            mainQueue.async([&] {
                holding = true;
                while (!answered) std::this_thread::sleep_for(1ms);
                std::this_thread::sleep_for(1500ms);
            });
            return true;
        });
        ASSERT_TRUE(settles([&] { return answered && !state().busy; }));
    }
    // The saved texts that match `query`, oldest first; those saved within
    // one millisecond of each other in the order they were copied.
    std::vector<std::string> savedInCopyOrder(const std::string& query, const std::vector<std::string>& copied) {
        auto previews = store->search(query, std::nullopt, false, std::nullopt, 80, false, [] { return true; }).previews;
        const auto copiedAt = [&](const std::string& text) { return std::ranges::find(copied, text) - copied.begin(); };
        std::ranges::stable_sort(previews, [&](const auto& left, const auto& right) {
            if (left.createdAt != right.createdAt) return left.createdAt < right.createdAt;
            return copiedAt(left.preview) < copiedAt(right.preview);
        });
        std::vector<std::string> texts;
        for (const auto& preview : previews) texts.push_back(preview.preview);
        return texts;
    }
    // The history filled directly: "prefix N" for N from 0, a second apart, oldest first.
    void fill(const std::string& prefix, int count) {
        store->open(true, [] { return true; }, [] { return true; });
        for (int index = 0; index < count; ++index) {
            store->append(prefix + " " + std::to_string(index),
                          platform::SystemTime(std::chrono::seconds(1'700'000'000 + index)), [] { return true; },
                          [] { return true; });
        }
        store->close();
    }
    // The service made again over a history an earlier start prepared.
    void restartOverThePreparedHistory(bool previewing = true, bool isolatedPerformanceFixture = false) {
        preferences->set(ClipboardService::kInitializedKey, platform::UserDefaultsValue::boolean(true));
        onMain([&] {
            service.reset();
            return true;
        });
        previewingHome = previewing;
        make(isolatedPerformanceFixture);
    }
    // The history's folder a link to `elsewhere`, which the start refuses.
    void startWithTheHistoryFolderALinkTo(const std::filesystem::path& elsewhere) {
        std::filesystem::create_directories(elsewhere);
        std::filesystem::create_directory_symlink(elsewhere, folder.path() / "Clipboard");
        onMain([&] {
            service->prepareStorage();
            return true;
        });
        ASSERT_TRUE(until([&] { return state().automaticStorageBlocked && !state().busy; }));
    }

    void started() {
        ASSERT_TRUE(onMain([&] {
            service->prepareStorage();
            return true;
        }));
        ASSERT_TRUE(until([&] { return state().initialized && !state().busy; }))
            << state().notice.value_or("") << "|" << state().automaticLimitation.value_or("") << "|"
            << state().automaticStorageBlocked << state().busy;
        ASSERT_TRUE(onMain([&] {
            service->openList(true);
            return true;
        }));
        ASSERT_TRUE(until([&] { return state().previewsAvailable && !state().busy; }));
    }

    tessory::testing::TemporaryDirectory folder{"clipboard-service"};
    platform::SystemClock clock;
    platform::PasteboardFixture pasteboard;
    // What the service reads and writes: the fixture, or a real X clipboard.
    platform::Pasteboard* board = &pasteboard;
    std::unique_ptr<MainWorkQueue> mainQueueOwner = std::make_unique<MainWorkQueue>("clip.main");
    MainWorkQueue& mainQueue = *mainQueueOwner;
    std::unique_ptr<CountingWorkQueue> storeQueueOwner = std::make_unique<CountingWorkQueue>("clip.store");
    CountingWorkQueue& storeQueue = *storeQueueOwner;
    std::unique_ptr<platform::ThreadSerialWorkQueue> noticesOwner = std::make_unique<platform::ThreadSerialWorkQueue>("clip.notices");
    platform::ThreadSerialWorkQueue& notices = *noticesOwner;
    std::unique_ptr<CountingWorkQueue> metadataOwner = std::make_unique<CountingWorkQueue>("clip.meta");
    CountingWorkQueue& metadata = *metadataOwner;
    std::unique_ptr<platform::ThreadSerialWorkQueue> metadataDeadlineOwner = std::make_unique<platform::ThreadSerialWorkQueue>("clip.metadead");
    platform::ThreadSerialWorkQueue& metadataDeadline = *metadataDeadlineOwner;
    std::unique_ptr<platform::ThreadSerialWorkQueue> readOwner = std::make_unique<platform::ThreadSerialWorkQueue>("clip.read");
    platform::ThreadSerialWorkQueue& read = *readOwner;
    std::unique_ptr<platform::ThreadSerialWorkQueue> readDeadlineOwner = std::make_unique<platform::ThreadSerialWorkQueue>("clip.readdead");
    platform::ThreadSerialWorkQueue& readDeadline = *readDeadlineOwner;
    std::unique_ptr<storage::ClipboardHistoryStore> store;
    std::unique_ptr<platform::UserDefaults> preferences;
    std::atomic<bool> interacting{true};
    std::atomic<bool> sensitive{false};
    std::atomic<bool> active{true};
    std::atomic<bool> keyWindow{true};
    std::atomic<bool> previewingHome{true};
    // Whether the panel pauses automatic capture.
    std::atomic<bool> pausing{false};
    // Whether bringing the panel forward for a home copy takes.
    std::atomic<bool> activates{true};
    std::atomic<int> activations{0};
    std::shared_ptr<storage::ProductDiagnostics> diagnostics;
    // How far a list or search builds the search index before it answers.
    std::chrono::nanoseconds indexingSlice = 50ms;
    std::chrono::nanoseconds indexRestDelay = 20s;
    // The service's own repeating tick; off, each test ticks by hand.
    std::chrono::nanoseconds tickInterval = 0ns;
    // Called on the main queue after each change of the service's state, as the page is.
    std::function<void()> onChange;
    // Called on the main queue at each re-evaluation of the service's work, as the panel is.
    std::function<void()> onBusyChange;
    // Each notice as it was said, on the main queue: one said and hidden
    // again between two looks is still heard.
    std::vector<std::string> noticesSaid;
    std::unique_ptr<ClipboardService> service;
};

// Every clipboard event recorded, as "operation/outcome/failure", in order.
std::vector<std::string> clipboardEvents(storage::ProductDiagnostics& recorder, const std::filesystem::path& root) {
    recorder.flush();
    std::vector<std::string> events;
    for (const auto& event : tessory::testing::recordedDiagnosticEvents(root)) {
        if (event.at("module") != "clipboard") continue;
        events.push_back(event.at("operation").get<std::string>() + "/" + event.at("outcome").get<std::string>() +
                         "/" + event.at("failure").get<std::string>());
    }
    return events;
}

TEST_F(ClipboardServiceTest, AFirstStartPreparesAndWaitsForTheUserBeforeCapturing) {
    EXPECT_FALSE(state().initialized);
    EXPECT_FALSE(state().automaticRequested);
    EXPECT_EQ(service->status(), "正在准备文字历史");
    EXPECT_EQ(service->permissionStatus(), "系统权限未获取");
    started();
    EXPECT_EQ(preferences->boolean(ClipboardService::kInitializedKey), true);
    EXPECT_EQ(state().savedItemCount, 0);
    EXPECT_EQ(service->status(), "自动保存已暂停");
    // Copies elsewhere are not captured while the user has not turned capture on.
    pasteboard.offerText("not yet");
    for (int tick = 0; tick < 5; ++tick) until([] { return true; });
    EXPECT_EQ(state().savedItemCount, 0);
    // The desktop's clipboard has no read-permission setting.
    EXPECT_EQ(service->permissionStatus(), "此系统不提供读取许可状态");
}

// The tick repeats by itself from the making until the stop, also while the
// panel is away and automatic saving is off: the clipboard's reading stays
// current, so the page opened after a quiet stretch finds it good rather
// than a lapsed one that withdraws the history and says the state is lost.
TEST_F(ClipboardServiceTest, TheTickRunsWhileIdleSoThePageOpenedAfterAQuietStretchFindsTheReadingCurrent) {
    tickInterval = 500ms;
    interacting = false;
    previewingHome = false;
    const auto root = recordDiagnostics();
    std::vector<std::string> said;
    ASSERT_TRUE(onMain([&] {
        onChange = [&] {
            said.push_back(service->status());
            if (state().automaticLimitation) said.push_back(*state().automaticLimitation);
        };
        service->prepareStorage();
        return true;
    }));
    // Ticked by hand too, as while the history opens: a reading is taken.
    ASSERT_TRUE(until([&] { return state().initialized && !state().busy && !state().automaticRequested; }));
    for (int tick = 0; tick < 3; ++tick) until([] { return true; });
    // A quiet stretch well past a reading's second, nobody ticking by hand.
    const int sampledBefore = metadata.jobs;
    std::this_thread::sleep_for(1600ms);
    EXPECT_GE(metadata.jobs - sampledBefore, 2) << "the tick stopped while idle";
    interacting = true;
    ASSERT_TRUE(onMain([&] {
        service->contextChanged();
        service->openList(true);
        return true;
    }));
    ASSERT_TRUE(until([&] { return state().previewsAvailable && !state().busy; }));
    for (int tick = 0; tick < 3; ++tick) until([] { return true; });
    const auto events = clipboardEvents(*diagnostics, root);
    EXPECT_EQ(std::ranges::count(events, "capture/unavailable/sourceChanged"), 0);
    onMain([&] {
        onChange = nullptr;
        return true;
    });
    EXPECT_EQ(std::ranges::count(said, "剪贴板状态暂不可用，等待重新读取"), 0);
    EXPECT_FALSE(onMain([&] { return service->privacyBlocked(); }));
    // Stopped, the tick ends: no sample is taken after the stop.
    std::atomic<bool> ended{false};
    if (!onMain([&] { return service->prepareForTermination([&] { ended = true; }); })) {
        ASSERT_TRUE(settles([&] { return ended.load(); }));
    }
    std::this_thread::sleep_for(100ms);
    const int sampledAtTheStop = metadata.jobs;
    std::this_thread::sleep_for(1100ms);
    EXPECT_EQ(metadata.jobs, sampledAtTheStop);
}

// The lane keeps a reading current by itself only while the user or
// automatic saving rests on one: once the panel goes away, nothing samples
// between ticks (here nobody ticks), as soon as the history hears of it.
TEST_F(ClipboardServiceTest, TheReadingIsKeptCurrentBetweenTicksOnlyWhileSomethingRestsOnIt) {
    started();
    const auto samplesOver = [&](std::chrono::milliseconds stretch) {
        const int before = metadata.jobs;
        std::this_thread::sleep_for(stretch);
        return metadata.jobs - before;
    };
    // In front, the history shown: the lane samples while the ticks are late.
    EXPECT_GE(samplesOver(1300ms), 1);
    interacting = false;
    onMain([&] {
        service->contextChanged();
        return true;
    });
    // Past a reading the lane had already begun.
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(samplesOver(1300ms), 0);
}

// What each stored preference reads as when the service is made. Automatic
// saving is the user's own choice on this desktop (no system permission
// stands for it): only a stored Boolean true turns it on.
TEST_F(ClipboardServiceTest, StoredPreferencesReadAsTheyAreMeant) {
    using Value = platform::UserDefaultsValue;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string_view, Value>> stored;
        bool initialized;
        bool automaticRequested;
        std::int64_t skippedEvents;
        const char* status;
    };
    const auto automatic = ClipboardService::kAutomaticRequestedKey;
    const auto initialized = ClipboardService::kInitializedKey;
    const auto skipped = ClipboardService::kSkippedEventsKey;
    const std::vector<Case> cases = {
        {"nothing stored", {}, false, false, 0, "正在准备文字历史"},
        {"automatic saving off", {{automatic, Value::boolean(false)}}, false, false, 0, "正在准备文字历史"},
        {"automatic saving on", {{automatic, Value::boolean(true)}}, false, true, 0, "正在准备文字历史"},
        {"automatic saving as text", {{automatic, Value::string("true")}}, false, false, 0, "正在准备文字历史"},
        {"automatic saving as a number", {{automatic, Value::integer(1)}}, false, false, 0, "正在准备文字历史"},
        {"a prepared history", {{initialized, Value::boolean(true)}}, true, false, 0, "自动保存已暂停"},
        {"a prepared history with automatic saving",
         {{initialized, Value::boolean(true)}, {automatic, Value::boolean(true)}},
         true,
         true,
         0,
         "自动保存尚未启动"},
        {"a prepared history as text", {{initialized, Value::string("true")}}, false, false, 0, "正在准备文字历史"},
        {"skipped events", {{skipped, Value::integer(7)}}, false, false, 7, "正在准备文字历史"},
        {"a negative skipped count", {{skipped, Value::integer(-3)}}, false, false, 0, "正在准备文字历史"},
        {"the largest skipped count",
         {{skipped, Value::integer(std::numeric_limits<std::int64_t>::max())}},
         false,
         false,
         std::numeric_limits<std::int64_t>::max(),
         "正在准备文字历史"},
        {"a skipped count as text", {{skipped, Value::string("5")}}, false, false, 0, "正在准备文字历史"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        onMain([&] {
            service.reset();
            return true;
        });
        for (const auto key : {automatic, initialized, skipped}) preferences->removeObject(key);
        for (const auto& [key, value] : row.stored) preferences->set(key, value);
        make();
        onMain([&] {
            EXPECT_EQ(state().initialized, row.initialized);
            EXPECT_EQ(state().automaticRequested, row.automaticRequested);
            EXPECT_EQ(state().skippedEvents, row.skippedEvents);
            EXPECT_EQ(service->status(), row.status);
            // Nothing has read the clipboard's state yet.
            EXPECT_EQ(service->permissionStatus(), "系统权限未获取");
            EXPECT_TRUE(service->privacyBlocked());
            return true;
        });
    }
    // The first tick's reading of the clipboard's state lifts the block.
    EXPECT_TRUE(until([&] { return !service->privacyBlocked(); }));
    EXPECT_EQ(service->permissionStatus(), "此系统不提供读取许可状态");
}

// Reading the clipboard without the user waits for the system's permission
// too: until the first reading has told it, the permission is unknown and
// nothing may be read, even with a prepared history and automatic saving on.
TEST_F(ClipboardServiceTest, AutomaticReadingWaitsForTheFirstReadingOfThePermission) {
    preferences->set(ClipboardService::kAutomaticRequestedKey, platform::UserDefaultsValue::boolean(true));
    restartOverThePreparedHistory();
    onMain([&] {
        EXPECT_EQ(service->permissionStatus(), "系统权限未获取");
        EXPECT_FALSE(service->automaticEnvironmentAllowed());
        return true;
    });
    ASSERT_TRUE(until([&] { return !service->privacyBlocked(); }));
    onMain([&] {
        EXPECT_EQ(service->permissionStatus(), "此系统不提供读取许可状态");
        EXPECT_TRUE(service->automaticEnvironmentAllowed());
        return true;
    });
}

// The permission the last reading of the clipboard's state reported is
// published: unknown until the first reading, then what it said (this
// desktop's clipboard offers no read-permission setting), told to observers.
TEST_F(ClipboardServiceTest, TheLastReportedReadPermissionIsPublished) {
    restartOverThePreparedHistory();
    std::vector<ClipboardReadPermission> told{ClipboardReadPermission::unknown};
    onMain([&] {
        EXPECT_EQ(state().readPermission, ClipboardReadPermission::unknown);
        onChange = [&] {
            if (told.back() != state().readPermission) told.push_back(state().readPermission);
        };
        return true;
    });
    ASSERT_TRUE(until([&] { return state().readPermission != ClipboardReadPermission::unknown; }));
    onMain([&] {
        onChange = nullptr;
        EXPECT_EQ(state().readPermission, ClipboardReadPermission::legacyUnavailable);
        EXPECT_EQ(service->permissionStatus(), "此系统不提供读取许可状态");
        return true;
    });
    EXPECT_EQ(told, (std::vector{ClipboardReadPermission::unknown, ClipboardReadPermission::legacyUnavailable}));
}

// What the settings say of each permission; a fixture says it is one whatever the permission.
TEST(ClipboardPermissionStatus, EachPermissionHasItsText) {
    using Permission = ClipboardReadPermission;
    const struct {
        Permission permission;
        bool fixture;
        const char* text;
    } cases[] = {
        {Permission::alwaysAllow, false, "系统允许读取"},
        {Permission::ask, false, "手动读取时由系统询问"},
        {Permission::systemDefault, false, "手动读取时由系统询问"},
        {Permission::deny, false, "系统限制读取；手动粘贴由系统判定"},
        {Permission::legacyUnavailable, false, "此系统不提供读取许可状态"},
        {Permission::unknown, false, "系统权限未获取"},
        {Permission::alwaysAllow, true, "隔离性能样本"},
        {Permission::unknown, true, "隔离性能样本"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.text) + (row.fixture ? " (fixture)" : ""));
        EXPECT_EQ(clipboardPermissionStatus(row.permission, row.fixture), row.text);
    }
}

// The panel hears of the service's work at every re-evaluation: as a save
// takes the history (busy already) and as it gives it back (busy no more),
// and not for a change that is no re-evaluation (the home's scroll place).
TEST_F(ClipboardServiceTest, ThePanelHearsOfTheWorkAsItBeginsAndEnds) {
    started();
    pasteboard.offerText("told");
    ASSERT_TRUE(until([&] { return !state().busy && !state().providerBusy; }));
    std::vector<bool> busyWhenTold;
    onMain([&] {
        onBusyChange = [&] { busyWhenTold.push_back(state().busy); };
        service->saveCurrent();
        EXPECT_EQ(busyWhenTold, std::vector<bool>{true}) << "told as the save began";
        return true;
    });
    ASSERT_TRUE(until([&] { return state().notice == "已保存" && !state().busy; }));
    onMain([&] {
        EXPECT_FALSE(busyWhenTold.back()) << "told once the save ended";
        return true;
    });
    ASSERT_TRUE(until([&] { return state().homeAvailable && state().homeItems.size() == 1 && !state().homeLoading; }));
    onMain([&] {
        busyWhenTold.clear();
        int published = 0;
        onChange = [&] { ++published; };
        service->rememberHomeScrollItem(state().homeItems.front().id);
        EXPECT_EQ(published, 1) << "the scroll place is published";
        EXPECT_TRUE(busyWhenTold.empty()) << "but it is no re-evaluation";
        onChange = nullptr;
        onBusyChange = nullptr;
        return true;
    });
}

// The home's rows may show only while the panel lets the home preview them.
TEST_F(ClipboardServiceTest, TheHomeHasAVisibleContextOnlyWhileThePanelPreviewsIt) {
    restartOverThePreparedHistory();
    for (const bool previewing : {true, false, true}) {
        previewingHome = previewing;
        onMain([&] {
            service->contextChanged();
            EXPECT_EQ(service->homeHasVisibleContext(), previewing) << previewing;
            return true;
        });
    }
}

// Turning automatic saving on waits only for work that holds the history:
// a search still waiting out the typing holds nothing yet, one in the store
// or a list operation does; turning it off is applied either way.
TEST_F(ClipboardServiceTest, AutomaticSavingTurnsOnOnlyWhileNothingHoldsTheHistory) {
    started();
    ASSERT_NO_FATAL_FAILURE(saveEach({"searched for"}));
    ASSERT_TRUE(until([&] { return state().previewsAvailable && !state().busy && !state().searching; }));
    // Typed: the search waits out the typing, nothing in the store yet.
    EXPECT_TRUE(onMain([&] {
        service->search("searched", std::nullopt, false, false);
        const bool waiting = state().searching;
        service->setAutomaticRequested(true);
        return waiting && state().automaticRequested;
    })) << "turning on was refused beside a search that holds nothing yet";
    onMain([&] {
        service->setAutomaticRequested(false);
        service->openList(false);
        return true;
    });
    ASSERT_TRUE(until([&] { return state().previewsAvailable && !state().busy && !state().searching; }));

    const auto released = searchHeldInTheStore("searched");
    ASSERT_TRUE(released);
    const bool turnedOn = onMain([&] {
        service->setAutomaticRequested(true);
        return state().automaticRequested;
    });
    *released = true;
    EXPECT_FALSE(turnedOn) << "turned on beside a search in the store";
    ASSERT_TRUE(until([&] { return !state().searching && !state().busy; }));

    // A list operation held in the store: off is applied, on again is not.
    onMain([&] {
        service->setAutomaticRequested(true);
        return true;
    });
    ASSERT_TRUE(until([&] { return state().automaticRequested && !state().busy && !state().providerBusy; }));
    const auto held = std::make_shared<std::atomic<bool>>(false);
    storeQueue.async([held] {
        while (!*held) std::this_thread::sleep_for(1ms);
    });
    bool operationRan = false;
    bool turnedOff = false;
    bool turnedOnAgain = false;
    onMain([&] {
        service->clear();
        operationRan = state().busy;
        service->setAutomaticRequested(false);
        turnedOff = !state().automaticRequested;
        service->setAutomaticRequested(true);
        turnedOnAgain = state().automaticRequested;
        return true;
    });
    *held = true;
    EXPECT_TRUE(operationRan);
    EXPECT_TRUE(turnedOff) << "turning off waited for the list operation";
    EXPECT_FALSE(turnedOnAgain) << "turned on beside a list operation";
    EXPECT_TRUE(until([&] { return !state().busy; }));
}

// The page opened on a fresh start, ticked at the application's pace: the
// tick keeps a reading of the clipboard's state current, so the list stays
// shown and nothing says the state is unavailable, automatic saving off.
TEST_F(ClipboardServiceTest, AShownPageStaysAvailableWhileTheApplicationTicks) {
    // The page opens the history, and asks for its list once it is ready,
    // as its model does.
    onMain([&] {
        service->prepareStorage();
        return true;
    });
    bool asked = false;
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < deadline) {
        onMain([&] {
            service->tick();
            if (!asked && state().initialized && !state().busy) {
                asked = true;
                service->openList(false);
            }
            return true;
        });
        std::this_thread::sleep_for(500ms);
    }
    EXPECT_TRUE(asked);
    ASSERT_TRUE(settles([&] { return !state().busy; }));
    EXPECT_TRUE(state().initialized);
    EXPECT_FALSE(state().automaticStorageBlocked);
    EXPECT_EQ(state().automaticLimitation, std::nullopt) << *state().automaticLimitation;
    EXPECT_EQ(state().notice, std::nullopt);
    EXPECT_TRUE(state().previewsAvailable);
}

// Termination closes the store for good: a privacy withdrawal or a sensitive
// moment that arrives afterwards queues no store work, which would otherwise
// run into queues the owner is already taking down.
TEST_F(ClipboardServiceTest, NothingReachesTheStoreAfterTermination) {
    started();
    std::atomic<bool> ended{false};
    if (!onMain([&] { return service->prepareForTermination([&] { ended = true; }); })) {
        ASSERT_TRUE(until([&] { return ended.load(); }));
    }
    const int before = storeQueue.jobs.load();
    sensitive = true;
    onMain([&] {
        service->contextChanged();
        service->tick();
        return true;
    });
    for (int tick = 0; tick < 5; ++tick) until([] { return true; });
    EXPECT_EQ(storeQueue.jobs.load(), before);
    EXPECT_TRUE(onMain([&] { return service->prepareForTermination([] {}); }));
}

// A reading of the clipboard's state that comes back after the stop changes
// nothing the page or the log would show, and the stop completes once it is in.
TEST_F(ClipboardServiceTest, AReadingThatComesBackAfterTheStopChangesNothing) {
    const auto root = recordDiagnostics();
    started();
    // The lane is held, so the reading the tick asks for comes back late.
    const auto released = std::make_shared<std::atomic<bool>>(false);
    metadata.async([released] {
        while (!*released) std::this_thread::sleep_for(1ms);
    });
    std::atomic<bool> ended{false};
    std::optional<std::string> limitationAtTheStop;
    bool listAtTheStop = true;
    const bool stoppedAtOnce = onMain([&] {
        service->tick();
        const bool atOnce = service->prepareForTermination([&] { ended = true; });
        limitationAtTheStop = state().automaticLimitation;
        listAtTheStop = state().previewsAvailable;
        return atOnce;
    });
    const auto eventsAtTheStop = clipboardEvents(*diagnostics, root);
    *released = true;
    EXPECT_FALSE(stoppedAtOnce) << "no reading was on its way at the stop";
    ASSERT_TRUE(settles([&] { return ended.load(); }));
    EXPECT_EQ(state().automaticLimitation, limitationAtTheStop) << state().automaticLimitation.value_or("");
    EXPECT_EQ(state().previewsAvailable, listAtTheStop);
    EXPECT_EQ(clipboardEvents(*diagnostics, root), eventsAtTheStop);
}

TEST_F(ClipboardServiceTest, SavingSearchingAndEditingTheHistory) {
    started();
    pasteboard.offerText("Hello clipboard");
    onMain([&] {
        service->saveCurrent();
        return true;
    });
    ASSERT_TRUE(until([&] { return state().notice == "已保存" && !state().busy; }));
    EXPECT_EQ(state().savedItemCount, 1);
    ASSERT_EQ(state().items.size(), 1u);
    const auto id = state().items[0].id;
    // The home tile lists it too, ready to be clicked.
    ASSERT_TRUE(until([&] { return state().homeAvailable && state().homeItems.size() == 1 && !state().busy; }));
    const auto tile = service->homeTile(product::ProductLanguage::simplifiedChinese);
    ASSERT_EQ(tile.rows.size(), 1u);
    EXPECT_EQ(tile.rows[0].text, "Hello clipboard");
    EXPECT_TRUE(tile.rowsEnabled);

    onMain([&] {
        service->search("HELLO", std::nullopt, false, false);
        return true;
    });
    ASSERT_TRUE(until([&] { return !state().searching; }));
    EXPECT_EQ(state().totalMatches, 1);

    onMain([&] {
        service->setFavorite(id, true);
        return true;
    });
    // The favourite reloads the home tile; a copy waits for that read.
    ASSERT_TRUE(until([&] {
        return !state().busy && !state().items.empty() && state().items[0].favorite && !state().homeLoading;
    }));

    // Copy back: the full text in one write, and not captured again.
    ASSERT_TRUE(onMain([&] { return service->copy(id); }));
    ASSERT_TRUE(until([&] { return state().notice == "已复制" && !state().busy; }));
    EXPECT_EQ(pasteboard.content().at("UTF8_STRING"), "Hello clipboard");

    onMain([&] {
        service->deleteItem(id);
        return true;
    });
    ASSERT_TRUE(until([&] { return !state().busy && state().items.empty(); }));
    EXPECT_EQ(state().savedItemCount, 0);
}

TEST_F(ClipboardServiceTest, RefusedCopiesAndSavesShowTheirReasons) {
    started();
    const struct {
        std::map<std::string, std::string> content;
        std::string notice;
    } cases[] = {
        {{{"UTF8_STRING", "pw"}, {"x-kde-passwordManagerHint", "secret"}}, "敏感或临时内容已跳过"},
        {{{"UTF8_STRING", std::string(1'048'577, 'a')}}, "内容超过 1 MiB，未保存"},
        {{{"image/png", "png"}}, "未取得可保存的文字或链接"},
    };
    for (const auto& [content, notice] : cases) {
        // A read's job may still be ending after its answer: a save starts only on a free reader.
        ASSERT_TRUE(until([&] { return !state().busy && !state().providerBusy; }));
        pasteboard.offer(content);
        onMain([&] {
            service->saveCurrent();
            return true;
        });
        EXPECT_TRUE(until([&] { return state().notice == notice && !state().busy; })) << notice;
    }
    EXPECT_EQ(state().savedItemCount, 0);
}

TEST_F(ClipboardServiceTest, AutomaticCaptureRunsOnceTheUserTurnsItOn) {
    started();
    onMain([&] {
        service->setAutomaticRequested(true);
        return true;
    });
    EXPECT_EQ(preferences->boolean(ClipboardService::kAutomaticRequestedKey), true);
    ASSERT_TRUE(until([&] { return service->permissionStatus() == "此系统不提供读取许可状态"; }));
    // A baseline first, then the copy.
    ASSERT_TRUE(until([&] { return state().automaticEffective; }));
    pasteboard.offerText("captured automatically");
    ASSERT_TRUE(until([&] { return state().savedItemCount == 1; })) << "skipped " << state().skippedEvents;
    // Turned off: nothing more is taken.
    onMain([&] {
        service->setAutomaticRequested(false);
        return true;
    });
    pasteboard.offerText("after off");
    for (int tick = 0; tick < 5; ++tick) until([] { return true; });
    EXPECT_EQ(state().savedItemCount, 1);
}

// Copies made while the main thread is held (a page drawn after each save,
// on a loaded machine): the next sample finds only the last, and that one
// is saved once; nothing counts as skipped.
TEST_F(ClipboardServiceTest, OfCopiesMadeWhileTheMainThreadIsHeldTheLastIsSaved) {
    started();
    onMain([&] {
        service->setAutomaticRequested(true);
        return true;
    });
    ASSERT_TRUE(until([&] { return state().automaticEffective && !state().busy; }));
    const std::vector<std::string> texts{"held first", "held second", "held third"};
    onMain([&] {
        for (const auto& text : texts) pasteboard.offerText(text);
        return true;
    });
    ASSERT_TRUE(until([&] { return state().savedItemCount == 1 && !state().busy; }))
        << "saved " << state().savedItemCount.value_or(-1) << ", skipped " << state().skippedEvents;
    for (int tick = 0; tick < 5; ++tick) until([] { return true; });
    EXPECT_EQ(state().savedItemCount, 1);
    EXPECT_EQ(state().skippedEvents, 0);
    EXPECT_EQ(savedInCopyOrder("held", texts), std::vector<std::string>{"held third"});
}

// A history that opens with automatic saving asked for samples the
// clipboard at once: without a tick its first reading sets the baseline and
// automatic saving runs.
TEST_F(ClipboardServiceTest, AStartupThatCompletesSamplesTheClipboardAtOnce) {
    // A history made and automatic saving asked for, then the next start.
    started();
    onMain([&] {
        service->setAutomaticRequested(true);
        return true;
    });
    ASSERT_TRUE(until([&] { return state().automaticEffective && !state().busy; }));
    std::atomic<bool> ended{false};
    if (!onMain([&] { return service->prepareForTermination([&] { ended = true; }); })) {
        ASSERT_TRUE(settles([&] { return ended.load(); }));
    }
    onMain([&] {
        service.reset();
        return true;
    });
    store->close();
    make();
    ASSERT_TRUE(onMain([&] { return state().initialized && state().automaticRequested && !state().automaticEffective; }));
    onMain([&] {
        service->prepareStorage();
        return true;
    });
    ASSERT_TRUE(settles([&] { return !state().busy && state().savedItemCount.has_value(); }));
    EXPECT_TRUE(settles([&] { return state().automaticEffective; })) << "no sample before the next tick";
}

// Turned on, automatic saving reads the clipboard at once: no tick passes
// and it runs; turned off, nothing is read.
TEST_F(ClipboardServiceTest, TurningAutomaticSavingOnReadsTheClipboardAtOnce) {
    started();
    onMain([&] {
        service->setAutomaticRequested(false);
        return true;
    });
    ASSERT_TRUE(settles([&] { return !service->updateInstallationBlockReason() && !state().automaticEffective; }));
    const int before = metadata.jobs.load();
    onMain([&] {
        service->setAutomaticRequested(false);
        return true;
    });
    EXPECT_EQ(metadata.jobs.load(), before) << "turned off, it read the clipboard";
    onMain([&] {
        service->setAutomaticRequested(true);
        return true;
    });
    EXPECT_TRUE(settles([&] { return state().automaticEffective; }));
    EXPECT_GT(metadata.jobs.load(), before);
    EXPECT_TRUE(onMain([&] { return service->status() == "自动保存已开启"; }));
}

// Switching automatic saving on or off withdraws the list on display at
// once; opened again, it loads again.
TEST_F(ClipboardServiceTest, SwitchingAutomaticSavingHidesTheShownList) {
    started();
    ASSERT_NO_FATAL_FAILURE(saveEach({"shown before the switch"}));
    for (const bool requested : {true, false}) {
        SCOPED_TRACE(requested ? "turned on" : "turned off");
        ASSERT_TRUE(until([&] {
            return state().previewsAvailable && !state().items.empty() && !state().busy && !state().providerBusy &&
                !state().searching;
        }));
        const bool hidden = onMain([&] {
            service->setAutomaticRequested(requested);
            return state().automaticRequested == requested && !state().previewsAvailable && state().items.empty();
        });
        EXPECT_TRUE(hidden);
        onMain([&] {
            service->openList(true);
            return true;
        });
    }
    ASSERT_TRUE(until([&] { return state().previewsAvailable && state().items.size() == 1 && !state().busy; }));
}

// Opening the list empties what was shown at once and loads it only once
// the main queue has turned, never inside the step that opened it.
TEST_F(ClipboardServiceTest, OpeningTheListLoadsItOnceTheMainQueueTurns) {
    started();
    ASSERT_NO_FATAL_FAILURE(saveEach({"listed"}));
    ASSERT_TRUE(until([&] { return state().previewsAvailable && state().items.size() == 1 && !state().busy; }));
    // No reading of the clipboard's state in flight: a load could start now.
    ASSERT_TRUE(settles([&] { return !state().busy && !state().providerBusy && !state().searching; }));
    std::promise<void> sampled;
    metadata.async([&] { sampled.set_value(); });
    sampled.get_future().wait();
    const bool loadedAtOnce = onMain([&] {
        service->openList(false);
        return state().busy || state().previewsAvailable;
    });
    EXPECT_FALSE(loadedAtOnce);
    ASSERT_TRUE(until([&] { return state().previewsAvailable && state().items.size() == 1 && !state().busy; }));
}

// Turned on again while it runs, automatic saving forgets its baseline at
// once and says so until the privacy monitor's next reading sets a new one.
TEST_F(ClipboardServiceTest, TurningAutomaticSavingOnAgainWaitsForANewBaseline) {
    started();
    onMain([&] {
        service->setAutomaticRequested(true);
        return true;
    });
    ASSERT_TRUE(until([&] { return state().automaticEffective && !state().busy && !state().providerBusy; }));
    const bool effectiveAtOnce = onMain([&] {
        service->setAutomaticRequested(true);
        return state().automaticEffective;
    });
    EXPECT_FALSE(effectiveAtOnce);
    ASSERT_TRUE(until([&] { return state().automaticEffective; }));
}

// Beside a search in the store, a good reading takes no new baseline for a
// lost one: automatic saving stays not yet started until the search ends,
// and the first reading after it takes the clipboard as it then is, the
// text copied meanwhile included. Over a standing baseline, a copy beside a
// search is saved once the search ends.
TEST_F(ClipboardServiceTest, ALostBaselineIsTakenAgainOnlyOnceTheSearchBesideItEnds) {
    started();
    ASSERT_NO_FATAL_FAILURE(watchingBesideTheList());
    auto search = searchHeldInTheStore("copied");
    ASSERT_TRUE(search);
    // A reading that misses its deadline drops the baseline.
    const auto metadataHeld = std::make_shared<std::atomic<bool>>(false);
    metadata.async([metadataHeld] {
        while (!*metadataHeld) std::this_thread::sleep_for(1ms);
    });
    const bool missed = until([&] {
        return state().automaticLimitation == "剪贴板状态暂不可用，等待重新读取" && !state().automaticEffective;
    });
    pasteboard.offerText("copied while waiting for a baseline");
    *metadataHeld = true;
    // Looked at in the turn of the main queue in which a good reading lifts
    // the missed one, the search still in the store.
    bool effectiveBesideTheSearch = true;
    std::string statusBesideTheSearch;
    const bool readAgain = until([&] {
        if (state().automaticLimitation.has_value()) return false;
        effectiveBesideTheSearch = state().automaticEffective;
        statusBesideTheSearch = service->status();
        return true;
    });
    *search = true;
    ASSERT_TRUE(missed);
    ASSERT_TRUE(readAgain) << state().automaticLimitation.value_or("");
    EXPECT_FALSE(effectiveBesideTheSearch) << "a baseline was taken beside the search";
    EXPECT_EQ(statusBesideTheSearch, "自动保存尚未启动");
    ASSERT_TRUE(until([&] {
        return state().automaticEffective && state().previewsAvailable && !state().searching && !state().busy &&
            !state().providerBusy;
    }));
    EXPECT_TRUE(onMain([&] { return service->status() == "自动保存已开启"; }));

    // The baseline stands: a copy beside a search waits for it, then is saved.
    search = searchHeldInTheStore("copied");
    ASSERT_TRUE(search);
    pasteboard.offerText("copied beside a search");
    const int sampled = metadata.jobs.load();
    const bool heldBack =
        until([&] { return metadata.jobs.load() > sampled + 2 && state().savedItemCount.value_or(0) == 0; });
    *search = true;
    EXPECT_TRUE(heldBack);
    ASSERT_TRUE(until([&] { return state().savedItemCount == 1 && !state().busy && !state().providerBusy; }))
        << "saved " << state().savedItemCount.value_or(-1) << ", skipped " << state().skippedEvents;
    EXPECT_EQ(state().skippedEvents, 0);
    ASSERT_TRUE(until([&] { return !state().searching && !state().busy; }));
    EXPECT_EQ(savedInCopyOrder("copied", {"copied beside a search"}),
              std::vector<std::string>{"copied beside a search"});
}

TEST_F(ClipboardServiceTest, AFailedCaptureNamesItsLimitationUntilACaptureSucceeds) {
    started();
    onMain([&] {
        service->setAutomaticRequested(true);
        return true;
    });
    ASSERT_TRUE(until([&] { return state().automaticEffective; }));
    pasteboard.offer({{"UTF8_STRING", "pw"}, {"x-kde-passwordManagerHint", "secret"}});
    ASSERT_TRUE(until([&] { return state().skippedEvents == 1; }));
    EXPECT_EQ(state().automaticLimitation, "敏感或临时内容已跳过");
    EXPECT_EQ(service->status(), "敏感或临时内容已跳过");
    EXPECT_FALSE(state().automaticStorageBlocked);

    pasteboard.offerText("a later copy");
    ASSERT_TRUE(until([&] { return state().savedItemCount == 1; }));
    EXPECT_EQ(state().automaticLimitation, std::nullopt);
    EXPECT_EQ(service->status(), "自动保存已开启");
    EXPECT_EQ(state().skippedEvents, 1);
}

// Whatever forgets what automatic capture observed says at once that it
// waits for a new baseline, not at the next tick: the panel pausing
// capture, and the stop.
TEST_F(ClipboardServiceTest, AResetSaysAtOnceThatAutomaticSavingWaitsForABaseline) {
    started();
    onMain([&] {
        service->setAutomaticRequested(true);
        return true;
    });
    ASSERT_TRUE(until([&] { return state().automaticEffective && !state().busy; }));
    pausing = true;
    onMain([&] {
        service->contextChanged();
        return true;
    });
    noticesHandled();
    EXPECT_TRUE(onMain([&] { return service->status() == "自动保存尚未启动"; })) << service->status();
    pausing = false;
    ASSERT_TRUE(until([&] { return state().automaticEffective && !state().busy; }));
    EXPECT_TRUE(onMain([&] { return service->status() == "自动保存已开启"; })) << service->status();

    const bool effectiveAfterTheStop = onMain([&] {
        service->prepareForTermination([] {});
        return state().automaticEffective;
    });
    EXPECT_FALSE(effectiveAfterTheStop);
}

// A limitation said before the panel paused capture is cleared by the
// baseline taken once the pause ends, although readings of the clipboard
// answered meanwhile.
TEST_F(ClipboardServiceTest, TheBaselineAfterAPauseClearsAnEarlierLimitation) {
    started();
    onMain([&] {
        service->setAutomaticRequested(true);
        return true;
    });
    ASSERT_TRUE(until([&] { return state().automaticEffective && !state().busy && !state().providerBusy; }));
    pasteboard.offerText(std::string(1'048'577, 'a'));
    ASSERT_TRUE(until([&] { return state().skippedEvents == 1 && !state().busy && !state().providerBusy; }));
    ASSERT_EQ(state().automaticLimitation, std::optional<std::string>("内容超过 1 MiB，未保存"));
    pausing = true;
    onMain([&] {
        service->contextChanged();
        return true;
    });
    noticesHandled();
    // Several readings answer while capture is paused.
    const int sampled = metadata.jobs;
    ASSERT_TRUE(until([&] { return metadata.jobs > sampled + 3 && !state().busy; }));
    const bool limitedWhilePaused = onMain([&] { return state().automaticLimitation.has_value(); });
    pausing = false;
    onMain([&] {
        service->contextChanged();
        return true;
    });
    ASSERT_TRUE(until([&] { return state().automaticEffective && !state().busy; }));
    EXPECT_TRUE(limitedWhilePaused);
    EXPECT_EQ(state().automaticLimitation, std::nullopt) << state().automaticLimitation.value_or("");
    EXPECT_TRUE(onMain([&] { return service->status() == "自动保存已开启"; })) << service->status();
}

// A list whose load failed is loaded again once an automatic capture has
// stored a row, without the user opening the page anew.
TEST_F(ClipboardServiceTest, AListThatFailedToLoadIsLoadedAgainWithACapturedRow) {
    // The history's file cannot be opened while `refusingOpen` holds.
    const auto refusingOpen = std::make_shared<std::atomic<bool>>(false);
    remakeOverAStoreWith(storage::ClipboardHistoryStore::SqliteOpen(
        [refusingOpen](const char* path, sqlite3** connection, int flags) {
            if (*refusingOpen) return SQLITE_CANTOPEN;
            return sqlite3_open_v2(path, connection, flags, nullptr);
        }));
    ASSERT_NO_FATAL_FAILURE(automaticSavingOverAClosedHistory());
    *refusingOpen = true;
    onMain([&] {
        service->openList(true);
        return true;
    });
    ASSERT_TRUE(until([&] { return state().automaticStorageBlocked && !state().busy; }));
    ASSERT_FALSE(state().previewsAvailable);
    // The file opens again, and the user turns automatic saving on anew.
    *refusingOpen = false;
    onMain([&] {
        service->setAutomaticRequested(false);
        service->setAutomaticRequested(true);
        return true;
    });
    // (A reading of the clipboard that misses its deadline meanwhile lets
    // the next good one load the list too; either way the row shows.)
    ASSERT_TRUE(until([&] { return state().automaticEffective && !state().busy && !state().providerBusy; }));
    pasteboard.offerText("saved after the list failed");
    ASSERT_TRUE(until([&] { return state().previewsAvailable && !state().busy && !state().providerBusy; }))
        << state().skippedEvents << " " << state().automaticLimitation.value_or("");
    ASSERT_EQ(state().items.size(), 1u);
    EXPECT_EQ(state().items[0].preview, "saved after the list failed");
}

// The count read after a captured row runs under the capture's grant: one
// that automatic saving, turned off before it ran, withdrew publishes no count.
TEST_F(ClipboardServiceTest, TheCountAfterACaptureIsReadUnderTheCapturesGrant) {
    const auto gate = remakeWithCommitGate();
    ASSERT_NO_FATAL_FAILURE(automaticSavingOverAClosedHistory());
    gate->armed = true;
    pasteboard.offerText("counted under its grant");
    const bool appending = until([&] { return gate->reached.load(); });
    // The count read queued after the row waits behind this job of the store's queue.
    std::atomic<bool> countReleased{false};
    storeQueue.async([&] {
        while (!countReleased) std::this_thread::sleep_for(1ms);
    });
    gate->released = true;
    const bool stored = settles([&] { return !state().busy && !state().automaticLimitation; });
    onMain([&] {
        service->setAutomaticRequested(false);
        return true;
    });
    countReleased = true;
    ASSERT_TRUE(appending);
    ASSERT_TRUE(stored);
    std::promise<void> counted;
    storeQueue.async([&] { counted.set_value(); });
    counted.get_future().wait();
    EXPECT_EQ(onMain([&] { return state().savedItemCount.has_value(); }), false);
    EXPECT_EQ(store->search("counted", std::nullopt, false, std::nullopt, 80, false, [] { return true; }).previews.size(),
              1u);
}

// A capture whose read comes back after a reset ends without a word, even
// when what it read could not have been saved: it counts no skipped event.
TEST_F(ClipboardServiceTest, ACaptureOvertakenByAResetCountsNothingForWhatItRead) {
    started();
    const auto readReleased = captureHeldInTheReader("");
    ASSERT_TRUE(readReleased);
    onMain([&] {
        *readReleased = true;
        readAnswered();
        service->setAutomaticRequested(false);
        return true;
    });
    ASSERT_TRUE(settles([&] { return !state().busy; }));
    EXPECT_EQ(state().skippedEvents, 0);
    EXPECT_EQ(state().automaticLimitation, std::nullopt) << state().automaticLimitation.value_or("");
}

// A reading of the clipboard that answers after automatic saving was turned
// off or paused is no missed reading: the list stays shown and nothing says
// the clipboard's state is unavailable.
TEST_F(ClipboardServiceTest, AReadingOvertakenByCaptureEndingIsNoMissedReading) {
    started();
    for (const auto& row : captureEndings()) {
        SCOPED_TRACE(row.name);
        pausing = false;
        onMain([&] {
            service->contextChanged();
            service->setAutomaticRequested(true);
            return true;
        });
        ASSERT_TRUE(until([&] { return state().automaticEffective && !state().busy && !state().providerBusy; }));
        onMain([&] {
            service->tick();
            // The reading is done, and its answer waits behind this job of the main queue.
            std::promise<void> readDone;
            metadata.async([&] { readDone.set_value(); });
            readDone.get_future().wait();
            row.reset();
            return true;
        });
        ASSERT_TRUE(settles([&] { return !state().busy; }));
        EXPECT_NE(state().automaticLimitation, std::optional<std::string>("剪贴板状态暂不可用，等待重新读取"));
    }
}

// A reset while a capture's read waits for the reader cancels the read: it
// answers as overtaken, so no skipped event is counted and the read is not
// said to be unfinished, however the reset came.
TEST_F(ClipboardServiceTest, AResetDuringACapturesReadCountsNoSkippedEvent) {
    auto cases = captureEndings();
    cases.insert(cases.begin() + 1, {"a sensitive page", [&] {
                                         sensitive = true;
                                         service->contextChanged();
                                     }});
    started();
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        captureEndingUndone();
        const auto readReleased = captureHeldInTheReader(std::string("copied before ") + row.name);
        ASSERT_TRUE(readReleased);
        onMain([&] {
            row.reset();
            return true;
        });
        *readReleased = true;
        ASSERT_TRUE(settles([&] { return !state().busy && !state().providerBusy; }));
        EXPECT_EQ(state().skippedEvents, 0);
        EXPECT_NE(state().automaticLimitation, std::optional<std::string>("读取未完成，等待系统读取结束"));
    }
}

// A capture ended while its row waits for the store is overtaken, not
// failed: the store gives up on the cancelled grant, and no skipped event
// or limitation is counted for it, however capture ended.
TEST_F(ClipboardServiceTest, ACaptureEndedBeforeItsRowIsStoredCountsNoSkippedEvent) {
    started();
    for (const auto& row : captureEndings()) {
        SCOPED_TRACE(row.name);
        captureEndingUndone();
        const auto readReleased = captureHeldInTheReader(std::string("stored after ") + row.name);
        ASSERT_TRUE(readReleased);
        // The store's queue is held, so the row's write waits behind it.
        const auto storeReleased = std::make_shared<std::atomic<bool>>(false);
        storeQueue.async([storeReleased] {
            while (!*storeReleased) std::this_thread::sleep_for(1ms);
        });
        onMain([&] {
            *readReleased = true;
            readAnswered();
            return true;
        });
        // The answer has handed the row to the store's queue.
        onMain([&] {
            row.reset();
            return true;
        });
        *storeReleased = true;
        ASSERT_TRUE(settles([&] { return !state().busy && !state().providerBusy; }));
        EXPECT_EQ(state().skippedEvents, 0);
        EXPECT_EQ(state().automaticLimitation, std::nullopt) << state().automaticLimitation.value_or("");
        EXPECT_EQ(store->search("stored after", std::nullopt, false, std::nullopt, 80, false, [] { return true; })
                      .previews.size(),
                  0u);
    }
}

// A capture whose read the reader refused (a password manager's copy), with
// the refusal answered after a reset, was overtaken too: it counts no
// skipped event and says nothing, however capture ended.
TEST_F(ClipboardServiceTest, ARefusedReadAnsweredAfterAResetCountsNoSkippedEvent) {
    started();
    for (const auto& row : captureEndings()) {
        SCOPED_TRACE(row.name);
        captureEndingUndone();
        const auto readReleased = captureHeldInTheReader(
            [&] { pasteboard.offer({{"UTF8_STRING", "pw"}, {"x-kde-passwordManagerHint", "secret"}}); });
        ASSERT_TRUE(readReleased);
        onMain([&] {
            *readReleased = true;
            readAnswered();
            row.reset();
            return true;
        });
        ASSERT_TRUE(settles([&] { return !state().busy && !state().providerBusy; }));
        EXPECT_EQ(state().skippedEvents, 0);
        EXPECT_EQ(state().automaticLimitation, std::nullopt) << state().automaticLimitation.value_or("");
    }
}

// The count goes before a captured row is handed to the store, so no count
// read meanwhile shows the history without it; it is read again once the
// row is in.
TEST_F(ClipboardServiceTest, TheCountGoesBeforeACapturedRowIsStored) {
    const auto gate = remakeWithCommitGate();
    started();
    onMain([&] {
        service->setAutomaticRequested(true);
        return true;
    });
    ASSERT_TRUE(until([&] {
        return state().automaticEffective && state().savedItemCount == 0 && !state().busy && !state().providerBusy;
    }));
    gate->armed = true;
    pasteboard.offerText("counted once it is stored");
    const bool appending = until([&] { return gate->reached.load(); });
    const auto countWhileStoring = onMain([&] { return state().savedItemCount.has_value(); });
    gate->released = true;
    ASSERT_TRUE(appending);
    EXPECT_FALSE(countWhileStoring);
    EXPECT_TRUE(until([&] { return state().savedItemCount == 1 && !state().busy; }));
}

// A history that fails its integrity check as a captured row is written
// stops automatic saving and says why; the rows saved before stay, and the
// count goes with the history's trust.
TEST_F(ClipboardServiceTest, AnIntegrityFailureOfACapturedRowBlocksAutomaticSaving) {
    const auto gate = remakeWithCommitGate();
    started();
    ASSERT_NO_FATAL_FAILURE(saveEach({"saved before the failure"}));
    onMain([&] {
        service->setAutomaticRequested(true);
        return true;
    });
    ASSERT_TRUE(until([&] {
        return state().automaticEffective && state().savedItemCount == 1 && !state().busy && !state().providerBusy;
    }));
    gate->refusal = storage::ClipboardHistoryStoreError::Case::integrity;
    gate->refuses = true;
    pasteboard.offerText("refused by the integrity check");
    ASSERT_TRUE(until([&] { return state().skippedEvents == 1 && !state().busy && !state().providerBusy; }));
    gate->refuses = false;
    EXPECT_TRUE(state().automaticStorageBlocked);
    EXPECT_EQ(state().automaticLimitation, std::optional<std::string>("历史校验失败；已有记录保留"));
    EXPECT_TRUE(onMain([&] { return service->status() == "历史校验失败；已有记录保留"; })) << service->status();
    EXPECT_FALSE(state().automaticEffective);
    EXPECT_EQ(state().savedItemCount, std::nullopt);
    const auto kept = store->search("", std::nullopt, false, std::nullopt, 80, false, [] { return true; }).previews;
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].preview, "saved before the failure");

    // The history's own failure: a missed reading of the clipboard stands in
    // front of it only until the clipboard reads again. (With the page left,
    // so no list read lifts the block meanwhile.)
    onMain([&] {
        service->closeList();
        return true;
    });
    const auto laneReleased = std::make_shared<std::atomic<bool>>(false);
    metadata.async([laneReleased] {
        while (!*laneReleased) std::this_thread::sleep_for(1ms);
    });
    const bool missed = until([&] { return state().automaticLimitation == "剪贴板状态暂不可用，等待重新读取"; });
    *laneReleased = true;
    ASSERT_TRUE(missed);
    EXPECT_TRUE(until([&] { return state().automaticLimitation == "历史校验失败；已有记录保留"; }))
        << state().automaticLimitation.value_or("(none)");
}

// The skipped count stops at the largest number it can hold, in memory and
// as stored.
TEST_F(ClipboardServiceTest, TheSkippedCountStopsAtTheLargestNumberItHolds) {
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    struct Row {
        std::int64_t stored;
        std::int64_t after;
    };
    for (const auto& row : {Row{largest - 1, largest}, Row{largest, largest}}) {
        SCOPED_TRACE(row.stored);
        preferences->set(ClipboardService::kSkippedEventsKey, platform::UserDefaultsValue::integer(row.stored));
        onMain([&] {
            service.reset();
            return true;
        });
        make();
        started();
        ASSERT_EQ(state().skippedEvents, row.stored);
        onMain([&] {
            service->setAutomaticRequested(true);
            return true;
        });
        ASSERT_TRUE(until([&] { return state().automaticEffective && !state().busy && !state().providerBusy; }));
        pasteboard.offer({{"UTF8_STRING", "pw"}, {"x-kde-passwordManagerHint", "secret"}});
        ASSERT_TRUE(until([&] {
            return state().automaticLimitation == "敏感或临时内容已跳过" && !state().busy && !state().providerBusy;
        }));
        EXPECT_EQ(state().skippedEvents, row.after);
        EXPECT_EQ(onMain([&] { return preferences->integer(ClipboardService::kSkippedEventsKey) == row.after; }), true);
    }
}

// A withdrawal notice that reaches the service once what it withdrew is
// back and the clipboard reads again changes nothing: a notice no longer
// current, and one of capture whose baseline was taken anew since, leave
// the baseline, the shown list and the status as they are.
TEST_F(ClipboardServiceTest, AWithdrawalNoticeThatArrivesLateChangesNothing) {
    struct Row {
        const char* name;
        std::atomic<bool>* flag;
        int times;
    };
    started();
    onMain([&] {
        service->setAutomaticRequested(true);
        service->openList(true);
        return true;
    });
    for (const auto& row : {Row{"capture paused twice", &pausing, 2}, Row{"a sensitive page", &sensitive, 1}}) {
        SCOPED_TRACE(row.name);
        const auto settled = [&] {
            return state().automaticEffective && state().previewsAvailable && !state().automaticLimitation &&
                !state().busy && !state().providerBusy;
        };
        ASSERT_TRUE(until(settled));
        const auto noticesReleased = std::make_shared<std::atomic<bool>>(false);
        notices.async([noticesReleased] {
            while (!*noticesReleased) std::this_thread::sleep_for(1ms);
        });
        for (int time = 0; time < row.times; ++time) {
            onMain([&] {
                *row.flag = true;
                service->contextChanged();
                *row.flag = false;
                service->contextChanged();
                return true;
            });
        }
        const bool back = until(settled);
        *noticesReleased = true;
        ASSERT_TRUE(back);
        noticesHandled();
        EXPECT_TRUE(onMain(settled)) << state().automaticLimitation.value_or("");
        EXPECT_TRUE(onMain([&] { return service->status() == "自动保存已开启"; })) << service->status();
    }
}

// A copy made while a search waits for the typing to settle is not read
// beside it: the capture starts once the search has ended, and saves it.
TEST_F(ClipboardServiceTest, ACopyWhileASearchWaitsForTheTypingIsCapturedAfterIt) {
    started();
    ASSERT_NO_FATAL_FAILURE(watchingBesideTheList());
    // A reading still on its way answers before the copy.
    std::this_thread::sleep_for(50ms);
    onMain([] { return true; });
    onMain([&] {
        service->search("copied", std::nullopt, false, false);
        pasteboard.offerText("copied while typing");
        service->tick();
        // The reading is done, and its answer waits behind this job of the main queue.
        std::promise<void> readDone;
        metadata.async([&] { readDone.set_value(); });
        readDone.get_future().wait();
        return true;
    });
    const bool capturedBesideTheSearch =
        onMain([&] { return state().searching && (state().busy || state().providerBusy); });
    EXPECT_FALSE(capturedBesideTheSearch);
    ASSERT_TRUE(until([&] {
        return state().savedItemCount == 1 && !state().searching && !state().busy && !state().providerBusy;
    })) << "skipped " << state().skippedEvents;
    EXPECT_EQ(state().skippedEvents, 0);
    EXPECT_EQ(store->search("", std::nullopt, false, std::nullopt, 80, false, [] { return true; }).previews.size(), 1u);
}

// A copy made while a sensitive page is shown is not saved, not even once the
// page closes: the first reading afterwards takes it as the new baseline, and
// only a copy after that is saved, once.
TEST_F(ClipboardServiceTest, ACopyMadeWhileASensitivePageIsShownIsNotSavedWhenItCloses) {
    started();
    ASSERT_NO_FATAL_FAILURE(watchingBesideTheList());
    const auto ticks = [&] {
        for (int tick = 0; tick < 10; ++tick) {
            onMain([&] {
                service->tick();
                return true;
            });
            std::this_thread::sleep_for(20ms);
        }
    };
    sensitive = true;
    onMain([&] {
        service->contextChanged();
        return true;
    });
    pasteboard.offerText("copied on the sensitive page");
    ticks();
    sensitive = false;
    onMain([&] {
        service->contextChanged();
        return true;
    });
    ASSERT_TRUE(until([&] { return state().automaticEffective && !state().busy && !state().providerBusy; }));
    ticks();
    ASSERT_TRUE(settles([&] { return !state().busy && !state().providerBusy; }));
    EXPECT_EQ(state().skippedEvents, 0);
    pasteboard.offerText("copied after it closed");
    ASSERT_TRUE(until([&] { return state().savedItemCount == 1 && !state().busy && !state().providerBusy; }))
        << "skipped " << state().skippedEvents;
    ticks();
    std::vector<std::string> saved;
    for (const auto& preview :
         store->search("", std::nullopt, false, std::nullopt, 80, false, [] { return true; }).previews) {
        saved.push_back(preview.preview);
    }
    EXPECT_EQ(saved, std::vector<std::string>{"copied after it closed"});
}

// What waits for the service to rest (an installation asking whether it may
// go on) hears the end of a sample in the job that ends it, not at a later
// re-evaluation, which may be the next tick's.
TEST_F(ClipboardServiceTest, TheEndOfASampleIsHeardAsItEnds) {
    started();
    ASSERT_NO_FATAL_FAILURE(watchingBesideTheList());
    // A reading still on its way answers before the one asked for here.
    std::this_thread::sleep_for(50ms);
    onMain([] { return true; });
    int restedIn = 0;
    int heardIn = 0;
    onMain([&] {
        service->tick();
        EXPECT_TRUE(service->updateInstallationBlockReason().has_value()) << "a sample in flight";
        // The lane has answered and drained; both wait behind this job.
        std::promise<void> sampled;
        metadata.async([&] { sampled.set_value(); });
        sampled.get_future().wait();
        mainQueue.afterJob = [&] {
            if (restedIn == 0 && !service->updateInstallationBlockReason()) restedIn = mainQueue.ran;
        };
        onBusyChange = [&] {
            if (heardIn == 0 && !service->updateInstallationBlockReason()) heardIn = mainQueue.ran;
        };
        return true;
    });
    ASSERT_TRUE(settles([&] { return restedIn != 0; }));
    onMain([&] {
        mainQueue.afterJob = nullptr;
        onBusyChange = nullptr;
        return true;
    });
    EXPECT_EQ(heardIn, restedIn);
}

// The log entry of an automatic capture begins as the capture does, before
// its read, and ends once with its outcome.
TEST_F(ClipboardServiceTest, AnAutomaticCapturesLogEntryBeginsWithItsRead) {
    const auto root = recordDiagnostics();
    started();
    // The capture's own entries: "phase/outcome".
    const auto captures = [&] {
        diagnostics->flush();
        std::vector<std::string> entries;
        for (const auto& event : tessory::testing::recordedDiagnosticEvents(root)) {
            if (event.at("module") != "clipboard" || event.at("operation") != "capture" ||
                event.at("phase") == "transition") {
                continue;
            }
            entries.push_back(event.at("phase").get<std::string>() + "/" + event.at("outcome").get<std::string>());
        }
        return entries;
    };
    const auto readReleased = captureHeldInTheReader("logged from its start");
    ASSERT_TRUE(readReleased);
    const auto whileReading = captures();
    *readReleased = true;
    ASSERT_TRUE(until([&] { return state().savedItemCount == 1 && !state().busy && !state().providerBusy; }));
    EXPECT_EQ(whileReading, std::vector<std::string>{"began/pending"});
    EXPECT_EQ(captures(), (std::vector<std::string>{"began/pending", "finished/succeeded"}));
}

// A read that the reader does not answer before its permit runs out, with
// the copy still the current one, is a failure: one skipped event, the
// read said to be unfinished, and a new baseline before the next capture,
// so the copy that timed out is not read again.
TEST_F(ClipboardServiceTest, ACapturesReadThatTimesOutCountsASkippedEventAndWaitsForABaseline) {
    started();
    const auto readReleased = captureHeldInTheReader("copied while the reader is stuck");
    ASSERT_TRUE(readReleased);
    // The permit's deadline answers for the stuck reader.
    const bool answered = settles([&] { return !state().busy; });
    const auto skipped = onMain([&] { return state().skippedEvents == 1; });
    const auto limitation = state().automaticLimitation;
    const bool effective = state().automaticEffective;
    *readReleased = true;
    ASSERT_TRUE(answered);
    EXPECT_TRUE(skipped);
    EXPECT_EQ(limitation, std::optional<std::string>("读取未完成，等待系统读取结束"));
    EXPECT_FALSE(effective);
    ASSERT_TRUE(until([&] { return state().automaticEffective && !state().busy && !state().providerBusy; }));
    EXPECT_EQ(state().skippedEvents, 1);
    EXPECT_EQ(state().automaticLimitation, std::nullopt) << state().automaticLimitation.value_or("");
    EXPECT_EQ(store->search("stuck", std::nullopt, false, std::nullopt, 80, false, [] { return true; }).previews.size(),
              0u);
}

// A capture whose row is written while a reading of the clipboard misses
// its deadline keeps the row, and leaves the missed reading said and
// automatic saving waiting for a new baseline: it does not say it is on.
TEST_F(ClipboardServiceTest, ACaptureStoredAcrossAMissedReadingLeavesItSaid) {
    const auto gate = remakeWithCommitGate();
    started();
    onMain([&] {
        service->setAutomaticRequested(true);
        return true;
    });
    ASSERT_TRUE(until([&] { return state().automaticEffective && !state().busy; }));
    gate->armed = true;
    pasteboard.offerText("stored across a missed reading");
    const bool held = until([&] { return gate->reached.load(); });
    // The lane is held, so the readings taken meanwhile miss their deadline.
    const auto laneReleased = std::make_shared<std::atomic<bool>>(false);
    metadata.async([laneReleased] {
        while (!*laneReleased) std::this_thread::sleep_for(1ms);
    });
    const bool missed = until([&] { return state().automaticLimitation == "剪贴板状态暂不可用，等待重新读取"; });
    *laneReleased = true;
    gate->released = true;
    ASSERT_TRUE(held);
    ASSERT_TRUE(missed);
    ASSERT_TRUE(settles([&] { return !state().busy; }));
    EXPECT_EQ(state().automaticLimitation, std::optional<std::string>("剪贴板状态暂不可用，等待重新读取"));
    EXPECT_FALSE(state().automaticEffective);
    EXPECT_EQ(onMain([&] { return service->status() == "剪贴板状态暂不可用，等待重新读取"; }), true)
        << service->status();
    EXPECT_EQ(store->search("", std::nullopt, false, std::nullopt, 80, false, [] { return true; }).previews.size(), 1u);
}

// A capture that opened the history and whose row the history then refused
// leaves it open: the next sensitive moment closes it all the same.
TEST_F(ClipboardServiceTest, AHistoryACaptureOpenedClosesAtTheNextSensitiveMomentThoughItsRowWasRefused) {
    const auto gate = remakeWithCommitGate();
    ASSERT_NO_FATAL_FAILURE(automaticSavingOverAClosedHistory());
    gate->refuses = true;
    pasteboard.offerText("refused by the history");
    ASSERT_TRUE(until([&] { return state().skippedEvents == 1 && !state().busy; }));
    ASSERT_TRUE(store->isOpen());
    sensitive = true;
    onMain([&] {
        service->contextChanged();
        return true;
    });
    EXPECT_TRUE(settles([&] { return !store->isOpen(); }));
}

// The log tells a capture that could not open the history, which changed
// nothing, from one whose row the opened history refused, which may have.
TEST_F(ClipboardServiceTest, ACaptureThatCouldNotOpenTheHistoryIsLoggedAsChangingNothing) {
    const auto root = recordDiagnostics();
    ASSERT_NO_FATAL_FAILURE(automaticSavingOverAClosedHistory());
    std::filesystem::rename(folder.path() / "Clipboard", folder.path() / "moved away");
    pasteboard.offerText("the history is gone");
    ASSERT_TRUE(until([&] { return state().skippedEvents == 1 && !state().busy; }));
    const auto events = clipboardEvents(*diagnostics, root);
    EXPECT_EQ(std::count(events.begin(), events.end(), "capture/unknown/storage"), 0)
        << ::testing::PrintToString(events);
    EXPECT_EQ(std::count(events.begin(), events.end(), "capture/unavailable/storage"), 1)
        << ::testing::PrintToString(events);
}

TEST_F(ClipboardServiceTest, ACaptureWhoseRowTheHistoryRefusedIsLoggedAsAChangeAttempted) {
    const auto gate = remakeWithCommitGate();
    const auto root = recordDiagnostics();
    ASSERT_NO_FATAL_FAILURE(automaticSavingOverAClosedHistory());
    gate->refuses = true;
    pasteboard.offerText("refused by the history");
    ASSERT_TRUE(until([&] { return state().skippedEvents == 1 && !state().busy; }));
    const auto events = clipboardEvents(*diagnostics, root);
    EXPECT_EQ(std::count(events.begin(), events.end(), "capture/unknown/storage"), 1)
        << ::testing::PrintToString(events);
}

TEST_F(ClipboardServiceTest, AStoreThatCannotOpenBlocksCaptureUntilTheUserRetries) {
    // The history's folder reached through a link is refused, and never replaced.
    const auto elsewhere = folder.path() / "elsewhere";
    ASSERT_NO_FATAL_FAILURE(startWithTheHistoryFolderALinkTo(elsewhere));
    EXPECT_FALSE(state().initialized);
    // Said as what it is: a folder that is not the user's own.
    EXPECT_EQ(state().notice, "操作未完成；已有记录保留");
    EXPECT_EQ(service->status(), "操作未完成；已有记录保留");
    // The tick does not try again by itself.
    for (int tick = 0; tick < 5; ++tick) until([] { return true; });
    EXPECT_TRUE(state().automaticStorageBlocked);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));

    std::filesystem::remove(folder.path() / "Clipboard");
    interacting = false;
    onMain([&] {
        service->retryStorage(); // outside the foreground: nothing
        return true;
    });
    EXPECT_TRUE(state().automaticStorageBlocked);
    interacting = true;
    onMain([&] {
        service->retryStorage();
        return true;
    });
    ASSERT_TRUE(until([&] { return state().initialized && !state().busy; }));
    EXPECT_FALSE(state().automaticStorageBlocked);
    // What the failed start said goes with it.
    EXPECT_EQ(state().automaticLimitation, std::nullopt);
}

// A history that could not open says why after a reading of the clipboard
// that missed its deadline (a busy machine) has come and gone: the missed
// reading stands in front of the failure while it lasts, not in its place.
TEST_F(ClipboardServiceTest, AHistoryThatCouldNotOpenSaysWhyAgainOnceAMissedReadingPasses) {
    const std::string refused = "操作未完成；已有记录保留";
    ASSERT_NO_FATAL_FAILURE(startWithTheHistoryFolderALinkTo(folder.path() / "elsewhere"));
    ASSERT_EQ(state().automaticLimitation, refused);

    const auto released = std::make_shared<std::atomic<bool>>(false);
    metadata.async([released] {
        while (!*released) std::this_thread::sleep_for(1ms);
    });
    const bool missed = until([&] { return state().automaticLimitation == "剪贴板状态暂不可用，等待重新读取"; });
    *released = true;
    ASSERT_TRUE(missed);
    EXPECT_TRUE(until([&] { return state().automaticLimitation == refused; }))
        << state().automaticLimitation.value_or("(none)");
    EXPECT_TRUE(state().automaticStorageBlocked);
    std::filesystem::remove(folder.path() / "Clipboard");
}

// A history that cannot open says why also when the store's answer comes
// back after the reading of the clipboard it opened under has lapsed, as on
// a busy machine: the page never offers a retry without its reason.
TEST_F(ClipboardServiceTest, AHistoryThatCannotOpenSaysWhyAlsoWhenItsAnswerComesLate) {
    const std::string refused = "操作未完成；已有记录保留";
    const auto elsewhere = folder.path() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, folder.path() / "Clipboard");
    ASSERT_NO_FATAL_FAILURE(answeredLate([&] { service->prepareStorage(); }));
    EXPECT_TRUE(state().automaticStorageBlocked);
    EXPECT_EQ(state().automaticLimitation.value_or("(none)"), refused);
    EXPECT_EQ(state().notice.value_or("(none)"), refused);
    std::filesystem::remove(folder.path() / "Clipboard");
}

// A list whose page comes back after the reading of the clipboard it was
// read under has lapsed (a busy machine) is read again, not left empty
// until the user opens the page anew.
TEST_F(ClipboardServiceTest, AListReadThatComesBackLateIsReadAgain) {
    ASSERT_TRUE(onMain([&] {
        service->prepareStorage();
        return true;
    }));
    ASSERT_TRUE(until([&] { return state().initialized && !state().busy; }));
    saveEach({"a row read late"});
    // No reading of the clipboard is left on its way: one answered while
    // the main queue is held would miss its deadline.
    std::this_thread::sleep_for(500ms);
    ASSERT_NO_FATAL_FAILURE(answeredLate([&] { service->openList(false); }));
    // What the page's model does once the history is no longer busy.
    onMain([&] {
        service->contextChanged();
        return true;
    });
    EXPECT_TRUE(until([&] { return state().previewsAvailable && state().items.size() == 1; }))
        << state().previewsAvailable << " " << state().items.size();
}

// Whichever read of the history meets a refused folder first blocks storage
// and says why: a home tile read before the start leaves the start blocked,
// so the page must not offer Retry storage without its reason.
TEST_F(ClipboardServiceTest, AStorageBlockedByTheHomeTilesReadSaysWhy) {
    const std::string refused = "操作未完成；已有记录保留";
    fill("kept", 1);
    const auto history = folder.path() / "Clipboard" / "v1";
    ASSERT_EQ(::chmod(history.c_str(), 0755), 0);
    restartOverThePreparedHistory();
    // The panel shows the home before the start has run: only the tile reads.
    onMain([&] {
        service->contextChanged();
        return true;
    });
    ASSERT_TRUE(settles([&] { return state().automaticStorageBlocked && !state().homeLoading; }));
    EXPECT_EQ(state().automaticLimitation.value_or("(none)"), refused);
    for (int tick = 0; tick < 5; ++tick) until([] { return true; });
    EXPECT_TRUE(state().automaticStorageBlocked);
    EXPECT_EQ(state().automaticLimitation.value_or("(none)"), refused);
    ::chmod(history.c_str(), 0700);
}

// A key custody whose first load takes longer than an operation's permit,
// as a keyring does on a busy machine.
class SlowFirstCustody final : public storage::ClipboardHistoryKeyCustody {
public:
    explicit SlowFirstCustody(std::shared_ptr<storage::ClipboardHistoryKeyCustody> inner) : inner_(std::move(inner)) {}
    storage::PersistenceProtectionKeyContext load(bool createIfMissing) override {
        if (first_.exchange(false)) std::this_thread::sleep_for(ClipboardReadPermit::kLifetime + 500ms);
        return inner_->load(createIfMissing);
    }

private:
    std::shared_ptr<storage::ClipboardHistoryKeyCustody> inner_;
    std::atomic<bool> first_{true};
};

// A start that ran out of time is tried again by the tick; once it opens
// the history, the page says nothing of the first try.
TEST_F(ClipboardServiceTest, AStartThatRanOutOfTimeLeavesNoLimitationOnceItSucceeds) {
    onMain([&] {
        service.reset();
        return true;
    });
    store = std::make_unique<storage::ClipboardHistoryStore>(
        folder.path() / "Clipboard" / "v1",
        std::make_shared<SlowFirstCustody>(std::make_shared<ClipboardOwnKeyCustody>(
            std::make_shared<platform::KeychainMemoryBackend>(), "tessory.test.clipboard.encryption.v1")),
        INT64_MAX);
    make();
    onMain([&] {
        service->prepareStorage();
        return true;
    });
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!onMain([&] {
        service->tick();
        return state().initialized && !state().busy;
    })) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(state().automaticLimitation, std::nullopt);
    EXPECT_FALSE(state().automaticStorageBlocked);
}

// A reading of the clipboard's state that misses its deadline (a busy
// machine) says so, and the next good one takes it back, also while
// automatic saving is off, where nothing takes a new baseline.
TEST_F(ClipboardServiceTest, AMissedReadingOfTheClipboardIsNotSaidOnceItReadsAgain) {
    started();
    ASSERT_FALSE(state().automaticRequested);
    const auto released = std::make_shared<std::atomic<bool>>(false);
    metadata.async([released] {
        while (!*released) std::this_thread::sleep_for(1ms);
    });
    const bool said = until([&] { return state().automaticLimitation == "剪贴板状态暂不可用，等待重新读取"; });
    *released = true;
    ASSERT_TRUE(said);
    EXPECT_TRUE(until([&] { return !state().automaticLimitation.has_value(); }))
        << state().automaticLimitation.value_or("");
    // The list the missed reading may have hidden comes back.
    EXPECT_TRUE(until([&] { return state().previewsAvailable; }));
}

// Without a current reading of the clipboard nothing of the history stays
// on screen; the list comes back with the next good reading.
TEST_F(ClipboardServiceTest, AMissedReadingHidesTheShownListUntilItReadsAgain) {
    started();
    saveEach({"a shown row"});
    ASSERT_TRUE(until([&] { return state().previewsAvailable && !state().items.empty(); }));
    const auto released = std::make_shared<std::atomic<bool>>(false);
    metadata.async([released] {
        while (!*released) std::this_thread::sleep_for(1ms);
    });
    // Looked at in the same turn of the main queue in which the missed
    // reading is said.
    bool hidden = false;
    const bool said = until([&] {
        if (state().automaticLimitation != "剪贴板状态暂不可用，等待重新读取") return false;
        hidden = !state().previewsAvailable && state().items.empty();
        return true;
    });
    *released = true;
    ASSERT_TRUE(said);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(until([&] { return state().previewsAvailable && state().items.size() == 1; }));
}

// While the clipboard's state cannot be read, a shown list is not read
// from the store: each read would lapse on its way and be tried again at
// the next tick, forever. It is read once a reading is current again.
TEST_F(ClipboardServiceTest, AListIsNotReadWhileTheClipboardsStateCannotBeRead) {
    previewingHome = false;
    ASSERT_TRUE(onMain([&] {
        service->prepareStorage();
        return true;
    }));
    ASSERT_TRUE(until([&] { return state().initialized && !state().busy; }));
    saveEach({"a row kept"});
    const auto released = std::make_shared<std::atomic<bool>>(false);
    metadata.async([released] {
        while (!*released) std::this_thread::sleep_for(1ms);
    });
    bool settled = until([&] { return state().automaticLimitation == "剪贴板状态暂不可用，等待重新读取"; });
    const int storeJobsBefore = storeQueue.jobs.load();
    onMain([&] {
        service->openList(false);
        return true;
    });
    for (int tick = 0; settled && tick < 6; ++tick) {
        onMain([&] {
            service->tick();
            return true;
        });
        settled = settles([&] { return !state().busy; });
    }
    const int storeJobsWhileUnreadable = storeQueue.jobs.load() - storeJobsBefore;
    *released = true;
    ASSERT_TRUE(settled);
    EXPECT_EQ(storeJobsWhileUnreadable, 0);
    EXPECT_TRUE(until([&] { return state().previewsAvailable && state().items.size() == 1; }));
}

// A save, or a change of the history, asked for while a search is still
// running is refused at once: one storage operation at a time.
TEST_F(ClipboardServiceTest, ASaveOrAChangeAskedForDuringASearchDoesNotStart) {
    started();
    pasteboard.offerText("copied during a search");
    ASSERT_TRUE(until([&] { return !state().busy && !state().providerBusy; }));
    // The store is held, so the search stays in flight.
    const auto released = std::make_shared<std::atomic<bool>>(false);
    storeQueue.async([released] {
        while (!*released) std::this_thread::sleep_for(1ms);
    });
    const int queued = storeQueue.jobs;
    onMain([&] {
        service->search("copied", std::nullopt, false, false);
        return true;
    });
    // Past the typing's debounce: the search is queued on the store.
    ASSERT_TRUE(settles([&] { return storeQueue.jobs > queued; }));
    const bool startedSave = onMain([&] {
        service->saveCurrent();
        return state().busy || state().providerBusy;
    });
    const bool startedClear = onMain([&] {
        service->clear();
        return state().busy;
    });
    *released = true;
    EXPECT_FALSE(startedSave);
    EXPECT_FALSE(startedClear);
    ASSERT_TRUE(until([&] { return !state().searching && !state().busy; }));
    EXPECT_EQ(state().savedItemCount, 0);
    EXPECT_FALSE(state().notice.has_value());
}

// An automatic capture holds the history busy from its read to its append:
// the page's controls say so, and a save or an edit asked for meanwhile does
// not start beside it.
TEST_F(ClipboardServiceTest, ASaveOrAnEditAskedForDuringAnAutomaticCaptureDoesNotStart) {
    started();
    onMain([&] {
        service->setAutomaticRequested(true);
        return true;
    });
    ASSERT_TRUE(until([&] { return state().automaticEffective && !state().busy; }));
    // The store is held, so the capture's append waits behind it.
    const auto released = std::make_shared<std::atomic<bool>>(false);
    storeQueue.async([released] {
        while (!*released) std::this_thread::sleep_for(1ms);
    });
    const int before = storeQueue.jobs.load();
    pasteboard.offerText("captured while the user saves");
    const bool queued = until([&] { return storeQueue.jobs.load() > before; });
    const bool busyDuringCapture = onMain([&] { return state().busy; });
    const bool startedSave = onMain([&] {
        service->saveCurrent();
        return state().notice.has_value();
    });
    onMain([&] {
        service->clear();
        return true;
    });
    *released = true;
    ASSERT_TRUE(queued);
    EXPECT_TRUE(busyDuringCapture);
    EXPECT_FALSE(startedSave);
    ASSERT_TRUE(until([&] { return state().savedItemCount.has_value() && !state().busy && !state().providerBusy; }));
    // Only the automatic capture reached the history, and nothing was cleared.
    EXPECT_EQ(state().savedItemCount, 1);
    EXPECT_NE(state().notice, std::optional<std::string>("已保存"));
}

// A save that the store refused leaves the saved count unknown; the next
// search that the history answers reads the count again.
TEST_F(ClipboardServiceTest, ASearchReadsAgainACountThatAFailedSaveLost) {
    // The home tile, which would read the count itself, is not on screen.
    previewingHome = false;
    onMain([&] {
        service.reset();
        return true;
    });
    auto refusing = std::make_shared<std::atomic<bool>>(false);
    store = std::make_unique<storage::ClipboardHistoryStore>(
        folder.path() / "Clipboard" / "v1",
        std::make_shared<ClipboardOwnKeyCustody>(std::make_shared<platform::KeychainMemoryBackend>(),
                                                 "tessory.test.clipboard.encryption.v1"),
        INT64_MAX, [refusing] {
            if (*refusing) throw storage::ClipboardHistoryStoreError(storage::ClipboardHistoryStoreError::Case::capacity);
        });
    make();
    started();
    ASSERT_NO_FATAL_FAILURE(saveEach({"kept"}));
    ASSERT_TRUE(until([&] { return state().savedItemCount == 1 && !state().busy; }));
    *refusing = true;
    pasteboard.offerText("refused");
    ASSERT_TRUE(until([&] { return !state().busy && !state().providerBusy; }));
    onMain([&] {
        service->saveCurrent();
        return true;
    });
    ASSERT_TRUE(until([&] { return state().notice == "空间已满，停止接收；已有记录保留" && !state().busy; }));
    *refusing = false;
    ASSERT_TRUE(until([&] { return state().previewsAvailable && !state().busy && !state().providerBusy; }));
    EXPECT_EQ(state().savedItemCount, std::nullopt);
    onMain([&] {
        service->search("", std::nullopt, false, false);
        return true;
    });
    EXPECT_TRUE(until([&] { return state().savedItemCount == 1 && !state().searching; }))
        << "count " << state().savedItemCount.value_or(-1);
}

// A save that finds the disk full says so, and names the history file.
TEST_F(ClipboardServiceTest, AFullDiskIsSaidWithTheHistoryFile) {
    previewingHome = false;
    onMain([&] {
        service.reset();
        return true;
    });
    auto full = std::make_shared<std::atomic<bool>>(false);
    store = std::make_unique<storage::ClipboardHistoryStore>(
        folder.path() / "Clipboard" / "v1",
        std::make_shared<ClipboardOwnKeyCustody>(std::make_shared<platform::KeychainMemoryBackend>(),
                                                 "tessory.test.clipboard.encryption.v1"),
        INT64_MAX, [full] {
            if (*full) throw storage::ClipboardHistoryStoreError(storage::ClipboardHistoryStoreError::Case::diskFull);
        });
    make();
    started();
    ASSERT_NO_FATAL_FAILURE(saveEach({"kept"}));
    ASSERT_TRUE(until([&] { return state().savedItemCount == 1 && !state().busy; }));
    *full = true;
    pasteboard.offerText("no room");
    ASSERT_TRUE(until([&] { return !state().busy && !state().providerBusy; }));
    onMain([&] {
        service->saveCurrent();
        return true;
    });
    ASSERT_TRUE(until([&] { return state().notice == "操作未完成；已有记录保留" && !state().busy; }));
    EXPECT_EQ(state().fullDiskHistoryFile, (folder.path() / "Clipboard" / "v1" / "history.sqlite").string());
}

// A next page follows the page on display: asked for while the first page
// of a new search is still on its way, it does nothing, and the new
// search's first page is what shows.
TEST_F(ClipboardServiceTest, ANextPageWaitsForTheFirstPageOfItsSearch) {
    fill("row", 85);
    restartOverThePreparedHistory();
    started();
    ASSERT_TRUE(until([&] { return state().items.size() == 80 && state().hasNextPage && !state().busy; }));
    EXPECT_TRUE(onMain([&] { return service->nextPageAvailable(); }));
    // Refused, and said so: the page offers no next page meanwhile.
    EXPECT_TRUE(onMain([&] {
        service->search("row", std::nullopt, false, false);
        return !service->nextPageAvailable() && !service->search("row", std::nullopt, false, true);
    }));
    ASSERT_TRUE(settles([&] { return !state().searching; }));
    ASSERT_EQ(state().items.size(), 80u);
    EXPECT_EQ(state().items.front().preview, "row 84");
    EXPECT_TRUE(onMain([&] { return service->nextPageAvailable(); }));

    // Once the first page shows, the next one follows it.
    EXPECT_TRUE(onMain([&] { return service->search("row", std::nullopt, false, true); }));
    ASSERT_TRUE(settles([&] { return !state().searching; }));
    ASSERT_EQ(state().items.size(), 5u);
    EXPECT_EQ(state().items.front().preview, "row 4");
}

// A page answered from part of the history is read again once the search
// index is whole, and it is the same page: a user who turned to an older
// page while the index was built stays on it, not sent back to the newest.
TEST_F(ClipboardServiceTest, AnOlderPageStaysOnDisplayOnceTheIndexIsWhole) {
    constexpr int kRows = 400;
    fill("row", kRows);
    // Five batches; a list or search builds one before it answers, so the
    // first page is the newest 80 of 90 and the next the 80 after them.
    store->setSearchIndexBatchRows(90);
    indexingSlice = 0ns;
    restartOverThePreparedHistory(false);
    // The user turns to the next page as soon as the first shows.
    // Both written and read on the main queue.
    const auto turned = std::make_shared<bool>(false);
    const auto firstPageWasPartial = std::make_shared<bool>(false);
    onMain([&] {
        onChange = [this, turned, firstPageWasPartial] {
            const auto& shown = service->state();
            if (*turned || shown.items.size() != 80 || shown.items.front().preview != "row 399") return;
            *turned = true;
            *firstPageWasPartial = !store->searchIndexComplete();
            service->search("", std::nullopt, false, true);
        };
        return true;
    });
    started();
    const auto settled = [&] {
        return settles([&] { return *turned && store->searchIndexComplete() && !state().searching && !state().busy; });
    };
    ASSERT_TRUE(settled());
    // The index's last step hands its end to the main queue after the store marks it whole.
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(settled());
    EXPECT_TRUE(onMain([&] { return *firstPageWasPartial; }));
    ASSERT_EQ(state().items.size(), 80u);
    EXPECT_EQ(state().items.front().preview, "row 319");
    EXPECT_EQ(state().items.back().preview, "row 240");
}

// The same search asked for again while it is on its way is left to
// finish: one store search, nothing cancelled, whether it is asked for again
// while typing settles or while the store scans.
TEST_F(ClipboardServiceTest, TheSameSearchAskedForAgainIsLeftToFinish) {
    const auto root = recordDiagnostics();
    started();
    ASSERT_NO_FATAL_FAILURE(saveEach({"alpha one", "beta two"}));
    const auto searchEvents = [&] {
        std::vector<std::string> found;
        for (const auto& event : clipboardEvents(*diagnostics, root)) {
            // A search's ends; each start is logged as pending.
            if (event.rfind("search/", 0) == 0 && event.find("/pending/") == std::string::npos) found.push_back(event);
        }
        return found;
    };
    const auto before = searchEvents();
    for (const bool whileScanning : {false, true}) {
        SCOPED_TRACE(whileScanning ? "again while the store scans" : "again while typing settles");
        const auto released = std::make_shared<std::atomic<bool>>(!whileScanning);
        if (whileScanning) {
            storeQueue.async([released] {
                while (!*released) std::this_thread::sleep_for(1ms);
            });
        }
        const auto query = whileScanning ? "beta" : "alpha";
        onMain([&] {
            service->search(query, std::nullopt, false, false);
            return true;
        });
        // Past the debounce the search waits on the store held above.
        std::this_thread::sleep_for(whileScanning ? 400ms : 50ms);
        onMain([&] {
            service->search(query, std::nullopt, false, false);
            return true;
        });
        *released = true;
        ASSERT_TRUE(settles([&] { return !state().searching; }));
        ASSERT_EQ(state().items.size(), 1u);
        EXPECT_NE(state().items.front().preview.find(query), std::string::npos);
    }
    auto events = searchEvents();
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(before.size()));
    EXPECT_EQ(events, (std::vector<std::string>{"search/succeeded/none", "search/succeeded/none"}));
}

// An isolated performance fixture works only on what it is asked: no
// startup, no reading of the clipboard on its ticks, no saving, copying,
// changing or switching; its list loads with no lease of the authority.
TEST_F(ClipboardServiceTest, AnIsolatedPerformanceFixtureWorksOnlyOnExplicitRequests) {
    store->open(true, [] { return true; }, [] { return true; });
    const auto saved = store->append("measured", platform::SystemTime(std::chrono::seconds(1'700'000'000)),
                                     [] { return true; }, [] { return true; });
    store->close();
    restartOverThePreparedHistory(true, true);
    EXPECT_EQ(service->permissionStatus(), "隔离性能样本");
    const int storeJobs = storeQueue.jobs.load();
    const int metadataJobs = metadata.jobs.load();
    pasteboard.offerText("never read");
    onMain([&] {
        service->prepareStorage();
        service->setAutomaticRequested(true);
        for (int tick = 0; tick < 3; ++tick) service->tick();
        return true;
    });
    for (int tick = 0; tick < 3; ++tick) settles([] { return true; });
    EXPECT_EQ(storeQueue.jobs.load(), storeJobs);
    EXPECT_EQ(metadata.jobs.load(), metadataJobs);
    EXPECT_FALSE(state().automaticRequested);

    onMain([&] {
        service->openList(true);
        return true;
    });
    ASSERT_TRUE(settles([&] { return state().previewsAvailable && !state().busy; }));
    ASSERT_EQ(state().items.size(), 1u);
    const int listed = storeQueue.jobs.load();
    EXPECT_TRUE(onMain([&] {
        service->saveCurrent();
        service->setFavorite(saved.id, true);
        service->deleteItem(saved.id);
        service->clear();
        return !service->copy(saved.id) && !state().busy && !state().providerBusy;
    }));
    EXPECT_EQ(storeQueue.jobs.load(), listed);
    EXPECT_EQ(pasteboard.textReads(), 0u);
}

// A history is indexed for search in the background once it opens, before
// anyone searches it, one batch per store job.
TEST_F(ClipboardServiceTest, TheHistoryIsIndexedInTheBackgroundOnceItOpens) {
    fill("saved", 9);
    store->setSearchIndexBatchRows(2);
    // Nothing on screen asks for a row.
    restartOverThePreparedHistory(false);
    onMain([&] {
        service->prepareStorage();
        return true;
    });
    ASSERT_TRUE(settles([&] { return state().savedItemCount == 9 && !state().busy; }));
    ASSERT_TRUE(settles([&] { return store->searchIndexComplete(); }));
    const auto page = store->search("saved", std::nullopt, false, std::nullopt, 80, false, [] { return true; },
                                    [] { return true; }, std::chrono::nanoseconds(0));
    EXPECT_TRUE(page.complete);
    EXPECT_EQ(page.totalMatches, 9);
}

// Once the history is hidden a while, the index rests sealed on disk and
// not in memory; the next opening brings it back from there, whole, with the
// same first page.
TEST_F(ClipboardServiceTest, TheIndexRestsOnDiskOnceTheHistoryIsHiddenAndComesBackWhole) {
    fill("saved", 9);
    indexRestDelay = 50ms;
    restartOverThePreparedHistory(false);
    started();
    ASSERT_TRUE(settles([&] { return state().previewsAvailable && state().items.size() == 9 && store->searchIndexComplete(); }));
    const auto shown = state().items;
    EXPECT_GT(store->searchIndexBytes(), 0u);
    onMain([&] {
        service->closeList();
        return true;
    });
    const auto copy = folder.path() / "Clipboard" / "v1" / "history.search-index";
    ASSERT_TRUE(settles([&] { return store->searchIndexBytes() == 0 && std::filesystem::exists(copy); }));
    EXPECT_FALSE(store->searchIndexComplete());

    onMain([&] {
        service->openList(true);
        return true;
    });
    ASSERT_TRUE(settles([&] { return state().previewsAvailable && state().items.size() == 9 && !state().searching; }));
    EXPECT_TRUE(store->searchIndexComplete());
    ASSERT_EQ(state().items.size(), shown.size());
    for (std::size_t index = 0; index < shown.size(); ++index) EXPECT_EQ(state().items[index].id, shown[index].id);
}

TEST_F(ClipboardServiceTest, TheDiagnosticsLogGetsOutcomesAndNeverContent) {
    const auto root = recordDiagnostics();
    started();
    pasteboard.offerText("never in the log");
    onMain([&] {
        service->saveCurrent();
        return true;
    });
    ASSERT_TRUE(until([&] { return state().notice == "已保存" && !state().busy; }));
    pasteboard.offer({{"image/png", "png"}});
    ASSERT_TRUE(until([&] { return !state().busy && !state().providerBusy; }));
    onMain([&] {
        service->saveCurrent();
        return true;
    });
    // Turning automatic saving on waits for the reader's job to end.
    ASSERT_TRUE(until([&] {
        return state().notice == "未取得可保存的文字或链接" && !state().busy && !state().providerBusy;
    }));
    onMain([&] {
        service->setAutomaticRequested(true);
        service->setAutomaticRequested(true); // the same value again records nothing
        return true;
    });
    ASSERT_TRUE(until([&] { return state().automaticEffective; }));

    const auto events = clipboardEvents(*diagnostics, root);
    const auto count = [&](const std::string& event) { return std::count(events.begin(), events.end(), event); };
    EXPECT_GE(count("storage/succeeded/none"), 1) << ::testing::PrintToString(events);
    EXPECT_EQ(count("save/succeeded/none"), 1) << ::testing::PrintToString(events);
    EXPECT_EQ(count("save/skipped/unsupported"), 1) << ::testing::PrintToString(events);
    EXPECT_EQ(count("preference/succeeded/none"), 1) << ::testing::PrintToString(events);
    // The first reading of the clipboard's state says reads are allowed (a
    // reading that missed its deadline adds a lifted block).
    EXPECT_GE(count("capture/succeeded/none"), 1) << ::testing::PrintToString(events);
    EXPECT_EQ(count("capture/unavailable/permission"), 0) << ::testing::PrintToString(events);
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), {}};
        EXPECT_EQ(bytes.find("never in the log"), std::string::npos) << entry.path();
    }
}

TEST_F(ClipboardServiceTest, TypingSettlesIntoOneSearchAndASearchDuringWorkRunsAfterIt) {
    const auto root = recordDiagnostics();
    started();
    ASSERT_NO_FATAL_FAILURE(saveEach({"alpha one", "beta two", "alpha three"}));
    onMain([&] {
        for (const auto* typed : {"a", "al", "alp", "alph", "alpha"}) service->search(typed, std::nullopt, false, false);
        return true;
    });
    ASSERT_TRUE(until([&] { return !state().searching && state().items.size() == 2; }));
    const auto searches = [&] {
        const auto events = clipboardEvents(*diagnostics, root);
        return std::count(events.begin(), events.end(), "search/succeeded/none");
    };
    EXPECT_EQ(searches(), 1);

    // A search asked for while a save runs is kept and runs once the save ends.
    pasteboard.offerText("beta four");
    onMain([&] {
        service->saveCurrent();
        service->search("beta", std::nullopt, false, false);
        return true;
    });
    ASSERT_TRUE(until([&] { return !state().busy && !state().searching && state().items.size() == 2; }));
    for (const auto& item : state().items) EXPECT_NE(item.preview.find("beta"), std::string::npos) << item.preview;
    EXPECT_EQ(searches(), 2);
}

// Favourites only narrows a search to the favourites that match, with a
// query and without one; turned off, every match is back.
TEST_F(ClipboardServiceTest, AFavouritesOnlySearchListsOnlyTheMatchingFavourites) {
    started();
    ASSERT_NO_FATAL_FAILURE(saveEach({"alpha one", "alpha two", "beta three"}));
    ASSERT_TRUE(until([&] { return state().items.size() == 3; }));
    const auto idOf = [&](const std::string& text) {
        for (const auto& item : state().items)
            if (item.preview == text) return item.id;
        ADD_FAILURE() << text << " is not listed";
        return platform::Uuid();
    };
    const auto favourites = {idOf("alpha two"), idOf("beta three")};
    for (const auto& id : favourites) {
        onMain([&] {
            service->setFavorite(id, true);
            return true;
        });
        ASSERT_TRUE(until([&] { return !state().busy; }));
    }
    const auto searchFor = [&](const std::string& query, bool favoritesOnly) {
        onMain([&] {
            service->search(query, std::nullopt, favoritesOnly, false);
            return true;
        });
        EXPECT_TRUE(until([&] { return !state().searching && !state().busy; }));
        std::vector<std::string> listed;
        for (const auto& item : state().items) listed.push_back(item.preview);
        std::sort(listed.begin(), listed.end());
        return listed;
    };
    using Listed = std::vector<std::string>;
    EXPECT_EQ(searchFor("alpha", true), (Listed{"alpha two"}));
    EXPECT_EQ(state().totalMatches, 1);
    EXPECT_EQ(searchFor("", true), (Listed{"alpha two", "beta three"}));
    EXPECT_EQ(searchFor("gamma", true), Listed{});
    EXPECT_EQ(searchFor("alpha", false), (Listed{"alpha one", "alpha two"}));
    EXPECT_EQ(state().totalMatches, 2);
}

// Each failure's user text, and its English: a failure of the store this
// text does not name says only that the operation did not finish.
TEST(ClipboardServiceMessage, EachFailureHasItsTextInBothLanguages) {
    using Store = storage::ClipboardHistoryStoreError;
    using Rejection = foundation::ClipboardCaptureRejection;
    const auto store = [](Store::Case code) { return std::make_exception_ptr(Store(code)); };
    const auto rejection = [](Rejection::Case code) { return std::make_exception_ptr(Rejection(code)); };
    const struct {
        std::exception_ptr error;
        std::string text;
    } cases[] = {
        {rejection(Rejection::Case::tooLarge), "内容超过 1 MiB，未保存"},
        {rejection(Rejection::Case::sensitive), "敏感或临时内容已跳过"},
        {rejection(Rejection::Case::changed), "读取已过期或内容发生变化，未保存"},
        {rejection(Rejection::Case::empty), "未取得可保存的文字或链接"},
        {rejection(Rejection::Case::unsupported), "未取得可保存的文字或链接"},
        {store(Store::Case::incompatibleSchema), "此版本无法读取历史；已有记录保留"},
        {store(Store::Case::capacity), "空间已满，停止接收；已有记录保留"},
        {store(Store::Case::integrity), "历史校验失败；已有记录保留"},
        {store(Store::Case::keyUnavailable), "加密存储暂不可用；已有记录保留"},
        {store(Store::Case::expired), "操作已过期，未显示历史；请重新点击。"},
        {store(Store::Case::unavailable), "操作未完成；已有记录保留"},
        {store(Store::Case::unsafePath), "操作未完成；已有记录保留"},
        {store(Store::Case::missingItem), "操作未完成；已有记录保留"},
        {store(Store::Case::diskFull), "操作未完成；已有记录保留"},
        {std::make_exception_ptr(std::runtime_error("other")), "操作未完成；已有记录保留"},
    };
    for (const auto& [error, text] : cases) {
        const auto said = ClipboardService::message(error);
        EXPECT_EQ(said, text);
        const auto english = product::ProductStrings::text(said.c_str(), product::ProductLanguage::english).str();
        EXPECT_NE(english, said) << said << " has no English";
        EXPECT_FALSE(std::ranges::any_of(english, [](char byte) { return static_cast<unsigned char>(byte) >= 0xE0; }))
            << english;
    }
}

TEST(ClipboardServiceDiagnostics, FailuresAreClassifiedForTheLog) {
    using Outcome = storage::DiagnosticOutcome;
    using Failure = storage::DiagnosticFailure;
    using Store = storage::ClipboardHistoryStoreError;
    using Rejection = foundation::ClipboardCaptureRejection;
    const struct {
        std::exception_ptr error;
        bool mutationAttempted;
        Outcome outcome;
        Failure failure;
    } cases[] = {
        {std::make_exception_ptr(Rejection(Rejection::Case::empty)), false, Outcome::skipped, Failure::unsupported},
        {std::make_exception_ptr(Rejection(Rejection::Case::tooLarge)), false, Outcome::rejected, Failure::capacity},
        {std::make_exception_ptr(Rejection(Rejection::Case::sensitive)), false, Outcome::rejected,
         Failure::permission},
        {std::make_exception_ptr(Rejection(Rejection::Case::changed)), false, Outcome::skipped,
         Failure::sourceChanged},
        {std::make_exception_ptr(Rejection(Rejection::Case::paused)), false, Outcome::cancelled, Failure::cancelled},
        {std::make_exception_ptr(ClipboardBodyReadError(ClipboardBodyFailure::timedOut)), false, Outcome::failed,
         Failure::timeout},
        {std::make_exception_ptr(ClipboardBodyReadError(ClipboardBodyFailure::occupied)), false, Outcome::skipped,
         Failure::busy},
        {std::make_exception_ptr(ClipboardBodyReadError(ClipboardBodyFailure::revoked)), false, Outcome::cancelled,
         Failure::permission},
        {std::make_exception_ptr(Store(Store::Case::unavailable)), false, Outcome::unavailable, Failure::storage},
        {std::make_exception_ptr(Store(Store::Case::unsafePath)), false, Outcome::rejected, Failure::unsafeStorage},
        {std::make_exception_ptr(Store(Store::Case::incompatibleSchema)), false, Outcome::unavailable,
         Failure::unsupported},
        {std::make_exception_ptr(Store(Store::Case::missingItem)), false, Outcome::skipped, Failure::invalidResponse},
        {std::make_exception_ptr(Store(Store::Case::keyUnavailable)), false, Outcome::unavailable,
         Failure::permission},
        {std::make_exception_ptr(Store(Store::Case::expired)), false, Outcome::cancelled, Failure::cancelled},
        {std::make_exception_ptr(Store(Store::Case::expired)), true, Outcome::unknown, Failure::storage},
        {std::make_exception_ptr(std::runtime_error("other")), false, Outcome::failed, Failure::storage},
    };
    for (const auto& [error, mutationAttempted, outcome, failure] : cases) {
        const auto [gotOutcome, gotFailure] = ClipboardService::diagnosticReadFailure(error, mutationAttempted);
        EXPECT_EQ(storage::toRaw(gotOutcome), storage::toRaw(outcome));
        EXPECT_EQ(storage::toRaw(gotFailure), storage::toRaw(failure));
    }
}

TEST_F(ClipboardServiceTest, GatesRefuseWorkOutsideTheForeground) {
    started();
    pasteboard.offerText("while sensitive");
    sensitive = true;
    EXPECT_FALSE(onMain([&] {
        service->contextChanged();
        service->saveCurrent();
        return state().busy;
    }));
    // Read on the service's queue: the withdrawal of the protected context
    // reaches it there meanwhile.
    EXPECT_FALSE(onMain([&] { return state().previewsAvailable; }));
    sensitive = false;
    interacting = false;
    EXPECT_FALSE(onMain([&] {
        service->saveCurrent();
        return state().busy;
    }));
}

TEST(ClipboardForegroundGate, EveryFactMustHold) {
    const ClipboardForegroundFacts allowed{.stopped = false,
                                           .installationSuspended = false,
                                           .sensitiveInteraction = false,
                                           .canInteract = true,
                                           .applicationActive = true,
                                           .hasKeyWindow = true};
    EXPECT_TRUE(clipboardForegroundAllowed(allowed));
    const std::vector<std::pair<const char*, void (*)(ClipboardForegroundFacts&)>> spoilers = {
        {"stopped", [](ClipboardForegroundFacts& f) { f.stopped = true; }},
        {"installing", [](ClipboardForegroundFacts& f) { f.installationSuspended = true; }},
        {"sensitive", [](ClipboardForegroundFacts& f) { f.sensitiveInteraction = true; }},
        {"not interacting", [](ClipboardForegroundFacts& f) { f.canInteract = false; }},
        {"inactive", [](ClipboardForegroundFacts& f) { f.applicationActive = false; }},
        {"no key window", [](ClipboardForegroundFacts& f) { f.hasKeyWindow = false; }},
    };
    for (const auto& [name, spoil] : spoilers) {
        auto facts = allowed;
        spoil(facts);
        EXPECT_FALSE(clipboardForegroundAllowed(facts)) << name;
    }
}

TEST(ClipboardFocusTransition, FocusLossHoldsTheHomeRowsBackUntilTheForegroundReturns) {
    using Event = ClipboardFocusEvent;
    struct Case {
        const char* name;
        bool suspended;
        Event event;
        ClipboardFocusFacts facts;
        bool suspendedAfter;
        bool hides;
    };
    const Case cases[] = {
        {"resign active on the home", false, Event::applicationResignedActive, {true, true, true}, true, true},
        {"resign active off the home", true, Event::applicationResignedActive, {false, false, false}, false, true},
        {"key moves while allowed", false, Event::panelResignedKey, {true, false, true}, false, false},
        {"key moves while allowed, held", true, Event::otherWindowResignedKey, {true, true, true}, true, false},
        {"panel loses key, user cannot interact", false, Event::panelResignedKey, {false, false, true}, true, true},
        {"panel loses key, user still may", false, Event::panelResignedKey, {false, true, true}, false, true},
        {"other window loses key", false, Event::otherWindowResignedKey, {false, false, true}, false, true},
        {"panel loses key off the home", true, Event::panelResignedKey, {false, false, false}, false, true},
        {"context: foreground back", true, Event::contextChanged, {true, true, true}, false, false},
        {"context: home gone", true, Event::contextChanged, {false, false, false}, false, false},
        {"context: still outside", true, Event::contextChanged, {false, false, true}, true, false},
        {"context: nothing held", false, Event::contextChanged, {false, false, true}, false, false},
    };
    for (const auto& c : cases) {
        const auto outcome = clipboardFocusTransition(c.suspended, c.event, c.facts);
        EXPECT_EQ(outcome.homeSuspendedAfterFocusLoss, c.suspendedAfter) << c.name;
        EXPECT_EQ(outcome.hides, c.hides) << c.name;
    }
}

// Another application comes to the front: the list and the home rows go,
// and come back once by themselves when the application is active again.
TEST_F(ClipboardServiceTest, LosingTheFocusHidesTheListUntilTheApplicationIsBack) {
    started();
    ASSERT_TRUE(until([&] { return state().homeAvailable && !state().homeLoading; }));
    // Focus moving inside the application while the user works changes nothing.
    EXPECT_TRUE(onMain([&] {
        service->windowResignedKey(true);
        return state().previewsAvailable && !state().homeSuspendedAfterFocusLoss;
    }));
    active = false;
    keyWindow = false;
    EXPECT_TRUE(onMain([&] {
        service->applicationResignedActive();
        return !state().previewsAvailable && state().homeSuspendedAfterFocusLoss && !state().homeAvailable;
    }));
    ASSERT_TRUE(until([] { return true; }));
    EXPECT_FALSE(onMain([&] {
        service->saveCurrent();
        return state().busy;
    })) << "nothing is read outside the foreground";
    active = true;
    keyWindow = true;
    onMain([&] {
        service->contextChanged();
        return true;
    });
    EXPECT_TRUE(until([&] { return state().previewsAvailable && !state().busy && state().homeAvailable; }));
    EXPECT_FALSE(state().homeSuspendedAfterFocusLoss);
}

// The page empties its search field when the list goes: the list that
// comes back after a focus loss is the whole history, not the last search.
TEST_F(ClipboardServiceTest, AListHiddenBySearchingAndFocusLossComesBackWhole) {
    started();
    ASSERT_NO_FATAL_FAILURE(saveEach({"alpha one", "beta two", "alpha three"}));
    ASSERT_TRUE(until([&] { return state().items.size() == 3; }));
    onMain([&] {
        service->search("alpha", foundation::ClipboardHistoryKind::text, false, false);
        return true;
    });
    ASSERT_TRUE(until([&] { return !state().searching && !state().busy && state().items.size() == 2; }));
    active = false;
    keyWindow = false;
    onMain([&] {
        service->applicationResignedActive();
        return true;
    });
    EXPECT_TRUE(onMain([&] {
        return service->searchQuery().empty() && !service->searchKind() && !service->searchFavorites();
    }));
    active = true;
    keyWindow = true;
    onMain([&] {
        service->contextChanged();
        return true;
    });
    EXPECT_TRUE(until([&] { return state().previewsAvailable && !state().busy && state().items.size() == 3; }))
        << state().items.size();
    EXPECT_EQ(state().totalMatches, 3);
}

// A list hidden while a search is still in the store is not read again
// beside it; once that search ends the list loads, and nothing says a
// search runs any more.
TEST_F(ClipboardServiceTest, AListWaitsForASearchInTheStoreAndThenLoads) {
    started();
    ASSERT_NO_FATAL_FAILURE(saveEach({"alpha one", "beta two"}));
    ASSERT_TRUE(until([&] { return state().items.size() == 2 && !state().busy && !state().searching; }));
    const auto released = searchHeldInTheStore("alpha");
    ASSERT_TRUE(released);
    active = false;
    keyWindow = false;
    onMain([&] {
        service->applicationResignedActive();
        return true;
    });
    active = true;
    keyWindow = true;
    for (int tick = 0; tick < 4; ++tick) {
        onMain([&] {
            service->tick();
            service->contextChanged();
            return true;
        });
        std::this_thread::sleep_for(20ms);
    }
    const bool loadedBeside = onMain([&] { return state().busy || state().previewsAvailable; });
    *released = true;
    EXPECT_FALSE(loadedBeside) << "the list was read beside the search";
    EXPECT_TRUE(until([&] { return state().previewsAvailable && state().items.size() == 2 && !state().busy; }));
    EXPECT_TRUE(settles([&] { return !state().searching; })) << "a search still said to run";
}

TEST_F(ClipboardServiceTest, AnInstallationSuspendsAndTerminationClosesTheStore) {
    started();
    ASSERT_TRUE(settles([&] { return !service->updateInstallationBlockReason(); }));
    ASSERT_TRUE(onMain([&] { return service->acquireInstallationLease(); }));
    EXPECT_EQ(service->status(), "更新期间暂停");
    EXPECT_FALSE(store->isOpen());
    EXPECT_FALSE(onMain([&] {
        service->saveCurrent();
        return state().busy;
    }));
    onMain([&] {
        service->releaseInstallationLease();
        return true;
    });
    ASSERT_TRUE(until([&] { return state().initialized && !state().busy && store->isOpen(); }));

    std::atomic<bool> completed{false};
    const bool atOnce = onMain([&] { return service->prepareForTermination([&] { completed = true; }); });
    ASSERT_TRUE(atOnce || until([&] { return completed.load(); }));
    EXPECT_FALSE(store->isOpen());
    EXPECT_EQ(service->updateInstallationBlockReason(), "clipboardSessionUnavailable");
}

// An installation given up leaves the history as it was: the shown list
// comes back once the clipboard reads again; a termination takes it off the
// screen at once.
TEST_F(ClipboardServiceTest, TheListComesBackAfterAnInstallationAndGoesAtTermination) {
    started();
    saveEach({"kept through the installation"});
    ASSERT_TRUE(settles([&] { return !service->updateInstallationBlockReason(); }));
    ASSERT_TRUE(onMain([&] { return service->acquireInstallationLease(); }));
    // The service's state is its main queue's: read there.
    EXPECT_TRUE(onMain([&] { return state().items.empty(); }));
    onMain([&] {
        service->releaseInstallationLease();
        return true;
    });
    EXPECT_TRUE(until([&] { return state().previewsAvailable && state().items.size() == 1 && !state().busy; }));

    // Off the screen as termination starts, not when the authority's
    // withdrawal reaches the main queue later.
    std::atomic<bool> completed{false};
    bool atOnce = false;
    EXPECT_TRUE(onMain([&] {
        atOnce = service->prepareForTermination([&] { completed = true; });
        return state().items.empty() && !state().previewsAvailable;
    }));
    ASSERT_TRUE(atOnce || settles([&] { return completed.load(); }));
}


// A click on a home row while the panel is not in front: the intent waits,
// the panel is brought forward, and the row's full text is copied once the
// foreground allows it; the row buttons stay disabled meanwhile.
TEST_F(ClipboardServiceTest, AHomeRowCopiesBackOnceThePanelIsInFront) {
    started();
    pasteboard.offerText("from the home tile");
    onMain([&] {
        service->saveCurrent();
        return true;
    });
    // The save ends after the home rows have started loading again.
    ASSERT_TRUE(until([&] { return state().notice == "已保存" && !state().busy; }));
    ASSERT_TRUE(until([&] { return state().homeAvailable && state().homeItems.size() == 1 && !state().homeLoading; }));
    const auto id = state().homeItems[0].id;
    pasteboard.offerText("something else");

    // Not brought forward: nothing is written, and the intent ends silently.
    interacting = false;
    activates = false;
    onMain([&] {
        service->contextChanged();
        service->copyHome(id);
        return true;
    });
    EXPECT_TRUE(onMain([&] {
        return state().homeCopyPending &&
            !service->homeTile(product::ProductLanguage::simplifiedChinese).rowsEnabled;
    }));
    EXPECT_EQ(activations.load(), 1);
    for (int tick = 0; tick < 5; ++tick) until([] { return true; });
    EXPECT_EQ(pasteboard.content().at("UTF8_STRING"), "something else");

    // Brought forward: copied. A privacy reading that misses its deadline on
    // a loaded machine says so, and the user clicks again.
    activates = true;
    ASSERT_TRUE(copyHomeUntilCopied(id));
    EXPECT_EQ(pasteboard.content().at("UTF8_STRING"), "from the home tile");
    EXPECT_FALSE(onMain([&] { return state().homeCopyPending; }));
    // The notice goes after a second and a half.
    ASSERT_TRUE(until([&] { return !state().notice; }));
}

// A home copy whose fresh reading of the clipboard misses its deadline (the
// reading thread held past it) copies nothing and says so; the lane stays
// held until that reading ends, and a click after it copies.
TEST_F(ClipboardServiceTest, AHomeCopyWhoseReadingMissesItsDeadlineSaysSoAndALaterClickCopies) {
    // The home only: no list asked for, whose own reload would say more.
    onMain([&] {
        service->prepareStorage();
        return true;
    });
    ASSERT_TRUE(until([&] { return state().initialized && !state().busy; }));
    pasteboard.offerText("kept for the tile");
    onMain([&] {
        service->saveCurrent();
        return true;
    });
    ASSERT_TRUE(until([&] { return state().notice == "已保存" && !state().busy; }));
    ASSERT_TRUE(until([&] { return state().homeAvailable && state().homeItems.size() == 1 && !state().homeLoading; }));
    platform::Uuid id;
    onMain([&] {
        id = state().homeItems[0].id;
        return true;
    });
    pasteboard.offerText("copied elsewhere");

    // A reading a tick started ends first (else the click would share it);
    // nothing ticks from here on, so the click's reading is the held one.
    std::promise<void> drained;
    metadata.async([&] { drained.set_value(); });
    drained.get_future().wait();
    std::promise<void> held;
    metadata.async([gate = held.get_future().share()] { gate.wait(); });
    ASSERT_TRUE(onMain([&] {
        service->copyHome(id);
        return state().homeCopyPending;
    }));
    ASSERT_TRUE(settles([&] { return !state().homeCopyPending; }));
    // Said when the copy gave up; the withdrawal of the missed reading that
    // follows hides the list, and the notice with it.
    EXPECT_TRUE(onMain([&] { return std::ranges::count(noticesSaid, "复制未完成，请重试") == 1; }))
        << ::testing::PrintToString(noticesSaid);
    EXPECT_TRUE(onMain([&] {
        service->hide();
        return !state().notice.has_value();
    })) << "hiding the list keeps the notice";
    EXPECT_EQ(pasteboard.content().at("UTF8_STRING"), "copied elsewhere");
    // Again while the missed reading still holds the lane: not copied either.
    ASSERT_TRUE(onMain([&] {
        service->copyHome(id);
        return true;
    }));
    ASSERT_TRUE(settles([&] { return !state().homeCopyPending; }));
    EXPECT_EQ(pasteboard.content().at("UTF8_STRING"), "copied elsewhere");

    held.set_value();
    ASSERT_TRUE(copyHomeUntilCopied(id));
    EXPECT_EQ(pasteboard.content().at("UTF8_STRING"), "kept for the tile");
}

// A sensitive interaction closes the store: every lease ends, the count is
// forgotten, and the history opens again afterwards.
TEST_F(ClipboardServiceTest, ASensitiveInteractionClosesTheStoreUntilItEnds) {
    started();
    ASSERT_TRUE(until([&] { return state().savedItemCount == 0 && !state().homeLoading; }));
    sensitive = true;
    onMain([&] {
        service->contextChanged();
        return true;
    });
    ASSERT_TRUE(until([&] { return !store->isOpen(); }));
    // The service's state is its main queue's: read there.
    EXPECT_TRUE(onMain([&] { return !state().savedItemCount.has_value(); })) << "the count is forgotten";
    EXPECT_TRUE(onMain([&] { return !state().homeAvailable; }));
    sensitive = false;
    onMain([&] {
        service->openList(false);
        return true;
    });
    ASSERT_TRUE(until([&] { return state().previewsAvailable && state().savedItemCount == 0; }));
}

// The real X11 clipboard, counting every read of what its owner offers
// (its types or a text), whoever reads it and on whichever thread.
class ContentCountingPasteboard final : public platform::Pasteboard {
public:
    explicit ContentCountingPasteboard(platform::Pasteboard& real) : real_(real) {}
    std::int64_t changeCount() override { return real_.changeCount(); }
    void setChangeListener(std::function<void()> listener) override { real_.setChangeListener(std::move(listener)); }
    void setContentListener(ContentListener listener) override {
        if (!listener) return real_.setContentListener({});
        real_.setContentListener([this, listener = std::move(listener)](std::int64_t count,
                                                                        platform::PasteboardContent& content) {
            Counted counted(content, reads_);
            listener(count, counted);
        });
    }
    std::vector<std::string> types() override {
        ++reads_;
        return real_.types();
    }
    platform::PasteboardText text(std::string_view type, std::size_t limitBytes) override {
        ++reads_;
        return real_.text(type, limitBytes);
    }
    platform::PasteboardWrite writeText(std::string text, const platform::PasteboardWriteOptions& options) override {
        return real_.writeText(std::move(text), options);
    }
    int reads() const { return reads_.load(); }

private:
    struct Counted final : platform::PasteboardContent {
        Counted(platform::PasteboardContent& content, std::atomic<int>& reads) : content(content), reads(reads) {}
        std::vector<std::string> types() override {
            ++reads;
            return content.types();
        }
        platform::PasteboardText text(std::string_view type, std::size_t limitBytes) override {
            ++reads;
            return content.text(type, limitBytes);
        }
        std::int64_t answeredChangeCount() override { return content.answeredChangeCount(); }
        platform::PasteboardContent& content;
        std::atomic<int>& reads;
    };

    platform::Pasteboard& real_;
    std::atomic<int> reads_{0};
};

// The same service over the real X11 clipboard of a virtual display, with
// xclip as the other client.
class ClipboardServiceOnX11Test : public ClipboardServiceTest {
protected:
    void SetUp() override {
        ASSERT_FALSE(screen.display().empty()) << "Xvfb is part of the test machine";
        x11 = std::make_unique<platform::PasteboardX11>(
            platform::PasteboardX11::Options{screen.display(), std::chrono::seconds(5)});
        counting = std::make_unique<ContentCountingPasteboard>(*x11);
        board = counting.get();
        ClipboardServiceTest::SetUp();
    }
    void TearDown() override {
        ClipboardServiceTest::TearDown();
        counting.reset();
        x11.reset();
    }
    // The user turned automatic saving on in the page, then closed the panel.
    void automaticOnAndPanelClosed() {
        started();
        onMain([&] {
            service->setAutomaticRequested(true);
            return true;
        });
        interacting = false;
        onMain([&] {
            service->contextChanged();
            return true;
        });
        ASSERT_TRUE(until([&] { return state().automaticEffective; }));
    }

    platform::testing::VirtualDisplay screen;
    std::unique_ptr<platform::PasteboardX11> x11;
    std::unique_ptr<ContentCountingPasteboard> counting;
};

// While automatic saving watches over a standing baseline, another client's
// copy is not read when its owner takes the clipboard: only the next
// sample, finding the new count, leads to a read under a capture's lease.
TEST_F(ClipboardServiceOnX11Test, AnotherClientsCopyIsReadOnlyByTheCaptureTheNextSampleStarts) {
    automaticOnAndPanelClosed();
    ASSERT_TRUE(settles([&] { return !state().busy; }));
    // Told of the change once the clipboard's thread has dealt with it.
    const auto heard = std::make_shared<std::atomic<int>>(0);
    x11->setChangeListener([heard] { ++*heard; });
    const int before = counting->reads();
    const auto counted = x11->changeCount();
    screen.copy("not read when it was copied");
    ASSERT_TRUE(platform::testing::eventually([&] { return *heard >= 1 && x11->changeCount() > counted; }));
    // The main queue turns without a tick: whatever the change set going is done.
    ASSERT_TRUE(settles([&] { return !state().busy; }));
    EXPECT_EQ(counting->reads(), before) << "the copy was read before any sample";
    EXPECT_EQ(state().savedItemCount, 0);
    ASSERT_TRUE(until([&] { return state().savedItemCount == 1 && !state().busy; }))
        << "skipped " << state().skippedEvents;
    x11->setChangeListener({});
    EXPECT_GT(counting->reads(), before);
    EXPECT_EQ(savedInCopyOrder("copied", {"not read when it was copied"}),
              std::vector<std::string>{"not read when it was copied"});
}

TEST_F(ClipboardServiceOnX11Test, WithThePanelClosedEveryCopyIsSavedWithItsTime) {
    automaticOnAndPanelClosed();
    std::vector<foundation::ClipboardHistoryTime> copied;
    for (const auto* text : {"first copy", "second copy", "third copy"}) {
        copied.push_back(std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now()));
        screen.copy(text);
        const auto saved = static_cast<std::int64_t>(copied.size());
        ASSERT_TRUE(until([&] { return state().savedItemCount == saved; })) << text << ", skipped "
                                                                            << state().skippedEvents;
    }
    EXPECT_EQ(state().skippedEvents, 0);
    const auto page = store->search("copy", std::nullopt, false, std::nullopt, 80, false, [] { return true; });
    ASSERT_EQ(page.previews.size(), 3u);
    EXPECT_EQ(page.previews[0].preview, "third copy");
    EXPECT_EQ(page.previews[2].preview, "first copy");
    for (std::size_t index = 0; index < 3; ++index) {
        const auto& item = page.previews[2 - index];
        EXPECT_GE(item.createdAt, copied[index]);
        if (index + 1 < copied.size()) {
            EXPECT_LT(item.createdAt, copied[index + 1] + std::chrono::seconds(1));
        }
    }
}

// A busy main thread (a loaded machine) misses ticks for longer than a
// reading of the clipboard's state lives: the copy made meanwhile is still
// saved, and nothing says the state could not be read.
TEST_F(ClipboardServiceOnX11Test, ACopyMadeWhileTheMainThreadIsHeldUpIsSaved) {
    automaticOnAndPanelClosed();
    screen.copy("before the hold-up");
    ASSERT_TRUE(until([&] { return state().savedItemCount == 1; }));
    onMain([&] {
        screen.copy("during the hold-up");
        std::this_thread::sleep_for(1600ms);
        return true;
    });
    ASSERT_TRUE(until([&] { return state().savedItemCount == 2; })) << "skipped " << state().skippedEvents;
    EXPECT_EQ(state().skippedEvents, 0);
    EXPECT_TRUE(onMain([&] { return state().automaticEffective && !state().automaticLimitation; }));
}

// Another client's copies in quick succession while the main thread is held
// for longer than each copy lives (xclip's ends when the next takes the
// clipboard): the last, which the next sample finds, is saved once the main
// thread is free, and none counts as skipped.
TEST_F(ClipboardServiceOnX11Test, OfCopiesInQuickSuccessionWhileTheMainThreadIsHeldTheLastIsSaved) {
    automaticOnAndPanelClosed();
    // Told of each change once the clipboard's thread has dealt with it.
    const auto heard = std::make_shared<std::atomic<int>>(0);
    x11->setChangeListener([heard] { ++*heard; });
    const std::vector<std::string> texts{"quick first", "quick second", "quick third", "quick fourth"};
    onMain([&] {
        for (std::size_t index = 0; index < texts.size(); ++index) {
            screen.copy(texts[index]);
            if (!platform::testing::eventually([&] { return *heard >= static_cast<int>(index + 1); })) return false;
        }
        return true;
    });
    ASSERT_TRUE(until([&] { return state().savedItemCount == 1 && !state().busy; }))
        << "saved " << state().savedItemCount.value_or(-1) << ", skipped " << state().skippedEvents;
    for (int tick = 0; tick < 5; ++tick) until([] { return true; });
    x11->setChangeListener({});
    EXPECT_EQ(state().savedItemCount, 1);
    EXPECT_EQ(state().skippedEvents, 0);
    EXPECT_EQ(savedInCopyOrder("quick", texts), std::vector<std::string>{"quick fourth"});
}

TEST_F(ClipboardServiceOnX11Test, ACopyDuringASearchIsSavedAndConcealedCopiesNever) {
    automaticOnAndPanelClosed();
    interacting = true;
    onMain([&] {
        service->openList(true);
        return true;
    });
    ASSERT_TRUE(until([&] { return state().previewsAvailable && !state().busy; }));
    onMain([&] {
        service->search("copy", std::nullopt, false, false);
        return true;
    });
    screen.copy("copied while searching");
    ASSERT_TRUE(until([&] { return state().savedItemCount == 1 && !state().searching; }));
    EXPECT_EQ(state().skippedEvents, 0);

    screen.copy("hunter2", "x-kde-passwordManagerHint");
    ASSERT_TRUE(until([&] { return state().skippedEvents == 1; }));
    screen.copy("s3cret", "org.nspasteboard.ConcealedType");
    ASSERT_TRUE(until([&] { return state().skippedEvents == 2; }));
    EXPECT_EQ(store->search("", std::nullopt, false, std::nullopt, 80, false, [] { return true; }).totalMatches, 1);
}

// The home tile lists the newest items, and its copy puts the full text
// back on the X clipboard, where another client pastes it.
TEST_F(ClipboardServiceOnX11Test, TheHomeTileCopiesBackToTheXClipboard) {
    automaticOnAndPanelClosed();
    for (const auto* text : {"older on the tile", "newest on the tile"}) {
        const auto before = state().savedItemCount.value_or(0);
        screen.copy(text);
        ASSERT_TRUE(until([&] { return state().savedItemCount == before + 1; }));
    }
    ASSERT_TRUE(until([&] { return state().homeAvailable && state().homeItems.size() == 2 && !state().homeLoading; }));
    EXPECT_EQ(state().homeItems[0].preview, "newest on the tile");
    const auto older = state().homeItems[1].id;
    screen.copy("the latest copy elsewhere");
    ASSERT_TRUE(until([&] { return state().savedItemCount == 3 && !state().homeLoading && !state().busy; }));
    ASSERT_TRUE(copyHomeUntilCopied(older));
    EXPECT_EQ(screen.paste(), "older on the tile");
    // Our own copy back is not saved again.
    for (int tick = 0; tick < 6; ++tick) until([] { return true; });
    EXPECT_EQ(state().savedItemCount, 3);
}

} // namespace
} // namespace tessory::clipboard
