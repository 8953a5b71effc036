#pragma once
// How the dashboard writes the numbers its cards show, and the one-line
// status of a module drawn as a tile.
//
// - A temperature in degrees Celsius, rounded to the nearest whole number
//   with halves away from zero ("-1°" for -0.5), no unit letter; "—" for a
//   value that is not finite or whose magnitude is 1000 or more.
// - A playing time as minutes and two-digit seconds ("62:05"), minutes never
//   wrapped into hours; a negative or non-finite time is "0:00".
// - The tile's status: the creator's own status wins; otherwise the module's
//   fallback of the table below. Product texts come back as source texts to
//   look up; a track title or a city name is shown as it is.
//
// Pure; any thread.

#include "TessoryFoundation/workspace/WorkspaceModule.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

std::string workspaceTemperatureText(double celsius);
std::string workspaceElapsedText(double seconds);

struct WorkspaceTileStatusFacts {
    // Music.
    bool musicHasCurrentEntry = false;
    std::string musicTitle;
    // Weather.
    std::optional<double> weatherCelsius;  // the snapshot's current temperature
    bool weatherCached = false;            // stale, or at or after its expiry
    std::optional<std::string> weatherCity;
    // Notes.
    bool notesNeedReconciliation = false;
    std::size_t notesCount = 0;
    // Applications.
    std::size_t pinnedAppCount = 0;
    // Plug-ins.
    bool hasInstalledChatGPTPlugin = false;
    std::string chatGPTPluginStatus;       // a source text
};

// The caption naming the music recommendations: "推荐" without songs,
// "Apple Music 热门榜单" for the charts, "为你推荐" for personal ones.
std::string_view workspaceMusicRecommendationTitle(bool hasSongs, bool personal) noexcept;

// The one-line notice a card shows of a module's state: its text while it is
// unavailable or failed, a small progress indicator while it loads, nothing
// (and no room) while it is idle or ready.
enum class WorkspaceCompactNotice { none, text, progress };
WorkspaceCompactNotice workspaceCompactNotice(bool unavailableOrFailed, bool loading) noexcept;

// One piece of a status line: looked up in the product strings, or shown as it is.
struct WorkspaceStatusPart {
    std::string text;
    bool lookedUp = false;
    friend bool operator==(const WorkspaceStatusPart&, const WorkspaceStatusPart&) = default;
};

// The fallback status of a tile, in parts to be joined after lookup.
std::vector<WorkspaceStatusPart> workspaceTileStatus(foundation::WorkspaceModule module,
                                                     const WorkspaceTileStatusFacts& facts);

// The body under the compact accounts card's heading: the accounts' short
// status as it is when they have one, else "显示全部" looked up.
WorkspaceStatusPart workspaceCompactAccountsBody(const std::optional<std::string>& status);

// The card that shows the arrangement's notice: the first module of the
// order that is on the board; none when the board holds none of them.
std::optional<foundation::WorkspaceModule> workspaceArrangementNoticeModule(const foundation::WorkspaceModuleOrder& order,
                                                                            const foundation::WorkspaceModuleSet& board);

} // namespace tessory::app
