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

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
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

private:
    void work(std::size_t worker);
    void drain(const Job& job, std::size_t count, std::size_t worker);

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
    std::vector<std::thread> threads_;
};

} // namespace tessory::storage
