/*
 * Ties each domain to a fixed text, through RawValueTable, and to one owning component, through a
 * constexpr switch that needs no stored state. A new domain therefore has to be added in three
 * places: the enum, the table with its count, and owner.
 */
#pragma once
// The ten areas of responsibility of the foundation layer and, through
// FoundationAuthority::owner, the component that owns each.

#include "TessoryFoundation/FoundationComponent.hpp"

namespace tessory::foundation {

enum class FoundationDomain {
    identity,
    projectContext,
    persistence,
    eventReceipt,
    integrationEvidence,
    collaborationPolicy,
    executionPlacement,
    runtimeEffect,
    surfaceProjection,
    hostPackaging,
};

template <>
struct RawValueTable<FoundationDomain> {
    static constexpr std::array<std::pair<FoundationDomain, std::string_view>, 10> entries{{
        {FoundationDomain::identity, "identity"},
        {FoundationDomain::projectContext, "project_context"},
        {FoundationDomain::persistence, "persistence"},
        {FoundationDomain::eventReceipt, "event_receipt"},
        {FoundationDomain::integrationEvidence, "integration_evidence"},
        {FoundationDomain::collaborationPolicy, "collaboration_policy"},
        {FoundationDomain::executionPlacement, "execution_placement"},
        {FoundationDomain::runtimeEffect, "runtime_effect"},
        {FoundationDomain::surfaceProjection, "surface_projection"},
        {FoundationDomain::hostPackaging, "host_packaging"},
    }};
};

namespace FoundationAuthority {

// Five domains belong to foundation and the other five to one component each; executionPlacement,
// for instance, is foundation's and not runtime's.
constexpr FoundationComponent owner(FoundationDomain domain) noexcept {
    // There is no default label, so compilers that check enum switches can warn when a new domain
    // has no case.
    switch (domain) {
    case FoundationDomain::identity:
    case FoundationDomain::projectContext:
    case FoundationDomain::persistence:
    case FoundationDomain::eventReceipt:
    case FoundationDomain::executionPlacement: return FoundationComponent::foundation;
    case FoundationDomain::integrationEvidence: return FoundationComponent::integrationAdapter;
    case FoundationDomain::collaborationPolicy: return FoundationComponent::collaboration;
    case FoundationDomain::runtimeEffect: return FoundationComponent::runtime;
    case FoundationDomain::surfaceProjection: return FoundationComponent::surfaceProjection;
    case FoundationDomain::hostPackaging: return FoundationComponent::hostArtifact;
    }
    // Reached only by a value outside the enumerators, such as static_cast<FoundationDomain>(10);
    // it too is given to foundation.
    return FoundationComponent::foundation;
}

} // namespace FoundationAuthority

} // namespace tessory::foundation
