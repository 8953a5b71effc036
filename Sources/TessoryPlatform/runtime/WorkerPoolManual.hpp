#pragma once
// A worker pool that runs jobs only when a test says so, on the test's thread.
//
// post() is thread-safe. Running a job on the test thread is enough to check
// ordering: the task that waits on it still resumes only when the main
// executor runs the resumption. Jobs left when it is destroyed are destroyed
// without running.

#include "TessoryPlatform/runtime/WorkerPool.hpp"

#include <cstddef>
#include <memory>

namespace tessory::platform {

class ManualWorkerPool final : public WorkerPool {
public:
    ManualWorkerPool();
    ~ManualWorkerPool() override;
    ManualWorkerPool(const ManualWorkerPool&) = delete;
    ManualWorkerPool& operator=(const ManualWorkerPool&) = delete;

    void post(Job job) override;

    // Runs the oldest job. False when none was queued.
    bool runOne();
    // Runs jobs until none is queued, including jobs posted meanwhile. Returns how many ran.
    std::size_t runAll();
    std::size_t pendingCount() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace tessory::platform
