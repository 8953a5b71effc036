#include "AccountController/lifecycle/ControllerLifecycleSources.hpp"

#include "CodexAccounts/readers/ChatGPTDesktopHostAccess.hpp"

namespace tessory::app {

ControllerLifecycleSources::ControllerLifecycleSources(Options options) {
    if (!options.host) return;
    census_.emplace([host = options.host] { return host->runningApplications(); },
                    [hub = hub_.get()](ControllerLifecycleEvent event) { hub->deliver(event); });
    // The copies that run now are no launch.
    census_->takeCensus();
    if (options.scheduler) {
        censusTimer_ = options.scheduler->scheduleRepeating(platform::MonotonicClock::uptime, kCensusInterval,
                                                            [this] { takeHostCensus(); });
    }
}

void ControllerLifecycleSources::applicationActivated() {
    deliverAfterCensus(ControllerLifecycleEvent::applicationDidBecomeActive);
}

void ControllerLifecycleSources::computerWoke() { deliverAfterCensus(ControllerLifecycleEvent::systemDidWake); }

void ControllerLifecycleSources::takeHostCensus() {
    if (census_) census_->takeCensus();
}

void ControllerLifecycleSources::deliverAfterCensus(ControllerLifecycleEvent event) {
    takeHostCensus();
    hub_->deliver(event);
}

} // namespace tessory::app
