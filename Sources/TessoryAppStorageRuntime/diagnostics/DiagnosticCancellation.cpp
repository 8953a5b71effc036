#include "TessoryAppStorageRuntime/diagnostics/DiagnosticCancellation.hpp"

#include "TessoryAppStorageRuntime/diagnostics/DiagnosticStorageError.hpp"

namespace tessory::storage {

DiagnosticCancellationError::DiagnosticCancellationError() : std::runtime_error("diagnostics export cancelled") {}

DiagnosticCancellation::DiagnosticCancellation(const platform::Clock& clock,
                                               std::optional<std::chrono::nanoseconds> deadline)
    : clock_(clock), deadline_(deadline) {}

void DiagnosticCancellation::check() const {
    std::lock_guard lock(lock_);
    if (deadline_ && clock_.uptime() >= *deadline_) {
        throw DiagnosticStorageError(DiagnosticStorageError::Case::timedOut);
    }
    if (cancelled_) throw DiagnosticCancellationError();
}

void DiagnosticCancellation::cancel() {
    std::lock_guard lock(lock_);
    cancelled_ = true;
}

bool DiagnosticCancellation::isCancelled() const {
    std::lock_guard lock(lock_);
    return cancelled_;
}

} // namespace tessory::storage
