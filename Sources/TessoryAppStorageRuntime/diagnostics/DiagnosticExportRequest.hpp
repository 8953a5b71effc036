#pragma once
// One export in flight: the hand-over between the caller and the queues that
// do the work. Whichever of completion, failure, time-out or cancellation comes
// first is the outcome; every later one is ignored, and the caller is woken
// exactly once, outside the request's lock.
//
// The recorder makes it (ProductDiagnostics::beginExport). A caller may wait()
// on it from any thread but the recorder's own queues, poll it, or cancel it;
// cancel() sets the export's cancellation flag, and, when the export has a
// time-out, also ends the wait at once with DiagnosticCancellationError (the
// work stops at its next check). The export reservation is released by the
// work itself when it ends, so isExportInProgress() may stay true briefly
// after a timed-out or cancelled wait.

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticCancellation.hpp"
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticExport.hpp"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace tessory::storage {

class DiagnosticExportRequest {
public:
    using Outcome = std::variant<DiagnosticExport, std::exception_ptr>;

    DiagnosticExportRequest(std::shared_ptr<DiagnosticCancellation> cancellation, bool hasTimeout);

    // Stores the outcome when none is stored yet, and wakes the waiter.
    void finish(Outcome outcome);
    bool isFinished() const;
    // Blocks until an outcome is stored; returns the export or throws the error.
    DiagnosticExport wait();

    // The caller's cancellation.
    void cancel();
    // Makes a pending time-out do nothing (called once the caller has its outcome).
    void disarmTimeout() noexcept { timeoutDisarmed_.store(true); }
    bool timeoutDisarmed() const noexcept { return timeoutDisarmed_.load(); }

    const std::shared_ptr<DiagnosticCancellation>& cancellation() const noexcept { return cancellation_; }

private:
    const std::shared_ptr<DiagnosticCancellation> cancellation_;
    const bool hasTimeout_;
    std::atomic<bool> timeoutDisarmed_{false};
    mutable std::mutex lock_;
    std::condition_variable finished_;
    std::optional<Outcome> result_;
};

} // namespace tessory::storage
