// The lifecycle hub and the desktop host's launch census: who is called for
// which event, observers dropped before or during a delivery, and the launches
// and ends read from two censuses.

#include "AccountController/lifecycle/ControllerLifecycleHub.hpp"
#include "AccountController/lifecycle/ControllerLifecycleSources.hpp"
#include "AccountController/lifecycle/DesktopHostLaunchCensus.hpp"
#include "TessoryPlatform/runtime/MainExecutorManual.hpp"
#include "TessoryPlatform/runtime/SchedulerManual.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessory::testing {
namespace {

using app::ControllerLifecycleEvent;
using Event = ControllerLifecycleEvent;

TEST(ControllerLifecycleHubTests, EachEventReachesItsObserversInOrderUntilTheirTokenIsDropped) {
    app::ControllerLifecycleHub hub;
    std::vector<std::string> calls;
    auto first = hub.observe(Event::applicationDidBecomeActive, [&] { calls.push_back("active 1"); });
    auto wake = hub.observe(Event::systemDidWake, [&] { calls.push_back("wake"); });
    auto second = hub.observe(Event::applicationDidBecomeActive, [&] { calls.push_back("active 2"); });

    hub.deliver(Event::applicationDidBecomeActive);
    hub.deliver(Event::applicationDidLaunch);
    first.reset();
    hub.deliver(Event::applicationDidBecomeActive);
    hub.deliver(Event::systemDidWake);

    EXPECT_EQ(calls, (std::vector<std::string>{"active 1", "active 2", "active 2", "wake"}));
    EXPECT_EQ(hub.observerCount(), 2u);
}

TEST(ControllerLifecycleHubTests, AnObserverDroppedDuringADeliveryDoesNotRunAndANewOneWaitsForTheNext) {
    app::ControllerLifecycleHub hub;
    std::vector<std::string> calls;
    app::ControllerLifecycleNotifications::Token later;
    app::ControllerLifecycleNotifications::Token added;
    auto dropper = hub.observe(Event::systemDidWake, [&] {
        calls.push_back("dropper");
        later.reset();
        if (!added) added = hub.observe(Event::systemDidWake, [&] { calls.push_back("added"); });
    });
    later = hub.observe(Event::systemDidWake, [&] { calls.push_back("later"); });

    hub.deliver(Event::systemDidWake);
    hub.deliver(Event::systemDidWake);

    EXPECT_EQ(calls, (std::vector<std::string>{"dropper", "dropper", "added"}));
}

TEST(ControllerLifecycleHubTests, ATokenMayOutliveItsHub) {
    app::ControllerLifecycleNotifications::Token token;
    {
        app::ControllerLifecycleHub hub;
        token = hub.observe(Event::applicationDidTerminate, [] {});
    }
    token.reset(); // must not touch the hub that is gone
}

app::ChatGPTRunningApplication copy(pid_t pid, std::int64_t launchedAtSeconds, bool terminated = false) {
    app::ChatGPTRunningApplication running;
    running.processID = pid;
    running.launchDate = platform::WallTime(std::chrono::seconds(launchedAtSeconds));
    running.terminated = terminated;
    return running;
}

TEST(DesktopHostLaunchCensusTests, LaunchesAndEndsAreReadFromTwoCensuses) {
    using Copies = std::vector<app::ChatGPTRunningApplication>;
    struct Case {
        const char* name;
        Copies before;
        Copies after;
        std::vector<Event> events;
    };
    const Case cases[] = {
        {"nothing runs", {}, {}, {}},
        {"unchanged", {copy(10, 100)}, {copy(10, 100)}, {}},
        {"launch", {}, {copy(10, 100)}, {Event::applicationDidLaunch}},
        {"end", {copy(10, 100)}, {}, {Event::applicationDidTerminate}},
        {"a terminated copy counts as ended", {copy(10, 100)}, {copy(10, 100, true)}, {Event::applicationDidTerminate}},
        {"a second copy", {copy(10, 100)}, {copy(10, 100), copy(11, 120)}, {Event::applicationDidLaunch}},
        {"a recycled process identifier",
         {copy(10, 100)},
         {copy(10, 300)},
         {Event::applicationDidTerminate, Event::applicationDidLaunch}},
        {"one ended, another started",
         {copy(10, 100), copy(11, 120)},
         {copy(11, 120), copy(12, 130)},
         {Event::applicationDidTerminate, Event::applicationDidLaunch}},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(
            app::desktopHostLifecycleEvents(app::desktopHostCensus(test.before), app::desktopHostCensus(test.after)),
            test.events)
            << test.name;
    }
}

TEST(DesktopHostLaunchCensusTests, TheFirstCensusOnlyRecordsWhatRuns) {
    std::vector<app::ChatGPTRunningApplication> running = {copy(10, 100)};
    std::vector<Event> delivered;
    app::DesktopHostLaunchCensus census([&] { return running; }, [&](Event event) { delivered.push_back(event); });
    census.takeCensus();
    EXPECT_TRUE(delivered.empty());

    running.clear();
    census.takeCensus();
    census.takeCensus();
    running = {copy(12, 200)};
    census.takeCensus();
    EXPECT_EQ(delivered, (std::vector<Event>{Event::applicationDidTerminate, Event::applicationDidLaunch}));
}

class FixtureHost final : public app::ChatGPTDesktopHostAccess {
public:
    std::vector<app::ChatGPTRunningApplication> runningApplications() override { return running; }
    platform::Task<app::ChatGPTDesktopQualification> resolve(std::filesystem::path) override {
        throw std::logic_error("not used");
    }
    app::DesktopBundleQualification::Generation generation(const std::filesystem::path&, std::stop_token) override {
        throw std::logic_error("not used");
    }

