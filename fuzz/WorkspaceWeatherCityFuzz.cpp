// The stored weather city and the forecast document on arbitrary bytes.
// Properties: the city decoder lets only JsonReadError escape, and an
// accepted city encodes and decodes back to itself and can be validated
// without throwing; the forecast decoder lets only WorkspaceSystemError
// escape, and keeps at most 8 hours and 5 days.

#include "NativeModules/common/WorkspaceNativeState.hpp"
#include "NativeModules/weather/WorkspaceOpenMeteoWeatherProvider.hpp"
#include "NativeModules/weather/WorkspaceWeatherRecords.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"

#include "FuzzRefusals.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessory;
    const platform::ByteView bytes(data, size);
    fuzzing::refusalsAllowed<platform::JsonReadError>([&] {
        const auto city = app::decodeWorkspaceWeatherCity(bytes);
        (void)city.isValid();
        if (!(app::decodeWorkspaceWeatherCity(app::encodeWorkspaceWeatherCity(city)) == city)) std::abort();
    });
    fuzzing::refusalsAllowed<app::WorkspaceSystemError>([&] {
        const app::WorkspaceWeatherCity city{.id = {}, .name = "x", .latitude = 0, .longitude = 0};
        const auto snapshot = app::decodeOpenMeteoForecast(
            std::string_view(reinterpret_cast<const char*>(data), size), city, platform::WallTime{});
        if (snapshot.hourly.size() > 8 || snapshot.daily.size() > 5) std::abort();
    });
    return 0;
}
