// The free location form of the weather detail: which texts make a city.

#include "Dashboard/cards/WorkspaceWeatherForm.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

// Checks how the typed location form becomes a city and how a city's title is shown. The form's
// three texts are turned into a choice only if all of them pass, otherwise the result is empty.
// The preset cities are stored under their Chinese names, and the title function translates them
// only for display.
TEST(WorkspaceWeatherFormTests, OnlyExactNumbersAndAValidPlaceMakeACity) {
    struct Case {
        const char* name;
        const char* latitude;
        const char* longitude;
        std::optional<WorkspaceWeatherCityChoice> city;
    };
    // The whole text must be a number: a trailing space or a decimal comma refuses it, while one
    // leading sign and an exponent are fine, so -1.5E2 is -150. The limits 90 and -180 are
    // themselves valid. Number parsers commonly accept inf and nan, so those need refusing as
    // well, and a name of only white space counts as empty.
    const std::vector<Case> cases{
        {"Home", "39.9", "116.4", WorkspaceWeatherCityChoice{"Home", 39.9, 116.4}},
        {"South", "-33.86", "+151.2", WorkspaceWeatherCityChoice{"South", -33.86, 151.2}},
        {"Exponent", "1e1", "-1.5E2", WorkspaceWeatherCityChoice{"Exponent", 10, -150}},
        {"Edge", "90", "-180", WorkspaceWeatherCityChoice{"Edge", 90, -180}},
        {"Space", "39.9 ", "116.4", std::nullopt},
        {"Comma", "39,9", "116.4", std::nullopt},
        {"Empty", "", "116.4", std::nullopt},
        {"Signs", "+-1", "2", std::nullopt},
        {"Infinite", "inf", "2", std::nullopt},
        {"NaN", "nan", "2", std::nullopt},
        {"Too far north", "90.01", "0", std::nullopt},
        {"Too far east", "0", "180.5", std::nullopt},
        {"  \n", "1", "2", std::nullopt},
        {"", "1", "2", std::nullopt},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(workspaceCustomWeatherCity(item.name, item.latitude, item.longitude), item.city)
            << item.name << " " << item.latitude << " " << item.longitude;
    }
    EXPECT_EQ(workspacePresetWeatherCities().size(), 4u);
    EXPECT_EQ(workspacePresetWeatherCities().front().name, "北京");
}

// A preset city shows its English name in English and keeps its stored
// Chinese one; a city the user named shows as named in both languages.
TEST(WorkspaceWeatherFormTests, PresetCitiesHaveAnEnglishTitle) {
    // The last two rows are not presets, so the English title falls back to the name as given,
    // whatever its script.
    const struct {
        const char* name;
        const char* english;
    } rows[] = {{"北京", "Beijing"}, {"上海", "Shanghai"}, {"广州", "Guangzhou"},
                {"深圳", "Shenzhen"}, {"杭州", "杭州"},     {"Lisbon", "Lisbon"}};
    for (const auto& row : rows) {
        EXPECT_EQ(workspaceWeatherCityTitle(row.name, true), row.english) << row.name;
        EXPECT_EQ(workspaceWeatherCityTitle(row.name, false), row.name) << row.name;
    }
    // The fallback would hide a preset that lacks a translation, so each one must differ from its
    // stored name.
    for (const auto& city : workspacePresetWeatherCities()) {
        EXPECT_NE(workspaceWeatherCityTitle(city.name, true), city.name) << "every preset has an English name";
    }
}

} // namespace
} // namespace tessory::app
