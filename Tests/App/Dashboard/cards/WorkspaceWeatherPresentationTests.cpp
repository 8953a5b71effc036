// What the weather card and detail show of a snapshot: only later calendar
// days as upcoming (at most three), a missing low shown as the high, the
// cached line from the expiry on, the refresh's enablement and the notice.

#include "Dashboard/cards/WorkspaceWeatherPresentation.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;

// Checks how a weather snapshot and its surrounding facts become the texts and flags of the card
// and detail. The helpers build one good set of facts around a fixed instant, and most tests
// change a single thing in it before asking for the presentation. Time comes in through two facts,
// the current instant and the conversion to local time, so results depend on neither the machine's
// clock nor its time zone.
std::tm utc(platform::WallTime instant) {
    // The conversion to time_t takes the system clock's own duration, so the instant is cast to it
    // first.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(instant));
    std::tm out{};
    gmtime_r(&seconds, &out);
    return out;
}

// 2026-12-28 09:30 UTC.
const platform::WallTime kNow{std::chrono::seconds(1798450200)};

// Days lie whole multiples of 24 hours from the fixed instant; offset 0 is today.
WorkspaceWeatherForecast day(int offsetDays, double high, std::optional<double> low) {
    return {kNow + std::chrono::hours(24 * offsetDays), "cloud", high, low};
}

// Builds facts that are fresh, with a city and no fetch running. Day n has a high of 20 + n and a
// low of 10.4 + n, so the expected texts can be worked out from the index, and a count of 0 leaves
// the list without even today.
WorkspaceWeatherPresentationFacts facts(int dailyCount) {
    WorkspaceWeatherPresentationFacts facts;
    facts.now = kNow;
    facts.toLocal = utc;
    WorkspaceWeatherSnapshot snapshot;
    snapshot.city.name = "北京";
    // Half an hour ahead, so the snapshot counts as fresh until a test moves the time or sets the
    // stale flag.
    snapshot.expiresAt = kNow + 30min;
    snapshot.current = {kNow, "sun.max", -0.5, std::nullopt};
    for (int index = 0; index < dailyCount; ++index) snapshot.daily.push_back(day(index, 20 + index, 10.4 + index));
    snapshot.hourly.push_back({kNow + 2h, "cloud.rain", 21.5, std::nullopt});
    facts.snapshot = snapshot;
    facts.city = "北京";
    return facts;
}

TEST(WorkspaceWeatherPresentationTests, TheCardShowsTodayAndAtMostThreeLaterDays) {
    const auto onlyToday = workspaceWeatherPresentation(facts(1));
    EXPECT_EQ(onlyToday.temperature, "-1°");
    EXPECT_EQ(onlyToday.todayHighText, "20°");
    EXPECT_EQ(onlyToday.todayLowText, "10°");
    EXPECT_TRUE(onlyToday.upcomingDays.empty()) << "today is never upcoming";
    EXPECT_EQ(onlyToday.days.size(), 1u) << "the detail lists it";

    const auto five = workspaceWeatherPresentation(facts(5));
    ASSERT_EQ(five.upcomingDays.size(), 3u);
    // Day 1 has a low of 11.4 and a high of 21, and the range puts the low first.
    EXPECT_EQ(five.upcomingDays[0], (WorkspaceWeatherDay{"12/29", "cloud", "11° / 21°"}));
    EXPECT_EQ(five.upcomingDays[2].date, "12/31");
    EXPECT_EQ(five.days.size(), 5u);
    // Four days after 28 December is 1 January, so this also crosses the year. It is in the detail
    // but not among the card's three days.
    EXPECT_EQ(five.days[4].date, "1月1日") << "the detail names the month in the language";
    ASSERT_EQ(five.hours.size(), 1u);
    // 09:30 plus two hours, with 21.5 rounded up to 22.
    EXPECT_EQ(five.hours[0], (WorkspaceWeatherHour{"11:30", "cloud.rain", "22°"}));

    auto english = facts(5);
    english.english = true;
    EXPECT_EQ(workspaceWeatherPresentation(english).days[4].date, "Jan 1");

    const auto none = workspaceWeatherPresentation(facts(0));
    EXPECT_FALSE(none.todayHigh.has_value());
    EXPECT_TRUE(none.days.empty());
}

