#include "UserAccountViews/decisions/HelpTipPlacement.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <limits>
#include <optional>
#include <vector>

namespace tessory::app::HelpTipPlacement {

namespace {

double overlap(const Box& a, const Box& b) {
    const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// Along one axis: `start` kept `kMargin` inside [low, low + extent]; the
// low end wins for a box larger than the room.
double clampedInto(double start, double size, double low, double extent) {
    return std::max(std::min(start, low + extent - kMargin - size), low + kMargin);
}

bool inside(const Box& box, const Box& room) {
    constexpr double slack = 1e-6;
    return box.x >= room.x + kMargin - slack && box.y >= room.y + kMargin - slack &&
           box.x + box.width <= room.x + room.width - kMargin + slack &&
           box.y + box.height <= room.y + room.height - kMargin + slack;
}

// Ranked: off every callout first, then next to the control (a tip that
// drifted off reads as another control's, so hiding a little beside its
// own is better), then hiding the least of what is read, then the least of
// the controls.
struct Rank {
    bool onCallout = true;
    bool drifted = true;
    double unread = std::numeric_limits<double>::infinity();
    double covered = std::numeric_limits<double>::infinity();
    auto operator<=>(const Rank&) const = default;
    bool free() const { return *this == Rank{false, false, 0, 0}; }
};

struct Ranked {
    Point at;
    Rank rank;
};

Ranked ranked(const Box& target, double width, double height, const Box& room, const Surroundings& around) {
    // The control with its own label is what the tip stands beside.
    Box control = target;
    for (const auto& label : around.own) {
        if (label.width <= 0 || label.height <= 0) continue;
        const double right = std::max(control.x + control.width, label.x + label.width);
        const double bottom = std::max(control.y + control.height, label.y + label.height);
        control.x = std::min(control.x, label.x);
        control.y = std::min(control.y, label.y);
        control.width = right - control.x;
        control.height = bottom - control.y;
    }
    const double centredX = control.x + (control.width - width) / 2;
    const double leadingX = control.x;
    const double trailingX = control.x + control.width - width;
    const double belowY = control.y + control.height + kGap;
    const double aboveY = control.y - kGap - height;
    const double middleY = control.y + (control.height - height) / 2;
    const double leftX = control.x - kGap - width;
    const double rightX = control.x + control.width + kGap;
    const auto across = [&](double x) { return clampedInto(x, width, room.x, room.width); };
    const auto upright = [&](double y) { return clampedInto(y, height, room.y, room.height); };
    struct Tried {
        double distance;
        Point at;
        double away = 0;  // past the gap
    };
    std::vector<Tried> candidates{{
        {0, {across(centredX), belowY}},
        {0, {across(leadingX), belowY}},
        {0, {across(trailingX), belowY}},
        {0, {across(centredX), aboveY}},
        {0, {across(leadingX), aboveY}},
        {0, {across(trailingX), aboveY}},
        {0, {leftX, upright(middleY)}},
        {0, {rightX, upright(middleY)}},
    }};
    // Where the usual places all hide something, the tip slides along each
    // side, as far as it still reaches the control's corner, and steps away
    // from it, nearest first (a rail's button between two others: beside it,
    // a little higher); past `kReach` only to keep off a callout.
    const double reachX = (width + control.width) / 2;
    const double reachY = (height + control.height) / 2;
    std::vector<Tried> farther;
    for (double away = 0; away <= kCalloutReach + kSlideStep / 2; away += kSlideStep) {
        for (double along = 0; along <= std::max(reachX, reachY) + kSlideStep / 2; along += kSlideStep) {
            if (away == 0 && along == 0) continue;
            for (const double sign : {-1.0, 1.0}) {
                if (along == 0 && sign > 0) continue;
                const double distance = away + along;
                if (along <= reachX) {
                    farther.push_back({distance, {centredX + sign * along, belowY + away}, away});
                    farther.push_back({distance, {centredX + sign * along, aboveY - away}, away});
                }
                if (along <= reachY) {
                    farther.push_back({distance, {leftX - away, middleY + sign * along}, away});
                    farther.push_back({distance, {rightX + away, middleY + sign * along}, away});
                }
            }
        }
    }
    std::stable_sort(farther.begin(), farther.end(),
                     [](const Tried& a, const Tried& b) { return a.distance < b.distance; });
    candidates.insert(candidates.end(), farther.begin(), farther.end());
    // A frame much larger than the tip and its control (a card a click
    // opens, a page that takes the pointer, a card's art) is the ground they
    // stand on.
    const double largest = kGroundFactor * std::max(width * height, control.width * control.height);
    const auto beside = [&](const Box& neighbour) { return neighbour.width * neighbour.height <= largest; };
    Rank leastRank;
    std::optional<Point> best;
    for (const auto& [distance, at, away] : candidates) {
        const Box tip{at.x, at.y, width, height};
        // Moved across its side, a tip may come back over its own control.
        if (!inside(tip, room) || overlap(tip, control) > 0) continue;
        // Beside its control: stepped no more than `kReach` off, and level
        // with at least half of it (or of the tip, when that is smaller),
        // so it reads as this control's and not the neighbour's it slid
        // over to.
        const bool level = at.x + width <= control.x || at.x >= control.x + control.width;
        const double shared = level ? std::min(at.y + height, control.y + control.height) - std::max(at.y, control.y)
                                    : std::min(at.x + width, control.x + control.width) - std::max(at.x, control.x);
        const double half = (level ? std::min(height, control.height) : std::min(width, control.width)) / 2;
        const bool alongside = shared >= half - 1e-6;
        Rank rank{false, away > kReach + 1e-6 || !alongside, 0, 0};
        // What matters of a control is how much of it is hidden: half a
        // button is worse than the end of a long row.
        for (const auto& neighbour : around.controls)
            if (beside(neighbour) && neighbour.width * neighbour.height > 0)
                rank.covered += overlap(tip, neighbour) / (neighbour.width * neighbour.height);
        // Of a text, how much of it: each letter hidden is one not read.
        for (const auto& words : around.readable) rank.unread += overlap(tip, words);
        // A callout is read whole: touching it is worse than hiding a button.
        for (const auto& each : around.solid)
            if (const double hidden = overlap(tip, each); hidden > 0) {
                rank.onCallout = true;
                rank.covered += 1 + hidden / (each.width * each.height);
            }
        if (rank.free()) return {at, rank};
        if (rank < leastRank) {
            leastRank = rank;
            best = at;
        }
    }
    if (best) return {*best, leastRank};
    // No room beside the control: kept inside the room, the side that
    // hides the least of the control itself, below first.
    const std::array<Point, 4> pressed{{
        {across(centredX), upright(belowY)},
        {across(centredX), upright(aboveY)},
        {across(leftX), upright(middleY)},
        {across(rightX), upright(middleY)},
    }};
    const Point* least = &pressed.front();
    double leastHidden = std::numeric_limits<double>::infinity();
    for (const auto& at : pressed)
        if (const double hidden = overlap({at.x, at.y, width, height}, control); hidden < leastHidden) {
            leastHidden = hidden;
            least = &at;
        }
    return {*least, Rank{}};
}

} // namespace

Point placeAmong(const Box& control, double width, double height, const Box& room, const Surroundings& around) {
    return ranked(control, width, height, room, around).at;
}

Sized placeSized(const Box& control, std::span<const Size> sizes, const Box& room, const Surroundings& around) {
    std::optional<Sized> best;
    Rank bestRank;
    for (std::size_t index = 0; index < sizes.size(); ++index) {
        const auto [at, rank] = ranked(control, sizes[index].width, sizes[index].height, room, around);
        if (rank.free()) return {index, at};
        if (!best || rank < bestRank) {
            best = Sized{index, at};
            bestRank = rank;
        }
    }
    return best.value_or(Sized{});
}

Point place(const Box& control, double width, double height, const Box& room, std::span<const Box> neighbours,
            std::span<const Box> solid) {
    return placeAmong(control, width, height, room,
                      Surroundings{.controls = neighbours, .readable = {}, .solid = solid, .own = {}});
}

double balancedWidth(const std::function<std::vector<double>(double)>& lineWidthsAt, double widest, double least) {
    const auto widestOf = [](const std::vector<double>& lines) {
        return lines.empty() ? 0.0 : *std::max_element(lines.begin(), lines.end());
    };
    const std::vector<double> atWidest = lineWidthsAt(widest);
    if (atWidest.size() <= 1) return widestOf(atWidest);
    // Fewer lines never come from a narrower width: the narrowest whole
    // width still giving as many lines is found by halving.
    double low = std::max(1.0, std::ceil(std::min(least, widest))), high = std::floor(widest);
    while (low < high) {
        const double middle = std::floor((low + high) / 2);
        if (lineWidthsAt(middle).size() <= atWidest.size()) high = middle;
        else low = middle + 1;
    }
    return std::min(widestOf(lineWidthsAt(high)), widest);
}

Obstacle obstacleOf(const ItemFacts& item) {
    // What the control holds or stands in is the control itself.
    if (!item.shown || item.helpTip || item.isTarget || item.holdsTarget) return Obstacle::none;
    // A callout drawn over the control still is read whole.
    if (item.keepsClear) return Obstacle::solid;
    if (item.aroundTargetMiddle) return Obstacle::none;
    // A label is read: a tip over it hides what it says; over the label
    // that names the control, it hides what it explains.
    if (item.text && item.namesTarget) return Obstacle::own;
    if (item.text || item.symbol) return Obstacle::readable;
    if (item.takesClick && !item.scrollArea) return Obstacle::neighbour;
    return Obstacle::none;
}

bool opens(const OpeningFacts& facts) {
    return facts.rested && facts.hasText && facts.onWindow && !facts.calloutShown;
}

Box targetBox(const Box& frame, const Box& text) {
    const double left = std::max(frame.x, text.x), top = std::max(frame.y, text.y);
    const double right = std::min(frame.x + frame.width, text.x + text.width);
    const double bottom = std::min(frame.y + frame.height, text.y + text.height);
    if (text.width <= 0 || text.height <= 0 || right <= left || bottom <= top) return frame;
    return {left, top, right - left, bottom - top};
}

Box paddedTextBox(const Box& bound, const Insets& padding, Alignment across, Alignment upright) {
    const auto shift = [](Alignment alignment, double leading, double trailing) {
        switch (alignment) {
        case Alignment::leading: return leading;
        case Alignment::centre: return (leading - trailing) / 2;
        case Alignment::trailing: return -trailing;
        }
        return leading;
    };
    return {bound.x + shift(across, padding.left, padding.right), bound.y + shift(upright, padding.top, padding.bottom),
            bound.width, bound.height};
}

Point keepInside(const Box& box, const Box& room) {
    return {clampedInto(box.x, box.width, room.x, room.width), clampedInto(box.y, box.height, room.y, room.height)};
}

} // namespace tessory::app::HelpTipPlacement
