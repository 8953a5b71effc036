#include "UserAccountViews/decisions/HelpTipPlacement.hpp"

#include <algorithm>
#include <array>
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

} // namespace

Point place(const Box& control, double width, double height, const Box& room, std::span<const Box> neighbours,
            std::span<const Box> solid) {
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
    std::vector<Point> candidates{{
        {across(centredX), belowY},
        {across(leadingX), belowY},
        {across(trailingX), belowY},
        {across(centredX), aboveY},
        {across(leadingX), aboveY},
        {across(trailingX), aboveY},
        {leftX, upright(middleY)},
        {rightX, upright(middleY)},
    }};
    // Where the usual places all hide something, the tip slides along each
    // side, as far as it still reaches the control's corner, and steps away
    // from it, nearest first (a rail's button between two others: beside it,
    // a little higher; under a callout that stands beside it).
    const double reachX = (width + control.width) / 2;
    const double reachY = (height + control.height) / 2;
    struct Tried {
        double distance;
        Point at;
    };
    std::vector<Tried> farther;
    for (double away = 0; away <= kReach + kSlideStep / 2; away += kSlideStep) {
        for (double along = 0; along <= std::max(reachX, reachY) + kSlideStep / 2; along += kSlideStep) {
            if (away == 0 && along == 0) continue;
            for (const double sign : {-1.0, 1.0}) {
                if (along == 0 && sign > 0) continue;
                const double distance = away + along;
                if (along <= reachX) {
                    farther.push_back({distance, {centredX + sign * along, belowY + away}});
                    farther.push_back({distance, {centredX + sign * along, aboveY - away}});
                }
                if (along <= reachY) {
                    farther.push_back({distance, {leftX - away, middleY + sign * along}});
                    farther.push_back({distance, {rightX + away, middleY + sign * along}});
                }
            }
        }
    }
    std::stable_sort(farther.begin(), farther.end(),
                     [](const Tried& a, const Tried& b) { return a.distance < b.distance; });
    for (const auto& each : farther) candidates.push_back(each.at);
    // A frame much larger than the tip and its control (a card a click
    // opens, a page that takes the pointer) is the ground they stand on.
    const double largest = kGroundFactor * std::max(width * height, control.width * control.height);
    const auto beside = [&](const Box& neighbour) { return neighbour.width * neighbour.height <= largest; };
    double leastCovered = std::numeric_limits<double>::infinity();
    std::optional<Point> best;
    for (const auto& at : candidates) {
        const Box tip{at.x, at.y, width, height};
        // Moved across its side, a tip may come back over its own control.
        if (!inside(tip, room) || overlap(tip, control) > 0) continue;
        double covered = 0;
        // What matters is how much of each control is hidden: half a
        // button is worse than the end of a long row.
        for (const auto& neighbour : neighbours)
            if (beside(neighbour) && neighbour.width * neighbour.height > 0)
                covered += overlap(tip, neighbour) / (neighbour.width * neighbour.height);
        // A callout is read whole: touching it is worse than hiding a button.
        for (const auto& each : solid)
            if (const double hidden = overlap(tip, each); hidden > 0)
                covered += 1 + hidden / (each.width * each.height);
        if (covered == 0) return at;
        if (covered < leastCovered) {
            leastCovered = covered;
            best = at;
        }
    }
    if (best) return *best;
    const double y = belowY + height + kMargin <= room.y + room.height ? belowY : std::max(room.y + kMargin, aboveY);
    return {across(centredX), y};
}

Obstacle obstacleOf(const ItemFacts& item) {
    // What the control holds or stands in is the control itself.
    if (!item.shown || item.helpTip || item.isTarget || item.holdsTarget) return Obstacle::none;
    // A callout drawn over the control still is read whole.
    if (item.keepsClear) return Obstacle::solid;
    if (item.aroundTargetMiddle) return Obstacle::none;
    if (item.takesClick && !item.scrollArea) return Obstacle::neighbour;
    // A label is read: a tip over it hides what it says.
    if (item.text) return Obstacle::neighbour;
    return Obstacle::none;
}

Point keepInside(const Box& box, const Box& room) {
    return {clampedInto(box.x, box.width, room.x, room.width), clampedInto(box.y, box.height, room.y, room.height)};
}

} // namespace tessory::app::HelpTipPlacement
