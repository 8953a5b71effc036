/*
 * Decides whether an operation may go on from two things: a fixed expiry and a cancellation reason
 * that is set at most once.
 */
#include "ClipboardHistory/capture/ClipboardReadPermit.hpp"

namespace tessory::clipboard {

std::shared_ptr<ClipboardReadPermit> ClipboardReadPermit::make(const platform::Clock& clock) {
    return std::make_shared<ClipboardReadPermit>(clock, clock.uptime() + kLifetime);
}

ClipboardReadPermit::ClipboardReadPermit(const platform::Clock& clock, std::chrono::nanoseconds expires)
    : clock_(clock), expires_(expires) {}

bool ClipboardReadPermit::isActive() const {
    std::lock_guard lock(mutex_);
    // Expiry records no reason: past it this is false while cancellation() may still be empty.
    return !cancellation_ && clock_.uptime() <= expires_;
}

void ClipboardReadPermit::cancel(Cancellation reason) {
    std::lock_guard lock(mutex_);
    if (!cancellation_) cancellation_ = reason;
}

std::optional<ClipboardReadPermit::Cancellation> ClipboardReadPermit::cancellation() const {
    std::lock_guard lock(mutex_);
    return cancellation_;
}

std::chrono::nanoseconds ClipboardReadPermit::remaining() const {
    // Needs no lock, since expires_ never changes. One second past the expiry gives -1 s, returned
    // as 0.
    const auto left = expires_ - clock_.uptime();
    return left.count() > 0 ? left : std::chrono::nanoseconds(0);
}

} // namespace tessory::clipboard
