#include "AccountController/core/ControllerPoll.hpp"

#include <utility>

namespace tessory::app {

ControllerPoll::ControllerPoll(platform::Scheduler& scheduler, std::chrono::nanoseconds interval,
                               std::function<bool()> look)
    : timer_(std::make_shared<platform::TimerHandle>()) {
    *timer_ =
        scheduler.scheduleRepeating(platform::MonotonicClock::uptime, interval,
                                    [look = std::move(look), timer = std::weak_ptr<platform::TimerHandle>(timer_)] {
                                        if (look()) return;
                                        if (const auto held = timer.lock()) held->cancel();
                                    });
}

ControllerPoll::~ControllerPoll() { cancel(); }

ControllerPoll& ControllerPoll::operator=(ControllerPoll&& other) noexcept {
    if (this != &other) {
        cancel();
        timer_ = std::move(other.timer_);
    }
    return *this;
}

void ControllerPoll::cancel() noexcept {
    if (timer_) timer_->cancel();
}

bool ControllerPoll::isActive() const { return timer_ && timer_->isActive(); }

} // namespace tessory::app
