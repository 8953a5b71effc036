#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryScanWorkers.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include <time.h>

#include <sched.h>

namespace tessory::storage {

// The processors this process may run on (its affinity, as taskset or a
// container sets it), not every processor of the machine: threads beyond
// them only wait for one another.
std::size_t ClipboardHistoryScanWorkers::availableThreads(std::size_t limit) noexcept {
    std::size_t processors = std::thread::hardware_concurrency();
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) processors = static_cast<std::size_t>(CPU_COUNT(&set));
    return std::min(limit, processors > 1 ? processors - 1 : 0);
}

ClipboardHistoryScanWorkers::ClipboardHistoryScanWorkers(std::size_t extraThreads) {
    threads_.reserve(extraThreads);
    for (std::size_t worker = 1; worker <= extraThreads; ++worker) {
        threads_.emplace_back([this, worker] { work(worker); });
    }
}

ClipboardHistoryScanWorkers::~ClipboardHistoryScanWorkers() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void ClipboardHistoryScanWorkers::drain(const Job& job, std::size_t count, std::size_t worker) {
    // Indices are taken a few at a time; run() publishes job and count under
    // the mutex before any worker starts on them.
    for (;;) {
        const std::size_t first = next_.fetch_add(kChunk, std::memory_order_relaxed);
        if (first >= count) return;
        const std::size_t last = std::min(count, first + kChunk);
        for (std::size_t index = first; index < last; ++index) job(index, worker);
    }
}

void ClipboardHistoryScanWorkers::run(std::size_t count, const Job& job) {
    if (threads_.empty() || aloneRuns_ > 0) {
        if (aloneRuns_ > 0) --aloneRuns_;
        for (std::size_t index = 0; index < count; ++index) job(index, 0);
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        job_ = &job;
        count_ = count;
        next_.store(0, std::memory_order_relaxed);
        open_ = true;
        ++generation_;
    }
    wake_.notify_all();
    drain(job, count, 0);
    // Every index has been taken. A worker that had not joined by now (the
    // processors were busy elsewhere) finds nothing left: it is not waited
    // for, so a busy machine does not hold the caller until that thread is
    // scheduled. Only the workers still on an index are.
    std::unique_lock lock(mutex_);
    open_ = false;
    const auto waitFrom = std::chrono::steady_clock::now();
    finished_.wait(lock, [this] { return active_ == 0; });
    job_ = nullptr;
    // A worker that kept the caller waiting far longer than a few indices
    // take was taken off its processor by other work: the next batches run
    // on the caller alone, which then waits for no thread the machine's
    // other work competes for, and the workers are tried again after them.
    if (std::chrono::steady_clock::now() - waitFrom > kContendedWait) aloneRuns_ = kAloneRuns;
}

// An index is free, taken (being computed), being published, or done.
struct ClipboardHistoryScanWorkers::SharedBatch {
    SharedBatch(std::size_t indices, std::shared_ptr<SharedJob> shared)
        : count(indices), states(std::make_unique<std::atomic<std::uint8_t>[]>(indices)), job(std::move(shared)) {}
    static constexpr std::uint8_t kTaken = 1;
    static constexpr std::uint8_t kPublishing = 2;
    static constexpr std::uint8_t kDone = 3;
    const std::size_t count;
    std::atomic<std::size_t> next{0};
    std::unique_ptr<std::atomic<std::uint8_t>[]> states;
    std::shared_ptr<SharedJob> job;

    // Computes an index and publishes it unless another did first.
    void complete(std::size_t index, std::size_t worker) {
        job->compute(index, worker);
        auto state = states[index].load(std::memory_order_acquire);
        while (state < kPublishing) {
            if (states[index].compare_exchange_weak(state, kPublishing, std::memory_order_acq_rel)) {
                job->publish(index, worker);
                states[index].store(kDone, std::memory_order_release);
                return;
            }
        }
    }
};

void ClipboardHistoryScanWorkers::drainShared(SharedBatch& batch, std::size_t worker) {
    for (;;) {
        const std::size_t index = batch.next.fetch_add(1, std::memory_order_relaxed);
        if (index >= batch.count) return;
        std::uint8_t free = 0;
        batch.states[index].compare_exchange_strong(free, SharedBatch::kTaken, std::memory_order_acq_rel);
        batch.complete(index, worker);
    }
}

namespace {

std::chrono::nanoseconds threadProcessorTime() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace

void ClipboardHistoryScanWorkers::runWithoutWaiting(std::size_t count, std::shared_ptr<SharedJob> job) {
    if (threads_.empty() || count <= 1 || aloneRuns_ > 0) {
        if (aloneRuns_ > 0) --aloneRuns_;
        for (std::size_t index = 0; index < count; ++index) {
            job->compute(index, 0);
            job->publish(index, 0);
        }
        return;
    }
    const auto wallFrom = std::chrono::steady_clock::now();
    const auto processorFrom = threadProcessorTime();
    auto batch = std::make_shared<SharedBatch>(count, std::move(job));
    {
        const std::lock_guard lock(mutex_);
        shared_ = batch;
        job_ = nullptr;
        open_ = true;
        ++generation_;
    }
    wake_.notify_all();
    drainShared(*batch, 0);
    {
        // Workers that have not joined yet find no batch.
        const std::lock_guard lock(mutex_);
        open_ = false;
        shared_.reset();
    }
    // What a worker still holds is computed here again; the first to finish publishes.
    for (std::size_t index = 0; index < count; ++index) {
        if (batch->states[index].load(std::memory_order_acquire) < SharedBatch::kPublishing) batch->complete(index, 0);
    }
    // A worker that won an index is moving its result into place: a few
    // instructions, waited for by yielding.
    for (std::size_t index = 0; index < count; ++index) {
        while (batch->states[index].load(std::memory_order_acquire) != SharedBatch::kDone) std::this_thread::yield();
    }
    // A caller kept off its processor far longer than its own work took
    // shares it with other work (a worker woken for this batch, or threads
    // that keep every processor busy): waking workers only takes it from the
    // caller again, so the next batches run on the caller alone, and the
    // workers are tried again after them.
    const auto wall = std::chrono::steady_clock::now() - wallFrom;
    if (wall - (threadProcessorTime() - processorFrom) > kContendedWait) aloneRuns_ = kAloneRuns;
}

void ClipboardHistoryScanWorkers::settle() {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return active_ == 0; });
}

void ClipboardHistoryScanWorkers::work(std::size_t worker) {
    std::size_t seen = 0;
    for (;;) {
        const Job* job = nullptr;
        std::size_t count = 0;
        std::shared_ptr<SharedBatch> shared;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            if (!open_) continue;
            ++active_;
            job = job_;
            count = count_;
            shared = shared_;
        }
        if (shared) {
            drainShared(*shared, worker);
            shared.reset();
        } else {
            drain(*job, count, worker);
        }
        {
            const std::lock_guard lock(mutex_);
            --active_;
        }
        finished_.notify_all();
    }
}

} // namespace tessory::storage
