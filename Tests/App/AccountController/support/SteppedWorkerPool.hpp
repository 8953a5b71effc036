#pragma once
// A worker pool whose jobs start only when the test says so, each on a thread
// of its own, so that a job may block in a scripted call (the transport) while
// the test goes on.
//
// startQueued() starts every queued job; settle() waits until each started job
// has finished (having posted its result to the main executor) or is parked
// in a scripted call. The wait is bounded (HarnessWaits.hpp). post() may be
// called from any thread; the other members from the test's thread.
// Destruction shuts the parking down (every parked call ends), joins the
// threads and destroys the jobs never started without running them.

#include "App/AccountController/support/WorkerParking.hpp"
#include "TessoryPlatform/runtime/WorkerPool.hpp"

#include <cstddef>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

namespace tessory::testing {

class SteppedWorkerPool final : public platform::WorkerPool {
public:
    explicit SteppedWorkerPool(std::shared_ptr<WorkerParking> parking = std::make_shared<WorkerParking>());
    ~SteppedWorkerPool() override;
    SteppedWorkerPool(const SteppedWorkerPool&) = delete;
    SteppedWorkerPool& operator=(const SteppedWorkerPool&) = delete;

    void post(Job job) override;

    // Starts every queued job on its own thread. Returns how many started.
    std::size_t startQueued();
    // Waits until every started job finished or is parked; fails the test
    // (HarnessWaitExceeded) when that does not happen within the bound.
    void settle();

    std::size_t queuedCount() const;
    std::size_t runningCount() const;
    std::size_t parkedCount() const;
    const std::shared_ptr<WorkerParking>& parking() const noexcept { return parking_; }

private:
    std::shared_ptr<WorkerParking> parking_;
    std::deque<Job> queued_; // guarded by parking_->mutex
    std::vector<std::thread> threads_;
};

} // namespace tessory::testing
