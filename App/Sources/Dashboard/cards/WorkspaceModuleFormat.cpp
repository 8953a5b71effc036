/*
 * Formats numbers for the cards and picks short status texts from facts the caller has already
 * gathered. Nothing is looked up here: a status part carries a flag saying whether its text is a
 * key for the product strings or is shown as it stands. Tile status reuses the temperature
 * formatter, so tiles and the weather card round alike.
 */
#include "Dashboard/cards/WorkspaceModuleFormat.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tessory::app {

using foundation::WorkspaceModule;

std::string workspaceTemperatureText(double celsius) {
    // This must precede the cast, because converting a non-finite or out-of-range double to an
    // integer is undefined. The limit applies before rounding.
    if (!std::isfinite(celsius) || std::fabs(celsius) >= 1000) return "—";
    // std::round takes halves away from zero; -0.4 rounds to -0, written 0.
    const auto whole = static_cast<long long>(std::round(celsius));
    return std::to_string(whole) + "°";
}

std::string workspaceElapsedText(double seconds) {
    std::int64_t whole = 0;
    if (std::isfinite(seconds) && seconds >= 0) {
        constexpr double kLimit = 4611686018427387904.0; // 2^62
        // The cap keeps the cast within int64 range. The cast drops the fraction: 3725.9 becomes
        // 3725, which is 62 minutes and 5 seconds, "62:05".
        whole = static_cast<std::int64_t>(std::min(seconds, kLimit));
    }
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(whole / 60),
                  static_cast<long long>(whole % 60));
    return text;
}

std::string_view workspaceMusicRecommendationTitle(bool hasSongs, bool personal) noexcept {
    if (!hasSongs) return "推荐";
    return personal ? "为你推荐" : "Apple Music 热门榜单";
}

WorkspaceCompactNotice workspaceCompactNotice(bool unavailableOrFailed, bool loading) noexcept {
    // Failure is tested first, so it wins when both flags are set.
    if (unavailableOrFailed) return WorkspaceCompactNotice::text;
    return loading ? WorkspaceCompactNotice::progress : WorkspaceCompactNotice::none;
}

WorkspaceStatusPart workspaceCompactAccountsBody(const std::optional<std::string>& status) {
    // The test is for presence, not content: a status that is set is returned as it stands.
    if (status) return {*status, false};
    return {"显示全部", true};
}

std::vector<WorkspaceStatusPart> workspaceTileStatus(WorkspaceModule module, const WorkspaceTileStatusFacts& facts) {
    switch (module) {
    case WorkspaceModule::music:
        if (facts.musicHasCurrentEntry) return {{facts.musicTitle, false}};
        return {{"尚未播放", true}};
    case WorkspaceModule::weather:
        // A temperature outranks a bare city, and a bare city outranks the prompt to choose one.
        // The cached mark is a separate part because it is looked up while the city and number are
        // not: 北京 at 21.4, cached, gives "缓存 · " and then "北京 21°".
        if (facts.weatherCelsius) {
            std::vector<WorkspaceStatusPart> parts;
            if (facts.weatherCached) parts.push_back({"缓存 · ", true});
            parts.push_back({facts.weatherCity.value_or("") + " " + workspaceTemperatureText(*facts.weatherCelsius),
                             false});
            return parts;
        }
        if (facts.weatherCity) return {{*facts.weatherCity, false}};
        return {{"选择城市", true}};
    case WorkspaceModule::notes:
        if (facts.notesNeedReconciliation) return {{"重新读取", true}};
        return {{std::to_string(facts.notesCount), false}};
    case WorkspaceModule::apps: return {{std::to_string(facts.pinnedAppCount), false}};
    case WorkspaceModule::plugins:
        // The plug-in status is a source text, so unlike a track title it is marked for lookup.
        if (facts.hasInstalledChatGPTPlugin) return {{facts.chatGPTPluginStatus, true}};
        return {{"未安装", true}};
    case WorkspaceModule::user:
    case WorkspaceModule::accounts:
    case WorkspaceModule::files:
    case WorkspaceModule::clipboard: return {{"显示全部", true}};
    }
    // Reached only by a value that matches no case. The switch has no default, so compilers that
    // warn about unhandled enumerators can point out a newly added module.
    return {};
}

std::optional<WorkspaceModule> workspaceArrangementNoticeModule(const foundation::WorkspaceModuleOrder& order,
                                                                const foundation::WorkspaceModuleSet& board) {
    for (const auto module : order.modules) {
        if (board.contains(module)) return module;
    }
    return std::nullopt;
}

} // namespace tessory::app
