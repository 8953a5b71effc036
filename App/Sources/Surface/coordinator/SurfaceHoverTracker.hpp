#pragma once
// The hover state of the surface: whether a pointer exit is armed (the pointer
// was found on the surface since sampling began), how long an exit has dwelt,
// and the pointer sampler, a 1/60 s timer that runs only while the coordinator
// keeps it started. Stopping disarms and forgets the dwell.
//
// Main thread only: the sampler's callback runs on the scheduler's executor.

#include "Surface/decisions/SurfaceHoverRules.hpp"
#include "TessoryPlatform/runtime/Scheduler.hpp"

#include <chrono>
#include <functional>

namespace tessory::app {

class SurfaceHoverTracker {
public:
    static constexpr std::chrono::nanoseconds kSampleInterval{16'666'667};

    explicit SurfaceHoverTracker(platform::Scheduler& scheduler) : scheduler_(scheduler) {}
    ~SurfaceHoverTracker() { sampler_.cancel(); }
    SurfaceHoverTracker(const SurfaceHoverTracker&) = delete;
    SurfaceHoverTracker& operator=(const SurfaceHoverTracker&) = delete;

    bool armed() const noexcept { return armed_; }
    bool sampling() const noexcept { return sampler_.isActive(); }

    // The pointer is on the surface: exits are armed and any dwell starts afresh.
    void pointerInside() noexcept {
        armed_ = true;
        dwell_.reset();
    }
    void resetDwell() noexcept { dwell_.reset(); }
    // Whether a later exit counts, decided by where the pointer is now.
    void setArmed(bool armed) noexcept { armed_ = armed; }
    // The pointer has to be on the surface again before leaving it counts.
    void disarm() noexcept {
        armed_ = false;
        dwell_.reset();
    }
    // Starts the dwell when unset; answers whether the delay has passed.
    bool exitDwelt(double nowUptime, double delaySeconds) noexcept { return dwell_.elapse(nowUptime, delaySeconds); }

    // Starts the sampler unless it runs; `sample` is called at each firing.
    void startSampling(std::function<void()> sample) {
        if (sampler_.isActive()) return;
        sampler_ = scheduler_.scheduleRepeating(platform::MonotonicClock::uptime, kSampleInterval, std::move(sample));
    }
    void stop() noexcept {
        sampler_.cancel();
        armed_ = false;
        dwell_.reset();
    }

private:
    platform::Scheduler& scheduler_;
    platform::TimerHandle sampler_;
    bool armed_ = false;
    SurfaceHoverExitDwell dwell_;
};

} // namespace tessory::app
