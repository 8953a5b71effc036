#include "Surface/accounts/CodexMonitorCardSurface.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessory::app {

namespace {

constexpr double kChamferRatio = 0.145;
constexpr double kMinimumDistance = 0.001;

// The point `distance` from `from` towards `to`.
CodexMonitorPoint towards(CodexMonitorPoint from, CodexMonitorPoint to, double distance) {
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double length = std::max(std::hypot(dx, dy), kMinimumDistance);
    return {from.x + dx / length * distance, from.y + dy / length * distance};
}

std::array<CodexMonitorPoint, 8> octagon(const CodexCardRect& r, double c) {
    return {{{r.x + c, r.y},
             {r.maxX() - c, r.y},
             {r.maxX(), r.y + c},
             {r.maxX(), r.maxY() - c},
             {r.maxX() - c, r.maxY()},
             {r.x + c, r.maxY()},
             {r.x, r.maxY() - c},
             {r.x, r.y + c}}};
}

// x mod m in [0, m).
double wrapped(double x, double m) {
    const double r = std::fmod(x, m);
    return r < 0 ? r + m : r;
}

} // namespace

double codexMonitorChamfer(const CodexCardRect& rect) noexcept {
    return kChamferRatio * std::min(rect.width, rect.height);
}

std::vector<CodexMonitorPathStep> codexMonitorFramePath(const CodexCardRect& rect) {
    const double c = codexMonitorChamfer(rect);
    const double r = std::min(0.3 * c, 2.5);
    const auto corners = octagon(rect, c);
    std::vector<CodexMonitorPathStep> steps;
    steps.push_back({false, towards(corners[0], corners[7], r), {}});
    for (std::size_t k = 0; k < corners.size(); ++k) {
        const auto& corner = corners[k];
        const auto& previous = corners[(k + corners.size() - 1) % corners.size()];
        const auto& next = corners[(k + 1) % corners.size()];
        steps.push_back({false, towards(corner, previous, r), {}});
        steps.push_back({true, towards(corner, next, r), corner});
    }
    return steps;
}

std::array<std::vector<CodexMonitorPoint>, 2> codexMonitorLightPipeRuns(const CodexCardRect& rect) {
    const double shorter = std::min(rect.width, rect.height);
    const double c = kChamferRatio * shorter;
    const double g = std::max(0.045 * shorter, 2.0);
    const double midY = rect.y + rect.height / 2;
    return {{{{rect.x, midY - g},
              {rect.x, rect.y + c},
              {rect.x + c, rect.y},
              {rect.maxX() - c, rect.y},
              {rect.maxX(), rect.y + c},
              {rect.maxX(), midY - g}},
             {{rect.maxX(), midY + g},
              {rect.maxX(), rect.maxY() - c},
              {rect.maxX() - c, rect.maxY()},
              {rect.x + c, rect.maxY()},
              {rect.x, rect.maxY() - c},
              {rect.x, midY + g}}}};
}

CodexMonitorMetrics CodexMonitorMetrics::of(bool expanded, double s) noexcept {
    return expanded ? CodexMonitorMetrics{10 * s, 7 * s, 4.5 * s, 1.1 * s}
                    : CodexMonitorMetrics{8.5 * s, 5.2 * s, 3.5 * s, 1.1 * s};
}

bool codexAnimatesRunningLamp(const CodexMonitorMotionFacts& f) noexcept {
    return f.lamp == "running" && f.lampMotionVisible && f.inViewport && f.mounted && !f.reduceMotion;
}

bool codexPulsesStandbyLamp(const CodexMonitorMotionFacts& f) noexcept {
    return f.lamp == "standby" && f.pointerLights && f.lampMotionVisible && f.mounted && f.inViewport &&
        !f.reduceMotion;
}

bool codexMonitorTubeLit(std::string_view lamp) noexcept { return lamp == "running" || lamp == "standby"; }

CodexMonitorLight codexRunningLampLight(double t) noexcept {
    if (!std::isfinite(t)) return {90, 0};
    const double angle = wrapped(90 + 360 * wrapped(t, 6) / 6, 360);
    const double flicker = 0.044 * std::max(0.0, 1 - 2.6 * std::abs(wrapped(t, 11) - 4));
    return {angle, flicker};
}

double codexStandbyFlicker(bool pulses, bool glint) noexcept { return pulses && glint ? 0.075 : 0; }

double codexPointerLightAngle(double x, double y) noexcept {
    return std::atan2(y - 0.5, x - 0.5) * 180 / std::numbers::pi;
}

} // namespace tessory::app
