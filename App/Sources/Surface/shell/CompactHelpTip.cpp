/*
 * Combines five conditions into one answer for visibility and places the tip one axis at a time,
 * clamping sideways but switching sides vertically.
 */
#include "Surface/shell/CompactHelpTip.hpp"

#include <algorithm>

namespace tessory::app::CompactHelpTip {

bool shows(const ShowFacts& facts) noexcept {
    return facts.hovered && facts.hasText && facts.stripShown && facts.stripInteractive && facts.delayElapsed;
}

foundation::WorkspacePoint place(const foundation::WorkspaceRect& anchor, double tipWidth, double tipHeight,
                                 const foundation::WorkspaceRect& screen) noexcept {
    const double left = screen.x + kScreenMargin;
    const double right = screen.x + screen.width - kScreenMargin;
    double x = anchor.x + (anchor.width - tipWidth) / 2;
    // The right edge first, so that a tip wider than the screen keeps its start.
    x = std::max(std::min(x, right - tipWidth), left);
    double y = anchor.y + anchor.height + kGap;
    // On a screen 800 high from 0, an element at 760 of height 20 puts a 24-high tip at 786, past
    // the limit of 796, so it moves up to 730. With no room above either, the top margin wins and
    // the tip may cover the element.
    if (y + tipHeight > screen.y + screen.height - kScreenMargin)
        y = std::max(anchor.y - kGap - tipHeight, screen.y + kScreenMargin);
    return {x, y};
}

} // namespace tessory::app::CompactHelpTip
