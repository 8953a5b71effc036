#pragma once
// Where blocking work goes: file input, network reads, process waits.
//
// Jobs run on some worker thread, in no promised order relative to each other
// (a pool of one thread runs them in FIFO order). Coroutines reach it through
// `co_await onWorker(fn)` (Task.hpp), which brings the result back to the main
// executor. Injectable: tests use ManualWorkerPool (WorkerPoolManual.hpp).

#include "TessoryPlatform/runtime/Executor.hpp"

#include <cstddef>
#include <memory>

namespace tessory::platform {

class WorkerPool : public Executor {};

// A fixed number of threads sharing one FIFO queue.
// The destructor lets the running jobs finish, joins the threads and then
// destroys, on the destroying thread, the jobs that never started.
// Requires: not destroyed from one of its own jobs.
class ThreadWorkerPool final : public WorkerPool {
public:
    // Requires: threadCount >= 1 (std::invalid_argument otherwise).
    explicit ThreadWorkerPool(std::size_t threadCount);
    ~ThreadWorkerPool() override;
    ThreadWorkerPool(const ThreadWorkerPool&) = delete;
    ThreadWorkerPool& operator=(const ThreadWorkerPool&) = delete;

    void post(Job job) override;

    std::size_t threadCount() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace tessory::platform
