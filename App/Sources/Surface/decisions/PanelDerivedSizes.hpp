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

// The widest label of the appearance controls in `language` (Chinese or
// English), as `measure` gives it, rounded up, + 36; 36 when every label
// measures nothing.
double settingsControlNaturalWidth(product::ProductLanguage language,
                                   const std::function<double(std::string_view)>& measure);

} // namespace tessory::app::PanelDerivedSizes
