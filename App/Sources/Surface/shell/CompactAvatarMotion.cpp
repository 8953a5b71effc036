/*
 * Computes each small motion directly from the time and the flags passed in, keeping no state
 * between frames. Separate predicates say whether a motion may run, and the curve functions give
 * its value at a moment, so a caller asks the first before drawing the second.
 */
#include "Surface/shell/CompactAvatarMotion.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app::CompactAvatarMotion {

using boundary::SurfaceStage;

CompactAvatarFace face(bool isGuest, bool isAuthenticated, bool hasPicture, bool hasInitials) noexcept {
    // A guest gets the portrait even with a picture. Initials and icon are therefore left to
    // someone who is neither guest nor authenticated and has no picture.
    if (isGuest || (isAuthenticated && !hasPicture)) return CompactAvatarFace::portrait;
    if (hasPicture) return CompactAvatarFace::picture;
    return hasInitials ? CompactAvatarFace::initials : CompactAvatarFace::icon;
}

CompactAvatarLightMode lightMode(const CompactAvatarLightFacts& facts,
                                 const boundary::SurfaceRenderedMotionValue& motion) noexcept {
    const bool lit = facts.notchVisible && facts.surfaceVisible && motion.isVisible &&
                     motion.targetStage == SurfaceStage::presence && motion.expansion >= 0 &&
                     motion.expansion < 0.45 && facts.isAuthenticated;
    if (!lit) return CompactAvatarLightMode::none;
    return facts.reducedMotion ? CompactAvatarLightMode::staticContour : CompactAvatarLightMode::animated;
}

double ringAngleDegrees(double wallSeconds) noexcept {
    if (!std::isfinite(wallSeconds)) return 0;
    // `fmod` keeps the sign of the time, hence the correction below: 5 s gives 0.25 and -90
    // degrees, while -1 s gives -0.25, then 0.75 and -270 degrees.
    double fraction = std::fmod(wallSeconds, kRingTurnSeconds) / kRingTurnSeconds;
    if (fraction < 0) fraction += 1;
    return -360 * fraction;
}

bool guestIdleMotion(bool allowsIdleMotion, bool workspaceFullyExpanded, bool systemReduceMotion,
                     bool productReduceMotion) noexcept {
    return allowsIdleMotion && workspaceFullyExpanded && !systemReduceMotion && !productReduceMotion;
}

double guestEyeHeight(double elapsedSeconds, double cycleSeconds) noexcept {
    // Written as a negation so that NaN as well as zero or less leaves the eyes open and never
    // reaches `fmod`.
    if (!(cycleSeconds > 0)) return 1;
    const double t = std::fmod(std::max(elapsedSeconds, 0.0), cycleSeconds);
    // k climbs from 0 at 2.36 s to 1 at 2.48 s and is back at 0 by 2.60 s; the next line smooths
    // it. At 2.42 s k is 0.5 and the height 0.56.
    const double k = std::max(1 - std::abs(t - 2.48) / 0.12, 0.0);
    return 1 - 0.88 * k * k * (3 - 2 * k);
}

double guestBobHeight(double size) noexcept { return std::min(size * 0.035, 3.0); }

std::array<double, 4> equaliserBars(double seconds, bool reducedMotion) noexcept {
    const double t = reducedMotion || !std::isfinite(seconds) ? 0 : 5 * seconds;
    std::array<double, 4> bars{};
    // Each bar runs 1.7 radians ahead of the one before, so they differ even when still: at t = 0
    // the first is 6.5 high, the second about 9.97.
    for (int index = 0; index < 4; ++index) bars[index] = (std::sin(t + 1.7 * index) + 1) * 3.5 + 3;
    return bars;
}

bool equaliserRuns(bool reducedMotion, SurfaceStage stage, bool surfaceVisible) noexcept {
    return !reducedMotion && stage == SurfaceStage::presence && surfaceVisible;
}

} // namespace tessory::app::CompactAvatarMotion
