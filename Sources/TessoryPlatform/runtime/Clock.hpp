#pragma once
// The one injected source of time.
//
// Three readings, because the Parts depend on their difference:
// - wall time: calendar time since 1970, may jump when the user sets the clock;
// - uptime: monotonic, stops while the machine sleeps (CLOCK_MONOTONIC);
// - continuous: monotonic, counts through sleep (CLOCK_BOOTTIME).
// Thread-safe: every reading may be taken from any thread.

#include <chrono>
#include <cstdint>
#include <mutex>

namespace tessory::platform {

using WallTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

// The two monotonic readings a deadline can follow. A deadline in uptime is
// pushed back by a system sleep; a deadline in continuous time is not (a timer
// that follows it fires right after wake when its date passed during sleep).
enum class MonotonicClock { uptime, continuous };

class Clock {
public:
    virtual ~Clock() = default;

    virtual WallTime wallNow() const = 0;
    virtual std::chrono::nanoseconds uptime() const = 0;
    virtual std::chrono::nanoseconds continuous() const = 0;

    // Wall time as whole milliseconds since 1970, rounded toward negative infinity.
    std::int64_t wallMillisecondsSince1970() const;

    // uptime() or continuous(), as named.
    std::chrono::nanoseconds monotonic(MonotonicClock which) const;
};

class SystemClock final : public Clock {
public:
    WallTime wallNow() const override;
    std::chrono::nanoseconds uptime() const override;
    std::chrono::nanoseconds continuous() const override;

    // The process-wide instance; production wiring passes it down at start-up.
    static SystemClock& shared();
};

// A clock that moves only when a test moves it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(WallTime start = WallTime(std::chrono::milliseconds(1'700'000'000'000)));

    WallTime wallNow() const override;
    std::chrono::nanoseconds uptime() const override;
    std::chrono::nanoseconds continuous() const override;

    // Time passes while awake: all three readings move.
    void advance(std::chrono::nanoseconds duration);
    // Time passes while asleep: wall and continuous move, uptime does not.
    void sleep(std::chrono::nanoseconds duration);
    // The user sets the calendar clock: only wall time moves (either way).
    void setWall(WallTime wall);

private:
    mutable std::mutex mutex_;
    WallTime wall_;
    std::chrono::nanoseconds uptime_{0};
    std::chrono::nanoseconds continuous_{0};
};

} // namespace tessory::platform
