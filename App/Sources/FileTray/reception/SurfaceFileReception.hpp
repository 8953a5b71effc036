#pragma once
// The file tray's one background reception: it resolves a drop's paths on a
// worker, one after the other, and hands the batch back on the main thread.
//
// Guarantees:
// - one reception at a time: `receive` refuses while one runs (a drop then is
//   refused, never queued), after `stop()` and once the shared cancellation
//   is set;
// - a result is handed on only while it is current: not stopped, not
//   cancelled, and no `supersede()` since it started; otherwise the
//   completion gets nothing. Items removed meanwhile (`noteRemoved`) are left
//   out of it;
// - the worker stops at its next path once it is cancelled; the result is
//   then the prefix it resolved;
// - replies waiting for termination are called once each, in order, after
//   the running reception has wound up.
// Not guaranteed: that a worker already inside one resolver call returns
// early.
//
// Threads: every member on the main executor's thread; only the resolver and
// the cancellation flag are used on the worker. Requires: both executors
// outlive the reception and every job it posted. Destroying the reception
// cancels its worker; a result arriving later is dropped.

#include "FileTray/reception/SurfaceTrayFileReception.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessory::platform {
class MainExecutor;
class WorkerPool;
} // namespace tessory::platform

namespace tessory::filetray {

// Shared between the main thread and the worker; once set it stays set.
class SurfaceFileCancellation {
public:
    void cancel() {
        std::lock_guard guard(lock_);
        cancelled_ = true;
    }
    bool cancelled() const {
        std::lock_guard guard(lock_);
        return cancelled_;
    }

private:
    mutable std::mutex lock_;
    bool cancelled_ = false;
};

class SurfaceFileReception {
public:
    using Resolver = std::function<std::optional<SurfaceTrayItem>(const std::filesystem::path&)>;
    using Batch = SurfaceTrayFileReception::Batch;
    using Completion = std::function<void(std::optional<Batch>)>;

    SurfaceFileReception(platform::MainExecutor& main, platform::WorkerPool& workers,
                         Resolver resolver = &SurfaceTrayFileReception::resolve);
    ~SurfaceFileReception();
    SurfaceFileReception(const SurfaceFileReception&) = delete;
    SurfaceFileReception& operator=(const SurfaceFileReception&) = delete;

    // Starts resolving `paths`; false (nothing changes) when busy, stopped,
    // cancelled or given no path.
    bool receive(std::vector<std::filesystem::path> paths, Completion completion);
    // Off for good; the running worker is cancelled.
    void stop();
    // Stops; true when nothing runs (the reply is then dropped unused),
    // otherwise false and the reply is called when the reception winds up.
    bool prepareForTermination(std::function<void()> reply);
    // The tray was cleared: the running result is no longer current.
    void supersede();
    // The user removed this item while a reception runs.
    void noteRemoved(const std::string& id);

    bool busy() const noexcept;
    bool stopped() const noexcept;
    std::uint64_t generation() const noexcept;
    SurfaceFileCancellation& cancellation() noexcept;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace tessory::filetray
