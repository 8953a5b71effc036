#pragma once
// The cancellation token an export hands to the store operations it calls
// (listing, scan, reads) and to the archive writer: a flag set once by a
// time-out or a cancellation, and an optional deadline on the monotonic uptime
// clock fixed at creation. Shared by reference between the caller, the worker
// and export queues and the time-out; thread-safe under its own lock, which
// is never taken together with the recorder's.

#include "TessoryPlatform/runtime/Clock.hpp"

#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace tessory::storage {

// The error of an export that was cancelled by its caller.
class DiagnosticCancellationError : public std::runtime_error {
public:
    DiagnosticCancellationError();
};

class DiagnosticCancellation {
public:
    DiagnosticCancellation(const platform::Clock& clock, std::optional<std::chrono::nanoseconds> deadline);

    // Throws DiagnosticStorageError(timedOut) once the deadline has come (now
    // at or after it), else DiagnosticCancellationError when cancelled; the
    // deadline is tested first.
    void check() const;
    void cancel();
    bool isCancelled() const;
    std::optional<std::chrono::nanoseconds> deadline() const noexcept { return deadline_; }

private:
    const platform::Clock& clock_;
    mutable std::mutex lock_;
    bool cancelled_ = false;
    const std::optional<std::chrono::nanoseconds> deadline_;
};

} // namespace tessory::storage
