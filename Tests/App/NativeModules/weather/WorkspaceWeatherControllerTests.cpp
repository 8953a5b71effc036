// The weather controller against a scripted provider: a fresh snapshot is
// reused until it expires, one fetch runs at a time, results that are late,
// superseded or for another city never land, a kept snapshot is dropped past
// an hour and marked stale through a failure, and the stored city is
// validated when it is chosen and when it is read back.

#include "NativeModules/weather/WorkspaceWeatherController.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryPlatform/http/HttpTransportError.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using State = WorkspaceNativeState;

// Answers from public fields that a test may change between calls. The clock must be set before
// the first fetch, which dereferences it. The temperature is 20 plus the fetch count, so each
// answer can be told from the one before.
class ScriptedWeather final : public WorkspaceWeatherProviding {
public:
    platform::Clock* clock = nullptr;
    std::chrono::seconds delay{0};
    std::chrono::seconds expiresIn{600};
    std::exception_ptr error;
    std::optional<WorkspaceWeatherCity> answerFor; // another city in the answer
    int fetches = 0;

    platform::Task<WorkspaceWeatherSnapshot> fetch(WorkspaceWeatherCity city) override {
        // Counted before the wait and the error, so a failed or cancelled fetch counts as well.
        ++fetches;
        // Expiry is fixed before the delay: with a delay of 5 seconds and an expiry of 600, the
        // snapshot has 595 seconds left when it arrives.
        const auto expires = clock->wallNow() + expiresIn;
        if (delay.count() > 0) co_await platform::sleepFor(delay);
        // Read after the delay, so a failure reaches the controller late, when the kept snapshot
        // has aged further.
        if (error) std::rethrow_exception(error);
        WorkspaceWeatherSnapshot snapshot;
        snapshot.city = answerFor.value_or(city);
        snapshot.fetchedAt = clock->wallNow();
        snapshot.expiresAt = expires;
        snapshot.current = {.date = clock->wallNow(), .symbol = "sun.max", .celsius = 20.0 + fetches, .lowCelsius = {}};
        co_return snapshot;
    }
};

// Each call draws a new random id, and the id takes part in comparison. Two calls with the same
// arguments give different cities, so a test that compares must keep its own copy.
WorkspaceWeatherCity city(const std::string& name = "上海", double latitude = 31.23, double longitude = 121.47) {
    return {.id = platform::Uuid::random(), .name = name, .latitude = latitude, .longitude = longitude};
}

class WeatherControllerTests : public ::testing::Test {
protected:
    platform::ManualTaskRuntime runtime;
    tessory::testing::TemporaryDirectory folder{"tessory-weather"};
    platform::UserDefaults defaults{folder.path(), "tessory.mac.stable"};
    // Members are initialised in declaration order. The controller's initialiser calls make(),
    // which uses the runtime, the defaults and this provider, so it has to stay below them.
    std::shared_ptr<ScriptedWeather> provider = [this] {
        auto scripted = std::make_shared<ScriptedWeather>();
        scripted->clock = &runtime.clock;
        return scripted;
    }();
    std::shared_ptr<WorkspaceWeatherController> controller = make();

    // Builds a controller over the same defaults and the current provider. Calling it again acts
    // like a restart: the new controller sees what an earlier one stored.
    std::shared_ptr<WorkspaceWeatherController> make() {
        return WorkspaceWeatherController::create(provider, &defaults, [this] { return runtime.clock.wallNow(); },
                                                  runtime.runtime);
    }
    // Runs the task as far as it goes without time passing. With a provider delay it returns while
    // the fetch is still waiting, and the handle lets a test cancel the caller.
    platform::DetachedTask start(platform::Task<> task) {
        auto handle = platform::spawnDetached(runtime.runtime, std::move(task));
        runtime.runUntilIdle();
        return handle;
    }
    // Moves the clock first, then advances the scheduler by zero so that work now due can run
    // without adding more time.
    void advance(std::chrono::nanoseconds duration) {
        runtime.clock.advance(duration);
        runtime.scheduler.advance(0s);
        runtime.runUntilIdle();
    }
    // Lets the scheduler pass the time a delayed fetch sleeps for, then runs what woke up.
    void sleepTasks(std::chrono::seconds duration) {
        runtime.scheduler.advance(duration);
        runtime.runUntilIdle();
    }
};

TEST_F(WeatherControllerTests, WithoutACityNothingIsFetched) {
    start(controller->prepare());
    EXPECT_EQ(controller->state(), State::idle());
    start(controller->refresh(true));
    // A forced refresh explains why it cannot run, whereas prepare() stays silently idle; neither
    // reaches the provider.
    EXPECT_EQ(controller->state(), State::unavailable("请先手动选择城市。"));
    EXPECT_EQ(provider->fetches, 0);
}

