#pragma once
// Four short display texts of a boundary envelope: its channel, the namespace
// it occupies, where its synthetic root points and what its honesty invariants
// say. No checks of its own: an envelope is valid by construction.
// Immutable; `preview()` is built once, thread-safely.

#include "TessoryAppBoundary/codec/TessoryBoundaryEnvelope.hpp"

#include <string>

namespace tessory::boundary {

struct TessoryBoundaryProjection {
    std::string channelLabel;
    // Bundle identifier, " · ", application support label.
    std::string namespaceSummary;
    std::string syntheticRootSummary;
    std::string honestySummary;

    explicit TessoryBoundaryProjection(const TessoryBoundaryEnvelope& envelope);

    // The projection of the preview channel's envelope over the projection
    // fixture root; the shell shows it.
    static const TessoryBoundaryProjection& preview();

    friend bool operator==(const TessoryBoundaryProjection&, const TessoryBoundaryProjection&) = default;
};

} // namespace tessory::boundary
