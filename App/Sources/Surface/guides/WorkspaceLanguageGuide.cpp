/*
 * Stateless rules for where the callout stands, when it may show and how a card makes room for it.
 * Everything is computed from the arguments; only `acknowledge` writes, into the caller's state.
 * The retry time it leaves there is what `waitSeconds` later turns into a sleep.
 */
#include "Surface/guides/WorkspaceLanguageGuide.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

double WorkspaceLanguageGuide::width(const Anchor& anchor) noexcept {
    // The floor of 1 keeps the width positive for a button near the left edge. An anchor at x 214
    // gives 196, and from x 290 on the maximum of 272 holds.
    return std::min(std::max(anchor.x - 18, 1.0), kMaximumWidth);
}

bool WorkspaceLanguageGuide::eligible(bool enabled, bool workspaceFullyExpanded, const Anchor& anchor) noexcept {
    return enabled && workspaceFullyExpanded && anchor.x >= kMinimumAnchorX;
}

WorkspaceLanguageGuide::Clearance WorkspaceLanguageGuide::clearance(const Box& card, const Box& callout, double gap,
                                                                    double leastRoom) noexcept {
    if (card.width <= 0 || card.height <= 0 || callout.width <= 0 || callout.height <= 0) return {};
    const double covered = std::min(card.x + card.width, callout.x + callout.width) - std::max(card.x, callout.x);
    const bool upright = callout.y < card.y + card.height && card.y < callout.y + callout.height;
    if (covered <= 0 || !upright) return {};
    if (covered >= card.width / 3) {
        // A card at y 10 under a callout ending at y 40, with a gap of 8, gets 38; a card 100 high
        // then keeps 62 for its content.
        const double top = std::max(callout.y + callout.height + gap - card.y, 0.0);
        if (card.height - top >= leastRoom) return {.top = top};
        return {.covered = std::min(top, card.height)};
    }
    return {.trailing = std::min(card.x + card.width - callout.x + gap, card.width)};
}

bool WorkspaceLanguageGuide::cornerStripGivesWay(double room, double strip, double row) noexcept {
    if (!(row > 0) || !(strip > 0) || !std::isfinite(room)) return false;
    return room < row && room + strip >= row;
}

WorkspaceLanguageGuide::Point WorkspaceLanguageGuide::center(const Anchor& anchor) noexcept {
    return {anchor.x - 3 - width(anchor) / 2, anchor.y + anchor.height / 2};
}

std::optional<double> WorkspaceLanguageGuide::waitSeconds(std::optional<double> delay, const State& state,
                                                          platform::SwiftDate now) noexcept {
    if (!delay) return std::nullopt;
    const double retryWait =
        state.retryAfter ? state.retryAfter->secondsSinceReferenceDate - now.secondsSinceReferenceDate : 0;
    // The longer wait wins, and a retry time already past turns negative and drops out.
    return std::max({*delay, retryWait, 0.0});
}

void WorkspaceLanguageGuide::acknowledge(State& state, platform::SwiftDate now) noexcept {
    state.retryAfter = platform::SwiftDate{now.secondsSinceReferenceDate + kRetryInterval};
    state.isPresented = false;
}

} // namespace tessory::app
