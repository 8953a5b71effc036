#include "Surface/guides/WorkspaceLanguageGuide.hpp"

#include <algorithm>

namespace tessory::app {

double WorkspaceLanguageGuide::width(const Anchor& anchor) noexcept {
    return std::min(std::max(anchor.x - 18, 1.0), kMaximumWidth);
}

bool WorkspaceLanguageGuide::eligible(bool enabled, bool workspaceFullyExpanded, const Anchor& anchor) noexcept {
    return enabled && workspaceFullyExpanded && anchor.x >= kMinimumAnchorX;
}

WorkspaceLanguageGuide::Point WorkspaceLanguageGuide::center(const Anchor& anchor) noexcept {
    return {anchor.x - 3 - width(anchor) / 2, anchor.y + anchor.height / 2};
}

std::optional<double> WorkspaceLanguageGuide::waitSeconds(std::optional<double> delay, const State& state,
                                                          platform::SwiftDate now) noexcept {
    if (!delay) return std::nullopt;
    const double retryWait =
        state.retryAfter ? state.retryAfter->secondsSinceReferenceDate - now.secondsSinceReferenceDate : 0;
    return std::max({*delay, retryWait, 0.0});
}

void WorkspaceLanguageGuide::acknowledge(State& state, platform::SwiftDate now) noexcept {
    state.retryAfter = platform::SwiftDate{now.secondsSinceReferenceDate + kRetryInterval};
    state.isPresented = false;
}

} // namespace tessory::app
