#include "Surface/accounts/CompactTileReadout.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessory::app {

namespace {

// The screen's outline in the tile: its sides, its chamfer and half its rim
// (the rim is stroked on the outline, so its inner edge lies half a rim in).
struct CompactTileScreenEdges {
    double low = 0;
    double high = 0;
    double chamfer = 0;
    double halfRim = 0;
};

CompactTileScreenEdges compactTileScreenEdges(double tileSize) noexcept {
    const double u = tileSize / 64;
    const double low = CompactTileScreen::kInset * u;
    const double high = tileSize - low;
    return {low, high, CompactTileScreen::kChamfer * std::max(high - low, 0.0), CompactTileScreen::kRim * u / 2};
}

double compactTileLuminance(const CompactTileColour& colour) noexcept {
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}

} // namespace

double compactTileContrast(const CompactTileColour& first, const CompactTileColour& second) noexcept {
    const double a = compactTileLuminance(first);
    const double b = compactTileLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

double CompactTileScreen::clearance() const noexcept { return std::max(kClearance * unit(), kLeastClearance); }

double CompactTileScreen::innerLeft(double y) const noexcept {
    const auto e = compactTileScreenEdges(tileSize);
    // The cut corners' inner edges, moved in across the diagonal by half the rim.
    const double diagonal = e.halfRim * std::numbers::sqrt2;
    const double upper = e.low + e.low + e.chamfer + diagonal - y;
    const double lower = e.low - e.high + e.chamfer + diagonal + y;
    return std::max({e.low + e.halfRim, upper, lower});
}

double CompactTileScreen::room(double top, double bottom) const noexcept {
    if (!(tileSize > 0) || !std::isfinite(tileSize) || !(bottom >= top)) return 0;
    const auto e = compactTileScreenEdges(tileSize);
    const double clear = clearance();
    if (top < e.low + e.halfRim + clear || bottom > e.high - e.halfRim - clear) return 0;
    // The letters' box keeps the clearance from every side of the screen:
    // from a cut corner's side, measured across it, the box's corner nearest
    // it.
    const double diagonal = e.halfRim * std::numbers::sqrt2;
    const double upper = e.low + e.low + e.chamfer + diagonal - top;
    const double lower = e.low - e.high + e.chamfer + diagonal + bottom;
    const double left = std::max(e.low + e.halfRim + clear, std::max(upper, lower) + clear * std::numbers::sqrt2);
    return std::max(tileSize - 2 * left, 0.0);
}

std::array<CompactTilePoint, 8> CompactTileScreen::innerOutline() const noexcept {
    const auto e = compactTileScreenEdges(tileSize);
    const double low = e.low + e.halfRim;
    const double high = e.high - e.halfRim;
    // Moved in by half the rim, the cut corners' sides meet the straight
    // ones a little nearer the corners.
    const double cut = std::max(e.chamfer - e.halfRim * (2 - std::numbers::sqrt2), 0.0);
    return {{{low + cut, low}, {high - cut, low}, {high, low + cut}, {high, high - cut},
             {high - cut, high}, {low + cut, high}, {low, high - cut}, {low, low + cut}}};
}

double CompactTileScreen::widestRoom() const noexcept {
    return std::max(tileSize - 2 * (compactTileScreenEdges(tileSize).low + compactTileScreenEdges(tileSize).halfRim +
                                    clearance()),
                    0.0);
}

CompactTileReadout CompactTileScreen::readout(const CompactTileInk& plan, const CompactTileInk& quota,
                                              const CompactTileInk& reset, const CompactTileWidths& widths) const noexcept {
    const auto e = compactTileScreenEdges(tileSize);
    const double u = unit();
    const double clear = clearance();
    const double inks = plan.height() + quota.height() + reset.height();
    const auto at = [&](double top, double gap) {
        const double quotaTop = top + plan.height() + gap;
        const double resetTop = quotaTop + quota.height() + gap;
        return CompactTileReadout{.plan = {top + plan.above, room(top, top + plan.height())},
                                  .quota = {quotaTop + quota.above, room(quotaTop, quotaTop + quota.height())},
                                  .reset = {resetTop + reset.above, room(resetTop, resetTop + reset.height())}};
    };
    // What the narrowest-fitting line has to spare.
    const auto spare = [&](const CompactTileReadout& lines) {
        return std::min({lines.plan.room - widths.plan, lines.quota.room - widths.quota, lines.reset.room - widths.reset});
    };
    // The stack centred, its lines the widest gap apart that keeps them off
    // the cut corners (down to a unit).
    const double straight = e.high - e.low - 2 * (e.chamfer + (e.halfRim + clear) * (std::numbers::sqrt2 - 1));
    const double centredGap = std::clamp((straight - inks) / 2, u, kLineGap * u);
    const auto centredTop = [&](double gap) { return tileSize / 2 - (inks + 2 * gap) / 2; };
    CompactTileReadout best = at(centredTop(centredGap), centredGap);
    if (spare(best) >= 0) return best;
    // A line the centred stack leaves too little room (a long reset line in
    // a cut corner): the stack moves up or down, its gaps closing down to a
    // unit, to where every line fits, or else the tightest fits best.
    const double lowest = e.low + e.halfRim + clear;
    const double highest = e.high - e.halfRim - clear;
    double bestSpare = spare(best);
    for (double gap = kLineGap * u; gap >= u - 1e-9; gap -= u / 2) {
        for (double top = lowest; top + inks + 2 * gap <= highest + 1e-9; top += u / 4) {
            const auto lines = at(top, gap);
            const double left = spare(lines);
            const double offCentre = std::abs(top - centredTop(gap));
            const bool better = left > bestSpare + 1e-9 ||
                (left >= 0 && bestSpare >= 0 && std::abs(left - bestSpare) <= 1e-9 &&
                 offCentre < std::abs(best.plan.baseline - plan.above - centredTop(gap)));
            if (better) {
                best = lines;
                bestSpare = left;
            }
        }
        if (bestSpare >= 0) break;
    }
    return best;
}

} // namespace tessory::app
