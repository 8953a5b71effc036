/*
 * Reduces the rendered motion to the flags the chrome needs and publishes them after the motion
 * itself.
 */
#include "TessoryAppBoundary/surface/SurfaceRenderedMotion.hpp"

namespace tessory::boundary {

namespace {
constexpr double kInteractionAdmittedExpansion = 0.55;
} // namespace

SurfaceRenderedChromeValue::SurfaceRenderedChromeValue(const SurfaceRenderedMotionValue& motion) noexcept
    : centerOffsetX(motion.centerOffsetX), targetStage(motion.targetStage), isVisible(motion.isVisible) {
    if (motion.targetStage == SurfaceStage::controlCenter) {
        expandedMaterial = true;
        if (motion.isVisible) {
            // Strictly above the threshold: an expansion of 0.55 is not admitted, 0.56 is.
            interactionAdmitted = motion.expansion > kInteractionAdmittedExpansion;
            workspaceFullyExpanded = motion.expansion >= 1;
            // A contour still in flight holds this back even at full expansion.
            workspacePromotionVisible = motion.expansion >= 1 && !motion.contourInFlight;
        }
        return;
    }
    expandedMaterial = motion.expansion > 0;
}

bool SurfaceRenderedMotion::update(const SurfaceRenderedMotionValue& value) {
    if (!publish(value)) return false;
    // Derived from the value read back after publishing, not from the argument.
    chrome_.publish(SurfaceRenderedChromeValue(this->value()));
    return true;
}

} // namespace tessory::boundary
