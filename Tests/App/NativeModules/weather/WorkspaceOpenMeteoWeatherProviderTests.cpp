// The keyless forecast provider against a local HTTPS server with its own
// certificate authority: the request it sends, the snapshot it builds (cut to
// 8 hours and 5 days, Fahrenheit turned into Celsius, the city copied whole),
// and the failures it raises before and after a request.

#include "NativeModules/common/WorkspaceNativeState.hpp"
#include "NativeModules/weather/WorkspaceOpenMeteoWeatherProvider.hpp"
#include "TessoryPlatform/http/HttpCurlClient.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TestSupport/TestHttpsServer.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;

// The server signs its certificate with its own authority, which a normal certificate store does
// not hold. Passing that authority as the bundle lets the TLS check succeed without turning
// verification off.
std::shared_ptr<platform::HttpClient> clientTrusting(const std::filesystem::path& authority) {
    platform::HttpCurlClientOptions options;
    options.caBundlePath = authority;
    return std::make_shared<platform::HttpCurlClient>(std::move(options));
}

// Writes the answer by hand so a test can vary the unit and the series lengths. The defaults, ten
// hours and seven days, are longer than the eight and five a snapshot keeps, so the cut shows; a
// length of 0 gives empty arrays.
std::string forecast(const std::string& unit = "°C", int hours = 10, int days = 7) {
    std::string hourlyTimes, hourlyTemperatures, hourlyCodes, dailyTimes, dailyCodes, highs, lows;
    for (int index = 0; index < hours; ++index) {
        const char* separator = index == 0 ? "" : ",";
        hourlyTimes += separator + std::to_string(1'700'000'000 + 3600 * index);
        // Index 1 is a JSON null that stands for a missing reading, so the series runs 10, null,
        // 12, 13 and so on.
        hourlyTemperatures += separator + (index == 1 ? std::string("null") : std::to_string(10 + index));
        // A different code at index 2 lets a test see that symbols stay matched to their own hour
        // after the null before them.
        hourlyCodes += separator + std::to_string(index == 2 ? 61 : 3);
    }
    for (int index = 0; index < days; ++index) {
        const char* separator = index == 0 ? "" : ",";
        // The first day is a UTC midnight, 19,675 days of 86,400 seconds after the epoch, and the
        // first hour above falls 80,000 seconds later on that same day.
        dailyTimes += separator + std::to_string(1'699'920'000 + 86'400 * index);
        dailyCodes += separator + std::string(index == 0 ? "95" : "0");
        highs += separator + std::to_string(50 + index);
        lows += separator + std::to_string(32 + index);
    }
    // The latitude 31.25 differs on purpose from the 31.23 of the fixture's city, so a snapshot
    // that took its place from the answer would not compare equal. The current reading is 212 for
    // Fahrenheit, which is exactly 100 °C, and 21.5 otherwise.
    return R"({"latitude":31.25,"longitude":121.5,"timezone":"GMT",)"
           R"("current_units":{"time":"unixtime","interval":"seconds","temperature_2m":")" + unit + R"("},)"
           R"("current":{"time":1700000100,"interval":900,"temperature_2m":)" + (unit == "°F" ? "212" : "21.5") +
           R"(,"weather_code":2},)"
           R"("hourly_units":{"temperature_2m":")" + unit + R"("},)"
           R"("hourly":{"time":[)" + hourlyTimes + "],\"temperature_2m\":[" + hourlyTemperatures + "],\"weather_code\":[" +
           hourlyCodes + "]},"
           R"("daily_units":{"temperature_2m_max":")" + unit + R"(","temperature_2m_min":")" + unit + R"("},)"
           R"("daily":{"time":[)" + dailyTimes + "],\"weather_code\":[" + dailyCodes + "],\"temperature_2m_max\":[" + highs +
           "],\"temperature_2m_min\":[" + lows + "]}}";
}

class OpenMeteoProviderTests : public ::testing::Test {
protected:
    tessory::testing::TestHttpsServer server;
    platform::ManualTaskRuntime runtime;
    WorkspaceWeatherCity city{.id = platform::Uuid::random(), .name = "上海", .latitude = 31.23, .longitude = 121.47};

    // Builds a provider aimed at the fixture's server. Its clock lambda captures the fixture and
    // reads the manual clock at each call, so a wall time set before the fetch is the one the
    // snapshot carries, and the provider must not outlive the fixture.
    WorkspaceOpenMeteoWeatherProvider provider(WorkspaceNativeCapabilities capabilities =
                                                   WorkspaceNativeCapabilities::platformDefault()) {
        return WorkspaceOpenMeteoWeatherProvider(
            clientTrusting(server.caCertificatePath()),
            [this] { return runtime.clock.wallNow(); },
            {.baseURL = server.url(""), .capabilities = capabilities});
    }

    // Runs one fetch to its end; the snapshot or the error it ended with.
    std::pair<std::optional<WorkspaceWeatherSnapshot>, std::exception_ptr> fetch(WorkspaceOpenMeteoWeatherProvider provider,
                                                                                 WorkspaceWeatherCity of,
                                                                                 bool cancelFirst = false) {
        std::optional<WorkspaceWeatherSnapshot> snapshot;
        std::exception_ptr error;
        // The lambda captures nothing and takes all it needs as parameters, because a coroutine
        // frame keeps its parameters but not the closure's captures. The results go out through
        // pointers to locals of fetch(), which must therefore stay alive until the task ends.
        auto body = [](WorkspaceOpenMeteoWeatherProvider* p, WorkspaceWeatherCity c, std::optional<WorkspaceWeatherSnapshot>* out,
                       std::exception_ptr* failure) -> platform::Task<> {
            try {
                *out = co_await p->fetch(std::move(c));
            } catch (...) {
                *failure = std::current_exception();
            }
        };
        auto handle = platform::spawnDetached(runtime.runtime, body(&provider, std::move(of), &snapshot, &error));
        // Cancelling comes before runUntilIdle() so that the request is already cancelled when the
        // runtime is driven.
        if (cancelFirst) handle.cancel();
        runtime.runUntilIdle();
        // Idle has to mean finished here: a task still waiting would leave both results empty and
        // hold pointers to locals that end with this call.
        EXPECT_TRUE(handle.isFinished());
        return {snapshot, error};
    }
};

// Tells whether the error is an E and copies it into the holder. The returned pointer aims into
// the holder, so it lasts as long as that does. On a null error or another type the result is null
// and the holder keeps its earlier value, so check the result before reading the holder.
template <class E>
const E* errorAs(const std::exception_ptr& error, std::optional<E>& holder) {
    try {
        // Rethrowing a null exception_ptr is undefined behaviour, hence the test first; a fetch
        // that succeeded then falls through to nullptr.
        if (error) std::rethrow_exception(error);
    } catch (const E& caught) {
        holder.emplace(caught);
        return &*holder;
    } catch (...) {
    }
    return nullptr;
}

TEST_F(OpenMeteoProviderTests, BuildsTheSnapshotFromOneRequest) {
    server.on("/v1/forecast", tessory::testing::TestHttpReply::text(200, forecast()));
    // The clock stands 100 seconds after the reading's own time, so fetchedAt and current.date
    // cannot be mixed up unnoticed.
    runtime.clock.setWall(platform::WallTime(std::chrono::seconds(1'700'000'200)));
    const auto [snapshot, error] = fetch(provider(), city);
    ASSERT_TRUE(snapshot) << workspaceServiceMessage(error, "天气");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    const std::string& target = requests[0].target;
    for (const char* part : {"latitude=31.23", "longitude=121.47", "forecast_hours=8", "forecast_days=5",
                             "timeformat=unixtime", "temperature_unit=celsius"}) {
        EXPECT_NE(target.find(part), std::string::npos) << part << " in " << target;
    }

    EXPECT_EQ(snapshot->city, city);
    EXPECT_EQ(snapshot->fetchedAt, platform::WallTime(std::chrono::seconds(1'700'000'200)));
    EXPECT_EQ(snapshot->current.date, platform::WallTime(std::chrono::seconds(1'700'000'100)));
    // Expiry counts from the reading, not from the fetch: 1,700,000,100 plus the interval of 900
    // gives 1,700,001,000, while counting from the fetch would give 1,700,001,100.
    EXPECT_EQ(snapshot->expiresAt, platform::WallTime(std::chrono::seconds(1'700'001'000)));
    EXPECT_EQ(snapshot->current.celsius, 21.5);
    EXPECT_EQ(snapshot->current.symbol, "cloud.sun");
    EXPECT_FALSE(snapshot->current.lowCelsius);
    ASSERT_EQ(snapshot->hourly.size(), 8u);
    EXPECT_EQ(snapshot->hourly[0].celsius, 10);
    // The hour without a reading keeps its place as NaN instead of being dropped, which is why the
    // rain code is still found at index 2 below. NaN equals nothing, itself included, so the check
    // needs isnan.
    EXPECT_TRUE(std::isnan(snapshot->hourly[1].celsius)); // a missing reading
    EXPECT_EQ(snapshot->hourly[2].symbol, "cloud.rain");
    for (const auto& hour : snapshot->hourly) EXPECT_FALSE(hour.lowCelsius);
    ASSERT_EQ(snapshot->daily.size(), 5u);
    EXPECT_EQ(snapshot->daily[0].symbol, "cloud.bolt.rain");
    EXPECT_EQ(snapshot->daily[0].celsius, 50);
    EXPECT_EQ(snapshot->daily[0].lowCelsius, 32);
    EXPECT_EQ(snapshot->sourceName, "Open-Meteo");
}

// Three hours and no days are below both limits, so nothing is padded. The current 212 °F must
// become (212 - 32) * 5 / 9 = 100 °C, and the first hour's 10 °F about -12.2 °C.
TEST_F(OpenMeteoProviderTests, FahrenheitArrivesAsCelsiusAndShortSeriesStayShort) {
    server.on("/v1/forecast", tessory::testing::TestHttpReply::text(200, forecast("°F", 3, 0)));
    const auto [snapshot, error] = fetch(provider(), city);
    ASSERT_TRUE(snapshot);
    EXPECT_DOUBLE_EQ(snapshot->current.celsius, 100);
    ASSERT_EQ(snapshot->hourly.size(), 3u);
    EXPECT_DOUBLE_EQ(snapshot->hourly[0].celsius, (10 - 32) * 5.0 / 9.0);
    EXPECT_TRUE(snapshot->daily.empty());
}

TEST_F(OpenMeteoProviderTests, FailuresBeforeAndAfterTheRequest) {
    auto invalid = city;
    invalid.latitude = 91;
    std::optional<WorkspaceNativeError> native;
    std::optional<WorkspaceSystemError> system;

    auto [none, invalidError] = fetch(provider(), invalid);
    ASSERT_TRUE(errorAs(invalidError, native));
    EXPECT_EQ(native->text(), "请选择有效城市。");
    // Default-constructed capabilities do not enable the weather service, so the fetch is refused
    // although the city is valid.
    auto [off, offError] = fetch(provider(WorkspaceNativeCapabilities{}), city);
    ASSERT_TRUE(errorAs(offError, native));
    EXPECT_EQ(native->text(), "此版本未配置天气服务，暂时无法读取天气。");
    // Checked after both refusals and before any reply is registered: neither call may have
    // reached the server.
    EXPECT_TRUE(server.requests().empty());

    server.on("/v1/forecast", tessory::testing::TestHttpReply::text(503, "busy"));
    auto [busy, busyError] = fetch(provider(), city);
    ASSERT_TRUE(errorAs(busyError, system));
    EXPECT_EQ(system->code(), 503);

    // Five bodies that arrive with status 200 and still cannot be used: an empty object, JSON cut
    // off after 80 bytes, a temperature given as text, one hourly time with no temperature or code
    // beside it, and an unknown unit. They must all end in the same error code.
    const std::string broken[] = {
        "{}",
        forecast().substr(0, 80),
        R"({"current":{"time":1,"interval":900,"temperature_2m":"warm","weather_code":1},"hourly":{"time":[],"temperature_2m":[],"weather_code":[]},"daily":{"time":[],"weather_code":[],"temperature_2m_max":[],"temperature_2m_min":[]}})",
        R"({"current":{"time":1,"interval":900,"temperature_2m":1,"weather_code":1},"hourly":{"time":[1],"temperature_2m":[],"weather_code":[]},"daily":{"time":[],"weather_code":[],"temperature_2m_max":[],"temperature_2m_min":[]}})",
        R"({"current_units":{"temperature_2m":"K"},"current":{"time":1,"interval":900,"temperature_2m":1,"weather_code":1},"hourly":{"time":[],"temperature_2m":[],"weather_code":[]},"daily":{"time":[],"weather_code":[],"temperature_2m_max":[],"temperature_2m_min":[]}})",
    };
    for (const auto& body : broken) {
        // Each body gets a server of its own, so the provider is built by hand with that server's
        // authority and address instead of through provider().
        tessory::testing::TestHttpsServer local;
        local.on("/v1/forecast", tessory::testing::TestHttpReply::text(200, body));
        WorkspaceOpenMeteoWeatherProvider other(
            clientTrusting(local.caCertificatePath()),
            [this] { return runtime.clock.wallNow(); }, {.baseURL = local.url("")});
        auto [snapshot, error] = fetch(std::move(other), city);
        // The holder still carries the error of an earlier fetch, so this assertion must pass
        // before the code below means anything.
        ASSERT_TRUE(errorAs(error, system)) << body;
        EXPECT_EQ(system->code(), 4864) << body;
    }

    // A task cancelled before its transfer ends with the cancellation, not a network text.
    server.on("/v1/forecast", tessory::testing::TestHttpReply::text(200, forecast()));
    // The server has a good answer ready, so the cancellation is the one thing that can make this
    // fetch fail.
    auto [cancelled, cancelError] = fetch(provider(), city, true);
    std::optional<platform::CancellationError> cancellation;
    EXPECT_TRUE(errorAs(cancelError, cancellation));
}

} // namespace
} // namespace tessory::app
