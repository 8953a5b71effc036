/*
 * Pure arithmetic on lengths that turns a scroll view's raw numbers into fades, offsets, widths
 * and heights. Inputs pass through `finite` and are mostly raised to at least 0 before use, so
 * callers need not clean them. `furthest` gives the end offset on which both the fades and the
 * offset that shows a span depend. The block and row functions only list the places where a view
 * may end; `viewHeightOnWholeLines` then picks one. Nothing is kept between calls, so their order
 * is free.
 */
#include "Surface/shell/ScrollCueRules.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tessory::app::ScrollCueRules {
namespace {

// Infinity becomes 0 as well, not a very large length: a content of infinite height counts as
// empty and does not scroll.
double finite(double value) noexcept { return std::isfinite(value) ? value : 0.0; }

// Within half a point the content fits: the layout's rounding, not content.
constexpr double kSlack = 0.5;

// Never negative, even for a content shorter than its view. The callers rely on this, since
// `std::clamp(y, 0.0, end)` is undefined when the upper bound lies below the lower one.
double furthest(const ScrollView& view) noexcept {
    return std::max(0.0, finite(view.contentHeight) - std::max(0.0, finite(view.viewHeight)));
}

} // namespace

Fades fades(const ScrollView& view) noexcept {
    const double end = furthest(view);
    // A view without height would count its whole content as hidden, so it is turned away here
    // before a fade is measured.
    if (end <= kSlack || !(finite(view.viewHeight) > 0)) return {};
    const double offset = std::clamp(finite(view.contentY), 0.0, end);
    // With 6 points hidden below, the fade is 6 high; with 40 hidden it stops at 18; with 0.4
    // there is none.
    const auto fade = [](double hidden, double full) { return hidden > kSlack ? std::min(hidden, full) : 0.0; };
    return {.below = fade(end - offset, kBelowFade), .above = fade(offset, kAboveFade)};
}

double contentYShowing(const ScrollView& view, double top, double bottom, bool fadesDrawn) noexcept {
    const double end = furthest(view);
    const double height = std::max(0.0, finite(view.viewHeight));
    top = finite(top);
    // A bottom above the top collapses to an empty span at the top instead of turning the span
    // over.
    bottom = std::max(top, finite(bottom));
    double y = std::clamp(finite(view.contentY), 0.0, end);
    // Measures the fades again at a given offset, because they change as the view moves: the upper
    // one is gone at offset 0, the lower one at the end.
    const auto at = [&](double offset) {
        return fadesDrawn ? fades({.contentY = offset, .viewHeight = height, .contentHeight = view.contentHeight})
                          : Fades{};
    };
    // Moves use the full fade heights. In a view 100 high over a content of 300, at offset 0, the
    // span 150 to 170 gives 170 + 18 - 100 = 88; its bottom then meets the fade's edge at 188 -
    // 18. The upward step comes second and tests the new offset, so the top wins when both ends
    // cannot show.
    const double belowFade = fadesDrawn ? kBelowFade : 0;
    const double aboveFade = fadesDrawn ? kAboveFade : 0;
    // Down until the span's bottom clears the lower fade (none at the end).
    if (bottom > y + height - at(y).below) y = std::min(end, bottom + belowFade - height);
    // Up until its top clears the upper fade: a span taller than the view shows its start.
    if (top < y + at(y).above) y = std::max(0.0, top - aboveFade);
    return std::clamp(y, 0.0, end);
}

double contentWidthBesideBar(double viewWidth, bool overflows, bool heightFollowsContent) noexcept {
    const double width = std::max(0.0, finite(viewWidth));
    // The bar takes 1 + 3 + 3 = 7 points, so a view 100 wide leaves 93 for its content.
    return overflows || heightFollowsContent ? std::max(0.0, width - (kBarInset + kBarWidth + kBarGap)) : width;
}

double contentHeightWithRoom(double contentHeight, double viewHeight, double room) noexcept {
    const double content = std::max(0.0, finite(contentHeight));
    if (content <= std::max(0.0, finite(viewHeight)) + kSlack) return content;
    return content + std::max(0.0, finite(room));
}

double viewHeightOnWholeLines(double room, double contentHeight, const std::vector<double>& lineEnds) noexcept {
    room = std::max(0.0, finite(room));
    if (finite(contentHeight) <= room + kSlack) return room;
    double height = 0;
    for (const double end : lineEnds) {
        // An end up to half a point past the room still counts as held, but it is cut to the room
        // so the result never exceeds it. The ends may come in any order, since the largest one
        // wins.
        if (std::isfinite(end) && end <= room + kSlack) height = std::max(height, std::min(end, room));
    }
    // In a room of 100, ends at 40, 90 and 130 give 90. With only 40 and 130 the best is 40, less
    // than half, and the whole room is used even though it cuts a line.
    return height >= room / 2 ? height : room;
}