    std::vector<app::ChatGPTRunningApplication> running;
};

TEST(ControllerLifecycleSourcesTests, ALaunchSeenAtAnActivationIsDeliveredBeforeIt) {
    auto host = std::make_shared<FixtureHost>();
    host->running = {copy(10, 100)};
    app::ControllerLifecycleSources sources({.host = host, .scheduler = nullptr});

    std::vector<Event> delivered;
    std::vector<app::ControllerLifecycleNotifications::Token> tokens;
    for (const auto event : {Event::applicationDidBecomeActive, Event::systemDidWake, Event::applicationDidLaunch,
                             Event::applicationDidTerminate})
        tokens.push_back(sources.notifications()->observe(event, [&delivered, event] { delivered.push_back(event); }));

    // What ran when the sources were made is no launch.
    sources.takeHostCensus();
    EXPECT_TRUE(delivered.empty());

    host->running.push_back(copy(11, 200));
    sources.applicationActivated();
    host->running.clear();
    sources.computerWoke();
    EXPECT_EQ(delivered,
              (std::vector<Event>{Event::applicationDidLaunch, Event::applicationDidBecomeActive,
                                  Event::applicationDidTerminate, Event::systemDidWake}));
}

TEST(ControllerLifecycleSourcesTests, TheCensusTimerReportsLaunchesAndEndsUntilTheSourcesAreGone) {
    platform::ManualClock clock;
    platform::ManualExecutor executor;
    platform::ManualScheduler scheduler(clock, executor);
    auto host = std::make_shared<FixtureHost>();
    std::vector<Event> delivered;
    auto sources = std::make_unique<app::ControllerLifecycleSources>(
        app::ControllerLifecycleSources::Options{.host = host, .scheduler = &scheduler});
    auto launch = sources->notifications()->observe(Event::applicationDidLaunch,
                                                    [&] { delivered.push_back(Event::applicationDidLaunch); });
    auto end = sources->notifications()->observe(Event::applicationDidTerminate,
                                                 [&] { delivered.push_back(Event::applicationDidTerminate); });

    host->running = {copy(10, 100)};
    scheduler.advance(app::ControllerLifecycleSources::kCensusInterval);
    executor.runUntilIdle();
    host->running.clear();
    scheduler.advance(app::ControllerLifecycleSources::kCensusInterval);
    executor.runUntilIdle();
    EXPECT_EQ(delivered, (std::vector<Event>{Event::applicationDidLaunch, Event::applicationDidTerminate}));

    sources.reset();
    EXPECT_EQ(scheduler.scheduledTimerCount(), 0u);
}

} // namespace
} // namespace tessory::testing
