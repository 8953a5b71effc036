/*
 * Keeps one table of descriptors for the visible stages and answers lookups by stage or by state
 * with references into it. The containment check runs over the same table, or over a list the
 * caller supplies.
 */
#include "TessoryAppBoundary/surface/SurfaceTargetCatalog.hpp"

#include <cmath>

namespace tessory::boundary {

// Finiteness is tested separately because an infinite width would pass the test above 0. The
// opacity needs no such test: NaN and both infinities fail its range.
bool SurfaceTargetDescriptor::isValid() const noexcept {
    return std::isfinite(bounds.x) && std::isfinite(bounds.y) && std::isfinite(bounds.width) &&
        std::isfinite(bounds.height) && bounds.width > 0 && bounds.height > 0 && std::isfinite(cornerRadius) &&
        cornerRadius >= 0 && shellOpacity >= 0 && shellOpacity <= 1;
}

// Each x is minus half the width, as -180 for 360, so a changed width needs a changed x. The order
// must match the fixed indices used by the lookup by stage.
const std::vector<SurfaceTargetDescriptor>& SurfaceTargetCatalog::orderedVisibleDescriptors() {
    // Every stage is centred on the anchor and shares the top edge; each larger
    // stage adds a content layer.
    static const std::vector<SurfaceTargetDescriptor> descriptors = {
        {VisibleSurfaceStage::presence,
         {-120, 0, 240, 64},
         SurfaceSyntheticAnchor::syntheticTopCenter,
         20,
         1,
         1,
         {true, false, false}},
        {VisibleSurfaceStage::quick,
         {-180, 0, 360, 144},
         SurfaceSyntheticAnchor::syntheticTopCenter,
         22,
         2,
         1,
         {true, true, false}},
        {VisibleSurfaceStage::controlCenter,
         {-260, 0, 520, 280},
         SurfaceSyntheticAnchor::syntheticTopCenter,
         24,
         3,
         1,
         {true, true, true}},
    };
    return descriptors;
}

const SurfaceTargetDescriptor& SurfaceTargetCatalog::descriptor(VisibleSurfaceStage stage) {
    const auto& descriptors = orderedVisibleDescriptors();
    switch (stage) {
    case VisibleSurfaceStage::presence: return descriptors[0];
    case VisibleSurfaceStage::quick: return descriptors[1];
    case VisibleSurfaceStage::controlCenter: return descriptors[2];
    }
    return descriptors[0];
}

const SurfaceTargetDescriptor& SurfaceTargetCatalog::descriptor(const PreviewSurfaceState& state) {
    // A hidden state that remembers quick therefore gets the 360 by 144 descriptor.
    return descriptor(visibleStage(state.stage).value_or(state.lastVisibleStage));
}

bool SurfaceTargetCatalog::satisfiesContainmentInvariants() {
    return satisfiesContainmentInvariants(orderedVisibleDescriptors());
}

bool SurfaceTargetCatalog::satisfiesContainmentInvariants(const std::vector<SurfaceTargetDescriptor>& descriptors) {
    if (descriptors.size() != 3) return false;
    // Comparing neighbours is enough, since containment carries over: presence spans x from -120
    // to 120, quick from -180 to 180, the control centre from -260 to 260. Equal bounds also pass.
    for (std::size_t index = 1; index < descriptors.size(); ++index) {
        if (!descriptors[index].bounds.contains(descriptors[index - 1].bounds)) return false;
    }
    return true;
}

} // namespace tessory::boundary
