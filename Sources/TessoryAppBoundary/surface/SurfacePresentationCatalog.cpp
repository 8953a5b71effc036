/*
 * Builds the look of a state from two catalogues and blends two such looks for a morph. Geometry,
 * corner radius, layout priority and opacities come from the target descriptor, while the hit-test
 * and accessibility flags come from the interaction policy. Both target and interpolate fill a
 * fresh value field by field, so a new field has to be set in each of them or it keeps its default
 * there.
 */
#include "TessoryAppBoundary/surface/SurfacePresentationCatalog.hpp"

#include "TessoryAppBoundary/surface/SurfaceInteractionCatalog.hpp"

#include <cmath>

namespace tessory::boundary {

std::array<double, 10> SurfacePresentationValues::numericValues() const noexcept {
    // The stream operator prints these without names, so their order is the only key to its
    // output.
    return {bounds.x,       bounds.y,     bounds.width,        bounds.height,        cornerRadius,
            layoutPriority, shellOpacity, levelSummaryOpacity, statusSummaryOpacity, detailSlotOpacity};
}

std::ostream& operator<<(std::ostream& stream, const SurfacePresentationValues& values) {
    stream << "SurfacePresentationValues(";
    const auto numbers = values.numericValues();
    for (std::size_t index = 0; index < numbers.size(); ++index) stream << (index == 0 ? "" : ", ") << numbers[index];
    return stream << ", hitTest: " << values.isHitTestEnabled << ", accessibility: " << values.isAccessibilityVisible
                  << ")";
}

SurfacePresentationValues SurfacePresentationCatalog::target(const PreviewSurfaceState& state) {
    const SurfaceTargetDescriptor& descriptor = SurfaceTargetCatalog::descriptor(state);
    const SurfaceInteractionPolicy policy = SurfaceInteractionCatalog::policy(state);
    const bool shown = state.stage != SurfaceStage::hidden;
    // Hidden zeroes each layer whatever the descriptor includes, while the bounds and corner
    // radius below are still taken from the descriptor.
    const auto layer = [shown](bool included) { return shown && included ? 1.0 : 0.0; };

    SurfacePresentationValues values;
    values.bounds = descriptor.bounds;
    values.cornerRadius = descriptor.cornerRadius;
    values.layoutPriority = static_cast<double>(descriptor.layoutPriority);
    values.shellOpacity = shown ? descriptor.shellOpacity : 0.0;
    values.levelSummaryOpacity = layer(descriptor.contentVisibility.levelSummary);
    values.statusSummaryOpacity = layer(descriptor.contentVisibility.statusSummary);
    values.detailSlotOpacity = layer(descriptor.contentVisibility.detailSlot);
    values.isHitTestEnabled = policy.isHitTestEnabled;
    values.isAccessibilityVisible = policy.isAccessibilityVisible;
    return values;
}

SurfacePresentationValues SurfacePresentationInterpolator::interpolate(const SurfacePresentationValues& from,
                                                                       const SurfacePresentationValues& to,
                                                                       double progress) noexcept {
    // Tested first because ordered comparisons with NaN are false, so it would otherwise reach the
    // mixing below and spread to the numbers.
    if (std::isnan(progress)) return to;
    if (progress <= 0) return from;
    // The ends return the given looks exactly, without rounding, and with their own flags.
    if (progress >= 1) return to;
    const auto mix = [progress](double start, double end) { return start + (end - start) * progress; };
    SurfacePresentationValues values;
    // At progress 0.25 a width going from 200 to 400 is 200 + 200 * 0.25 = 250.
    values.bounds = {mix(from.bounds.x, to.bounds.x), mix(from.bounds.y, to.bounds.y),
                     mix(from.bounds.width, to.bounds.width), mix(from.bounds.height, to.bounds.height)};
    values.cornerRadius = mix(from.cornerRadius, to.cornerRadius);
    values.layoutPriority = mix(from.layoutPriority, to.layoutPriority);
    values.shellOpacity = mix(from.shellOpacity, to.shellOpacity);
    values.levelSummaryOpacity = mix(from.levelSummaryOpacity, to.levelSummaryOpacity);
    values.statusSummaryOpacity = mix(from.statusSummaryOpacity, to.statusSummaryOpacity);
    values.detailSlotOpacity = mix(from.detailSlotOpacity, to.detailSlotOpacity);
    // No hits and no accessibility while a morph into or out of hidden runs.
    values.isHitTestEnabled = from.isHitTestEnabled && to.isHitTestEnabled;
    values.isAccessibilityVisible = from.isAccessibilityVisible && to.isAccessibilityVisible;
    return values;
}

} // namespace tessory::boundary
