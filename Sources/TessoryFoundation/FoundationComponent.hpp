/*
 * Gives each component a fixed snake_case text through a RawValueTable specialization, so the
 * enumerators can be renamed without changing that text.
 */
#pragma once
// The component that produced a record revision or owns a domain.

#include "TessoryFoundation/RawValueEnum.hpp"

namespace tessory::foundation {

enum class FoundationComponent {
    foundation,
    integrationAdapter,
    collaboration,
    runtime,
    surfaceProjection,
    hostArtifact,
};

// A new component needs its own pair and a higher count; a pair beyond the sixth does not compile.
template <>
struct RawValueTable<FoundationComponent> {
    static constexpr std::array<std::pair<FoundationComponent, std::string_view>, 6> entries{{
        {FoundationComponent::foundation, "foundation"},
        {FoundationComponent::integrationAdapter, "integration_adapter"},
        {FoundationComponent::collaboration, "collaboration"},
        {FoundationComponent::runtime, "runtime"},
        {FoundationComponent::surfaceProjection, "surface_projection"},
        {FoundationComponent::hostArtifact, "host_artifact"},
    }};
};

} // namespace tessory::foundation
