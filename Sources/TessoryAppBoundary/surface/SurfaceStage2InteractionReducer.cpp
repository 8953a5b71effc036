/*
 * Maps one event at one stage to the step that should follow, keeping nothing between calls. The
 * result only describes the step and the origin to pass on; carrying it out is left to the caller.
 */
#include "TessoryAppBoundary/surface/SurfaceStage2InteractionReducer.hpp"

namespace tessory::boundary {

std::ostream& operator<<(std::ostream& stream, const SurfaceStage2InteractionStep& step) {
    switch (step.kind()) {
    case SurfaceStage2InteractionStep::Kind::enterStage:
        return stream << "enterStage(" << platform::toRaw(step.stage().value_or(VisibleSurfaceStage::presence)) << ")";
    case SurfaceStage2InteractionStep::Kind::noStep: return stream << "noStep";
    case SurfaceStage2InteractionStep::Kind::completeContentTransition: return stream << "completeContentTransition";
    }
    return stream;
}

std::ostream& operator<<(std::ostream& stream, const SurfaceStage2InteractionResult& result) {
    // The hover effect prints as 0 or 1 unless the stream has boolalpha set.
    return stream << "SurfaceStage2InteractionResult(hoverEffect: " << result.hoverEffect << ", step: " << result.step
                  << ", requestOrigin: " << platform::toRaw(result.requestOrigin) << ")";
}

// The answer depends on the event and the stage alone; the hover flag passed in is ignored.
SurfaceStage2InteractionResult SurfaceStage2InteractionReducer::reduce(SurfaceStage2InteractionEvent event,
                                                                       SurfaceStage stage,
                                                                       bool /*hoverEffectActive*/) noexcept {
    using Origin = PreviewSurfaceInteractionOrigin;
    using Step = SurfaceStage2InteractionStep;
    // False for hidden as well as for the control centre, so neither hover nor click brings back a
    // hidden surface.
    const bool compactVisible = stage == SurfaceStage::presence || stage == SurfaceStage::quick;
    const auto enter = [](VisibleSurfaceStage target, Origin origin) {
        return SurfaceStage2InteractionResult{false, Step::enterStage(target), origin};
    };
    const SurfaceStage2InteractionResult nothing{false, Step::noStep(), Origin::pointerHover};

    switch (event) {
    case SurfaceStage2InteractionEvent::hoverEntered:
        return compactVisible ? enter(VisibleSurfaceStage::controlCenter, Origin::pointerHover) : nothing;
    case SurfaceStage2InteractionEvent::hoverExited:
        // Presence is already the target and a hidden surface must not appear because the pointer
        // left, so both give no step.
        if (stage == SurfaceStage::quick || stage == SurfaceStage::controlCenter) {
            return enter(VisibleSurfaceStage::presence, Origin::pointerHover);
        }
        return nothing;
    case SurfaceStage2InteractionEvent::shellSingleClick:
    // If a first click has already moved the stage to the control centre, the double click that
    // follows gives no step.
    case SurfaceStage2InteractionEvent::shellDoubleClick:
        return compactVisible ? enter(VisibleSurfaceStage::controlCenter, Origin::shellSingleClick) : nothing;
    case SurfaceStage2InteractionEvent::escape:
    case SurfaceStage2InteractionEvent::resignKey: return nothing;
    // The stage is not looked at, so the completion is passed on even while hidden.
    case SurfaceStage2InteractionEvent::transitionCompleted:
        return {false, Step::completeContentTransition(), Origin::pointerHover};
    }
    return nothing;
}

} // namespace tessory::boundary
