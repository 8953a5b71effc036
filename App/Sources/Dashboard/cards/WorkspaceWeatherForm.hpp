#pragma once
// The weather detail's city choices: the four preset cities, and the free
// location form, whose texts become a city only when both numbers convert
// exactly (plain, locale-independent: an optional sign, digits, a point, an
// optional exponent; nothing trimmed, so a space or a decimal comma fails)
// and the city is valid (a name that is not blank, |latitude| <= 90,
// |longitude| <= 180, both finite). Pure functions.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {

struct WorkspaceWeatherCityChoice {
    std::string name;
    double latitude = 0;
    double longitude = 0;
    friend bool operator==(const WorkspaceWeatherCityChoice&, const WorkspaceWeatherCityChoice&) = default;
};

const std::vector<WorkspaceWeatherCityChoice>& workspacePresetWeatherCities();
// The name to show for a city: a preset city's English name in English (its
// stored name stays the Chinese one), any other name as it is.
std::string workspaceWeatherCityTitle(std::string_view name, bool english);

// The whole text as a number, or nothing.
std::optional<double> workspacePlainNumber(std::string_view text);

std::optional<WorkspaceWeatherCityChoice> workspaceCustomWeatherCity(std::string_view name, std::string_view latitude,
                                                                     std::string_view longitude);

} // namespace tessory::app
