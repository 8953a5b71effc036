#pragma once
// The critically damped spring that moves the surface's contour, and the morph
// duration for the user's motion preference.
//
// The spring moves an 8-component vector: width, height, corner radius, centre
// offset (from the host's centre), launcher width, launcher height, expansion,
// and a spare component that stays 0. At t = 0 it is at its source with its
// initial velocity; at t = duration exactly at its target with velocity 0, so
// the end joins the static contour without a jump. Pure values; any thread.

#include "TessoryAppBoundary/surface/SurfacePresentationCatalog.hpp"

#include <array>

namespace tessory::app {

using SurfaceContourVector = std::array<double, 8>;

struct SurfaceContourSpring {
    SurfaceContourVector source{};
    SurfaceContourVector target{};
    // Per second.
    SurfaceContourVector initialVelocity{};
    // Seconds.
    double duration = 0;

    struct Sample {
        SurfaceContourVector position{};
        SurfaceContourVector velocity{};
    };

    // `time` in seconds since the start. At or after the duration (and for every
    // time when the duration is not positive) the target with velocity 0.
    Sample sample(double time) const noexcept;
};

struct SurfaceStage2MotionProfile {
    // Reduced motion: 0.14 s. Otherwise the preferred seconds: 0.5 when not
    // finite, 0.2 below 0.2, else capped at 1.5 and rounded to a multiple of
    // 0.05 (halves away from zero).
    static double shellDuration(boundary::SurfaceMotionPreference motion, double preferredSeconds) noexcept;
};

} // namespace tessory::app
