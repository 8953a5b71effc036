/*
 * Copies an envelope's channel, identity and root into display strings, joining paired parts with
 * a middle dot, so a projection holds its own text and does not depend on the envelope afterwards.
 */
#include "TessoryAppBoundary/codec/TessoryBoundaryProjection.hpp"

namespace tessory::boundary {

TessoryBoundaryProjection::TessoryBoundaryProjection(const TessoryBoundaryEnvelope& envelope)
    : channelLabel(toRaw(envelope.identity().channel)),
      namespaceSummary(envelope.identity().bundleIdentifier + " \u00B7 " + envelope.identity().applicationSupportLabel),
      syntheticRootSummary(envelope.syntheticRoot().displayLabel()),
      // The flags are constant false, so the text never varies.
      honestySummary("wouldWrite false \u00B7 realPathResolved false") {}

const TessoryBoundaryProjection& TessoryBoundaryProjection::preview() {
    // Built on the first call; later calls return the same object.
    static const TessoryBoundaryProjection projection(
        TessoryBoundaryEnvelope(TessoryIdentityChannel::preview, SyntheticRoot::projectionFixture()));
    return projection;
}

} // namespace tessory::boundary
