/*
 * Fetches a forecast from Open-Meteo for one city and turns the JSON reply into a weather snapshot
 * in Celsius. fetch checks the city and the capability, builds the URL, runs the blocking transfer
 * on a worker and passes a 200 reply to decodeOpenMeteoForecast. The decoder reads the current,
 * hourly and daily parts through small helpers that check units, times and array lengths. A
 * malformed reply ends in a single error code, while a null temperature or weather code is
 * accepted.
 */
#include "NativeModules/weather/WorkspaceOpenMeteoWeatherProvider.hpp"

#include "NativeModules/common/WorkspaceNativeState.hpp"
#include "TessoryPlatform/http/HttpClient.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"

#include <cmath>
#include <limits>

namespace tessory::app {
namespace {

constexpr const char* kInvalidCityText = "请选择有效城市。";
constexpr const char* kNoServiceText = "此版本未配置天气服务，暂时无法读取天气。";
constexpr const char* kServiceDomain = "forecast";
constexpr const char* kSourceName = "Open-Meteo";
constexpr const char* kServicePage = "https://open-meteo.com/";
// These caps match forecast_hours=8 and forecast_days=5 in the request URL; raising one here alone
// brings no more entries.
constexpr std::size_t kHourlyEntries = 8;
constexpr std::size_t kDailyEntries = 5;

[[noreturn]] void undecodable() {
    throw WorkspaceSystemError(kServiceDomain, WorkspaceOpenMeteoWeatherProvider::kUndecodableCode);
}

enum class TemperatureUnit { celsius, fahrenheit };

// Missing units mean Celsius, which is what the request asks for. A unit text other than the two
// known ones rejects the reply, since its numbers could not be converted.
TemperatureUnit unitOf(platform::JsonObjectReader& object, std::string_view unitsKey, std::string_view field) {
    auto units = object.optional(unitsKey);
    if (!units) return TemperatureUnit::celsius;
    auto unitsObject = units->object();
    auto unit = unitsObject.optional(field);
    if (!unit) return TemperatureUnit::celsius;
    const std::string text = unit->readString();
    if (text == "°C") return TemperatureUnit::celsius;
    if (text == "°F") return TemperatureUnit::fahrenheit;
    undecodable();
}

// A missing reading (null) stays not-a-number, which the views show as "—".
double celsius(platform::JsonValueReader value, TemperatureUnit unit) {
    if (value.isNull()) return std::numeric_limits<double>::quiet_NaN();
    const double reading = value.readDouble();
    // For example, 50 °F gives (50 - 32) * 5 / 9 = 10 °C.
    return unit == TemperatureUnit::fahrenheit ? (reading - 32.0) * 5.0 / 9.0 : reading;
}

// A null code is mapped through -1, which has no case of its own and so gets the default symbol.
std::string symbol(platform::JsonValueReader value) {
    return value.isNull() ? openMeteoWeatherSymbol(-1) : openMeteoWeatherSymbol(value.readInt64());
}

platform::WallTime instant(platform::JsonValueReader value) {
    const std::int64_t seconds = value.readInt64();
    // Far beyond any forecast; keeps the nanosecond clock from overflowing.
    if (seconds < -(std::int64_t{1} << 33) || seconds > (std::int64_t{1} << 33)) undecodable();
    return platform::WallTime(std::chrono::seconds(seconds));
}

// One block of parallel arrays: index i in each checked field belongs to the same moment, and
// count is their common length.
struct Series {
    platform::JsonObjectReader object;
    std::size_t count;
};

// Requires each named field to be an array of the same length, so an index below count is valid in
// all of them. Eight times with seven temperatures reject the reply; arrays that are all empty
// give a count of 0.
Series series(platform::JsonObjectReader& document, std::string_view key, std::initializer_list<std::string_view> fields) {
    auto object = document.required(key).object();
    std::optional<std::size_t> count;
    for (const auto field : fields) {
        const std::size_t size = object.required(field).array().size();
        if (count && *count != size) undecodable();
        count = size;
    }
    return {object, count.value_or(0)};
}

} // namespace

// Codes not listed fall back to "cloud", the same as code 3, so an unfamiliar code does not make
// the forecast unreadable.
std::string openMeteoWeatherSymbol(long long code) {
    switch (code) {
    case 0: return "sun.max";
    case 1: case 2: return "cloud.sun";
    case 3: return "cloud";
    case 45: case 48: return "cloud.fog";
    case 51: case 53: case 55: case 56: case 57: return "cloud.drizzle";
    case 61: case 63: case 65: return "cloud.rain";
    case 66: case 67: return "cloud.sleet";
    case 71: case 73: case 75: case 77: case 85: case 86: return "cloud.snow";
    case 80: case 81: case 82: return "cloud.heavyrain";
    case 95: case 96: case 99: return "cloud.bolt.rain";
    default: return "cloud";
    }
}

// Builds the snapshot from the reply alone, apart from the city and fetch time, which are passed
// in. JSON errors from the readers are turned into the same error that undecodable() throws, so
// callers need not know the reader's exception type.
WorkspaceWeatherSnapshot decodeOpenMeteoForecast(std::string_view body, const WorkspaceWeatherCity& city,
                                                 platform::WallTime fetchedAt) {
    try {
        const nlohmann::json tree = platform::parseStrictJson(
            body, {.maximumBytes = WorkspaceOpenMeteoWeatherProvider::kMaximumBodyBytes, .maximumDepth = 8,
                   .allowScalarTopLevel = false});
        auto document = platform::JsonValueReader(tree).object();
        WorkspaceWeatherSnapshot snapshot;
        snapshot.city = city;
        snapshot.fetchedAt = fetchedAt;

        auto current = document.required("current").object();
        const auto currentUnit = unitOf(document, "current_units", "temperature_2m");
        snapshot.current.date = instant(current.required("time"));
        const std::int64_t interval = current.required("interval").readInt64();
        // Accepts zero up to one day; a negative interval would put the expiry before the reading
        // itself.
        if (interval < 0 || interval > 86'400) undecodable();
        // Expiry counts from the time of the reading, not from fetchedAt: a reading at
        // 1,700,000,000 with an interval of 900 expires at 1,700,000,900.
        snapshot.expiresAt = snapshot.current.date + std::chrono::seconds(interval);
        snapshot.current.symbol = symbol(current.required("weather_code"));
        snapshot.current.celsius = celsius(current.required("temperature_2m"), currentUnit);

        auto hourly = series(document, "hourly", {"time", "temperature_2m", "weather_code"});
        const auto hourlyUnit = unitOf(document, "hourly_units", "temperature_2m");
        // A shorter series is accepted as it is, and extra entries are ignored. Hourly entries
        // have no low temperature, so lowCelsius is empty, whereas a null daily low becomes
        // not-a-number.
        for (std::size_t index = 0; index < std::min(hourly.count, kHourlyEntries); ++index) {
            snapshot.hourly.push_back({.date = instant(hourly.object.required("time").array()[index]),
                                       .symbol = symbol(hourly.object.required("weather_code").array()[index]),
                                       .celsius = celsius(hourly.object.required("temperature_2m").array()[index], hourlyUnit),
                                       .lowCelsius = std::nullopt});
        }

        auto daily = series(document, "daily", {"time", "weather_code", "temperature_2m_max", "temperature_2m_min"});
        // High and low each have their own unit entry in the reply, so they are looked up and
        // converted separately.
        const auto highUnit = unitOf(document, "daily_units", "temperature_2m_max");
        const auto lowUnit = unitOf(document, "daily_units", "temperature_2m_min");
        for (std::size_t index = 0; index < std::min(daily.count, kDailyEntries); ++index) {
            snapshot.daily.push_back({.date = instant(daily.object.required("time").array()[index]),
                                      .symbol = symbol(daily.object.required("weather_code").array()[index]),
                                      .celsius = celsius(daily.object.required("temperature_2m_max").array()[index], highUnit),
                                      .lowCelsius = celsius(daily.object.required("temperature_2m_min").array()[index], lowUnit)});
        }
        snapshot.attributionMarkURL = kServicePage;
        snapshot.attributionLegalURL = kServicePage;
        snapshot.sourceName = kSourceName;
        return snapshot;
    } catch (const platform::JsonReadError&) {
        undecodable();
    }
}

WorkspaceOpenMeteoWeatherProvider::WorkspaceOpenMeteoWeatherProvider(std::shared_ptr<platform::HttpClient> client,
                                                                     std::function<platform::WallTime()> now,
                                                                     Options options)
    : client_(std::move(client)), now_(std::move(now)), options_(std::move(options)) {}

// Takes the city by value so that the coroutine owns it across the suspension. Both checks come
// before the request is built, so an invalid city or a disabled service causes no traffic.
platform::Task<WorkspaceWeatherSnapshot> WorkspaceOpenMeteoWeatherProvider::fetch(WorkspaceWeatherCity city) {
    if (!city.isValid()) throw WorkspaceNativeError(kInvalidCityText);
    if (!options_.capabilities.weatherForecast) throw WorkspaceNativeError(kNoServiceText);

    platform::HttpRequest request;
    request.url = options_.baseURL + "/v1/forecast?latitude=";
    platform::appendJsonDouble(request.url, city.latitude);
    request.url += "&longitude=";
    platform::appendJsonDouble(request.url, city.longitude);
    // The decoder depends on these options: instant() reads whole seconds, which
    // timeformat=unixtime supplies, and the field names must match those it requires.
    request.url +=
        "&current=temperature_2m,weather_code&hourly=temperature_2m,weather_code"
        "&daily=weather_code,temperature_2m_max,temperature_2m_min&forecast_hours=8&forecast_days=5"
        "&timezone=GMT&timeformat=unixtime&temperature_unit=celsius";
    request.headers.set("Accept", "application/json");
    request.requestTimeout = std::chrono::seconds(30);
    request.maximumBodyBytes = kMaximumBodyBytes;

    // The closure owns the request and a share of the client, so the transfer does not rely on the
    // provider's members. The stop token is passed on to the client.
    auto work = [client = client_, request = std::move(request)](std::stop_token stop) {
        return client->perform(request, std::move(stop));
    };
    // A named awaiter: g++ 12 mishandles a lambda temporary inside co_await.
    auto awaiter = platform::onWorker(std::move(work));
    std::optional<platform::HttpResponse> response;
    std::exception_ptr failure;
    try {
        response = co_await awaiter;
    } catch (...) {
        // Kept for later because co_await is not allowed inside a catch handler, and cancellation
        // has to be checked before the error is passed on.
        failure = std::current_exception();
    }
    // A transfer ended by the task's own cancellation is a cancellation.
    if (co_await platform::isCancelled()) throw platform::CancellationError();
    if (failure) std::rethrow_exception(failure);
    // Only 200 is decoded; another status becomes the error's code. The response is set here,
    // since a failed transfer was rethrown just above.
    if (response->status != 200) throw WorkspaceSystemError(kServiceDomain, response->status);
    const std::string_view body(reinterpret_cast<const char*>(response->body.data()), response->body.size());
    // The clock is read after the transfer, so fetchedAt is when the reply was decoded and not
    // when it was requested.
    co_return decodeOpenMeteoForecast(body, city, now_());
}

} // namespace tessory::app
