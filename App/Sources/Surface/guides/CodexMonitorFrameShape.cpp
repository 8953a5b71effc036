/*
 * Lists the octagon's vertices clockwise, then for each one emits a line to a point just before it
 * and a curve to a point just after it, with the vertex as control point.
 */
#include "Surface/guides/CodexMonitorFrameShape.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace tessory::app {

double CodexMonitorFrameShape::cut(double width, double height) noexcept { return 0.145 * std::min(width, height); }

double CodexMonitorFrameShape::radius(double width, double height) noexcept {
    // A 100 by 40 rectangle has a cut of 5.8 and a radius of 1.74; the cap applies once the
    // shorter side passes about 57.5.
    return std::min(0.3 * cut(width, height), 2.5);
}

std::vector<CodexMonitorFrameShape::Element> CodexMonitorFrameShape::path(double x, double y, double width,
                                                                          double height) {
    const double c = cut(width, height);
    const double r = radius(width, height);
    const double maxX = x + width, maxY = y + height;
    const std::array<Point, 8> v{{{x + c, y},
                                  {maxX - c, y},
                                  {maxX, y + c},
                                  {maxX, maxY - c},
                                  {maxX - c, maxY},
                                  {x + c, maxY},
                                  {x, maxY - c},
                                  {x, y + c}}};
    const auto near = [r](const Point& from, const Point& toward) {
        const double dx = toward.x - from.x, dy = toward.y - from.y;
        const double distance = std::max(std::hypot(dx, dy), 0.001);
        return Point{from.x + r * dx / distance, from.y + r * dy / distance};
    };
    std::vector<Element> elements;
    // One move, eight line and curve pairs, and one close.
    elements.reserve(18);
    // The loop's first line ends at this same point, so it has no length; the close draws the last
    // chamfer, from v[7] to v[0].
    elements.push_back({Element::Kind::move, near(v[0], v[7]), {}});
    for (std::size_t k = 0; k < v.size(); ++k) {
        const Point& previous = v[(k + v.size() - 1) % v.size()];
        const Point& next = v[(k + 1) % v.size()];
        elements.push_back({Element::Kind::line, near(v[k], previous), {}});
        elements.push_back({Element::Kind::quad, near(v[k], next), v[k]});
    }
    elements.push_back({Element::Kind::close, {}, {}});
    return elements;
}

} // namespace tessory::app