TEST(WorkspaceWeatherPresentationTests, AMissingLowShowsTheHighTwice) {
    auto withoutLow = facts(0);
    // Starting from no days makes this one the first in the detail's list, although it is
    // tomorrow.
    withoutLow.snapshot->daily.push_back(day(1, 22, std::nullopt));
    EXPECT_EQ(workspaceWeatherPresentation(withoutLow).days[0].range, "22° / 22°");
}

TEST(WorkspaceWeatherPresentationTests, TheSnapshotIsCachedFromItsExpiryOnOrWhenStale) {
    auto fresh = facts(1);
    EXPECT_FALSE(workspaceWeatherPresentation(fresh).cached);
    // Expiry is inclusive: the instant itself already counts as cached.
    fresh.now = fresh.snapshot->expiresAt;
    EXPECT_TRUE(workspaceWeatherPresentation(fresh).cached) << "exactly at the expiry";
    auto stale = facts(1);
    // The flag is enough alone; the expiry is still 30 minutes away.
    stale.stale = true;
    EXPECT_TRUE(workspaceWeatherPresentation(stale).cached);
}

TEST(WorkspaceWeatherPresentationTests, RefreshNeedsACityAndNoFetchAndTheStateGivesTheNotice) {
    struct Case {
        bool city;
        WorkspaceNativeState state;
        bool inFlight;
        bool enabled;
        std::string kind;
    };
    // A failed or unavailable state leaves the refresh enabled, so the user can try again. A fetch
    // in flight disables it without giving a notice, while the loading state does both.
    const std::vector<Case> cases{
        {true, WorkspaceNativeState::ready(), false, true, ""},
        {false, WorkspaceNativeState::ready(), false, false, ""},
        {true, WorkspaceNativeState::loading(), false, false, "loading"},
        {true, WorkspaceNativeState::ready(), true, false, ""},
        {true, WorkspaceNativeState::failed("天气暂不可用"), false, true, "notice"},
        {true, WorkspaceNativeState::unavailable("x"), false, true, "notice"},
    };
    for (const auto& c : cases) {
        auto given = facts(0);
        // The snapshot still names its city, so the enablement has to come from this fact and not
        // from the snapshot.
        if (!c.city) given.city.reset();
        given.state = c.state;
        given.refreshInFlight = c.inFlight;
        const auto shown = workspaceWeatherPresentation(given);
        EXPECT_EQ(shown.refreshEnabled, c.enabled) << c.kind << c.city << c.inFlight;
        EXPECT_EQ(shown.noticeKind, c.kind);
    }
}

// The card's high and low break only between the two pairs: a word is held
// to its value, so no value stands alone at the start of a line.
TEST(WorkspaceWeatherPresentationTests, TheHighAndLowLineHoldsEachWordToItsValue) {
    struct Case {
        std::string_view high, highValue, low, lowValue;
        std::string line;
    };
    const std::vector<Case> cases{
        {"High", "4°", "Low", "-3°", "High\u00A04°  Low\u00A0-3°"},
        {"最高", "22°", "最低", "—", "最高\u00A022°  最低\u00A0—"},
    };
    for (const auto& c : cases) {
        const auto line = workspaceWeatherHighLowLine(c.high, c.highValue, c.low, c.lowValue);
        // In UTF-8 the no-break space contains no plain space byte, so the search finds only
        // breakable ones. The first must begin the double space, and none may follow after it.
        EXPECT_EQ(line, c.line);
        // The only breakable spaces are the two between the pairs.
        EXPECT_EQ(line.find(' '), line.find("  ")) << line;
        EXPECT_EQ(line.find(' ', line.find("  ") + 2), std::string::npos) << line;
    }
}

} // namespace
} // namespace tessory::app
