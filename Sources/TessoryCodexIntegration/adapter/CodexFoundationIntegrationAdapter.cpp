#include "TessoryCodexIntegration/adapter/CodexFoundationIntegrationAdapter.hpp"

namespace tessory::codexintegration {

namespace {

using foundation::IntegrationAdapterError;
using CodexFoundationIntegrationAdapterState = CodexCompatibilityHealthState;

// Refuses a pair that does not belong together or has lost the fixed policy.
void checkPair(const CodexCompatibilityManifest& manifest, const CodexCompatibilityHealth& health) {
    if (manifest.integrationID() != health.integrationID) {
        throw IntegrationAdapterError(IntegrationAdapterError::Case::identityMismatch);
    }
    if (!manifest.isValid()) throw IntegrationAdapterError(IntegrationAdapterError::Case::corrupt);
    const auto binding = manifest.canonicalBinding();
    if (!binding || health.acceptedManifestBinding != *binding) {
        throw IntegrationAdapterError(IntegrationAdapterError::Case::corrupt);
    }
    if (!health.installRequiresExplicitConfirmation || !health.upgradeRequiresExplicitConfirmation ||
        health.liveCallbackEnabled || health.accountMutationEnabled) {
        throw IntegrationAdapterError(IntegrationAdapterError::Case::corrupt);
    }
}

// Checks the pair first, so nothing is built for a refused one.
foundation::IntegrationAdapterDeclaration declarationOf(const CodexCompatibilityManifest& manifest,
                                                        const CodexCompatibilityHealth& health) {
    checkPair(manifest, health);
    std::vector<foundation::IntegrationCapabilityDescriptor> descriptors;
    for (const auto& capability : manifest.capabilities()) {
        descriptors.push_back(foundation::IntegrationCapabilityDescriptor::make(
            capability.id(), CodexFoundationIntegrationAdapter::translate(capability.maturity())));
    }
    return foundation::IntegrationAdapterDeclaration::make(1, manifest.integrationID(), std::move(descriptors));
}

foundation::IntegrationSafeObservation observationOf(const CodexCompatibilityHealth& health) {
    return foundation::IntegrationSafeObservation::make(
        1, health.integrationID, std::nullopt, foundation::IntegrationEvidenceProvenance::packageLocal,
        foundation::IntegrationObservationFreshness::unknown,
        CodexFoundationIntegrationAdapter::compatibilityOf(health.state),
        foundation::IntegrationAvailabilityState::deferred, CodexFoundationIntegrationAdapter::healthOf(health.state));
}

} // namespace

CodexFoundationIntegrationAdapter::CodexFoundationIntegrationAdapter(const CodexCompatibilityManifest& manifest,
                                                                     const CodexCompatibilityHealth& health)
    : declaration_(declarationOf(manifest, health)), observation_(observationOf(health)) {}

foundation::IntegrationCapabilityMaturity
CodexFoundationIntegrationAdapter::translate(CodexCapabilityMaturity maturity) noexcept {
    switch (maturity) {
    case CodexCapabilityMaturity::ready: return foundation::IntegrationCapabilityMaturity::available;
    case CodexCapabilityMaturity::preview: return foundation::IntegrationCapabilityMaturity::preview;
    case CodexCapabilityMaturity::planned: return foundation::IntegrationCapabilityMaturity::planned;
    case CodexCapabilityMaturity::deferred: return foundation::IntegrationCapabilityMaturity::deferred;
    }
    return foundation::IntegrationCapabilityMaturity::deferred;
}

foundation::IntegrationCompatibilityState
CodexFoundationIntegrationAdapter::compatibilityOf(CodexCompatibilityHealthState state) noexcept {
    using Compatibility = foundation::IntegrationCompatibilityState;
    switch (state) {
    case CodexFoundationIntegrationAdapterState::missing: return Compatibility::unavailable;
    case CodexFoundationIntegrationAdapterState::compatible: return Compatibility::compatible;
    case CodexFoundationIntegrationAdapterState::updateAvailable: return Compatibility::compatible;
    case CodexFoundationIntegrationAdapterState::incompatible: return Compatibility::futureUnsupported;
    case CodexFoundationIntegrationAdapterState::integrityMismatch: return Compatibility::futureUnsupported;
    case CodexFoundationIntegrationAdapterState::unknown: return Compatibility::unknown;
    case CodexFoundationIntegrationAdapterState::unavailable: return Compatibility::unavailable;
    case CodexFoundationIntegrationAdapterState::degraded: return Compatibility::degraded;
    }
    return Compatibility::unknown;
}

foundation::IntegrationHealthState
CodexFoundationIntegrationAdapter::healthOf(CodexCompatibilityHealthState state) noexcept {
    using Health = foundation::IntegrationHealthState;
    switch (state) {
    case CodexFoundationIntegrationAdapterState::missing: return Health::unavailable;
    case CodexFoundationIntegrationAdapterState::compatible: return Health::healthy;
    case CodexFoundationIntegrationAdapterState::updateAvailable: return Health::degraded;
    case CodexFoundationIntegrationAdapterState::incompatible: return Health::futureUnsupported;
    case CodexFoundationIntegrationAdapterState::integrityMismatch: return Health::futureUnsupported;
    case CodexFoundationIntegrationAdapterState::unknown: return Health::unknown;
    case CodexFoundationIntegrationAdapterState::unavailable: return Health::unavailable;
    case CodexFoundationIntegrationAdapterState::degraded: return Health::degraded;
    }
    return Health::unknown;
}

} // namespace tessory::codexintegration
