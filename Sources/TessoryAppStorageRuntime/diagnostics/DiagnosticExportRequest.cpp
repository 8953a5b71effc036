/*
 * Runs one export at a time across two queues and lets a caller wait for its outcome. beginExport
 * reserves the export, arms the optional time-out and queues the work: worker_ captures the
 * snapshot, then exporter_ builds the archive from it. Work, time-out and cancel() all report
 * through finish(), where the first result wins. exportSnapshot is the blocking form, tied to a
 * stop token.
 */
#include "TessoryAppStorageRuntime/diagnostics/DiagnosticExportRequest.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnosticsStore.hpp"
#include "TessoryPlatform/runtime/SerialWorkQueue.hpp"

#include <cmath>

namespace tessory::storage {

DiagnosticExportRequest::DiagnosticExportRequest(std::shared_ptr<DiagnosticCancellation> cancellation, bool hasTimeout)
    : cancellation_(std::move(cancellation)), hasTimeout_(hasTimeout) {}

void DiagnosticExportRequest::finish(Outcome outcome) {
    {
        std::lock_guard lock(lock_);
        // The stored outcome is never replaced, which lets wait() copy from it and be called more
        // than once.
        if (result_) return;
        result_ = std::move(outcome);
    }
    finished_.notify_all();
}

bool DiagnosticExportRequest::isFinished() const {
    std::lock_guard lock(lock_);
    return result_.has_value();
}

DiagnosticExport DiagnosticExportRequest::wait() {
    std::unique_lock lock(lock_);
    finished_.wait(lock, [this] { return result_.has_value(); });
    if (const auto* error = std::get_if<std::exception_ptr>(&*result_)) {
        const std::exception_ptr failure = *error;
        lock.unlock();
        std::rethrow_exception(failure);
    }
    return std::get<DiagnosticExport>(*result_);
}

void DiagnosticExportRequest::cancel() {
    cancellation_->cancel();
    if (hasTimeout_) finish(std::make_exception_ptr(DiagnosticCancellationError()));
}

// ---- The recorder's side ----

namespace {

// Seconds of an export's time-out: a non-finite one is 30, then 0.001 ... 300.
std::chrono::nanoseconds timeoutDuration(double seconds) {
    // Finiteness is tested first because NaN would pass through min and max unchanged. Infinity
    // therefore gives 30 s, not 300; 0 becomes 0.001 s, or 1,000,000 ns.
    double bounded = std::isfinite(seconds) ? seconds : 30.0;
    bounded = std::min(bounded, 300.0);
    bounded = std::max(bounded, 0.001);
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(bounded * 1e9)));
}

} // namespace

void ProductDiagnostics::reserveExport() {
    // Test and set share one lock, so of two concurrent callers one gets the reservation and the
    // other gets busy.
    std::lock_guard lock(stateLock_);
    if (!root_) throw DiagnosticStorageError(DiagnosticStorageError::Case::unavailable);
    if (exporting_) throw DiagnosticStorageError(DiagnosticStorageError::Case::busy);
    exporting_ = true;
}

void ProductDiagnostics::clearExporting() {
    std::lock_guard lock(stateLock_);
    exporting_ = false;
}

bool ProductDiagnostics::isExportInProgress() const {
    std::lock_guard lock(stateLock_);
    return exporting_;
}

std::shared_ptr<DiagnosticExportRequest> ProductDiagnostics::beginExport(std::optional<double> timeoutSeconds) {
    reserveExport();
    std::optional<std::chrono::nanoseconds> delay;
    std::optional<std::chrono::nanoseconds> deadline;
    if (timeoutSeconds) {
        delay = timeoutDuration(*timeoutSeconds);
        deadline = clock_->uptime() + *delay;
    }
    auto cancellation = std::make_shared<DiagnosticCancellation>(*clock_, deadline);
    auto request = std::make_shared<DiagnosticExportRequest>(cancellation, deadline.has_value());

    if (delay) {
        timeouts_->asyncAfter(*delay, [request] {
            if (request->timeoutDisarmed()) return;
            // The outcome is stored before the flag is set; otherwise the work could see the flag
            // and report a cancellation instead of timedOut.
            request->finish(std::make_exception_ptr(DiagnosticStorageError(DiagnosticStorageError::Case::timedOut)));
            request->cancellation()->cancel();
        });
    }

    worker_->async([self = shared_from_this(), request] {
        try {
            auto snapshot = self->store_->captureSnapshot(*request->cancellation());
            // The snapshot moves to a second queue, so worker_ is free while the archive is built.
            // That task needs its own catch, as the outer one covers only the capture and the
            // hand-over.
            self->exporter_->async([self, request, snapshot = std::move(snapshot)] {
                try {
                    const auto& cancellation = *request->cancellation();
                    cancellation.check();
                    DiagnosticExport result = self->store_->makeExport(snapshot, cancellation);
                    // Catches a cancellation that came in while the archive was being built; a
                    // throw here or from the origin check discards the finished archive.
                    cancellation.check();
                    self->store_->verifySnapshotOrigin(snapshot);
                    // Released before finish(), so a caller woken by this result can begin another
                    // export without getting busy.
                    self->clearExporting();
                    request->finish(std::move(result));
                } catch (...) {
                    self->clearExporting();
                    request->finish(std::current_exception());
                }
            });
        } catch (...) {
            self->clearExporting();
            request->finish(std::current_exception());
        }
    });
    return request;
}

DiagnosticExport ProductDiagnostics::exportSnapshot(std::optional<double> timeoutSeconds, std::stop_token stop) {
    const auto request = beginExport(timeoutSeconds);
    // A stop requested earlier runs the callback right here, before the wait. The callback's
    // destructor waits for a call running on another thread, so the captured reference stays
    // valid.
    const std::stop_callback onStop(stop, [&request] { request->cancel(); });
    try {
        DiagnosticExport result = request->wait();
        request->disarmTimeout();
        return result;
    } catch (...) {
        request->disarmTimeout();
        throw;
    }
}

} // namespace tessory::storage
