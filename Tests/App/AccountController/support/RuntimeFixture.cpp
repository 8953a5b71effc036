#include "App/AccountController/support/RuntimeFixture.hpp"

#include <exception>
#include <mutex>

namespace tessory::testing {

RuntimeFixture::RuntimeFixture() = default;

std::size_t RuntimeFixture::drain() {
    std::size_t count = 0;
    for (;;) {
        const std::size_t ran = executor.runUntilIdle();
        const std::size_t started = workers.startQueued();
        // Every job started now or earlier (a released transport call) ends or parks.
        workers.settle();
        count += ran + started;
        if (ran == 0 && started == 0 && executor.isEmpty() && workers.queuedCount() == 0) return count;
    }
}

void RuntimeFixture::advance(std::chrono::nanoseconds duration) {
    drain();
    scheduler.advance(duration);
    drain();
}

void RuntimeFixture::sleep(std::chrono::nanoseconds duration) {
    drain();
    scheduler.sleep(duration);
    drain();
}

std::function<platform::WallTime()> RuntimeFixture::wallNow() const {
    return [this] { return clock.wallNow(); };
}

std::function<platform::SwiftDate()> RuntimeFixture::dateNow() const {
    return [this] { return platform::SwiftDate::fromSystemTime(clock.wallNow()); };
}

std::function<double()> RuntimeFixture::monotonicNow() const {
    return [this] { return std::chrono::duration<double>(clock.uptime()).count(); };
}

void RuntimeFixture::runOnMainWhileParked(const std::function<void()>& job) {
    std::exception_ptr error;
    bool finished = false;
    // Parked and posted in one step under the parking lock, and unparked by
    // the main job in the step that finishes it, so a drain never sees the
    // worker parked before the job is queued or half-way through.
    {
        std::lock_guard lock(parking->mutex);
        ++parking->parked;
        executor.post([&] {
            try {
                job();
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard lock(parking->mutex);
                finished = true;
                --parking->parked;
            }
            parking->changed.notify_all();
        });
    }
    parking->changed.notify_all();
    std::unique_lock lock(parking->mutex);
    parking->changed.wait(lock, [&] { return finished; });
    lock.unlock();
    if (error) std::rethrow_exception(error);
}

} // namespace tessory::testing
