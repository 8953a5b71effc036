#pragma once
// What the weather card and its detail show of the controller's values:
// the card's city, current temperature, today's high and low and at most
// three upcoming days (later calendar days only, in local time), the cached
// line, the detail's hours and days, the chosen city's title, whether the
// refresh may run, and the state's notice.
//
// Texts are source texts where the product writes them (to look up) and as
// they are where they come from outside (city, service name). Dates are
// written in local time through `toLocal`; month names follow the language.
// Pure; any thread.

#include "NativeModules/common/WorkspaceNativeState.hpp"
#include "NativeModules/weather/WorkspaceWeatherRecords.hpp"

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {

struct WorkspaceWeatherPresentationFacts {
    std::optional<WorkspaceWeatherSnapshot> snapshot;
    std::optional<std::string> city;       // the chosen city's name
    bool stale = false;
    bool refreshInFlight = false;
    WorkspaceNativeState state = WorkspaceNativeState::idle();
    platform::WallTime now{};
    bool english = false;
    // Local calendar time of an instant; localtime_r by default.
    std::function<std::tm(platform::WallTime)> toLocal;
};

struct WorkspaceWeatherDay {
    std::string date;      // card: "MM/dd"; detail: abbreviated month and day
    std::string symbol;
    std::string range;     // low first: "18° / 25°"
    friend bool operator==(const WorkspaceWeatherDay&, const WorkspaceWeatherDay&) = default;
};

struct WorkspaceWeatherHour {
    std::string time;      // "HH:mm", local
    std::string symbol;
    std::string temperature;
    friend bool operator==(const WorkspaceWeatherHour&, const WorkspaceWeatherHour&) = default;
};

struct WorkspaceWeatherPresentation {
    bool hasSnapshot = false;
    // Card.
    std::string cardCity;             // the snapshot's city
    std::string temperature;          // the current temperature
    std::string currentSymbol;
    std::optional<double> todayHigh;  // from the first daily entry
    std::optional<double> todayLow;
    std::string todayHighText;
    std::string todayLowText;
    std::vector<WorkspaceWeatherDay> upcomingDays; // at most three
    bool cached = false;              // stale, or at or after the expiry
    // Detail.
    std::string detailCity;           // the chosen city, empty: none chosen
    bool refreshEnabled = false;
    std::vector<WorkspaceWeatherHour> hours;
    std::vector<WorkspaceWeatherDay> days;
    // The state's line: "notice" (text to show through the notice lookup),
    // "loading", or empty.
    std::string noticeKind;
    std::string noticeText;
};

WorkspaceWeatherPresentation workspaceWeatherPresentation(const WorkspaceWeatherPresentationFacts& facts);

// Today's high and low on the card: the word, one space, the value, two
// spaces, and the low the same way ("High 4°  Low -3°"). Each word is held
// to its value by a no-break space, so a line too long for the card breaks
// only between the two, never before a value.
std::string workspaceWeatherHighLowLine(std::string_view highWord, std::string_view high, std::string_view lowWord,
                                        std::string_view low);

} // namespace tessory::app
