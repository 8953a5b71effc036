/*
 * Names the components and gives each a text form, used as a record's provenance producer and as
 * the answer of FoundationAuthority::owner.
 */
#pragma once
// The component that produced a record revision or owns a domain.

#include "TessoryPlatform/base/RawValueEnum.hpp"

namespace tessory::foundation {

enum class FoundationComponent {
    foundation,
    integrationAdapter,
    collaboration,
    runtime,
    surfaceProjection,
    hostArtifact,
};

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::FoundationComponent> {
    // Record files hold this text, not the enumerator's number, so enumerators may be reordered.
    // Changing a string makes decodeRawEnum refuse records written with the old one.
    static constexpr std::array<std::pair<foundation::FoundationComponent, std::string_view>, 6> entries{{
        {foundation::FoundationComponent::foundation, "foundation"},
        {foundation::FoundationComponent::integrationAdapter, "integration_adapter"},
        {foundation::FoundationComponent::collaboration, "collaboration"},
        {foundation::FoundationComponent::runtime, "runtime"},
        {foundation::FoundationComponent::surfaceProjection, "surface_projection"},
        {foundation::FoundationComponent::hostArtifact, "host_artifact"},
    }};
};

} // namespace tessory::platform
