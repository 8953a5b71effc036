// Automatic capture end to end on a real X server: another client (xclip)
// copies, the capture reads it through the X11 clipboard and the history
// stores it; concealed copies, password-manager copies, oversized and
// undecodable texts are refused and stored nowhere.

#include "ClipboardHistory/automatic/ClipboardAutomaticCapture.hpp"
#include "ClipboardHistory/custody/ClipboardOwnKeyCustody.hpp"

#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"
#include "TessoryPlatform/pasteboard/PasteboardX11.hpp"
#include "TessoryPlatform/pasteboard/VirtualDisplay.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>

namespace tessory::clipboard {
namespace {

using namespace std::chrono_literals;
using Kind = ClipboardCaptureOutcome::Kind;
using Rejection = ClipboardCaptureRejectionCode;

bool yes() { return true; }

class ClipboardCaptureOnX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(screen.display().empty()) << "Xvfb is part of the test machine";
        pasteboard = std::make_unique<platform::PasteboardX11>(
            platform::PasteboardX11::Options{screen.display(), std::chrono::seconds(5)});
        store = std::make_unique<storage::ClipboardHistoryStore>(
            folder.path() / "Clipboard" / "v1",
            std::make_shared<ClipboardOwnKeyCustody>(std::make_shared<platform::KeychainMemoryBackend>(),
                                                     "tessory.test.clipboard.encryption.v1"),
            INT64_MAX);
        store->open(true, yes, yes);
        authority.setContext(true, false, true);
        lane = std::make_unique<ClipboardMetadataLane>(
            authority, 250ms,
            [this](const ClipboardMetadataQuery&) {
                // Automatic capture was turned on in the panel: reads are allowed.
                return ClipboardPrivacyMetadata{ClipboardReadPermission::alwaysAllow, pasteboard->changeCount(),
                                                std::nullopt};
            },
            metadataQueue, metadataDeadlines);
        reader = std::make_unique<ClipboardManualReader>(*pasteboard, clock, readQueue, readDeadlines);
        capture = std::make_unique<ClipboardAutomaticCapture>(
            ClipboardAutomaticCapture::Collaborators{authority, *lane, *reader, *store, clock, mainQueue, storeQueue},
            [] { return true; }, [this] { return otherWork.load(); },
            [this](const ClipboardCaptureOutcome& outcome) {
                std::lock_guard lock(mutex);
                outcomes.push_back(outcome);
                arrived.notify_all();
            });
        // The first good sample only takes the baseline.
        ASSERT_TRUE(onMain([&] {
            capture->tick();
            return true;
        }));
        ASSERT_TRUE(eventually([&] { return onMain([&] { return capture->state().lastCount().has_value(); }); }));
    }

    void TearDown() override {
        // Every sample, read and store call is waited for, so no job outlives
        // what it uses; then the capture goes, and the queues after it.
        EXPECT_TRUE(eventually([&] {
            return onMain([&] { return !capture->busy() && !lane->isOccupied() && !reader->occupied(); });
        }));
        onMain([&] {
            capture.reset();
            return true;
        });
        mainQueueOwner.reset();
        storeQueueOwner.reset();
        notificationsOwner.reset();
        metadataQueueOwner.reset();
        metadataDeadlinesOwner.reset();
        readQueueOwner.reset();
        readDeadlinesOwner.reset();
    }

    // Runs `body` on the capture's main queue and waits for its answer.
    bool onMain(const std::function<bool()>& body) {
        std::promise<bool> done;
        mainQueue.async([&] { done.set_value(body()); });
        return done.get_future().get();
    }

