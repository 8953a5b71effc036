/*
 * Reads the kernel's clocks, and offers a hand-moved clock with the same interface. SystemClock
 * asks the kernel afresh at each reading, while ManualClock keeps three stored values under one
 * mutex. The base class builds its conversions on the virtual readings alone, so they work alike
 * for both.
 */
#include "TessoryPlatform/runtime/Clock.hpp"

#include <ctime>
#include <stdexcept>

namespace tessory::platform {

namespace {
std::chrono::nanoseconds readClock(clockid_t clock) {
    timespec value{};
    if (::clock_gettime(clock, &value) != 0) throw std::runtime_error("clock_gettime failed");
    return std::chrono::seconds(value.tv_sec) + std::chrono::nanoseconds(value.tv_nsec);
}
} // namespace

std::int64_t Clock::wallMillisecondsSince1970() const {
    // floor matters before 1970: 1.5 ms before it gives -2, where duration_cast would give -1.
    return std::chrono::floor<std::chrono::milliseconds>(wallNow()).time_since_epoch().count();
}

std::chrono::nanoseconds Clock::monotonic(MonotonicClock which) const {
    return which == MonotonicClock::uptime ? uptime() : continuous();
}

WallTime SystemClock::wallNow() const { return WallTime(readClock(CLOCK_REALTIME)); }

std::chrono::nanoseconds SystemClock::uptime() const { return readClock(CLOCK_MONOTONIC); }

std::chrono::nanoseconds SystemClock::continuous() const { return readClock(CLOCK_BOOTTIME); }

SystemClock& SystemClock::shared() {
    // Never destroyed: worker threads still ending while the process exits may read it.
    static SystemClock* const clock = new SystemClock;
    return *clock;
}

ManualClock::ManualClock(WallTime start) : wall_(start) {}

WallTime ManualClock::wallNow() const {
    // Each getter locks for itself, so two readings in a row may straddle another thread's
    // advance().
    std::lock_guard lock(mutex_);
    return wall_;
}

std::chrono::nanoseconds ManualClock::uptime() const {
    std::lock_guard lock(mutex_);
    return uptime_;
}

std::chrono::nanoseconds ManualClock::continuous() const {
    std::lock_guard lock(mutex_);
    return continuous_;
}

void ManualClock::advance(std::chrono::nanoseconds duration) {
    // Checked before anything moves, so a refused call leaves all readings as they were.
    if (duration.count() < 0) throw std::invalid_argument("time does not run backwards");
    std::lock_guard lock(mutex_);
    wall_ += duration;
    uptime_ += duration;
    continuous_ += duration;
}

void ManualClock::sleep(std::chrono::nanoseconds duration) {
    if (duration.count() < 0) throw std::invalid_argument("time does not run backwards");
    std::lock_guard lock(mutex_);
    // After advance(5s) and sleep(10s), uptime has grown by 5 s and continuous by 15 s.
    wall_ += duration;
    continuous_ += duration;
}

void ManualClock::setWall(WallTime wall) {
    std::lock_guard lock(mutex_);
    wall_ = wall;
}

} // namespace tessory::platform
