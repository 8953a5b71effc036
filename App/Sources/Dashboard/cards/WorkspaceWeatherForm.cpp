/*
 * Supplies the preset cities and turns the free location form into a city, or into nothing when
 * any part is unusable. Latitude and longitude go through the strict number parser first, then the
 * name and ranges are checked. The Chinese preset name doubles as the key for its English title,
 * so the two tables must spell it identically.
 */
#include "Dashboard/cards/WorkspaceWeatherForm.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <charconv>
#include <cmath>
#include <utility>

namespace tessory::app {

const std::vector<WorkspaceWeatherCityChoice>& workspacePresetWeatherCities() {
    // Built once, on first use, with the thread-safe initialisation of a local static; the
    // returned reference stays valid for later calls.
    static const std::vector<WorkspaceWeatherCityChoice> cities{{"北京", 39.9042, 116.4074},
                                                                {"上海", 31.2304, 121.4737},
                                                                {"广州", 23.1291, 113.2644},
                                                                {"深圳", 22.5431, 114.0579}};
    return cities;
}

std::string workspaceWeatherCityTitle(std::string_view name, bool english) {
    static constexpr std::pair<std::string_view, std::string_view> kEnglish[] = {
        {"北京", "Beijing"}, {"上海", "Shanghai"}, {"广州", "Guangzhou"}, {"深圳", "Shenzhen"}};
    if (english) {
        for (const auto& [chinese, inEnglish] : kEnglish) {
            if (name == chinese) return std::string(inEnglish);
        }
    }
    return std::string(name);
}

std::optional<double> workspacePlainNumber(std::string_view text) {
    // from_chars takes a minus but no plus; a plus before another sign is no number.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // Without this test "+-5" would lose its plus and parse as -5.
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // from_chars stops at the first character it cannot use, so the end must be checked as well:
    // "12,5" reads 12 and stops at the comma. A value too large for a double, such as "1e999",
    // reports an error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<WorkspaceWeatherCityChoice> workspaceCustomWeatherCity(std::string_view name, std::string_view latitude,
                                                                     std::string_view longitude) {
    const auto lat = workspacePlainNumber(latitude);
    const auto lon = workspacePlainNumber(longitude);
    if (!lat || !lon) return std::nullopt;
    try {
        // Trimming serves only the blank test; the city keeps the name exactly as typed, outer
        // spaces included.
        if (platform::trimWhitespaceAndNewlines(name).empty()) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt; // not text
    }
    // from_chars accepts "nan" and "inf", so finiteness needs its own test. NaN would pass the
    // range checks, since every greater-than comparison with it is false.
    if (!std::isfinite(*lat) || !std::isfinite(*lon) || std::fabs(*lat) > 90 || std::fabs(*lon) > 180) {
        return std::nullopt;
    }
    return WorkspaceWeatherCityChoice{std::string(name), *lat, *lon};
}

} // namespace tessory::app