    static bool eventually(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    // Another client copies; ticks until the capture answers for it. A
    // metadata sample that misses its deadline (a slow, instrumented run)
    // rightly makes the next sample a new baseline, which takes the copy in
    // without an answer; the copy is then made once more.
    std::optional<ClipboardCaptureOutcome> copyAndCapture(const std::string& bytes, const std::string& type) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (auto outcome = copyAndCaptureOnce(bytes, type)) return outcome;
        }
        return std::nullopt;
    }

    std::optional<ClipboardCaptureOutcome> copyAndCaptureOnce(const std::string& bytes, const std::string& type) {
        // The last capture has ended and the baseline is the pasteboard's
        // count, so this copy is the next change the capture sees.
        if (!eventually([&] {
                return onMain([&] {
                    if (!capture->busy() && capture->state().lastCount() == pasteboard->changeCount()) return true;
                    capture->tick();
                    return false;
                });
            })) {
            return std::nullopt;
        }
        const auto before = pasteboard->changeCount();
        screen.copy(bytes, type);
        if (!eventually([&] { return pasteboard->changeCount() > before; })) return std::nullopt;
        std::unique_lock lock(mutex);
        const auto seen = outcomes.size();
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (outcomes.size() == seen && std::chrono::steady_clock::now() < deadline) {
            lock.unlock();
            const bool absorbed = onMain([&] {
                capture->tick();
                return !capture->busy() && capture->state().lastCount() == pasteboard->changeCount();
            });
            lock.lock();
            // The outcome is delivered in the main job that ends the capture,
            // so no capture and no outcome means the copy became the baseline.
            if (absorbed && outcomes.size() == seen) return std::nullopt;
            arrived.wait_for(lock, 20ms);
        }
        if (outcomes.size() == seen) return std::nullopt;
        return outcomes.back();
    }

    std::int64_t matches(const std::string& query) {
        return store->search(query, std::nullopt, false, std::nullopt, 80, false, yes).totalMatches;
    }

    platform::testing::VirtualDisplay screen;
    tessory::testing::TemporaryDirectory folder{"clipboard-capture-x11"};
    platform::SystemClock clock;
    std::unique_ptr<platform::ThreadSerialWorkQueue> mainQueueOwner = std::make_unique<platform::ThreadSerialWorkQueue>("clip.main");
    platform::ThreadSerialWorkQueue& mainQueue = *mainQueueOwner;
    std::unique_ptr<platform::ThreadSerialWorkQueue> storeQueueOwner = std::make_unique<platform::ThreadSerialWorkQueue>("clip.store");
    platform::ThreadSerialWorkQueue& storeQueue = *storeQueueOwner;
    std::unique_ptr<platform::ThreadSerialWorkQueue> notificationsOwner = std::make_unique<platform::ThreadSerialWorkQueue>("clip.notices");
    platform::ThreadSerialWorkQueue& notifications = *notificationsOwner;
    std::unique_ptr<platform::ThreadSerialWorkQueue> metadataQueueOwner = std::make_unique<platform::ThreadSerialWorkQueue>("clip.meta");
    platform::ThreadSerialWorkQueue& metadataQueue = *metadataQueueOwner;
    std::unique_ptr<platform::ThreadSerialWorkQueue> metadataDeadlinesOwner = std::make_unique<platform::ThreadSerialWorkQueue>("clip.metadead");
    platform::ThreadSerialWorkQueue& metadataDeadlines = *metadataDeadlinesOwner;
    std::unique_ptr<platform::ThreadSerialWorkQueue> readQueueOwner = std::make_unique<platform::ThreadSerialWorkQueue>("clip.read");
    platform::ThreadSerialWorkQueue& readQueue = *readQueueOwner;
    std::unique_ptr<platform::ThreadSerialWorkQueue> readDeadlinesOwner = std::make_unique<platform::ThreadSerialWorkQueue>("clip.readdead");
    platform::ThreadSerialWorkQueue& readDeadlines = *readDeadlinesOwner;
    ClipboardCaptureAuthority authority{[this] { return std::chrono::duration<double>(clock.uptime()).count(); },
                                        notifications};
    std::unique_ptr<platform::PasteboardX11> pasteboard;
    std::unique_ptr<storage::ClipboardHistoryStore> store;
    std::unique_ptr<ClipboardMetadataLane> lane;
    std::unique_ptr<ClipboardManualReader> reader;
    std::unique_ptr<ClipboardAutomaticCapture> capture;
    // Other work of the service (a storage operation, a search) is in flight.
    std::atomic<bool> otherWork{false};
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<ClipboardCaptureOutcome> outcomes;
};

