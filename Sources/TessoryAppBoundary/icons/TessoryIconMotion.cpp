#include "TessoryAppBoundary/icons/TessoryIconMotion.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace tessory::boundary {

namespace {

using Curve = TessoryIconMotion::Curve;

struct Keyframe {
    double time;
    TessoryIconPose pose;
};

TessoryIconPose interpolate(const TessoryIconPose& from, const TessoryIconPose& to, double progress) noexcept {
    const auto mix = [progress](double start, double end) { return (1 - progress) * start + progress * end; };
    const TessoryIconPose pose{mix(from.rotation, to.rotation),
                               mix(from.scaleX, to.scaleX),
                               mix(from.scaleY, to.scaleY),
                               mix(from.translationX, to.translationX),
                               mix(from.translationY, to.translationY),
                               mix(from.opacity, to.opacity),
                               mix(from.fillOpacity, to.fillOpacity)};
    return pose.isFinite() ? pose : TessoryIconPose::rest();
}

TessoryIconPose keyframes(std::initializer_list<Keyframe> frames, double progress, Curve curve) noexcept {
    if (frames.size() == 0) return TessoryIconPose::rest();
    const Keyframe* first = frames.begin();
    const Keyframe* last = frames.end() - 1;
    if (progress <= first->time) return first->pose;
    if (progress >= last->time) return last->pose;
    for (const Keyframe* next = first + 1; next <= last; ++next) {
        if (next->time >= progress) {
            const Keyframe* previous = next - 1;
            const double local = (progress - previous->time) / (next->time - previous->time);
            return interpolate(previous->pose, next->pose, TessoryIconMotion::curveValue(curve, local));
        }
    }
    return last->pose;
}

TessoryIconPose scaled(double scale, double opacity = 1) noexcept {
    TessoryIconPose pose;
    pose.scaleX = scale;
    pose.scaleY = scale;
    pose.opacity = opacity;
    return pose;
}

TessoryIconPose shaken(double rotation, double translationX) noexcept {
    TessoryIconPose pose;
    pose.rotation = rotation;
    pose.translationX = translationX;
    return pose;
}

// Fill, nudge, handle lift and gear ease both ways; the others settle at once
// when leaving.
bool easesBothWays(TessoryIconEffect effect) noexcept {
    return effect == TessoryIconEffect::fill || effect == TessoryIconEffect::nudge ||
        effect == TessoryIconEffect::handleLift || effect == TessoryIconEffect::gear;
}

double clampedProgress(double value) noexcept { return std::clamp(value, 0.0, 1.0); }

} // namespace

bool TessoryIconPose::isFinite() const noexcept {
    for (const double value : {rotation, scaleX, scaleY, translationX, translationY, opacity, fillOpacity}) {
        if (!std::isfinite(value)) return false;
    }
    return true;
}

std::ostream& operator<<(std::ostream& stream, const TessoryIconPose& pose) {
    return stream << "TessoryIconPose(rotation: " << pose.rotation << ", scale: " << pose.scaleX << " x " << pose.scaleY
                  << ", translation: " << pose.translationX << ", " << pose.translationY
                  << ", opacity: " << pose.opacity << ", fillOpacity: " << pose.fillOpacity << ")";
}

double TessoryIconMotion::duration(TessoryIconEffect effect) noexcept {
    switch (effect) {
    case TessoryIconEffect::gear:
    case TessoryIconEffect::spin: return 0.7;
    case TessoryIconEffect::shake: return 0.6;
    case TessoryIconEffect::fill:
    case TessoryIconEffect::fade:
    case TessoryIconEffect::scalePop:
    case TessoryIconEffect::nudge:
    case TessoryIconEffect::handleLift: return 0.5;
    }
    return 0.5;
}

TessoryIconPoint TessoryIconMotion::origin(TessoryIconEffect effect) noexcept {
    switch (effect) {
    case TessoryIconEffect::gear:
    case TessoryIconEffect::scalePop:
    case TessoryIconEffect::spin:
    case TessoryIconEffect::shake: return {12, 12};
    case TessoryIconEffect::fill:
    case TessoryIconEffect::fade:
    case TessoryIconEffect::nudge:
    case TessoryIconEffect::handleLift: return {0, 0};
    }
    return {0, 0};
}

