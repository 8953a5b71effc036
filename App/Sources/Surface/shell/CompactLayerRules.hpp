#pragma once
// The compact strip's decisions: its width, whether a guest's status fits
// beside the name, the identity's help text, when the music row shows, and
// the detail text of a fact (what help and assistive technologies read),
// which spells out a pending refresh instead of showing its bare marker.
//
// Pure functions over values; any thread. Widths are in points; the caller
// measures text with the 11-point medium system font.

#include <string>
#include <string_view>

namespace tessory::app {

struct CompactIdentityFacts {
    bool isAuthenticated = false;
    double identityWidth = 0;
    double nameWidth = 0;
    double statusWidth = 0;
};

namespace CompactLayerRules {

// The strip's width: the compact surface width (capped by the maximum) less
// the shell's paddings, at least 1.
double stripWidth(double compactSurfaceWidth, double maximumSurfaceWidth) noexcept;

// A signed-in user never shows the status; anyone else only when the avatar,
// the name and the status all fit the identity width.
bool showsStatus(const CompactIdentityFacts& facts) noexcept;

std::string identityHelp(bool isAuthenticated, const std::string& name, const std::string& status);

bool showsMusic(bool musicModuleEnabled, bool surfaceVisible, bool hasTitle, double trailingWidth) noexcept;

// `waiting` is "等待更新" in the current language.
std::string factDetail(std::string_view id, const std::string& detail, const std::string& notchValue,
                       const std::string& waiting);

// "title: detail", the fact's help and accessible label.
std::string factLabel(const std::string& title, const std::string& detail);

} // namespace CompactLayerRules

} // namespace tessory::app