TEST_F(ClipboardCaptureOnX11Test, AnotherClientsCopyAppearsInTheHistory) {
    const auto outcome = copyAndCapture("copied in another client", "UTF8_STRING");
    ASSERT_TRUE(outcome);
    ASSERT_EQ(outcome->kind, Kind::saved);
    EXPECT_EQ(outcome->item->text, "copied in another client");
    EXPECT_EQ(matches("ANOTHER CLIENT"), 1);
}

// A copy made while other work of the service runs is not observed then
// (nothing is read, nothing skipped, the baseline stays) and is saved by the
// first sample after that work, with the time the change was seen.
TEST_F(ClipboardCaptureOnX11Test, ACopyDuringOtherWorkIsSavedWhenTheWorkEnds) {
    const auto baseline = onMain([&] { return capture->state().lastCount().has_value(); });
    ASSERT_TRUE(baseline);
    const auto before = pasteboard->changeCount();
    otherWork = true;
    screen.copy("copied during a search", "UTF8_STRING");
    ASSERT_TRUE(eventually([&] { return pasteboard->changeCount() > before; }));
    for (int tick = 0; tick < 20; ++tick) {
        onMain([&] {
            capture->tick();
            return true;
        });
        std::this_thread::sleep_for(10ms);
    }
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(outcomes.empty());
    }
    EXPECT_EQ(onMain([&] { return capture->state().lastCount() == before; }), true);

    const auto released = std::chrono::system_clock::now();
    otherWork = false;
    ASSERT_TRUE(eventually([&] {
        onMain([&] {
            capture->tick();
            return true;
        });
        std::lock_guard lock(mutex);
        return !outcomes.empty();
    }));
    std::lock_guard lock(mutex);
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_EQ(outcomes[0].kind, Kind::saved);
    EXPECT_EQ(outcomes[0].item->text, "copied during a search");
    EXPECT_GE(outcomes[0].item->createdAt, std::chrono::floor<std::chrono::milliseconds>(released));
}

// The clipboard's state is read on while a capture reads its text: a good
// reading lets the capture save it; one that finds no current state (the
// lane held past its deadline) cancels it as overtaken, not failed, and
// nothing is stored.
TEST_F(ClipboardCaptureOnX11Test, TheStateIsReadOnWhileACaptureReadsItsText) {
    const auto samples = std::make_shared<std::atomic<int>>(0);
    const auto started = std::make_shared<std::atomic<bool>>(false);
    onMain([&] {
        capture->setSampleListener([samples](ClipboardSampleReading) { ++*samples; });
        capture->setStartListener([started] { *started = true; });
        return true;
    });
    for (const bool laneAnswers : {true, false}) {
        SCOPED_TRACE(laneAnswers ? "the lane answers" : "the lane is held");
        ASSERT_TRUE(eventually([&] {
            return onMain([&] {
                if (!capture->busy() && capture->state().lastCount() == pasteboard->changeCount()) return true;
                capture->tick();
                return false;
            });
        }));
        {
            std::lock_guard lock(mutex);
            outcomes.clear();
        }
        *started = false;
        // The reader is held, so the capture's read waits behind it.
        const auto readReleased = std::make_shared<std::atomic<bool>>(false);
        readQueue.async([readReleased] {
            while (!*readReleased) std::this_thread::sleep_for(1ms);
        });
        const std::string text = laneAnswers ? "read while sampled" : "cancelled while sampled";
        screen.copy(text, "UTF8_STRING");
        const bool capturing = eventually([&] {
            return onMain([&] {
                if (!*started) capture->tick();
                return started->load();
            });
        });
        const auto laneReleased = std::make_shared<std::atomic<bool>>(laneAnswers);
        metadataQueue.async([laneReleased] {
            while (!*laneReleased) std::this_thread::sleep_for(1ms);
        });
        const int before = *samples;
        // Outcomes are delivered on the main queue: none yet, the capture still runs.
        bool duringTheCapture = false;
        const bool sampled = eventually([&] {
            return onMain([&] {
                capture->tick();
                std::lock_guard lock(mutex);
                duringTheCapture = outcomes.empty();
                return *samples > before;
            });
        });
        *laneReleased = true;
        *readReleased = true;
        ASSERT_TRUE(capturing);
        EXPECT_TRUE(sampled && duringTheCapture) << "no sample was taken during the capture";
        ASSERT_TRUE(eventually([&] {
            std::lock_guard lock(mutex);
            return !outcomes.empty();
        }));
        std::lock_guard lock(mutex);
        EXPECT_EQ(outcomes.front().kind, laneAnswers ? Kind::saved : Kind::stale);
        EXPECT_EQ(matches(text), laneAnswers ? 1 : 0);
    }
}

