/*
 * Turns a change of hover or press into an animation: `key` names what changed, `duration` gives
 * its length and `progress` the position at a moment. `progress` calls `duration` itself, so the
 * same curve and key must be passed to both for them to agree. The standard curve is a timed
 * ease-out; the others follow damped springs whose length is worked out from their constants.
 */
#include "Surface/shell/FeedbackMotion.hpp"

#include <cmath>
#include <numbers>

namespace tessory::app::FeedbackMotion {

namespace {

constexpr double kHoverEaseSeconds = 0.14;
constexpr double kPressEaseSeconds = 0.08;
constexpr double kHoverResponse = 0.19;
constexpr double kHoverDamping = 0.84;
constexpr double kPressResponse = 0.16;
constexpr double kPressDamping = 0.88;
constexpr double kCardHoverResponse = 0.23;
constexpr double kCardHoverDamping = 0.94;
constexpr double kCardPressResponse = 0.19;
constexpr double kCardPressDamping = 0.96;

struct Spring {
    double response;
    double damping;
};

// Curves other than `compactCard` share the general pair of springs; `Curve::standard` never gets
// here, as both callers handle it first.
Spring springOf(Curve curve, bool press) noexcept {
    if (curve == Curve::compactCard) {
        return press ? Spring{kCardPressResponse, kCardPressDamping} : Spring{kCardHoverResponse, kCardHoverDamping};
    }
    return press ? Spring{kPressResponse, kPressDamping} : Spring{kHoverResponse, kHoverDamping};
}

double springSettling(double response, double damping) noexcept {
    // The swing's envelope e^(-ζωt) falls under a thousandth.
    return std::log(1000.0) / (damping * 2 * std::numbers::pi / response);
}

} // namespace

Key key(bool hoverBefore, bool pressBefore, bool hoverAfter, bool pressAfter) noexcept {
    // Press is tested first, so when both change at once the press timing drives the animation.
    if (pressBefore != pressAfter) return Key::press;
    if (hoverBefore != hoverAfter) return Key::hover;
    return Key::none;
}

double duration(Curve curve, Key key) noexcept {
    if (key == Key::none) return 0;
    const bool press = key == Key::press;
    if (curve == Curve::standard) return press ? kPressEaseSeconds : kHoverEaseSeconds;
    const auto of = springOf(curve, press);
    return springSettling(of.response, of.damping);
}

double progress(Curve curve, Key key, double elapsed) noexcept {
    const double total = duration(curve, key);
    // Comes before the test for zero so that `Key::none`, whose duration is 0, is finished at once
    // instead of stuck at 0. It also ends a NaN time and replaces the spring's small remainder by
    // exactly 1.
    if (!(elapsed < total)) return 1;
    if (!(elapsed > 0)) return 0;
    if (curve == Curve::standard) return easeOut(elapsed / total);
    const auto of = springOf(curve, key == Key::press);
    return spring(elapsed, of.response, of.damping);
}

double easeOut(double fraction) noexcept {
    if (!(fraction > 0)) return 0;
    if (!(fraction < 1)) return 1;
    // x(t) = 3(1 − t)t² · 0.58 + t³ rises with t: halve the interval to the t
    // of this fraction, then read y(t) = 3(1 − t)t² + t³.
    double low = 0, high = 1;
    // Forty halvings narrow the interval to about 1e-12, so no convergence test is needed. A
    // fraction of 0.5 finds t near 0.626 and returns about 0.68.
    for (int step = 0; step < 40; ++step) {
        const double t = (low + high) / 2;
        const double x = 3 * (1 - t) * t * t * 0.58 + t * t * t;
        (x < fraction ? low : high) = t;
    }
    const double t = (low + high) / 2;
    return 3 * (1 - t) * t * t + t * t * t;
}

double spring(double elapsed, double response, double dampingFraction) noexcept {
    if (!(elapsed > 0)) return 0;
    // The formula below holds only for damping under 1: at 1 `damped` would be zero and divide,
    // above it the root would be of a negative number. Such input counts as already arrived.
    if (!(response > 0) || !(dampingFraction > 0) || !(dampingFraction < 1)) return 1;
    const double omega = 2 * std::numbers::pi / response;
    const double damped = omega * std::sqrt(1 - dampingFraction * dampingFraction);
    const double decay = dampingFraction * omega;
    // Starts at 0 without initial speed and can pass 1 before settling: damping 0.84 peaks at
    // about 1.008, so callers must not take 1 as the upper bound.
    return 1 - std::exp(-decay * elapsed) *
                   (std::cos(damped * elapsed) + decay / damped * std::sin(damped * elapsed));
}

} // namespace tessory::app::FeedbackMotion
