#pragma once
// The compact strip's decisions: what its width budget is asked to fit (the
// identity's two widths and the playing title's), its width, whether a
// guest's status fits beside the name, the identity's help text, when the
// music row shows and what it is announced as, and the detail text of a fact
// (what help and assistive technologies read), which spells out a pending
// refresh instead of showing its bare marker.
//
// Pure functions over values; any thread. Widths are in points; the caller
// measures text with the 11-point medium system font.

#include "TessoryAppBoundary/accounts/CompactWidthBudget.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {

struct CompactIdentityFacts {
    bool isAuthenticated = false;
    double identityWidth = 0;
    double nameWidth = 0;
    double statusWidth = 0;
};

// What the strip's width budget is made from. Text widths are at 11 points,
// rounded up: the name and status in the regular weight, the title medium.
struct CompactBudgetFacts {
    double maximumWidth = 0;
    double nameWidth = 0;
    double statusWidth = 0;
    bool isAuthenticated = false;
    // None: no music row is wanted (the module is off, the surface is not
    // visible, or nothing plays).
    std::optional<double> musicTitleWidth;
    std::vector<boundary::CompactMeasuredItem> items;
};

namespace CompactLayerRules {

// The identity asks for its name, the avatar and (for anyone not signed in)
// the status, at most 204 points, and gives way to 114 points only once the
// name alone is 92 or wider; a playing title asks for its width plus the
// icon and equaliser (40), and takes no less than 58 points.
boundary::CompactWidthBudget::Request budgetRequest(CompactBudgetFacts facts);

// The facts the budget shows, in their own order.
std::vector<boundary::CompactAccountFact> visibleFacts(std::vector<boundary::CompactAccountFact> facts,
                                                       const std::vector<std::string>& visibleIDs);

// The strip's width: the compact surface width (capped by the maximum) less
// the shell's paddings, at least 1.
double stripWidth(double compactSurfaceWidth, double maximumSurfaceWidth) noexcept;

// A signed-in user never shows the status; anyone else only when the avatar,
// the name and the status all fit the identity width.
bool showsStatus(const CompactIdentityFacts& facts) noexcept;

std::string identityHelp(bool isAuthenticated, const std::string& name, const std::string& status);

bool showsMusic(bool musicModuleEnabled, bool surfaceVisible, bool hasTitle, double trailingWidth) noexcept;

// What the music row is announced as: "音乐播放器正在播放" in the current
// language, " · ", the title.
std::string musicLabel(const std::string& playing, const std::string& title);

// `waiting` is "等待更新" in the current language.
std::string factDetail(std::string_view id, const std::string& detail, const std::string& notchValue,
                       const std::string& waiting);

// "title: detail", the fact's help and accessible label.
std::string factLabel(const std::string& title, const std::string& detail);

} // namespace CompactLayerRules

} // namespace tessory::app
