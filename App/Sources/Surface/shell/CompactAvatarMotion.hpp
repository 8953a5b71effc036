#pragma once
// The small motions of the compact strip and the workspace's guest portrait:
// whether the signed-in user's avatar carries a turning ring, a still ring or
// none; the ring's starting angle (from the wall clock, so a recreated ring
// continues where the old one was); the guest's blink and bob; and the
// equaliser beside a playing title.
//
// Pure functions over values; any thread.

#include "TessoryAppBoundary/surface/SurfaceRenderedMotion.hpp"

#include <array>

namespace tessory::app {

enum class CompactAvatarLightMode { none, staticContour, animated };

// What the strip's small avatar shows: the guest portrait, the signed-in
// user's picture, the initials of the name, or the neutral person icon.
enum class CompactAvatarFace { portrait, picture, initials, icon };

struct CompactAvatarLightFacts {
    bool notchVisible = false;
    bool surfaceVisible = false;
    bool reducedMotion = false;
    bool isAuthenticated = false;
};

namespace CompactAvatarMotion {

// The portrait for a guest and for a signed-in user without a picture;
// otherwise the user avatar: the picture when there is one, the initials
// when there are any, the person icon last.
CompactAvatarFace face(bool isGuest, bool isAuthenticated, bool hasPicture, bool hasInitials) noexcept;

inline constexpr double kRingTurnSeconds = 4;
inline constexpr double kGuestBlinkCycleSeconds = 3.6;

// Only a signed-in user's avatar at a visible presence, before the morph has
// gone 45 % of its way, carries a ring; reduced motion keeps it still.
CompactAvatarLightMode lightMode(const CompactAvatarLightFacts& facts,
                                 const boundary::SurfaceRenderedMotionValue& motion) noexcept;

// The ring's rotation in degrees at `wallSeconds`: the fraction of the current
// 4-second turn, counted backwards; 0 for a time that is not finite.
double ringAngleDegrees(double wallSeconds) noexcept;

// The guest portrait moves only while the workspace is fully open and no
// reduce-motion setting is on.
bool guestIdleMotion(bool allowsIdleMotion, bool workspaceFullyExpanded, bool systemReduceMotion,
                     bool productReduceMotion) noexcept;

// The eyes' height (1 open) `elapsedSeconds` after the portrait appeared:
// closed to 12 % at 2.48 s into each cycle, in a blink of 0.24 s.
double guestEyeHeight(double elapsedSeconds, double cycleSeconds = kGuestBlinkCycleSeconds) noexcept;

// How far the guest portrait rises at the top of its bob: 3.5 % of its size,
// at most 3 points.
double guestBobHeight(double size) noexcept;

// The four equaliser bars' heights, 3 to 10 points, at `seconds`; standing
// still at phase 0 under reduced motion.
std::array<double, 4> equaliserBars(double seconds, bool reducedMotion) noexcept;

// Whether the equaliser's timeline runs at all.
bool equaliserRuns(bool reducedMotion, boundary::SurfaceStage stage, bool surfaceVisible) noexcept;

} // namespace CompactAvatarMotion

} // namespace tessory::app
