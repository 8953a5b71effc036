#pragma once
// A main executor that runs jobs only when a test says so.
//
// The thread that constructs it counts as its main thread; the run functions
// are meant to be called there. post() may be called from any thread (worker
// pools post their results from theirs). Jobs queued when it is destroyed are
// destroyed without running.

#include "TessoryPlatform/runtime/MainExecutor.hpp"

#include <chrono>
#include <cstddef>
#include <memory>

namespace tessory::platform {

class ManualExecutor final : public MainExecutor {
public:
    ManualExecutor();
    ~ManualExecutor() override;
    ManualExecutor(const ManualExecutor&) = delete;
    ManualExecutor& operator=(const ManualExecutor&) = delete;

    void post(Job job) override;
    bool isCurrentThread() const override;

    // Runs the oldest job. False when none was queued.
    bool runOne();
    // Runs the jobs queued at the call, not the ones they post. Returns how many ran.
    std::size_t runAll();
    // Runs jobs until the queue is empty, including the ones posted meanwhile.
    // Throws std::runtime_error once more than `limit` jobs ran (a job that keeps re-posting itself).
    std::size_t runUntilIdle(std::size_t limit = 1'000'000);

    bool isEmpty() const;
    std::size_t pendingCount() const;

    // Blocks until a job is queued (typically by a worker thread) or the
    // timeout passes; true when a job is queued. A safety net for tests that
    // wait on real threads, not a way of measuring time.
    bool waitForJob(std::chrono::nanoseconds timeout = std::chrono::seconds(30)) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace tessory::platform
