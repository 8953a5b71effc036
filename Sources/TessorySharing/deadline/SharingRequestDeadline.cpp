/*
 * Turns a service's time window into an instant on the boot clock, then decides at each check
 * whether it still holds. The constructor parses both texts, refuses impossible windows and
 * instants out of order, stores the starting stamp and the deadline, and runs the first check
 * itself. Later calls to validate measure elapsed time on both clocks from that stored start.
 */
#include "TessorySharing/deadline/SharingRequestDeadline.hpp"

#include "TessorySharingWire/errors/SharingError.hpp"
#include "TessorySharingWire/wire/SharingWire.hpp"

#include <cmath>
#include <ctime>

namespace tessory::sharing {
namespace {

std::chrono::nanoseconds readClock(clockid_t clock) noexcept {
    timespec now{};
    ::clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

double seconds(std::chrono::nanoseconds duration) noexcept { return std::chrono::duration<double>(duration).count(); }

} // namespace

SharingClockStamp SharingClockStamp::now() noexcept {
    const auto wall = readClock(CLOCK_REALTIME);
    const auto continuous = readClock(CLOCK_BOOTTIME);
    return {platform::SwiftDate::fromUnixSeconds(seconds(wall)), continuous};
}

std::chrono::nanoseconds SharingClockStamp::continuousNow() noexcept { return readClock(CLOCK_BOOTTIME); }

SharingRequestDeadline::SharingRequestDeadline(std::string_view checkedAt, std::string_view notAfter,
                                               std::chrono::nanoseconds requestSentAt, SharingClockStamp started,
                                               SharingClockStamp now) {
    std::int64_t notAfterMilliseconds = 0;
    std::int64_t checkedAtMilliseconds = 0;
    try {
        notAfterMilliseconds = SharingWire::timeMilliseconds(notAfter);
        checkedAtMilliseconds = SharingWire::timeMilliseconds(checkedAt);
    } catch (const SharingError&) {
        throw SharingError(SharingErrorCase::invalidData);
    }
    // The texts carry whole milliseconds, so the window is exact.
    const std::int64_t windowMilliseconds = notAfterMilliseconds - checkedAtMilliseconds;
    if (windowMilliseconds <= 0 || windowMilliseconds > static_cast<std::int64_t>(kLongestWindowSeconds * 1000)) {
        throw SharingError(SharingErrorCase::invalidBinding);
    }
    if (!(started.continuous <= requestSentAt && requestSentAt <= now.continuous)) {
        throw SharingError(SharingErrorCase::invalidBinding);
    }
    started_ = started;
    // Counting from the send instant charges the round trip to the window. With a window of
    // 300,000 ms and a request sent 1000 s after boot, the deadline is 1300 s, and the strict
    // comparison in validate refuses a stamp of exactly 1300 s.
    deadline_ = requestSentAt + std::chrono::milliseconds(windowMilliseconds);
    validate(now);
}

void SharingRequestDeadline::validate(SharingClockStamp now) {
    if (!live_) throw SharingError(SharingErrorCase::expired);
    const double continuousElapsed = seconds(now.continuous - started_.continuous);
    const double wallElapsed = now.wall.secondsSinceReferenceDate - started_.wall.secondsSinceReferenceDate;
    const double drift = std::fabs(continuousElapsed - wallElapsed);
    // The negated comparisons make a NaN drift count as a failure, where a plain > would let it
    // pass. Elapsed times of 10 s on the boot clock and 13 s on the wall clock differ by 3 s and
    // fail; a difference of exactly 2 s passes.
    const bool failed = continuousElapsed < 0 || std::isinf(continuousElapsed) || !std::isfinite(wallElapsed) ||
        !(drift <= kLargestClockDriftSeconds) || !(now.continuous < deadline_);
    if (failed) {
        live_ = false;
        throw SharingError(SharingErrorCase::expired);
    }
}

} // namespace tessory::sharing
