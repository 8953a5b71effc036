#include "UserAccountViews/decisions/HelpTipPlacement.hpp"

#include <algorithm>
#include <array>
#include <limits>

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

Point place(const Box& control, double width, double height, const Box& room, std::span<const Box> neighbours) {
    const double centredX = control.x + (control.width - width) / 2;
    const double leadingX = control.x;
    const double trailingX = control.x + control.width - width;
    const double belowY = control.y + control.height + kGap;
    const double aboveY = control.y - kGap - height;
    const double middleY = control.y + (control.height - height) / 2;
    const auto across = [&](double x) { return clampedInto(x, width, room.x, room.width); };
    const auto upright = [&](double y) { return clampedInto(y, height, room.y, room.height); };
    const std::array<Point, 8> candidates{{
        {across(centredX), belowY},
        {across(leadingX), belowY},
        {across(trailingX), belowY},
        {across(centredX), aboveY},
        {across(leadingX), aboveY},
        {across(trailingX), aboveY},
        {control.x - kGap - width, upright(middleY)},
        {control.x + control.width + kGap, upright(middleY)},
    }};
    // A frame much larger than the tip and its control (a card a click
    // opens, a page that takes the pointer) is the ground they stand on.
    const double largest = kGroundFactor * std::max(width * height, control.width * control.height);
    const auto beside = [&](const Box& neighbour) { return neighbour.width * neighbour.height <= largest; };
    double leastCovered = std::numeric_limits<double>::infinity();
    const Point* best = nullptr;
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
        if (covered == 0) return at;
        if (covered < leastCovered) {
            leastCovered = covered;
            best = &at;
        }
    }
    if (best) return *best;
    const double y = belowY + height + kMargin <= room.y + room.height ? belowY : std::max(room.y + kMargin, aboveY);
    return {across(centredX), y};
}

Point keepInside(const Box& box, const Box& room) {
    return {clampedInto(box.x, box.width, room.x, room.width), clampedInto(box.y, box.height, room.y, room.height)};
}

} // namespace tessory::app::HelpTipPlacement
