// A pasteboard owner that does not answer, on real threads: the caller is
// answered at the deadline, the reader refuses reads until the stuck one
// drains, drains once, and reads again after.

#include "ClipboardHistory/capture/ClipboardManualReader.hpp"

#include "TessoryPlatform/pasteboard/PasteboardFixture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace tessory::clipboard {
namespace {

using namespace std::chrono_literals;

ClipboardReadPermitPointer permitFor(const platform::Clock& clock, std::chrono::nanoseconds life) {
    return std::make_shared<ClipboardReadPermit>(clock, clock.uptime() + life);
}

class ClipboardStuckReadTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Queues end first, joining any job still running, so no job outlives what it uses.
        readQueueOwner.reset();
        deadlineQueueOwner.reset();
    }

    ClipboardStuckReadTest() {
        reader.setOnDrain([this] {
            ++drains;
            drained.test_and_set();
            drained.notify_all();
        });
    }

    std::future<ClipboardReadResult> read(ClipboardReadPermitPointer permit) {
        auto promise = std::make_shared<std::promise<ClipboardReadResult>>();
        auto future = promise->get_future();
        reader.read(std::move(permit), std::nullopt, {},
                    [promise](ClipboardReadResult result) { promise->set_value(std::move(result)); });
        return future;
    }

    platform::SystemClock clock;
    platform::PasteboardFixture pasteboard;
    std::unique_ptr<platform::ThreadSerialWorkQueue> readQueueOwner = std::make_unique<platform::ThreadSerialWorkQueue>("clip.read");
    platform::ThreadSerialWorkQueue& readQueue = *readQueueOwner;
    std::unique_ptr<platform::ThreadSerialWorkQueue> deadlineQueueOwner = std::make_unique<platform::ThreadSerialWorkQueue>("clip.deadline");
    platform::ThreadSerialWorkQueue& deadlineQueue = *deadlineQueueOwner;
    std::atomic<int> drains{0};
    std::atomic_flag drained;
    ClipboardManualReader reader{pasteboard, clock, readQueue, deadlineQueue};
};

TEST_F(ClipboardStuckReadTest, AStuckReadTimesOutAtItsDeadlineDrainsOnceAndResumes) {
    pasteboard.offerText("stuck");
    pasteboard.block();
    const auto permit = permitFor(clock, 100ms);
    auto stuck = read(permit);
    // Answered at the deadline, with the read still blocked in the owner.
    ASSERT_EQ(stuck.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(std::get<ClipboardBodyFailure>(stuck.get()), ClipboardBodyFailure::timedOut);
    EXPECT_EQ(permit->cancellation(), ClipboardReadPermit::Cancellation::deadline);
    EXPECT_EQ(pasteboard.blockedReads(), 1u);
    EXPECT_TRUE(reader.occupied());

    // While it lasts, every read is refused at once.
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto refused = read(permitFor(clock, 5s));
        ASSERT_EQ(refused.wait_for(0s), std::future_status::ready);
        EXPECT_EQ(std::get<ClipboardBodyFailure>(refused.get()), ClipboardBodyFailure::occupied);
    }
    EXPECT_EQ(drains.load(), 0);

    pasteboard.release();
    drained.wait(false);
    while (reader.occupied()) std::this_thread::yield();
    EXPECT_EQ(drains.load(), 1);

    // The next read runs normally.
    pasteboard.offerText("after");
    auto next = read(permitFor(clock, 5s));
    ASSERT_EQ(next.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(std::get<ClipboardReadSnapshot>(next.get()).text, "after");
    EXPECT_EQ(pasteboard.textReads(), 2u);
}

TEST_F(ClipboardStuckReadTest, ManyCallersAreEachAnsweredExactlyOnce) {
    pasteboard.offerText("text");
    std::atomic<int> answers{0};
    std::vector<std::thread> callers;
    for (int index = 0; index < 8; ++index) {
        callers.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                auto result = read(permitFor(clock, 5s));
                result.get();
                ++answers;
            }
        });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(answers.load(), 400);
    while (reader.occupied()) std::this_thread::yield();
}

} // namespace
} // namespace tessory::clipboard
