/*
 * Gives each domain a text form and an owning component, both usable in constant expressions. The
 * enum is the key to both, so a new domain needs a row in the raw-value table and a case in the
 * owner switch. Neither mapping depends on the enumerators' order.
 */
#pragma once
// The ten areas of responsibility of the foundation layer and, through
// FoundationAuthority::owner, the component that owns each.

#include "TessoryFoundation/records/FoundationComponent.hpp"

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

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::FoundationDomain> {
    // The size is fixed at ten and must grow together with the rows.
    static constexpr std::array<std::pair<foundation::FoundationDomain, std::string_view>, 10> entries{{
        {foundation::FoundationDomain::identity, "identity"},
        {foundation::FoundationDomain::projectContext, "project_context"},
        {foundation::FoundationDomain::persistence, "persistence"},
        {foundation::FoundationDomain::eventReceipt, "event_receipt"},
        {foundation::FoundationDomain::integrationEvidence, "integration_evidence"},
        {foundation::FoundationDomain::collaborationPolicy, "collaboration_policy"},
        {foundation::FoundationDomain::executionPlacement, "execution_placement"},
        {foundation::FoundationDomain::runtimeEffect, "runtime_effect"},
        {foundation::FoundationDomain::surfaceProjection, "surface_projection"},
        {foundation::FoundationDomain::hostPackaging, "host_packaging"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

namespace FoundationAuthority {

// Several domains share an owner, so the mapping cannot be inverted: executionPlacement belongs to
// foundation, while runtimeEffect belongs to runtime. The switch has no default, which lets
// compilers warn about an enumerator without a case.
constexpr FoundationComponent owner(FoundationDomain domain) noexcept {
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
    // Reached for a value that matches no case, such as an integer cast to the enum. Without this
    // return, running off the end of the function would be undefined behaviour.
    return FoundationComponent::foundation;
}

} // namespace FoundationAuthority

} // namespace tessory::foundation
