#pragma once
// The outline of the Codex monitor card: a rectangle whose corners are cut
// by 45-degree chamfers of 0.145 times the shorter side, each of the eight
// corners of that octagon softened by a quadratic curve that starts and ends
// at most 2.5 points from it. One closed subpath, clockwise on screen from
// the top edge; finite for every finite rectangle, an empty one included
// (distances are floored at 0.001). Pure; any thread.

#include <vector>

namespace tessory::app {

class CodexMonitorFrameShape {
public:
    CodexMonitorFrameShape() = delete;

    struct Point {
        double x = 0, y = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };
    struct Element {
        enum class Kind { move, line, quad, close };
        Kind kind = Kind::move;
        Point to;
        Point control; // quad only
        friend bool operator==(const Element&, const Element&) = default;
    };

    static double cut(double width, double height) noexcept;
    static double radius(double width, double height) noexcept;
    // The outline of the rectangle at (x, y) with that size (y grows down).
    static std::vector<Element> path(double x, double y, double width, double height);
};

} // namespace tessory::app
