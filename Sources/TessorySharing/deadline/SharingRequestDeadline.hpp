#pragma once
// A service's answer window (checkedAt ... notAfter, on the service's clock)
// placed on this machine's continuous clock (CLOCK_BOOTTIME, which counts
// through sleep), from the moment the request left. The wall clock is read
// only to compare elapsed times: moved by more than 2 seconds against the
// continuous clock, it ends the deadline for good.
//
// Not thread-safe: one owner uses it from one thread at a time.

#include "TessoryPlatform/base/JsonDate.hpp"

#include <chrono>
#include <string_view>

namespace tessory::sharing {

struct SharingClockStamp {
    platform::SwiftDate wall;
    std::chrono::nanoseconds continuous{0}; // since boot

    // Both clocks, one right after the other.
    static SharingClockStamp now() noexcept;
    // The continuous clock alone.
    static std::chrono::nanoseconds continuousNow() noexcept;
};

class SharingRequestDeadline {
public:
    static constexpr double kLongestWindowSeconds = 604'800; // seven days
    static constexpr double kLargestClockDriftSeconds = 2;

    // invalidData for a malformed time, invalidBinding for an impossible
    // window or order of instants, expired when already not live at `now`.
    SharingRequestDeadline(std::string_view checkedAt, std::string_view notAfter,
                           std::chrono::nanoseconds requestSentAt, SharingClockStamp started, SharingClockStamp now);

    SharingRequestDeadline(const SharingRequestDeadline&) = delete;
    SharingRequestDeadline& operator=(const SharingRequestDeadline&) = delete;
    SharingRequestDeadline(SharingRequestDeadline&&) noexcept = default;
    SharingRequestDeadline& operator=(SharingRequestDeadline&&) noexcept = default;

    // expired once the deadline has failed a check or been finished.
    void validate(SharingClockStamp now);
    void finish() noexcept { live_ = false; }

    const SharingClockStamp& started() const noexcept { return started_; }
    std::chrono::nanoseconds deadline() const noexcept { return deadline_; }

private:
    SharingClockStamp started_;
    std::chrono::nanoseconds deadline_{0};
    bool live_ = true;
};

} // namespace tessory::sharing
