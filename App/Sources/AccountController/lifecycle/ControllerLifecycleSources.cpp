#include "AccountController/lifecycle/ControllerLifecycleSources.hpp"

#include "CodexAccounts/readers/ChatGPTDesktopHostAccess.hpp"
#include "TessoryPlatform/dbus/LogindWakeMonitor.hpp"

namespace tessory::app {

ControllerLifecycleSources::ControllerLifecycleSources(Options options)
    : self_(std::make_shared<ControllerLifecycleSources*>(this)) {
    if (options.host) {
        census_.emplace([host = options.host] { return host->runningApplications(); },
                        [hub = hub_.get()](ControllerLifecycleEvent event) { hub->deliver(event); });
        // The copies that run now are no launch.
        census_->takeCensus();
    }
    if (options.mainExecutor) {
        std::weak_ptr<ControllerLifecycleSources*> weak = self_;
        wakes_ = std::make_unique<platform::LogindWakeMonitor>(
            platform::LogindWakeMonitor::Options{.busAddress = options.loginBusAddress}, *options.mainExecutor, [weak] {
                if (auto self = weak.lock()) (*self)->deliverAfterCensus(ControllerLifecycleEvent::systemDidWake);
            });
    }
}

// The wake monitor joins its thread first; a wake it already posted finds no
// sources and does nothing.
ControllerLifecycleSources::~ControllerLifecycleSources() {
    self_.reset();
    wakes_.reset();
}

void ControllerLifecycleSources::applicationActivated() {
    deliverAfterCensus(ControllerLifecycleEvent::applicationDidBecomeActive);
}

void ControllerLifecycleSources::takeHostCensus() {
    if (census_) census_->takeCensus();
}

bool ControllerLifecycleSources::followsWakes() const noexcept { return wakes_ && wakes_->connected(); }

void ControllerLifecycleSources::deliverAfterCensus(ControllerLifecycleEvent event) {
    takeHostCensus();
    hub_->deliver(event);
}

} // namespace tessory::app
