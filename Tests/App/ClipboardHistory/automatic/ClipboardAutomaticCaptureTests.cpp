// Automatic capture over a pasteboard in memory: what it tells its listener
// when the authority refuses it.

#include "ClipboardHistory/automatic/ClipboardAutomaticCapture.hpp"
#include "ClipboardHistory/custody/ClipboardOwnKeyCustody.hpp"

#include "TessoryPlatform/keychain/KeychainMemoryBackend.hpp"
#include "TessoryPlatform/pasteboard/PasteboardFixture.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace tessory::clipboard {
namespace {

using namespace std::chrono_literals;

class ClipboardAutomaticCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        capture = std::make_unique<ClipboardAutomaticCapture>(
            ClipboardAutomaticCapture::Collaborators{authority, lane, reader, store, clock, mainQueue, storeQueue},
            [] { return true; }, [] { return false; },
            [this](const ClipboardCaptureOutcome&) { ++outcomes; });
        capture->setStartListener([this] { ++starts; });
    }

    void TearDown() override {
        EXPECT_TRUE(ticksUntil([&] { return !capture->busy() && !lane.isOccupied() && !reader.occupied(); }));
        onMain([&] {
            capture.reset();
            return true;
        });
    }

    bool onMain(const std::function<bool()>& body) {
        std::promise<bool> done;
        mainQueue.async([&] { done.set_value(body()); });
        return done.get_future().get();
    }

    // Samples on the main queue until `done` holds there, or a bounded wait ends.
    bool ticksUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!onMain([&] {
            if (done()) return true;
            capture->tick();
            return false;
        })) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    // The baseline is the pasteboard's count, taken in the current capture epoch.
    bool baselined() {
        return ticksUntil([&] {
            return !capture->busy() && capture->state().lastCount() == pasteboard.changeCount() &&
                capture->baselineCaptureEpoch() == authority.currentCaptureEpoch();
        });
    }

    tessory::testing::TemporaryDirectory folder{"clipboard-automatic"};
    platform::SystemClock clock;
    platform::PasteboardFixture pasteboard;
    platform::ThreadSerialWorkQueue mainQueue{"capture.main"};
    platform::ThreadSerialWorkQueue storeQueue{"capture.store"};
    platform::ThreadSerialWorkQueue notifications{"capture.notices"};
    platform::ThreadSerialWorkQueue metadataQueue{"capture.meta"};
    platform::ThreadSerialWorkQueue metadataDeadlines{"capture.metadead"};
    platform::ThreadSerialWorkQueue readQueue{"capture.read"};
    platform::ThreadSerialWorkQueue readDeadlines{"capture.readdead"};
    storage::ClipboardHistoryStore store{
        folder.path() / "Clipboard" / "v1",
        std::make_shared<ClipboardOwnKeyCustody>(std::make_shared<platform::KeychainMemoryBackend>(),
                                                 "tessory.test.clipboard.encryption.v1"),
        INT64_MAX};
    ClipboardCaptureAuthority authority{
        [&clock = clock] { return std::chrono::duration<double>(clock.uptime()).count(); }, notifications};
    ClipboardMetadataLane lane{authority, 250ms,
                               [this](const ClipboardMetadataQuery&) {
                                   return ClipboardPrivacyMetadata{ClipboardReadPermission::legacyUnavailable,
                                                                   pasteboard.changeCount(), std::nullopt};
                               },
                               metadataQueue, metadataDeadlines};
    ClipboardManualReader reader{pasteboard, clock, readQueue, readDeadlines};
    std::unique_ptr<ClipboardAutomaticCapture> capture;
    std::atomic<int> outcomes{0};
    std::atomic<int> starts{0};
};

// A copy seen while the authority grants no automatic capture lease is not
// read, and the capture that never began tells no outcome: there is nothing
// for the service to log or count.
TEST_F(ClipboardAutomaticCaptureTest, ACaptureTheAuthorityGivesNoLeaseTellsNoOutcome) {
    authority.setContext(true, false, false);
    ASSERT_TRUE(baselined());
    pasteboard.offerText("copied without a lease");
    ASSERT_TRUE(baselined());
    EXPECT_EQ(starts.load(), 0);
    EXPECT_EQ(outcomes.load(), 0);
    EXPECT_EQ(pasteboard.textReads(), 0u);
}

} // namespace
} // namespace tessory::clipboard
