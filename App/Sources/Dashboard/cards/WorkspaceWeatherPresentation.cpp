/*
 * Builds everything the weather card and its detail show from one set of facts, in a single pass.
 * The chosen city, refresh permission and state notice come first, because they apply even without
 * a snapshot. The rest is derived from the snapshot: current values, today's range, then the day
 * and hour rows. All calendar fields go through one local-time conversion, which a caller can
 * replace to get fixed results.
 */
#include "Dashboard/cards/WorkspaceWeatherPresentation.hpp"

#include "Dashboard/cards/WorkspaceModuleFormat.hpp"
#include "Dashboard/cards/WorkspaceWeatherForm.hpp"

#include <array>
#include <cstdio>

namespace tessory::app {
namespace {

std::tm localTime(platform::WallTime instant) {
    // to_time_t takes the system clock's own duration, hence the cast. localtime_r writes into the
    // local struct, whereas localtime uses a shared buffer that would not suit calls from several
    // threads.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(instant));
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

std::string range(const WorkspaceWeatherForecast& day) {
    // An entry's celsius is its high. When the low is missing the high stands on both sides, so 25
    // alone gives "25° / 25°".
    return workspaceTemperatureText(day.lowCelsius.value_or(day.celsius)) + " / " + workspaceTemperatureText(day.celsius);
}

std::string twoDigits(int month, int day) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d", month, day);
    return text;
}

std::string monthAndDay(const std::tm& local, bool english) {
    static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[32];
    if (english) {
        // tm_mon counts from 0, so it indexes the table directly while the numeric forms add 1.
        // The remainder keeps the index inside the twelve names.
        std::snprintf(text, sizeof text, "%s %d", kMonths[static_cast<std::size_t>(local.tm_mon) % 12], local.tm_mday);
    } else {
        std::snprintf(text, sizeof text, "%d月%d日", local.tm_mon + 1, local.tm_mday);
    }
    return text;
}

} // namespace

WorkspaceWeatherPresentation workspaceWeatherPresentation(const WorkspaceWeatherPresentationFacts& facts) {
    const auto toLocal = facts.toLocal ? facts.toLocal : localTime;
    WorkspaceWeatherPresentation shown;
    shown.detailCity = workspaceWeatherCityTitle(facts.city.value_or(""), facts.english);
    const auto stateCase = facts.state.stateCase();
    // Only loading and a refresh in flight block a chosen city, so a refresh can be retried from
    // the failed or unavailable state.
    shown.refreshEnabled = facts.city.has_value() && stateCase != WorkspaceNativeState::Case::loading &&
                           !facts.refreshInFlight;
    switch (stateCase) {
    case WorkspaceNativeState::Case::unavailable:
    case WorkspaceNativeState::Case::failed:
        shown.noticeKind = "notice";
        shown.noticeText = facts.state.text();
        break;
    case WorkspaceNativeState::Case::loading: shown.noticeKind = "loading"; break;
    case WorkspaceNativeState::Case::idle:
    case WorkspaceNativeState::Case::ready: break;
    }
    // Without a snapshot the fields set so far are still returned, so a failed first load can show
    // its notice.
    if (!facts.snapshot) return shown;
    const auto& snapshot = *facts.snapshot;
    shown.hasSnapshot = true;
    shown.cardCity = workspaceWeatherCityTitle(snapshot.city.name, facts.english);
    shown.temperature = workspaceTemperatureText(snapshot.current.celsius);
    shown.currentSymbol = snapshot.current.symbol;
    shown.cached = facts.stale || facts.now >= snapshot.expiresAt;
    if (!snapshot.daily.empty()) {
        // Today is simply the first daily entry; its date is not compared with `now`, unlike the
        // upcoming days below.
        const auto& today = snapshot.daily.front();
        shown.todayHigh = today.celsius;
        shown.todayLow = today.lowCelsius.value_or(today.celsius);
        shown.todayHighText = workspaceTemperatureText(*shown.todayHigh);
        shown.todayLowText = workspaceTemperatureText(*shown.todayLow);
    }
    const auto now = toLocal(facts.now);
    const auto later = [&](const std::tm& day) {
        // The year decides first because tm_yday restarts at 0. From 31 December 2024 (day 365) to
        // 1 January 2025 (day 0), comparing days alone would call the new year earlier.
        return day.tm_year != now.tm_year ? day.tm_year > now.tm_year : day.tm_yday > now.tm_yday;
    };
    for (const auto& day : snapshot.daily) {
        const auto local = toLocal(day.date);
        shown.days.push_back({monthAndDay(local, facts.english), day.symbol, range(day)});
        // Every daily entry joins the detail's days, but only the first three later dates, in
        // snapshot order, join the card. Past entries and today do not use up those places.
        if (shown.upcomingDays.size() < 3 && later(local)) {
            shown.upcomingDays.push_back({twoDigits(local.tm_mon + 1, local.tm_mday), day.symbol, range(day)});
        }
    }
    for (const auto& hour : snapshot.hourly) {
        const auto local = toLocal(hour.date);
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d", local.tm_hour, local.tm_min);
        shown.hours.push_back({time, hour.symbol, workspaceTemperatureText(hour.celsius)});
    }
    return shown;
}

// The words arrive ready to show, since nothing is looked up here. The result owns its text, so
// the views need to last only for the call.
std::string workspaceWeatherHighLowLine(std::string_view highWord, std::string_view high, std::string_view lowWord,
                                        std::string_view low) {
    static constexpr std::string_view kNoBreakSpace = "\u00A0";
    std::string line;
    line.append(highWord).append(kNoBreakSpace).append(high);
    line.append("  ");
    line.append(lowWord).append(kNoBreakSpace).append(low);
    return line;
}

} // namespace tessory::app