TessoryIconPose TessoryIconMotion::target(const TessoryIconElement& element) noexcept {
    TessoryIconPose pose;
    if (!element.hasValidMotion()) return pose;
    switch (element.effect) {
    case TessoryIconEffect::fill: pose.fillOpacity = 0.18; break;
    case TessoryIconEffect::gear: pose.rotation = element.rotation; break;
    case TessoryIconEffect::nudge:
        pose.translationX = element.translationX;
        pose.translationY = element.translationY;
        break;
    case TessoryIconEffect::handleLift: pose.translationY = -1.5; break;
    case TessoryIconEffect::fade:
    case TessoryIconEffect::scalePop:
    case TessoryIconEffect::spin:
    case TessoryIconEffect::shake: break;
    }
    return pose;
}

double TessoryIconMotion::curveValue(Curve curve, double progress) noexcept {
    if (!(progress > 0)) return 0;
    if (progress >= 1) return 1;
    double x1 = 0.25, y1 = 0.1, x2 = 0.25;
    switch (curve) {
    case Curve::ease: break;
    case Curve::overshoot: x1 = 0.34, y1 = 1.56, x2 = 0.64; break;
    case Curve::easeInOut: x1 = 0.4, y1 = 0, x2 = 0.2; break;
    }
    const auto xAt = [x1, x2](double g) {
        return x1 * 3 * g * (1 - g) * (1 - g) + x2 * 3 * g * g * (1 - g) + g * g * g;
    };
    double low = 0;
    double high = 1;
    for (int halving = 0; halving < 56; ++halving) {
        const double middle = (low + high) / 2;
        if (xAt(middle) < progress) {
            low = middle;
        } else {
            high = middle;
        }
    }
    const double g = (low + high) / 2;
    return y1 * 3 * g * (1 - g) * (1 - g) + 3 * g * g * (1 - g) + g * g * g;
}

TessoryIconPose TessoryIconMotion::sample(const TessoryIconElement& element, double elapsed, bool entering,
                                          const TessoryIconPose& from) noexcept {
    if (!element.hasValidMotion() || !std::isfinite(elapsed) || !from.isFinite()) return TessoryIconPose::rest();
    const double t = std::max(elapsed, 0.0) - element.delay;

    if (easesBothWays(element.effect)) {
        if (t <= 0) return from;
        const double length = duration(element.effect);
        const TessoryIconPose goal = entering ? target(element) : TessoryIconPose::rest();
        if (t >= length) return goal;
        const bool overshoots = element.effect == TessoryIconEffect::gear || element.effect == TessoryIconEffect::nudge;
        return interpolate(from, goal, curveValue(overshoots ? Curve::overshoot : Curve::ease, t / length));
    }

    if (!entering) return TessoryIconPose::rest();
    switch (element.effect) {
    case TessoryIconEffect::fade:
        return keyframes({{0, scaled(0.92, 0.3)}, {0.6, scaled(1.04)}, {1, TessoryIconPose::rest()}},
                         clampedProgress(2 * t), Curve::ease);
    case TessoryIconEffect::scalePop:
        return keyframes({{0, TessoryIconPose::rest()}, {0.4, scaled(1.15)}, {1, TessoryIconPose::rest()}},
                         clampedProgress(2 * t), Curve::overshoot);
    case TessoryIconEffect::spin: {
        TessoryIconPose pose;
        pose.rotation = 360 * curveValue(Curve::easeInOut, clampedProgress(t / 0.7));
        return pose;
    }
    case TessoryIconEffect::shake:
        return keyframes({{0, shaken(0, 0)},
                          {0.15, shaken(-3, -1.5)},
                          {0.30, shaken(3, 1.5)},
                          {0.45, shaken(-2, -1)},
                          {0.60, shaken(2, 1)},
                          {0.75, shaken(-1, -0.5)},
                          {1, shaken(0, 0)}},
                         clampedProgress(t / 0.6), Curve::ease);
    case TessoryIconEffect::fill:
    case TessoryIconEffect::nudge:
    case TessoryIconEffect::handleLift:
    case TessoryIconEffect::gear: break;
    }
    return TessoryIconPose::rest();
}

double TessoryIconMotion::totalDuration(const std::vector<TessoryIconElement>& elements, bool entering) noexcept {
    double total = 0;
    for (const auto& element : elements) {
        if (!element.hasValidMotion()) continue;
        if (!entering && !easesBothWays(element.effect)) continue;
        total = std::max(total, element.delay + duration(element.effect));
    }
    return total;
}

} // namespace tessory::boundary
