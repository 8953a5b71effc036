#pragma once
// The token every clipboard operation carries: it expires 5 s of uptime
// after it was made (an uptime equal to the expiry still admits) and can be
// cancelled once; the first reason sticks. Shared by reference between the
// service, the reader's queues and the store's admission checks, and
// compared by identity. Thread-safe.

#include "TessoryPlatform/runtime/Clock.hpp"

#include <memory>
#include <mutex>
#include <optional>

namespace tessory::clipboard {

class ClipboardReadPermit {
public:
    enum class Cancellation { privacy, deadline };

    static constexpr std::chrono::nanoseconds kLifetime = std::chrono::seconds(5);

    // Expires kLifetime after now on the clock's uptime. Requires: the clock outlives the permit.
    static std::shared_ptr<ClipboardReadPermit> make(const platform::Clock& clock);
    ClipboardReadPermit(const platform::Clock& clock, std::chrono::nanoseconds expires);

    bool isActive() const;
    void cancel(Cancellation reason);
    std::optional<Cancellation> cancellation() const;
    std::chrono::nanoseconds expires() const noexcept { return expires_; }
    // What is left of its life now; zero once past.
    std::chrono::nanoseconds remaining() const;

private:
    const platform::Clock& clock_;
    const std::chrono::nanoseconds expires_;
    mutable std::mutex mutex_;
    std::optional<Cancellation> cancellation_;
};

using ClipboardReadPermitPointer = std::shared_ptr<ClipboardReadPermit>;

} // namespace tessory::clipboard
