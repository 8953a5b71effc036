// What activation, wake and the desktop application's launches and ends make
// the controller do, decided from values.

#include "AccountController/lifecycle/LifecycleDecisions.hpp"

#include <gtest/gtest.h>

namespace tessory::testing {
namespace {

using app::ActivationRead;
using app::ChatGPTDisplayUnavailable;
using app::ControllerLifecycleEvent;
using app::HostPresenceFacts;
using app::HostPresenceFollowUp;

TEST(LifecycleDecisionsTests, OnlyAWakeWithTheGridVisibleReadsTheGridAtOnce) {
    struct Case {
        ControllerLifecycleEvent event;
        bool gridVisible;
        ActivationRead read;
    };
    const Case cases[] = {
        {ControllerLifecycleEvent::systemDidWake, true, ActivationRead::visibleWorkspaceRead},
        {ControllerLifecycleEvent::systemDidWake, false, ActivationRead::accountsRefresh},
        {ControllerLifecycleEvent::applicationDidBecomeActive, true, ActivationRead::accountsRefresh},
        {ControllerLifecycleEvent::applicationDidBecomeActive, false, ActivationRead::accountsRefresh},
    };
    for (const auto& test : cases)
        EXPECT_EQ(app::activationRead(test.event, test.gridVisible), test.read)
            << static_cast<int>(test.event) << " grid " << test.gridVisible;
}

TEST(LifecycleDecisionsTests, TheDisplayObservationIsDroppedWhenTheHostWentOrAnotherStarted) {
    struct Case {
        bool running;
        bool fromHostLifecycle;
        bool observer;
        std::optional<ChatGPTDisplayUnavailable> reason;
    };
    const Case cases[] = {
        {false, false, true, ChatGPTDisplayUnavailable::hostUnavailable},
        {false, true, true, ChatGPTDisplayUnavailable::hostUnavailable},
        {true, true, true, ChatGPTDisplayUnavailable::instanceChanged},
        {true, false, true, std::nullopt},
        {false, true, false, std::nullopt},
    };
    for (const auto& test : cases)
        EXPECT_EQ(app::hostTransitionInvalidation(test.running, test.fromHostLifecycle, test.observer), test.reason)
            << "running " << test.running << " lifecycle " << test.fromHostLifecycle << " observer " << test.observer;
}

TEST(LifecycleDecisionsTests, NothingFollowsUnlessThePresenceOrWhatDependsOnItChanged) {
    struct Case {
        const char* name;
        HostPresenceFacts facts;
        HostPresenceFollowUp followUp;
    };
    const Case cases[] = {
        {"unchanged running host", {.running = true, .publishedHostIsRunning = true}, {}},
        {"unchanged absent host, not from a launch", {.running = false, .publishedHostIsRunning = false}, {}},
        {"first reading of a running host",
         {.running = true, .publishedHostIsRunning = std::nullopt},
         {true, false, false}},
        {"first reading, nothing runs",
         {.running = false, .publishedHostIsRunning = std::nullopt},
         {true, true, false}},
        {"the last copy ended",
         {.running = false, .publishedHostIsRunning = true, .fromHostLifecycle = true},
         {true, true, false}},
        {"launch, not shared, no default identity",
         {.running = true, .publishedHostIsRunning = false, .fromHostLifecycle = true},
         {true, false, false}},
        {"launch with the default identity",
         {.running = true, .publishedHostIsRunning = false, .usesDefaultCLIIdentity = true, .fromHostLifecycle = true},
         {true, true, true}},
        {"default identity, running unchanged, from a launch",
         {.running = true, .publishedHostIsRunning = true, .usesDefaultCLIIdentity = true, .fromHostLifecycle = true},
         {true, true, true}},
        {"default identity, not from a launch",
         {.running = true, .publishedHostIsRunning = true, .usesDefaultCLIIdentity = true},
         {}},
        {"the shared display moved to a new instance",
         {.running = true, .publishedHostIsRunning = true, .hostChanged = true, .hostFound = true},
         {true, true, true}},
        {"the shared display lost its instance",
         {.running = true, .publishedHostIsRunning = true, .hostChanged = true},
         {true, true, false}},
        {"only the desktop display changed",
         {.running = true, .publishedHostIsRunning = true, .guiChanged = true},
         {true, false, false}},
        {"the host ended with the default identity",
         {.running = false, .publishedHostIsRunning = true, .usesDefaultCLIIdentity = true, .fromHostLifecycle = true},
         {true, true, false}},
    };
    for (const auto& test : cases) EXPECT_EQ(app::hostPresenceFollowUp(test.facts), test.followUp) << test.name;
}

} // namespace
} // namespace tessory::testing
