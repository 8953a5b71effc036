#include "AccountController/observation/CLIObservationPolling.hpp"

#include <utility>

namespace tessory::app {

ControllerPoll pollCLIObservation(platform::Scheduler& scheduler, std::function<bool()> observe) {
    return ControllerPoll(scheduler, kCLIObservationInterval, std::move(observe));
}

} // namespace tessory::app
