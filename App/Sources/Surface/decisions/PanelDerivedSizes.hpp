#pragma once
// Sizes the pages lay out with, derived from the room the display offers
// and from what the panel shows: the clipboard page's body, the workspace's
// natural width and its utility row, and the settings' control column.
// Pure; any thread. The panel model passes its facts in.

#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <cstddef>
#include <functional>
#include <string_view>

namespace tessory::app::PanelDerivedSizes {

// A display this wide or wider lays the workspace out in one row.
inline constexpr double kWideDisplayWidth = 749;

constexpr bool wide(double maximumSurfaceWidth) noexcept { return maximumSurfaceWidth >= kWideDisplayWidth; }

// One row of the clipboard list is 38 high, and the page keeps 128 for its
// bars; one to ten rows, at most the room below the page's chrome (never
// under 1).
double clipboardPageBodyHeight(double maximumSurfaceHeight, double pageChromeHeight, std::size_t itemCount) noexcept;

// The wider of the dashboard (705 on a wide display, else 340) and the
// account strip of the enabled pool plug-in (74 per saved account, up to
// eight, + 64), with the panel's insets of 44.
double workspaceNaturalWidth(double maximumSurfaceWidth, bool accountPoolEnabled, std::size_t savedAccounts) noexcept;

// The utility row under the dashboard: one band of the module's height less
// its header on a wide display, two stacked bands (12 apart) otherwise.
double workspaceUtilityHeight(double maximumSurfaceWidth, double moduleHeight) noexcept;

// The account grid's width: the expanded panel's less its insets (44) and
// the rail (its gap + 36); on the account overview also no wider than the
// largest panel less 48 more. Never under 1.
double accountGridWidth(double expandedSurfaceWidth, double maximumSurfaceWidth, double navigationGap,
                        bool onAccountOverview) noexcept;

// What the accounts area needs above its grid: 92 for a discovered local
// login's question, and 60 while an authorization runs or 38 while an
// import runs.
double accountExtrasHeight(bool hasDiscoveredLocalLogin, bool authorizing, bool importing) noexcept;

// The most the account grid may take of the largest panel's height: the
// panel less its header and margins (20 + 45 + 25 + 36), the utility row and
// the accounts area's extras; never under 1.
double accountGridHeightLimit(double maximumSurfaceHeight, double utilityHeight, double extrasHeight) noexcept;

// The account grid's height: its natural height, no taller than the limit.
double accountGridHeight(double naturalHeight, double limit) noexcept;

// The widest label of the appearance controls in `language` (Chinese or
// English), as `measure` gives it, rounded up, + 36; 36 when every label
// measures nothing.
double settingsControlNaturalWidth(product::ProductLanguage language,
                                   const std::function<double(std::string_view)>& measure);

} // namespace tessory::app::PanelDerivedSizes
