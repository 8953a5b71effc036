/*
 * Turns an observation into a health by a fixed order of checks, and a health into the projection.
 * evaluate() starts from an unknown health and fills in verdict, versions and freshness only when
 * both inputs pass their validity checks and the observation is trusted input. The manifest's
 * canonical binding travels inside the health, and make() compares it with the binding of the
 * manifest it is handed, so both steps need manifests with the same binding. The two toJson
 * methods write values already decided and judge nothing.
 */
#include "TessoryCodexIntegration/compatibility/CodexCompatibilityEvaluator.hpp"

#include "TessoryCodexIntegration/compatibility/CodexCapabilityDeclaration.hpp"

namespace tessory::codexintegration {

namespace {

using CompatibilityEvaluatorState = CodexCompatibilityHealthState;

constexpr std::string_view kUnknownText = "unknown";
// Shown for an accepted health whose provenance names no source record; a refused pair shows the
// unavailable text instead.
constexpr std::string_view kDefaultSource = "codex.fixed-candidates";
constexpr std::string_view kUnavailableSource = "unavailable";

// Rows 7 to 10: the version judged by range and preferred version.
CompatibilityEvaluatorState judgeVersion(const CodexCompatibilityManifest& manifest, const std::string& versionText) {
    // Text that does not parse as a version is unknown rather than incompatible, because nothing
    // can be said about its range.
    const auto version = CodexSemanticVersion::parsing(versionText);
    if (!version) return CompatibilityEvaluatorState::unknown;
    // The range comes before the preferred version, so a plugin that is too old is incompatible,
    // not merely updatable. With the range 0.2.4 up to but excluding 0.3.0 and 0.2.7 preferred:
    // 0.2.3 is incompatible, 0.2.5 is updateAvailable, 0.2.9 is compatible and 0.3.0 is
    // incompatible.
    if (!manifest.requiredPluginRange().contains(*version)) return CompatibilityEvaluatorState::incompatible;
    if (*version < manifest.preferredPluginVersion()) return CompatibilityEvaluatorState::updateAvailable;
    return CompatibilityEvaluatorState::compatible;
}

// The first matching check decides, so the order is part of the result: a degraded discovery hides
// everything else, even a host that was not found.
CompatibilityEvaluatorState verdict(const CodexCompatibilityManifest& manifest, const CodexCompatibilityObservation& observation) {
    if (observation.discoveryDegraded()) return CompatibilityEvaluatorState::degraded;
    if (!observation.hostFound()) return CompatibilityEvaluatorState::missing;
    // An observation without a bundle identifier compares unequal to the manifest's text and is
    // incompatible too.
    if (observation.hostBundleIdentifier() != manifest.officialHostBundleIdentifier()) return CompatibilityEvaluatorState::incompatible;
    const auto& version = observation.observedPluginVersion();
    const auto& expectation = manifest.integrityExpectation();
    // The expected digest describes one version only, so it is compared only when the observed
    // text is exactly that version. With an expectation for 0.2.7, an observed 0.2.8 skips this
    // block and is judged by range alone.
    if (expectation && version && *version == expectation->version().description()) {
        const auto& digest = observation.observedPluginManifestDigest();
        if (!digest) return CompatibilityEvaluatorState::unknown;
        if (*digest != expectation->metadata().digest()) return CompatibilityEvaluatorState::integrityMismatch;
        return judgeVersion(manifest, *version);
    }
    // A found host without a plugin version gives the same state as an absent host.
    if (!version) return CompatibilityEvaluatorState::missing;
    return judgeVersion(manifest, *version);
}

} // namespace

CodexCompatibilityHealth CodexCompatibilityEvaluator::evaluate(const CodexCompatibilityManifest& manifest,
                                                               const CodexCompatibilityObservation& observation,
                                                               foundation::FoundationDate now) {
    // isValidPendingEvidence() does not look at the trust origin, so it is tested here separately.
    const bool trusted = manifest.isValid() && observation.isValidPendingEvidence() &&
        observation.trustOrigin() == CodexCompatibilityObservation::TrustOrigin::trustedInput;
    // Taken before the trust check, so a health refused only because of its observation still
    // carries the valid manifest's binding. make() then accepts it and shows state unknown beside
    // the manifest's capabilities.
    const auto binding = manifest.canonicalBinding();
    // The four policy flags are left out on purpose of this list and take their member defaults,
    // which make() later requires.
    CodexCompatibilityHealth health{
        .integrationID = CodexCompatibilityManifest::defaultIntegrationID(),
        .state = CompatibilityEvaluatorState::unknown,
        .observedPluginVersion = std::nullopt,
        .preferredPluginVersion = std::string(kUnknownText),
        .freshness = CodexObservationFreshness::unknown,
        .provenance = observation.provenance(),
        .acceptedManifestBinding = binding ? *binding : std::string(kCodexInvalidManifestBinding),
    };
    if (!trusted) return health;
    health.integrationID = manifest.integrationID();
    health.state = verdict(manifest, observation);
    health.observedPluginVersion = observation.observedPluginVersion();
    health.preferredPluginVersion = manifest.preferredPluginVersion().description();
    // Freshness stands beside the state and never changes it: verdict() does not read the
    // observation time, so an old observation can still be compatible.
    health.freshness = deriveFreshness(observation.observedAt(), now, kCodexEvidenceFreshnessWindowSeconds);
    return health;
}

nlohmann::ordered_json CodexCompatibilityHealth::toJson() const {
    auto object = nlohmann::ordered_json::object();
    object["integrationID"] = integrationID.rawValue();
    object["state"] = std::string(platform::toRaw(state));
    // The key is left out when no version was observed, whereas the projection writes "unknown" in
    // its place.
    if (observedPluginVersion) object["observedPluginVersion"] = *observedPluginVersion;
    object["preferredPluginVersion"] = preferredPluginVersion;
    object["freshness"] = std::string(platform::toRaw(freshness));
    object["provenance"] = CodexStrictRecords::encodeProvenance(provenance);
    object["installRequiresExplicitConfirmation"] = installRequiresExplicitConfirmation;
    object["upgradeRequiresExplicitConfirmation"] = upgradeRequiresExplicitConfirmation;
    object["liveCallbackEnabled"] = liveCallbackEnabled;
    object["accountMutationEnabled"] = accountMutationEnabled;
    return object;
}

CodexCompatibilityProjection CodexCompatibilityProjection::make(const CodexCompatibilityHealth& health,
                                                                const CodexCompatibilityManifest& manifest) {
    const auto binding = manifest.canonicalBinding();
    // The binding is tested first because the later comparison dereferences it. An invalid
    // manifest has none, so a health marked "invalid-manifest" is refused along with it.
    const bool accepted = binding && health.integrationID == manifest.integrationID() &&
        health.acceptedManifestBinding == *binding && health.installRequiresExplicitConfirmation &&
        health.upgradeRequiresExplicitConfirmation && !health.liveCallbackEnabled && !health.accountMutationEnabled;
    if (!accepted) {
        return CodexCompatibilityProjection{
            .integrationID = CodexCompatibilityManifest::defaultIntegrationID(),
            .health = CompatibilityEvaluatorState::unknown,
            .observedVersion = std::string(kUnknownText),
            .preferredVersion = std::string(kUnknownText),
            .freshness = CodexObservationFreshness::unknown,
            .capabilityMaturity = {},
            .source = std::string(kUnavailableSource),
        };
    }
    std::map<std::string, CodexCapabilityMaturity> maturity;
    // The map sorts by id, so the encoded order is alphabetical, with account-mutation first, and
    // not the manifest's order.
    for (const auto& capability : manifest.capabilities()) maturity.emplace(capability.id(), capability.maturity());
    const auto& source = health.provenance.sourceRecordID();
    return CodexCompatibilityProjection{
        .integrationID = health.integrationID,
        .health = health.state,
        .observedVersion = health.observedPluginVersion.value_or(std::string(kUnknownText)),
        .preferredVersion = health.preferredPluginVersion,
        .freshness = health.freshness,
        .capabilityMaturity = std::move(maturity),
        .source = source ? *source : std::string(kDefaultSource),
    };
}

nlohmann::ordered_json CodexCompatibilityProjection::toJson() const {
    // Made as an explicit object so that the empty map of a refused projection is written as {}
    // and not as null.
    auto maturity = nlohmann::ordered_json::object();
    for (const auto& [id, level] : capabilityMaturity) maturity[id] = std::string(platform::toRaw(level));
    return nlohmann::ordered_json{
        {"integrationID", integrationID.rawValue()},
        {"health", std::string(platform::toRaw(health))},
        {"observedVersion", observedVersion},
        {"preferredVersion", preferredVersion},
        {"freshness", std::string(platform::toRaw(freshness))},
        {"capabilityMaturity", std::move(maturity)},
        {"source", source},
        {"canInstall", canInstall},
        {"canUpgrade", canUpgrade},
        {"canMutateAccount", canMutateAccount},
        {"canUseLiveCallback", canUseLiveCallback},
    };
}

} // namespace tessory::codexintegration
