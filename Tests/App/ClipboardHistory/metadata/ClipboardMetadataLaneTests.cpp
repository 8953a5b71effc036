// The metadata lane on real threads: one provider call at a time, a deadline
// that answers and revokes, occupied until a stalled call returns, and late
// answers dropped.

#include "ClipboardHistory/metadata/ClipboardMetadataLane.hpp"

#include "TessoryPlatform/runtime/Clock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>

namespace tessory::clipboard {
namespace {

using namespace std::chrono_literals;
using Scope = ClipboardCaptureAuthority::Scope;

// A provider that can be held until released.
class HeldProvider {
public:
    // Counts the call before it blocks, so a test can wait for a call that is still being held.
    // The wait gives up the mutex, which lets the other methods run meanwhile, and the permission
    // is read only after release, so one set during the hold is the one returned.
    ClipboardPrivacyMetadata operator()(const ClipboardMetadataQuery&) {
        std::unique_lock lock(mutex_);
        ++calls_;
        called_.notify_all();
        released_.wait(lock, [&] { return !held_; });
        return {permission_, 42, std::nullopt};
    }
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    // The flag changes under the mutex so a provider call about to wait cannot miss it, and the
    // notification follows once the mutex is free, so a woken call need not block on it.
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }
    // Returns at once when enough calls have already begun. There is no time limit, so a call that
    // never comes leaves the test waiting.
    void waitForCalls(int count) {
        std::unique_lock lock(mutex_);
        called_.wait(lock, [&] { return calls_ >= count; });
    }
    int calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void setPermission(ClipboardReadPermission permission) {
        std::lock_guard lock(mutex_);
        permission_ = permission;
    }

private:
    // Guards the flag, the count and the permission, which the test thread changes while the
    // provider runs on the lane's queue.
    std::mutex mutex_;
    std::condition_variable called_;
    std::condition_variable released_;
    bool held_ = false;
    int calls_ = 0;
    ClipboardReadPermission permission_ = ClipboardReadPermission::alwaysAllow;
};

class ClipboardMetadataLaneTest : public ::testing::Test {
protected:
    // A provider still held would keep its queue's job from ending, so a test that holds it must
    // release it before this point. The queue references below must not be used afterwards.
    void TearDown() override {
        // Queues end first, joining any job still running, so no job outlives what it uses.
        notificationsOwner.reset();
        providerQueueOwner.reset();
        deadlineQueueOwner.reset();
    }

    ClipboardMetadataLaneTest() {
        authority.setContext(true, true, true);
        // Set before the first sample, so the count covers every drain of the test.
        lane.setDrainHandler([this] { ++drains; });
    }

    std::future<ClipboardMetadataResult> sample() {
        // A promise can only be moved, so sharing it keeps the callback copyable. A second answer
        // to the same sample would make set_value throw, so each sample relies on being answered
        // once.
        auto promise = std::make_shared<std::promise<ClipboardMetadataResult>>();
        auto future = promise->get_future();
        lane.sample([promise](const ClipboardMetadataResult& result) { promise->set_value(result); });
        return future;
    }
    void waitUntilFree() {
        while (lane.isOccupied()) std::this_thread::yield();
    }
    // The drain handler runs right after the lane is free.
    void waitForDrains(int count) {
        while (drains.load() < count) std::this_thread::yield();
    }

