#pragma once
// Judges what discovery observed against the built-in manifest, and turns the
// verdict into the flat projection the panel shows.
//
// Read-only by construction: every health says installing and upgrading need
// explicit confirmation and that the live callback and account changes are
// off, and every projection offers nothing to install, upgrade, change or call
// back. Evidence is taken at its word only when the manifest is valid and the
// observation is well-formed trusted input; anything else is judged unknown
// against the default integration.
//
// Pure functions of their arguments (no files, no clock, no settings); never
// fail; any thread.

#include "TessoryCodexIntegration/compatibility/CodexCompatibilityManifest.hpp"
#include "TessoryCodexIntegration/compatibility/CodexCompatibilityObservation.hpp"

#include "TessoryFoundation/records/FoundationDate.hpp"

#include <map>
#include <optional>
#include <string>

namespace tessory::codexintegration {

struct CodexCompatibilityHealth {
    CodexIntegrationID integrationID;
    CodexCompatibilityHealthState state;
    std::optional<std::string> observedPluginVersion;
    std::string preferredPluginVersion;
    CodexObservationFreshness freshness;
    foundation::RecordProvenance provenance;
    bool installRequiresExplicitConfirmation = true;
    bool upgradeRequiresExplicitConfirmation = true;
    bool liveCallbackEnabled = false;
    bool accountMutationEnabled = false;
    // The manifest's canonical binding, or "invalid-manifest"; not encoded.
    std::string acceptedManifestBinding;

    friend bool operator==(const CodexCompatibilityHealth&, const CodexCompatibilityHealth&) = default;

    nlohmann::ordered_json toJson() const;
};

inline constexpr std::string_view kCodexInvalidManifestBinding = "invalid-manifest";

namespace CodexCompatibilityEvaluator {

CodexCompatibilityHealth evaluate(const CodexCompatibilityManifest& manifest,
                                  const CodexCompatibilityObservation& observation, foundation::FoundationDate now);

} // namespace CodexCompatibilityEvaluator

struct CodexCompatibilityProjection {
    CodexIntegrationID integrationID;
    CodexCompatibilityHealthState health;
    std::string observedVersion;
    std::string preferredVersion;
    CodexObservationFreshness freshness;
    std::map<std::string, CodexCapabilityMaturity> capabilityMaturity;
    std::string source;
    bool canInstall = false;
    bool canUpgrade = false;
    bool canMutateAccount = false;
    bool canUseLiveCallback = false;

    // A health that belongs to the manifest (same integration, same binding)
    // and carries the fixed policy is shown; any other pair gives the refused
    // projection: default integration, unknown, source "unavailable".
    static CodexCompatibilityProjection make(const CodexCompatibilityHealth& health,
                                             const CodexCompatibilityManifest& manifest);

    friend bool operator==(const CodexCompatibilityProjection&, const CodexCompatibilityProjection&) = default;

    nlohmann::ordered_json toJson() const;
};

} // namespace tessory::codexintegration
