#include "AccountController/lifecycle/DesktopHostLaunchCensus.hpp"

#include <algorithm>

namespace tessory::app {

std::set<DesktopHostCopy> desktopHostCensus(const std::vector<ChatGPTRunningApplication>& running) {
    std::set<DesktopHostCopy> census;
    for (const auto& copy : running)
        if (!copy.terminated) census.emplace(copy.processID, copy.launchDate);
    return census;
}

std::vector<ControllerLifecycleEvent> desktopHostLifecycleEvents(const std::set<DesktopHostCopy>& previous,
                                                                 const std::set<DesktopHostCopy>& current) {
    const auto missingFrom = [](const std::set<DesktopHostCopy>& from, const std::set<DesktopHostCopy>& in) {
        return std::ranges::any_of(from, [&in](const DesktopHostCopy& copy) { return !in.contains(copy); });
    };
    std::vector<ControllerLifecycleEvent> events;
    if (missingFrom(previous, current)) events.push_back(ControllerLifecycleEvent::applicationDidTerminate);
    if (missingFrom(current, previous)) events.push_back(ControllerLifecycleEvent::applicationDidLaunch);
    return events;
}

void DesktopHostLaunchCensus::takeCensus() {
    auto current = desktopHostCensus(runningCopies_());
    const auto previous = std::exchange(last_, current);
    if (!previous) return;
    for (const auto event : desktopHostLifecycleEvents(*previous, current)) deliver_(event);
}

} // namespace tessory::app
