#pragma once
// The colour of each Codex plan, wherever a plan is shown (the account cards'
// plan labels, the plan facts of the compact strip). Constant table; any thread.

#include "TessoryAppBoundary/accounts/CodexPlanPresentation.hpp"

namespace tessory::app {

struct PlanInkColour {
    double red = 0;
    double green = 0;
    double blue = 0;

    friend bool operator==(const PlanInkColour&, const PlanInkColour&) = default;
};

namespace CodexPlanInk {
// sRGB components, opacity 1.
PlanInkColour colour(boundary::CodexPlanStyle style) noexcept;
// "#RRGGBB", each component rounded to the nearest 8-bit value.
std::string hexColour(boundary::CodexPlanStyle style);
} // namespace CodexPlanInk

} // namespace tessory::app
