/*
 * Runs a thread that fires the due timers, arms one timerfd per clock with the earliest remaining
 * deadline, and sleeps in poll until a timerfd expires or the eventfd is written. Changes to the
 * timer table write the eventfd, so the thread wakes and works out both deadlines again.
 * Construction creates the descriptors first and starts the thread last; destruction joins the
 * thread before it shuts the table down.
 */
#include "TessoryPlatform/runtime/SchedulerThread.hpp"

#include "TessoryPlatform/runtime/SchedulerCore.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace tessory::platform {

namespace {

UniqueFd makeTimerFd(clockid_t clock) {
    UniqueFd fd(::timerfd_create(clock, TFD_CLOEXEC | TFD_NONBLOCK));
    if (!fd) throw std::system_error(errno, std::generic_category(), "timerfd_create");
    return fd;
}

// Arms the timerfd for an absolute deadline on its clock, or disarms it.
void arm(int fd, std::optional<std::chrono::nanoseconds> deadline) {
    itimerspec spec{};
    if (deadline) {
        // A zero value would disarm; any date in the past fires at once.
        const auto value = std::max(*deadline, std::chrono::nanoseconds(1));
        // Splits the count into seconds and a rest: 2'500'000'000 becomes 2 s and 500'000'000 ns.
        spec.it_value.tv_sec = static_cast<time_t>(value.count() / 1'000'000'000);
        spec.it_value.tv_nsec = static_cast<long>(value.count() % 1'000'000'000);
    }
    ::timerfd_settime(fd, deadline ? TFD_TIMER_ABSTIME : 0, &spec, nullptr);
}

// Empties the counter so that the next poll can block. The loop ends because the descriptors are
// non-blocking and reading an empty one fails.
void drain(int fd) {
    std::uint64_t count = 0;
    while (::read(fd, &count, sizeof count) > 0) {}
}

} // namespace

struct ThreadScheduler::Thread {
    UniqueFd wakeFd{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    UniqueFd uptimeFd = makeTimerFd(CLOCK_MONOTONIC);
    UniqueFd continuousFd = makeTimerFd(CLOCK_BOOTTIME);
    std::atomic<bool> stopping{false};
    std::thread thread;

    Thread() {
        if (!wakeFd) throw std::system_error(errno, std::generic_category(), "eventfd");
    }

    // Writes add up in one counter, so several wakes in a row are consumed by a single drain.
    void wake() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeFd.get(), &one, sizeof one);
    }

    void run(detail::SchedulerCore& core) {
        const Clock& clock = core.clock();
        while (!stopping.load()) {
            while (core.fireNextDue(clock.uptime(), clock.continuous())) {}
            // A timer added after these readings writes the wake descriptor,
            // so the poll below returns for it.
            arm(uptimeFd.get(), core.earliestDeadline(MonotonicClock::uptime));
            arm(continuousFd.get(), core.earliestDeadline(MonotonicClock::continuous));
            pollfd fds[3] = {{wakeFd.get(), POLLIN, 0}, {uptimeFd.get(), POLLIN, 0}, {continuousFd.get(), POLLIN, 0}};
            if (::poll(fds, 3, -1) < 0 && errno != EINTR) std::terminate();
            drain(wakeFd.get());
            drain(uptimeFd.get());
            drain(continuousFd.get());
        }
    }
};

ThreadScheduler::ThreadScheduler(MainExecutor& executor) : ThreadScheduler(executor, std::make_unique<Thread>()) {}

// The base is initialised before thread_, and its hook needs the Thread's address, so the
// delegating constructor creates that object beforehand.
ThreadScheduler::ThreadScheduler(MainExecutor& executor, std::unique_ptr<Thread> thread)
    : Scheduler(executor, SystemClock::shared(), [wakeable = thread.get()] { wakeable->wake(); }),
      thread_(std::move(thread)) {
    thread_->thread = std::thread([state = thread_.get(), &core = core()] { state->run(core); });
}

ThreadScheduler::~ThreadScheduler() {
    // Set before the wake, so that the woken loop sees it.
    thread_->stopping.store(true);
    thread_->wake();
    thread_->thread.join();
    // Clears the hook that points into thread_, which is destroyed before the base destructor runs
    // its own shutdown.
    shutdown();
}

} // namespace tessory::platform
