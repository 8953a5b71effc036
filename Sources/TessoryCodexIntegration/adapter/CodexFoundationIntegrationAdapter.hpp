#pragma once
// Presents the Codex host's compatibility health to the foundation's generic
// integration contracts: a declaration of the integration's capabilities and
// one safe, read-only observation, both fixed at construction.
//
// Construction refuses a health that does not belong to the manifest (another
// integration: identityMismatch; an invalid manifest, a foreign or missing
// binding, or a changed policy flag: corrupt) and passes on what the
// foundation constructors refuse. The observation carries no time, package-
// local provenance, unknown freshness and deferred availability: the health's
// own freshness, plugin version and provenance are not carried over.
//
// Never reads files or the clock. Immutable; shareable across threads.

#include "TessoryCodexIntegration/compatibility/CodexCompatibilityEvaluator.hpp"

#include "TessoryFoundation/seats/IntegrationAdapterContracts.hpp"

namespace tessory::codexintegration {

class CodexFoundationIntegrationAdapter final : public foundation::FoundationIntegrationAdapter {
public:
    // Throws foundation::IntegrationAdapterError.
    CodexFoundationIntegrationAdapter(const CodexCompatibilityManifest& manifest,
                                      const CodexCompatibilityHealth& health);

    const foundation::IntegrationAdapterDeclaration& declaration() const override { return declaration_; }
    // A copy of the stored observation; never fails.
    foundation::IntegrationSafeObservation observe() override { return observation_; }

    static foundation::IntegrationCapabilityMaturity translate(CodexCapabilityMaturity maturity) noexcept;
    static foundation::IntegrationCompatibilityState compatibilityOf(CodexCompatibilityHealthState state) noexcept;
    static foundation::IntegrationHealthState healthOf(CodexCompatibilityHealthState state) noexcept;

private:
    foundation::IntegrationAdapterDeclaration declaration_;
    foundation::IntegrationSafeObservation observation_;
};

} // namespace tessory::codexintegration
