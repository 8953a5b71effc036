#pragma once
// Which content layer the surface shows, and the phase of the cross-fade
// between the compact and the expanded content. Plain values; any thread.

#include "TessoryAppBoundary/surface/SurfaceStage.hpp"

#include <string_view>

namespace tessory::app {

enum class SurfaceContentMode {
    nook, // the normal content
    tray, // the file tray, while a file drag is over the panel
};

struct SurfaceContentTransitionPhase {
    enum class Kind { stable, crossfadingToControlCenter, crossfadingFromControlCenter, revealingQuick };

    Kind kind = Kind::stable;
    // The stage shown (stable), faded from (to the control centre) or faded to
    // (from the control centre); unused for revealingQuick.
    boundary::VisibleSurfaceStage stage = boundary::VisibleSurfaceStage::presence;

    static SurfaceContentTransitionPhase stable(boundary::VisibleSurfaceStage stage) { return {Kind::stable, stage}; }
    static SurfaceContentTransitionPhase toControlCenter(boundary::VisibleSurfaceStage from) {
        return {Kind::crossfadingToControlCenter, from};
    }
    static SurfaceContentTransitionPhase fromControlCenter(boundary::VisibleSurfaceStage to) {
        return {Kind::crossfadingFromControlCenter, to};
    }
    static SurfaceContentTransitionPhase revealingQuick() { return {Kind::revealingQuick}; }

    friend bool operator==(const SurfaceContentTransitionPhase& left, const SurfaceContentTransitionPhase& right) {
        if (left.kind != right.kind) return false;
        return left.kind == Kind::revealingQuick || left.stage == right.stage;
    }
};

} // namespace tessory::app
