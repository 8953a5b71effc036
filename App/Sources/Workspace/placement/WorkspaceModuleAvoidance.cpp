/*
 * Measures the cards in visual order against the floating one and picks the slot it has entered. A
 * card that overlaps enough gets a depth, how far the floating card's leading edge lies beyond its
 * centre line, and the positive depths compete in a second pass. Without a winner the answer falls
 * back to the previous target, then to the source, then to nothing.
 */
#include "Workspace/placement/WorkspaceModuleAvoidance.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

using foundation::WorkspaceModule;
using foundation::WorkspaceRect;

std::optional<WorkspaceModule> WorkspaceModuleAvoidance::target(
    WorkspaceModule source, const WorkspaceRect& floating, const foundation::WorkspaceModuleMap<WorkspaceRect>& frames,
    const WorkspaceRect& viewport, const std::vector<WorkspaceModule>& visualOrder, std::optional<WorkspaceModule> previous) {
    const auto* sourceFrame = frames.find(source);
    if (frames.empty() || !sourceFrame || floating.isEmpty()) return std::nullopt;
    const auto found = std::find(visualOrder.begin(), visualOrder.end(), source);
    const std::ptrdiff_t sourceIndex = found == visualOrder.end() ? 0 : found - visualOrder.begin();

    struct Candidate {
        WorkspaceModule module;
        double past;
        double cross;
        std::ptrdiff_t index;
    };
    std::vector<Candidate> candidates;
    bool keepPrevious = false;
    for (std::size_t position = 0; position < visualOrder.size(); ++position) {
        const auto module = visualOrder[position];
        if (module == source) continue;
        const auto* card = frames.find(module);
        if (!card) continue;
        if (!viewport.contains({card->midX(), card->midY()})) continue;
        const auto overlap = card->intersection(floating).intersection(viewport);
        if (overlap.isEmpty()) continue;
        // Centres at most half the lower card's height apart count as one row, and the drag is
        // then judged along x, otherwise along y.
        const bool sameRow =
            std::fabs(card->midY() - sourceFrame->midY()) <= 0.5 * std::min(sourceFrame->absoluteHeight(), card->absoluteHeight());
        double depth;
        if (sameRow) {
            if (!(std::min(card->absoluteHeight(), floating.absoluteHeight()) <= 2 * overlap.absoluteHeight())) continue;
            const bool forward = sourceFrame->midX() < card->midX();
            // The leading edge depends on the side of the source the card lies on. For a card to
            // the right with its centre at 300, a floating right edge at 310 gives 10 and one at
            // 297 gives -3.
            depth = forward ? floating.maxX() - card->midX() : card->midX() - floating.minX();
        } else {
            if (!(std::min(card->absoluteWidth(), floating.absoluteWidth()) <= 2 * overlap.absoluteWidth())) continue;
            const bool forward = sourceFrame->midY() < card->midY();
            depth = forward ? floating.maxY() - card->midY() : card->midY() - floating.minY();
        }
        // The previous target is set aside here, not made a candidate, so a card whose centre was
        // crossed still beats it.
        if (previous && module == *previous && depth >= -4 && depth <= 0) {
            keepPrevious = true;
            continue;
        }
        if (depth > 0) {
            // Dividing by the card's own size makes wide and narrow cards comparable: 10 past the
            // centre of a card 200 wide is 0.05.
            const double past = depth / (sameRow ? card->absoluteWidth() : card->absoluteHeight());
            const double cross = sameRow ? std::fabs(floating.midY() - card->midY()) / card->absoluteHeight()
                                         : std::fabs(floating.midX() - card->midX()) / card->absoluteWidth();
            candidates.push_back({module, past, cross, static_cast<std::ptrdiff_t>(position)});
        }
    }
    if (!candidates.empty()) {
        Candidate best = candidates.front();
        // The smaller key wins the last tie-break. With the source at 2, positions 1, 3 and 4 give
        // 1, -3 and -4, so 4 wins.
        const auto key = [&](const Candidate& c) { return c.index > sourceIndex ? -c.index : c.index; };
        for (std::size_t index = 1; index < candidates.size(); ++index) {
            const auto& c = candidates[index];
            bool better;
            if (std::fabs(c.past - best.past) > 0.000001)
                better = c.past < best.past;
            else if (std::fabs(c.cross - best.cross) > 0.000001)
                better = c.cross < best.cross;
            else if (previous && ((c.module == *previous) != (best.module == *previous)))
                better = c.module == *previous;
            else
                better = key(c) < key(best);
            if (better) best = c;
        }
        return best.module;
    }
    if (keepPrevious) return previous;
    const auto covered = floating.intersection(*sourceFrame).intersection(viewport);
    // Only the covered part is clipped to the viewport, so a source slot at least half out of view
    // cannot pass.
    if (!covered.isNull() && covered.absoluteWidth() * covered.absoluteHeight() >
                                 sourceFrame->absoluteWidth() * sourceFrame->absoluteHeight() / 2)
        return source;
    return std::nullopt;
}

} // namespace tessory::app
