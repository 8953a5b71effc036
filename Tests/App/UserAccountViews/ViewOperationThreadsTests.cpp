// The view models' operation threads: a long session holds only the threads
// still running, and the model's end waits for every one, also one started
// by a job meanwhile.

#include "UserAccountViews/model/ViewOperationThreads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace tessory::app {
namespace {

TEST(ViewOperationThreadsTests, FinishedThreadsAreCollectedAsTheNextStarts) {
    ViewOperationThreads threads;
    std::atomic<int> ran = 0;
    for (int index = 0; index < 200; ++index) {
        std::promise<void> returned;
        auto future = returned.get_future();
        threads.start([&ran, &returned] {
            ++ran;
            returned.set_value();
        });
        future.wait();
    }
    // A job that has returned may not have marked its thread finished yet
    // when the next starts: a few may wait for a later start.
    EXPECT_LT(threads.held(), 50u) << "earlier threads are joined by later starts, not kept to the end";
    threads.joinAll();
    EXPECT_EQ(threads.held(), 0u);
    EXPECT_EQ(ran.load(), 200);
}

TEST(ViewOperationThreadsTests, JoiningWaitsAlsoForAThreadAJobStarted) {
    std::atomic<bool> innerRan = false;
    {
        ViewOperationThreads threads;
        threads.start([&threads, &innerRan] { threads.start([&innerRan] { innerRan = true; }); });
        threads.joinAll();
        EXPECT_TRUE(innerRan.load());
        EXPECT_EQ(threads.held(), 0u);
    }
}

} // namespace
} // namespace tessory::app