TEST_F(ClipboardCaptureOnX11Test, OurOwnCopyBackIsNotCapturedAgainButTheNextCopyIs) {
    ASSERT_EQ(copyAndCapture("first", "UTF8_STRING")->kind, Kind::saved);
    const auto write = pasteboard->writeText("first", {});
    ASSERT_TRUE(write.written);
    ASSERT_TRUE(onMain([&] {
        capture->recordOwnWrite(write);
        return true;
    }));
    // Ticks until the capture has seen the write's count: no outcome for it.
    ASSERT_TRUE(eventually([&] {
        return onMain([&] {
            capture->tick();
            return capture->state().lastCount() == write.observedChangeCount;
        });
    }));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(outcomes.size(), 1u);
    }
    EXPECT_EQ(copyAndCapture("second", "UTF8_STRING")->kind, Kind::saved);
    EXPECT_EQ(matches(""), 2);
}

TEST_F(ClipboardCaptureOnX11Test, ConcealedAndPasswordManagerCopiesAreNeverStored) {
    const struct {
        std::string bytes;
        std::string type;
    } cases[] = {{"secret", "x-kde-passwordManagerHint"}, {"hunter2", "org.nspasteboard.ConcealedType"}};
    for (const auto& [bytes, type] : cases) {
        const auto outcome = copyAndCapture(bytes, type);
        ASSERT_TRUE(outcome) << type;
        EXPECT_EQ(outcome->kind, Kind::rejected) << type;
        EXPECT_EQ(outcome->rejection, Rejection::sensitive) << type;
    }
    EXPECT_EQ(matches(""), 0);
}

TEST_F(ClipboardCaptureOnX11Test, TextsUpToOneMebibyteAreStoredAndNotOneByteMore) {
    const auto fits = copyAndCapture(std::string(1'048'576, 'a'), "UTF8_STRING");
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->kind, Kind::saved);
    const auto over = copyAndCapture(std::string(1'048'577, 'b'), "UTF8_STRING");
    ASSERT_TRUE(over);
    EXPECT_EQ(over->kind, Kind::rejected);
    EXPECT_EQ(over->rejection, Rejection::tooLarge);
    EXPECT_EQ(matches(""), 1);
    EXPECT_EQ(store->usedBytes(yes, yes), 1'048'576);
}

TEST_F(ClipboardCaptureOnX11Test, BytesThatAreNotUtf8AreRefused) {
    const auto outcome = copyAndCapture("caf\xE9 in Latin-1", "UTF8_STRING");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, Kind::rejected);
    EXPECT_EQ(outcome->rejection, Rejection::unsupported);
    EXPECT_EQ(matches(""), 0);
}

} // namespace
} // namespace tessory::clipboard
