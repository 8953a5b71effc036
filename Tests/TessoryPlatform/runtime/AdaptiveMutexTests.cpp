// The recorder's lock: exclusion while many threads race for it, and no lost
// wake-up once waiters have given up spinning and sleep in the kernel.

#include "TessoryPlatform/runtime/AdaptiveMutex.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace tessory::platform {
namespace {

using namespace std::chrono_literals;

// The scheduler state of one of this process's threads ('S' while it sleeps).
char threadState(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

TEST(AdaptiveMutex, KeepsEveryIncrementOfThreadsRacingForIt) {
    AdaptiveMutex mutex;
    std::uint64_t counter = 0; // guarded by mutex only
    constexpr int kThreads = 8;
    constexpr int kRounds = 20'000;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                std::lock_guard lock(mutex);
                ++counter;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, std::uint64_t{kThreads} * kRounds);
}

TEST(AdaptiveMutex, TryLockFailsWhileAnotherThreadHoldsIt) {
    AdaptiveMutex mutex;
    mutex.lock();
    EXPECT_FALSE(std::async(std::launch::async, [&] { return mutex.try_lock(); }).get());
    mutex.unlock();
    ASSERT_TRUE(std::async(std::launch::async, [&] {
                    const bool taken = mutex.try_lock();
                    if (taken) mutex.unlock();
                    return taken;
                }).get());
}

TEST(AdaptiveMutex, WakesEveryWaiterThatFellAsleep) {
    AdaptiveMutex mutex;
    constexpr int kWaiters = 4;
    std::atomic<int> entered{0};
    std::vector<std::atomic<pid_t>> ids(kWaiters);
    std::vector<std::future<void>> waiters;
    mutex.lock();
    for (int i = 0; i < kWaiters; ++i) {
        waiters.push_back(std::async(std::launch::async, [&, i] {
            ids[i] = static_cast<pid_t>(::syscall(SYS_gettid));
            std::lock_guard lock(mutex);
            entered.fetch_add(1);
        }));
    }
    // Hold the lock until every waiter is past its spinning and asleep.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    int asleep = 0;
    while (asleep < kWaiters && std::chrono::steady_clock::now() < deadline) {
        asleep = 0;
        for (const auto& id : ids) asleep += id.load() != 0 && threadState(id.load()) == 'S' ? 1 : 0;
        std::this_thread::yield();
    }
    EXPECT_EQ(entered.load(), 0);
    mutex.unlock();
    EXPECT_EQ(asleep, kWaiters) << "not every waiter went to sleep";
    for (auto& waiter : waiters) ASSERT_EQ(waiter.wait_for(30s), std::future_status::ready) << "a waiter was never woken";
    EXPECT_EQ(entered.load(), kWaiters);
}

} // namespace
} // namespace tessory::platform
