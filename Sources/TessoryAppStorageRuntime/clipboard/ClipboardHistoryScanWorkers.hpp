#pragma once
// The threads one scan of the clipboard database decodes its rows on.
// Internal to ClipboardHistoryStore: made for one call, joined when it ends,
// so no thread outlives the operation that started it.
//
// run() hands out the indices of a batch to the workers and the calling
// thread (worker 0) and returns when every index is done. It waits only for
// the workers that took part: one not yet scheduled when the caller has
// taken the last index sits the batch out. Jobs must not throw. Requires:
// run() is called by one thread at a time. A batch whose caller waited long
// for a worker (the processors are busy with other work) has the next
// batches run on the caller alone.
//
// runWithoutWaiting() serves a search, which must not wait for a thread that
// other work keeps off its processor: once the caller has no index left to
// take, it computes again each index a worker still holds, and whichever of
// the two finishes first publishes its result; the other's is dropped. So the
// caller waits only for a worker that is publishing (moving a result into
// place), never for one still computing. A worker may thus still be
// computing after the call returned: its job is shared, kept alive by the
// worker, and what the job reads must stay unchanged until settle() returns
// (the owner calls it before any change). A search whose caller was kept off
// its processor far longer than its work took has the next searches run on
// the caller alone, as run() does after a long wait.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tessory::storage {

class ClipboardHistoryScanWorkers {
public:
    using Job = std::function<void(std::size_t index, std::size_t worker)>;

    // Threads besides the caller's: one fewer than the processors this
    // process may run on, at most `limit`.
    static std::size_t availableThreads(std::size_t limit) noexcept;

    explicit ClipboardHistoryScanWorkers(std::size_t extraThreads);
    ~ClipboardHistoryScanWorkers();
    ClipboardHistoryScanWorkers(const ClipboardHistoryScanWorkers&) = delete;
    ClipboardHistoryScanWorkers& operator=(const ClipboardHistoryScanWorkers&) = delete;

    std::size_t workerCount() const noexcept { return threads_.size() + 1; }
    void run(std::size_t count, const Job& job);

    // A job computed into the worker's own scratch, then published as the
    // index's result by the one that finishes it first. Neither may throw.
    struct SharedJob {
        virtual ~SharedJob() = default;
        virtual void compute(std::size_t index, std::size_t worker) = 0;
        virtual void publish(std::size_t index, std::size_t worker) = 0;
    };
    // Returns once every index has been published.
    void runWithoutWaiting(std::size_t count, std::shared_ptr<SharedJob> job);
    // Waits until no worker is on any batch.
    void settle();

private:
    void work(std::size_t worker);
    void drain(const Job& job, std::size_t count, std::size_t worker);
    struct SharedBatch;
    static void drainShared(SharedBatch& batch, std::size_t worker);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    const Job* job_ = nullptr;
    std::size_t count_ = 0;
    static constexpr std::size_t kChunk = 8;
    std::atomic<std::size_t> next_{0};
    std::size_t generation_ = 0;
    // Whether workers may still join the batch, and how many are in it.
    bool open_ = false;
    std::size_t active_ = 0;
    // Batches still to run on the caller alone, and what makes a wait long.
    std::size_t aloneRuns_ = 0;
    static constexpr std::size_t kAloneRuns = 32;
    static constexpr std::chrono::microseconds kContendedWait{1000};
    bool stopping_ = false;
    std::shared_ptr<SharedBatch> shared_;
    std::vector<std::thread> threads_;
};

} // namespace tessory::storage