std::vector<double> endsBelowBlocks(std::vector<Block> blocks) {
    // This must come before the sort: a NaN top would break the strict ordering `std::stable_sort`
    // requires.
    std::erase_if(blocks, [](const Block& block) {
        return !std::isfinite(block.top) || !std::isfinite(block.bottom) || block.bottom <= block.top;
    });
    std::stable_sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.top < b.top; });
    std::vector<double> ends;
    double reached = 0;
    for (std::size_t at = 0; at < blocks.size(); ++at) {
        // The furthest bottom so far, not this block's own, since a tall block can reach past
        // later ones. Blocks 0 to 60, 10 to 20 and 70 to 90 give the ends 70 and 90, none inside
        // the first.
        reached = at == 0 ? blocks[at].bottom : std::max(reached, blocks[at].bottom);
        if (at + 1 == blocks.size()) {
            ends.push_back(reached);
        } else if (blocks[at + 1].top >= reached - kSlack) {
            // The next top may lie up to half a point above `reached`; the larger value keeps the
            // end from cutting the block above.
            ends.push_back(std::max(blocks[at + 1].top, reached));
        }
    }
    return ends;
}

double viewHeightOnWholeBlocks(double room, double contentHeight, std::vector<Block> blocks) {
    const double whole = std::max(0.0, finite(room));
    std::erase_if(blocks, [](const Block& block) {
        return !std::isfinite(block.top) || !std::isfinite(block.bottom) || block.bottom <= block.top;
    });
    std::stable_sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.top < b.top; });
    // The foot at `whole` cuts a block that starts above it and ends below it.
    const bool cuts = std::any_of(blocks.begin(), blocks.end(), [whole](const Block& block) {
        return block.top < whole - kSlack && block.bottom > whole + kSlack;
    });
    // For blocks 0 to 40 and 50 to 90, a room of 45 ends in the gap and is kept whole. A room of
    // 70 cuts the second block, so the view ends at 50.
    if (!cuts && !blocks.empty() && blocks.front().bottom <= whole + kSlack) return whole;
    return viewHeightOnWholeLines(room, contentHeight, endsBelowBlocks(std::move(blocks)));
}

std::vector<double> endsBelowRows(int rowCount, double rowHeight, double spacing) {
    rowHeight = finite(rowHeight);
    spacing = std::max(0.0, finite(spacing));
    std::vector<double> ends;
    if (rowCount <= 0 || !(rowHeight > 0)) return ends;
    // At most two ends per row. The count is widened before doubling, so a large `rowCount` does
    // not overflow an int.
    ends.reserve(2 * static_cast<std::size_t>(rowCount));
    for (int at = 0; at < rowCount; ++at) {
        // Computed from the index, not by adding up, so rounding does not build up. Three rows of
        // 20 spaced 4 apart give 20, 24, 44, 48 and 68; a room of 50 then yields a view of 48.
        const double bottom = at * (rowHeight + spacing) + rowHeight;
        ends.push_back(bottom);
        // Without spacing the gap's end would only repeat the row's foot.
        if (at + 1 < rowCount && spacing > 0) ends.push_back(bottom + spacing);
    }
    return ends;
}

double viewHeightOnWholeRows(double room, int rowCount, double rowHeight, double spacing) {
    rowHeight = finite(rowHeight);
    spacing = std::max(0.0, finite(spacing));
    if (rowCount <= 0 || !(rowHeight > 0)) return std::max(0.0, finite(room));
    const double content = rowCount * rowHeight + (rowCount - 1) * spacing;
    return viewHeightOnWholeLines(room, content, endsBelowRows(rowCount, rowHeight, spacing));
}

double contentHeightEndingOnLine(double contentHeight, double viewHeight,
                                 const std::vector<double>& lineStarts) noexcept {
    const double content = std::max(0.0, finite(contentHeight));
    const double height = std::max(0.0, finite(viewHeight));
    const double end = content - height;
    if (end <= kSlack || !(height > 0)) return content;
    double nearest = -1;
    for (const double start : lineStarts) {
        if (!std::isfinite(start)) continue;
        const double top = start - kAboveFade;
        // Tops that pass this test are above 0, because `end` is more than the slack here; -1 can
        // therefore stand for "none found".
        if (top >= end - kSlack && (nearest < 0 || top < nearest)) nearest = top;
    }
    if (nearest < 0) return content;
    // The slack lets `nearest` fall just short of `end`; the floor at 0 keeps the content from
    // shrinking.
    const double room = std::max(0.0, nearest - end);
    // Content 300 in a view of 100 ends at offset 200. Line starts 190 and 230 give tops 176 and
    // 216; 216 is the nearest not above the end, so 16 points are added and the height is 316.
    return room <= height / 2 ? content + room : content;
}

} // namespace tessory::app::ScrollCueRules