TEST_F(WeatherControllerTests, AFreshSnapshotIsReusedUntilItsExpiryAndAForcedRefreshAlwaysFetches) {
    start(controller->selectCity(city()));
    EXPECT_EQ(controller->state(), State::ready());
    EXPECT_EQ(provider->fetches, 1);
    EXPECT_FALSE(controller->isStale());

    // One second short of the 600 the provider grants, so the snapshot is reused. The next second
    // makes the age exactly 600, and the comparison treats that as expired.
    advance(599s);
    start(controller->prepare());
    EXPECT_EQ(provider->fetches, 1);
    EXPECT_EQ(controller->state(), State::ready());
    advance(1s); // at the expiry exactly: fetched again
    start(controller->prepare());
    EXPECT_EQ(provider->fetches, 2);
    start(controller->refresh(true));
    EXPECT_EQ(provider->fetches, 3);
    EXPECT_FALSE(controller->requestedRefreshInFlight());

    // Already expired when it arrives: shown, but stale.
    provider->expiresIn = 0s;
    start(controller->refresh(true));
    EXPECT_TRUE(controller->isStale());
}

TEST_F(WeatherControllerTests, OneFetchAtATimeAndAForcedRequestMeanwhileIsOnlyMarked) {
    provider->delay = 5s;
    start(controller->selectCity(city()));
    EXPECT_EQ(controller->state(), State::loading());
    // An unforced refresh joins the running fetch without a trace, while the forced one raises the
    // flag. The fetch count stays at 1 for both, and the flag drops once that fetch lands.
    start(controller->refresh(false));
    EXPECT_FALSE(controller->requestedRefreshInFlight());
    start(controller->refresh(true));
    EXPECT_TRUE(controller->requestedRefreshInFlight());
    EXPECT_EQ(provider->fetches, 1);
    sleepTasks(5s);
    EXPECT_EQ(controller->state(), State::ready());
    EXPECT_FALSE(controller->requestedRefreshInFlight());
}

// Each case ages a snapshot, starts a forced refresh that takes 5 seconds, and looks twice: while
// the fetch waits and after it ended. The limit is inclusive, so 3600 seconds is kept and one
// millisecond more is not. An age of 3596 passes the first look, but is 3601 when the failure
// arrives, so the snapshot is gone by then.
TEST_F(WeatherControllerTests, AgeRuleAtTheFetchStartAndAfterAFailure) {
    struct Case {
        const char* name;
        std::chrono::nanoseconds age;
        bool failure;
        bool keptAtStart;
        State afterwards;
        // Also false when no snapshot is left, since there is nothing to mark.
        bool staleAfterwards;
    };
    const auto offline = State::failed("天气 暂时无法联网，请检查网络后重试。");
    const Case cases[] = {
        {"exactly an hour at the start", 3600s, false, true, State::ready(), false},
        {"aged past the hour during a failed fetch", 3596s, true, true, offline, false},
        {"under an hour through a failure", 3000s, true, true, offline, true},
        {"past an hour at the start", 3600s + 1ms, false, false, State::ready(), false},
        {"past an hour, then a failure", 3600s + 1ms, true, false, offline, false},
    };
    for (const auto& testCase : cases) {
        // A new provider clears the delay and error of the case before, so the first snapshot
        // arrives at once. Both are set again after the ageing, which confines them to the
        // refresh.
        provider = std::make_shared<ScriptedWeather>();
        provider->clock = &runtime.clock;
        controller = make();
        start(controller->selectCity(city()));
        ASSERT_TRUE(controller->snapshot()) << testCase.name;
        advance(testCase.age);
        provider->delay = 5s;
        if (testCase.failure) {
            provider->error =
                std::make_exception_ptr(platform::HttpTransportError(platform::HttpTransportErrorKind::notConnectedToInternet));
        }
        start(controller->refresh(true));
        EXPECT_EQ(controller->snapshot().has_value(), testCase.keptAtStart) << testCase.name;
        // Loading is shown just when there is no snapshot to display; with one kept, the state
        // stays as it was during the refresh.
        EXPECT_EQ(controller->state().isLoading(), !testCase.keptAtStart) << testCase.name;
        sleepTasks(5s);
        EXPECT_EQ(controller->state(), testCase.afterwards) << testCase.name;
        EXPECT_EQ(controller->isStale(), testCase.staleAfterwards) << testCase.name;
    }
}