    platform::SystemClock clock;
    // Each queue has an owner that the teardown can end at a chosen moment, and a reference
    // through which the tests and the lane use it.
    std::unique_ptr<platform::ThreadSerialWorkQueue> notificationsOwner = std::make_unique<platform::ThreadSerialWorkQueue>("clip.notices");
    platform::ThreadSerialWorkQueue& notifications = *notificationsOwner;
    std::unique_ptr<platform::ThreadSerialWorkQueue> providerQueueOwner = std::make_unique<platform::ThreadSerialWorkQueue>("clip.meta");
    platform::ThreadSerialWorkQueue& providerQueue = *providerQueueOwner;
    std::unique_ptr<platform::ThreadSerialWorkQueue> deadlineQueueOwner = std::make_unique<platform::ThreadSerialWorkQueue>("clip.metadead");
    platform::ThreadSerialWorkQueue& deadlineQueue = *deadlineQueueOwner;
    ClipboardCaptureAuthority authority{[this] { return std::chrono::duration<double>(clock.uptime()).count(); },
                                        notifications};
    HeldProvider provider;
    // Atomic because the drain handler need not run on the thread that reads the count.
    std::atomic<int> drains{0};
    // Declared last because members are built in order, and the lane needs the authority, the
    // provider and both queues to exist already. The 100 ms is the deadline that the stalled tests
    // run into.
    ClipboardMetadataLane lane{authority, 100ms, [this](const auto& query) { return provider(query); },
                               providerQueue, deadlineQueue};
};

TEST_F(ClipboardMetadataLaneTest, AnAnswerInTimeGivesAReceiptAndFreesTheLane) {
    const auto result = sample().get();
    const auto* completed = std::get_if<ClipboardMetadataCompleted>(&result);
    ASSERT_NE(completed, nullptr);
    EXPECT_EQ(completed->metadata.changeCount, 42);
    ASSERT_TRUE(completed->receipt);
    EXPECT_TRUE(authority.isCurrent(*completed->receipt));
    // The answer can arrive before the lane is free, so the occupancy is checked only after the
    // drain.
    waitForDrains(1);
    EXPECT_FALSE(lane.isOccupied());
}

TEST_F(ClipboardMetadataLaneTest, AStalledProviderTimesOutOnceAndIsNotCalledAgainUntilItReturns) {
    ASSERT_TRUE(std::holds_alternative<ClipboardMetadataCompleted>(sample().get()));
    waitForDrains(1);
    provider.hold();
    // This returns although the provider is still held, because the deadline answers in its place.
    const auto stalled = sample().get();
    EXPECT_EQ(std::get<ClipboardAuthorityFailure>(stalled), ClipboardAuthorityFailure::timedOut);
    EXPECT_EQ(authority.limitation(), ClipboardAuthorityFailure::timedOut);
    EXPECT_TRUE(lane.isOccupied());

    for (int attempt = 0; attempt < 3; ++attempt) {
        auto refused = sample();
        // A wait of zero shows that the refusal was given inside the call to sample, without
        // waiting for the deadline or the provider.
        ASSERT_EQ(refused.wait_for(0s), std::future_status::ready);
        EXPECT_EQ(std::get<ClipboardAuthorityFailure>(refused.get()), ClipboardAuthorityFailure::occupied);
    }
    // The lease is still granted after the timeout, so the refusal that follows comes from the
    // admission and not from a missing lease.
    const auto lease = authority.lease(Scope::storageStartup, 5);
    ASSERT_TRUE(lease);
    EXPECT_FALSE(lane.admit(*lease));
    // The two calls are the first good one and the stalled one; the three refused samples and the
    // refused admission added none.
    EXPECT_EQ(provider.calls(), 2);
    EXPECT_EQ(drains.load(), 1);

    // The late answer is dropped: no receipt appears.
    provider.release();
    // The second drain marks the stalled call's return, so checking for a receipt before it would
    // prove nothing.
    waitForDrains(2);
    EXPECT_EQ(drains.load(), 2);
    EXPECT_FALSE(authority.hasCurrentMetadata());
    // And the next sample calls the provider again.
    EXPECT_TRUE(std::holds_alternative<ClipboardMetadataCompleted>(sample().get()));
    EXPECT_EQ(provider.calls(), 3);
}

TEST_F(ClipboardMetadataLaneTest, AReadingServesEightWaitersAndTheNinthIsOccupied) {
    provider.hold();
    std::vector<std::future<ClipboardMetadataResult>> waiters;
    for (int index = 0; index < 9; ++index) waiters.push_back(sample());
    ASSERT_EQ(waiters.back().wait_for(0s), std::future_status::ready);
    EXPECT_EQ(std::get<ClipboardAuthorityFailure>(waiters.back().get()), ClipboardAuthorityFailure::occupied);
    // Makes sure the reading has really begun before the provider is let go.
    provider.waitForCalls(1);
    // The ninth future has already given up its value, and asking it again would be an error, so
    // it leaves the list before the loop.
    waiters.pop_back();
    // Answered within the deadline, or at it: all eight see the same result.
    provider.release();
    // A slow machine may reach the deadline first, so the test does not fix which kind of result
    // arrives, only that all eight receive the same kind.
    std::optional<std::size_t> kind;
    for (auto& waiter : waiters) {
        const auto result = waiter.get();
        if (!kind) kind = result.index();
        EXPECT_EQ(result.index(), *kind);
    }
    waitUntilFree();
    EXPECT_EQ(provider.calls(), 1);
}

TEST_F(ClipboardMetadataLaneTest, AdmissionFollowsTheLeaseAndTheFreshPermission) {
    authority.setContext(true, true, true);
    ASSERT_TRUE(std::holds_alternative<ClipboardMetadataCompleted>(sample().get()));
    // An occupied lane refuses admission too, so the lane must be free for the next result to say
    // anything about the lease.
    waitUntilFree();
    const auto view = authority.lease(Scope::history, 5);
    ASSERT_TRUE(view);
    EXPECT_TRUE(lane.admit(*view));
    // A replaced view epoch refuses without asking the pasteboard.
    waitUntilFree();
    // Taken once the lane is free, so a call belonging to the previous admission cannot be
    // mistaken for a new one.
    const auto calls = provider.calls();
    authority.withdrawView();
    EXPECT_FALSE(lane.admit(*view));
    EXPECT_EQ(provider.calls(), calls);

    // An automatic lease taken under "always allow" ends when the reading says "ask".
    const auto automatic = authority.lease(Scope::automaticCapture, 5);
    ASSERT_TRUE(automatic);
    // Changed after the lease was taken, so only a fresh reading made for the admission can reveal
    // it.
    provider.setPermission(ClipboardReadPermission::ask);
    waitUntilFree();
    EXPECT_FALSE(lane.admit(*automatic));
    // The reading that ended the lease was still accepted: the authority now reports the new
    // permission.
    EXPECT_EQ(authority.readPermission(), ClipboardReadPermission::ask);
}

// A newer reading accepted between the one an admission waited on and the
// admission's own check changes nothing the lease depends on, so it admits.
TEST_F(ClipboardMetadataLaneTest, AnAdmissionOvertakenByANewerReadingStillAdmits) {
    std::atomic<bool> stop{false};
    // Samples back to back from a second thread to supply the overtaking readings. Its results are
    // ignored, since only the admissions are being judged.
    std::thread sampler([&] {
        while (!stop.load()) {
            auto done = sample();
            done.wait();
        }
    });
    int refused = 0;
    // Whether a sample falls between an admission's reading and its check depends on thread
    // timing, so many attempts are made to meet that moment.
    for (int attempt = 0; attempt < 400; ++attempt) {
        const auto lease = authority.lease(Scope::manualCapture, 5);
        ASSERT_TRUE(lease);
        if (!lane.admit(*lease)) ++refused;
    }
    stop = true;
    sampler.join();
    EXPECT_EQ(refused, 0);
}

// Kept current, the lane reads again while nobody samples, so a reading
// answered late is overtaken rather than lost; otherwise, and once told to
// stop, it reads nothing of its own.
TEST_F(ClipboardMetadataLaneTest, AKeptLaneReadsAgainWhileNobodySamplesAndStopsWhenTold) {
    ASSERT_TRUE(std::holds_alternative<ClipboardMetadataCompleted>(sample().get()));
    // Longer than a reading stays current, as the check below confirms, so a lane that refreshed
    // by itself would have called the provider again.
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(provider.calls(), 1);
    EXPECT_FALSE(authority.hasCurrentMetadata());

    lane.setKeepCurrent(true);
    const auto first = sample().get();
    const auto* completed = std::get_if<ClipboardMetadataCompleted>(&first);
    ASSERT_TRUE(completed && completed->receipt);
    const auto receipt = *completed->receipt;
    std::this_thread::sleep_for(1600ms);
    // One call before keeping began, one for the sample above, and at least one the lane made by
    // itself during the sleep.
    EXPECT_GE(provider.calls(), 3);
    EXPECT_TRUE(authority.hasCurrentMetadata());
    // The authority is current through a newer reading, while this older receipt has lapsed, and
    // that is what makes it overtaken and not lost.
    EXPECT_FALSE(authority.holdsContextOf(receipt)) << "past its own life";
    EXPECT_TRUE(authority.isOvertaken(receipt));

    lane.setKeepCurrent(false);
    // A reading already under way when the lane is told to stop may still finish, so the count is
    // taken only after it.
    waitUntilFree();
    const int calls = provider.calls();
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(provider.calls(), calls);
    EXPECT_FALSE(authority.isOvertaken(receipt)) << "nothing fresh overtakes it any more";
}

TEST(ClipboardMetadataLane, ATimeoutBelowAMillisecondIsRaised) {
    platform::ManualClock clock;
    platform::ManualSerialWorkQueue queue{clock};
    ClipboardCaptureAuthority authority{[] { return 0.0; }, queue};
    // Nothing is sampled here, so a manual queue and a constant time are enough: a timeout of 0 ns
    // must come back as 1 ms.
    ClipboardMetadataLane lane{authority, 0ns, [](const auto&) { return ClipboardPrivacyMetadata{}; }, queue, queue};
    EXPECT_EQ(lane.timeout(), std::chrono::milliseconds(1));
}

} // namespace
} // namespace tessory::clipboard
