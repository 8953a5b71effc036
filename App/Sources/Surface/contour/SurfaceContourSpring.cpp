#include "Surface/contour/SurfaceContourSpring.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

namespace {
constexpr double kNaturalFrequency = 9;
constexpr double kDecayAtEnd = 0.00012340980408667956; // e^-9
} // namespace

SurfaceContourSpring::Sample SurfaceContourSpring::sample(double time) const noexcept {
    Sample result;
    if (!(duration > 0) || !(time < duration)) {
        result.position = target;
        return result;
    }
    const double d = duration;
    const double u = std::max(time, 0.0) / d;
    const double decay = std::exp(-kNaturalFrequency * u);
    const double h1 = u * u * (3 - 2 * u);
    const double h2 = u * u * (u - 1);
    const double h1Slope = 6 * u * (1 - u);
    const double h2Slope = u * (3 * u - 2);
    for (std::size_t i = 0; i < result.position.size(); ++i) {
        const double r = source[i] - target[i];
        const double f = initialVelocity[i] * d + kNaturalFrequency * r;
        // What is left of displacement and velocity at u = 1, blended out.
        const double k = (r + f) * kDecayAtEnd;
        const double n = (f - kNaturalFrequency * (r + f)) * kDecayAtEnd;
        result.position[i] = target[i] + (r + f * u) * decay - (k * h1 + n * h2);
        result.velocity[i] = ((f - kNaturalFrequency * (r + f * u)) * decay - (k * h1Slope + n * h2Slope)) / d;
    }
    return result;
}

double SurfaceStage2MotionProfile::shellDuration(boundary::SurfaceMotionPreference motion,
                                                 double preferredSeconds) noexcept {
    if (motion == boundary::SurfaceMotionPreference::reduceMotion) return 0.14;
    if (!std::isfinite(preferredSeconds)) return 0.5;
    if (preferredSeconds < 0.2) return 0.2;
    // Twentieths: 0.325 * 20 is 6.5 in doubles, where 0.325 / 0.05 falls short.
    const double rounded = std::round(std::min(preferredSeconds, 1.5) * 20) / 20;
    return std::clamp(rounded, 0.2, 1.5);
}

} // namespace tessory::app