TEST_F(WeatherControllerTests, LateSupersededAndForeignResultsNeverLand) {
    provider->delay = 5s;
    start(controller->selectCity(city()));
    controller->cancel();
    EXPECT_EQ(controller->state(), State::idle());
    // Lets the full delay go by, so a result of the cancelled fetch would have had time to land.
    sleepTasks(5s);
    EXPECT_FALSE(controller->snapshot());
    EXPECT_EQ(controller->state(), State::idle());

    // A newer city disowns the request of the older one.
    start(controller->selectCity(city("北京", 39.9, 116.4)));
    const auto chosen = city("广州", 23.1, 113.3);
    // Chosen while the older request still sleeps. Both would be due at the same moment, and the
    // provider echoes the city it was asked for, so a wrong winner would show in the snapshot.
    start(controller->selectCity(chosen));
    sleepTasks(5s);
    ASSERT_TRUE(controller->snapshot());
    EXPECT_EQ(controller->snapshot()->city, chosen);

    // Another city in the answer, even with only its id different.
    auto twin = chosen;
    twin.id = platform::Uuid::random();
    provider->answerFor = twin;
    provider->delay = 0s;
    start(controller->refresh(true));
    EXPECT_EQ(controller->state(), State::failed("天气来源返回了不同城市。"));
    // The foreign answer is discarded, and the earlier snapshot stays on display, marked stale.
    EXPECT_TRUE(controller->isStale());

    // A cancelled caller takes the cancellation path: idle, no text.
    provider->answerFor.reset();
    provider->delay = 5s;
    auto waiting = start(controller->refresh(true));
    EXPECT_EQ(controller->state(), State::failed("天气来源返回了不同城市。")); // a snapshot is shown: state kept
    waiting.cancel(); // ends the fetch too, at once
    runtime.runUntilIdle();
    EXPECT_EQ(controller->state(), State::idle());
    EXPECT_FALSE(controller->requestedRefreshInFlight());

    // cancel() while ready leaves ready.
    provider->delay = 0s;
    start(controller->refresh(true));
    controller->cancel();
    EXPECT_EQ(controller->state(), State::ready());
}

TEST_F(WeatherControllerTests, TheCityIsValidatedWhenChosenAndWhenRestored) {
    // NaN makes every ordered comparison false, so a check written as "below -90 or above 90"
    // would let it through; validation has to reject it explicitly or test for being inside the
    // range.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The limits themselves are valid, as the pole at 90 and -180 shows, and 0.0001 beyond is not.
    // A name made of whitespace counts as empty.
    const std::pair<WorkspaceWeatherCity, bool> choices[] = {
        {city("Pole", 90, -180), true},
        {city("Over", 90.0001, 0), false},
        {city("Wide", 0, 180.0001), false},
        {city(" \n\t", 0, 0), false},
        {city("", 0, 0), false},
        {city("NaN", nan, 0), false},
        {city("Inf", 0, std::numeric_limits<double>::infinity()), false},
    };
    for (const auto& [choice, valid] : choices) {
        EXPECT_EQ(choice.isValid(), valid) << choice.name;
    }
    const auto accepted = city("Pole", 90, -180);
    start(controller->selectCity(accepted));
    start(controller->selectCity(city("Over", 90.0001, 0)));
    EXPECT_EQ(controller->state(), State::unavailable("城市名称或坐标无效。"));
    // A refused choice changes the state but neither the current city nor the stored one, which
    // the new controller below reads back.
    EXPECT_EQ(controller->city(), accepted);
    EXPECT_EQ(make()->city(), accepted);

    // In order: no id, a latitude out of range, a blank name, and text that is not JSON. Stored
    // data goes through the same rules as a chosen city.
    const char* unreadable[] = {
        R"({"name":"x","latitude":1,"longitude":2})",
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"x","latitude":91,"longitude":2})",
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"  ","latitude":1,"longitude":2})",
        "not json",
    };
    for (const char* text : unreadable) {
        defaults.set(kWorkspaceWeatherCityKey, platform::UserDefaultsValue::data(platform::Bytes(text, text + std::strlen(text))));
        EXPECT_FALSE(make()->city()) << text;
        EXPECT_TRUE(defaults.data(kWorkspaceWeatherCityKey)) << text; // left in place
    }
    // Key order, an unknown key and a lowercase id must not stop a stored city from being read.
    const char* readable = R"({"longitude":2.5,"extra":true,"latitude":1,"name":"x","id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f"})";
    defaults.set(kWorkspaceWeatherCityKey,
                 platform::UserDefaultsValue::data(platform::Bytes(readable, readable + std::strlen(readable))));
    ASSERT_TRUE(make()->city());
    EXPECT_EQ(make()->city()->longitude, 2.5);
}

TEST(WorkspaceWeatherCityTests, StoredFormKeepsTheDeclarationOrderAndRoundTrips) {
    const WorkspaceWeatherCity chosen{.id = *platform::Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
                                      .name = "São Paulo/SP",
                                      .latitude = -23.55,
                                      .longitude = -46.633};
    const auto bytes = encodeWorkspaceWeatherCity(chosen);
    // Compared byte for byte: keys in declaration order, the slash escaped, and the accented
    // letter written as plain UTF-8 rather than as an escape.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"São Paulo\/SP","latitude":-23.55,"longitude":-46.633})");
    EXPECT_EQ(decodeWorkspaceWeatherCity(bytes), chosen);
}

} // namespace
} // namespace tessory::app
