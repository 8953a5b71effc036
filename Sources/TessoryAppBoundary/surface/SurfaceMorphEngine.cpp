/*
 * Starts numbered morphs and answers what each one shows: begin alone advances the token,
 * settledPresentation checks it, and presentation samples without it.
 */
#include "TessoryAppBoundary/surface/SurfaceMorphEngine.hpp"

namespace tessory::boundary {

SurfaceMorphTransaction SurfaceMorphEngine::begin(const SurfaceTransitionPlan& plan,
                                                  const SurfacePresentationValues& currentPresentation,
                                                  SurfaceMotionPreference motion) {
    // Advanced before the transaction is built, so the new one carries the latest token and the
    // one before it stops being current.
    latestToken += 1; // unsigned: wraps at the limit
    double duration = 0;
    if (motion == SurfaceMotionPreference::standard && !plan.path.empty()) {
        duration = plan.path.size() == 1 ? kSingleStepDuration : kMultiStepDuration;
    }
    return {latestToken, plan, currentPresentation, SurfacePresentationCatalog::target(plan.result), motion, duration};
}

std::optional<SurfacePresentationValues>
SurfaceMorphEngine::settledPresentation(const SurfaceMorphTransaction& transaction) const {
    if (!isCurrent(transaction)) return std::nullopt;
    return transaction.target;
}

SurfacePresentationValues SurfaceMorphEngine::presentation(const SurfaceMorphTransaction& transaction,
                                                           double progress) noexcept {
    // Checked before progress is looked at, so even progress 0 gives the target, not the starting
    // look.
    if (transaction.motion == SurfaceMotionPreference::reduceMotion) return transaction.target;
    return SurfacePresentationInterpolator::interpolate(transaction.from, transaction.target, progress);
}

} // namespace tessory::boundary
