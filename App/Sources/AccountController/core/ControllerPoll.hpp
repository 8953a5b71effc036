#pragma once
// A look the controller repeats on one timer, at a fixed interval, until the
// look answers false or the poll is cancelled or destroyed.
//
// One repeating timer rather than a task sleeping an interval at a time: a
// sleep arms a fresh timer after every look, and the scheduler's thread woke
// once more each time only to learn its next date, in a panel that stays
// closed for hours.
//
// The first look happens one interval after the start; looks run on the main
// executor. Main thread only.

#include "TessoryPlatform/runtime/Scheduler.hpp"

#include <chrono>
#include <functional>
#include <memory>

namespace tessory::app {

class ControllerPoll {
public:
    ControllerPoll() = default;
    ControllerPoll(platform::Scheduler& scheduler, std::chrono::nanoseconds interval, std::function<bool()> look);
    ~ControllerPoll();
    ControllerPoll(ControllerPoll&&) noexcept = default;
    ControllerPoll& operator=(ControllerPoll&& other) noexcept;
    ControllerPoll(const ControllerPoll&) = delete;
    ControllerPoll& operator=(const ControllerPoll&) = delete;

    // No look starts afterwards. Idempotent.
    void cancel() noexcept;
    // True from the start until it is cancelled or a look answered false.
    bool isActive() const;

private:
    // Shared with the timer's callback, which cancels the timer when a look
    // ends the poll.
    std::shared_ptr<platform::TimerHandle> timer_;
};

} // namespace tessory::app
