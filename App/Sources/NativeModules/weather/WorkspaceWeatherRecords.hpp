#pragma once
// The weather records the provider, the controller and the views share: a
// chosen city, one weather entry and the snapshot of one fetch.
//
// City JSON: {"id","name","latitude","longitude"} in that order (no key
// sorting, as the default encoder writes), the id as upper-case UUID text,
// the coordinates as JSON numbers. Decoding needs all four keys and ignores
// others. Only the city is ever stored; snapshots live in memory.
// Value types and pure functions; thread-compatible.

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

inline constexpr const char* kWorkspaceWeatherCityKey = "dev2.workspace.weather.city.v1";

struct WorkspaceWeatherCity {
    platform::Uuid id;
    std::string name;
    double latitude = 0;
    double longitude = 0;

    // A name that is not blank, a finite latitude within ±90 and a finite
    // longitude within ±180 (the bounds included).
    bool isValid() const;

    friend bool operator==(const WorkspaceWeatherCity&, const WorkspaceWeatherCity&) = default;
};

struct WorkspaceWeatherForecast {
    platform::WallTime date;
    std::string symbol;
    double celsius = 0;
    // The day's low; daily entries only.
    std::optional<double> lowCelsius;
};

struct WorkspaceWeatherSnapshot {
    WorkspaceWeatherCity city;
    platform::WallTime fetchedAt;
    platform::WallTime expiresAt;
    WorkspaceWeatherForecast current;
    std::vector<WorkspaceWeatherForecast> hourly; // up to 8
    std::vector<WorkspaceWeatherForecast> daily;  // up to 5
    std::string attributionMarkURL;
    std::string attributionLegalURL;
    std::string sourceName;
};

// Throws platform::CanonicalJsonError for a name that is no UTF-8 text.
platform::Bytes encodeWorkspaceWeatherCity(const WorkspaceWeatherCity& city);
// Throws platform::JsonReadError.
WorkspaceWeatherCity decodeWorkspaceWeatherCity(platform::ByteView bytes);

} // namespace tessory::app
