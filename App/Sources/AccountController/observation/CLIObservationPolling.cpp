#include "AccountController/observation/CLIObservationPolling.hpp"

namespace tessory::app {

platform::Task<> pollCLIObservation(std::function<bool()> observe) {
    if (co_await platform::isCancelled()) co_return;
    for (;;) {
        try {
            co_await platform::sleepFor(kCLIObservationInterval);
        } catch (const platform::CancellationError&) {
            co_return;
        }
        if (co_await platform::isCancelled()) co_return;
        if (!observe()) co_return;
        if (co_await platform::isCancelled()) co_return;
    }
}

} // namespace tessory::app
