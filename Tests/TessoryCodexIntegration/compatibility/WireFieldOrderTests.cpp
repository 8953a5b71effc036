// Every record of the host integration writes its keys in the order of its
// fields, optional members in their own place when present, nested records
// likewise.

#include "TessoryCodexIntegration/CodexIntegrationTestSupport.hpp"

#include "TessoryCodexIntegration/accounts/CodexAccountSessionSnapshot.hpp"
#include "TessoryCodexIntegration/accounts/CodexOfficialCurrentAccountEvidence.hpp"
#include "TessoryCodexIntegration/compatibility/CodexCompatibilityEvaluator.hpp"
#include "TessoryCodexIntegration/compatibility/CodexCompatibilityManifest.hpp"
#include "TessoryCodexIntegration/compatibility/CodexCompatibilityObservation.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tessory::codexintegration {
namespace {

using foundation::FoundationComponent;
using foundation::RecordProvenance;

// One fixed moment serves both as observation date and as reference time, so the ages are zero and
// nothing depends on the clock.
const auto kNow = foundation::dateFromMillisecondsSince1970(1'750'000'000'000);

// Takes the ordered JSON type, which lists keys as they were inserted. The plain nlohmann::json
// type would sort them and hide the very order under test. Keys of nested objects are not
// included, so nested records need rows of their own.
std::vector<std::string> keysOf(const nlohmann::ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

// All optional fields are set, because an absent one leaves no key behind and its place in the
// order would go untested.
CodexCompatibilityObservation fullObservation() {
    return CodexCompatibilityObservation({
        .hostFound = true,
        .hostBundleIdentifier = "var.erizoz.avodu",
        .hostVersion = "1.2025.1",
        .observedPluginVersion = "0.2.7",
        .observedPluginManifestDigest = std::string(64, 'b'),
        .observedAt = kNow,
        .provenance = RecordProvenance(FoundationComponent::integrationAdapter, "codex.fixed-candidates.v1"),
        .discoveryDegraded = false,
    });
}

// Each record is filled so that its optional members are written, then its top-level keys are
// compared with a literal list. A new, renamed or moved field in one of these records has to be
// entered in its row.
TEST(WireFieldOrderTests, EveryRecordWritesItsFieldsInOrder) {
    // The digest is what makes the integrityExpectation key appear, between provenance and
    // installPolicy.
    const auto manifest = CodexCompatibilityManifest::current(std::string(64, 'a'));
    // The written keys are not the names of the input: claimedActiveState goes out as activeState,
    // and freshness is written although it is not among the fields given. It belongs to the
    // arguments after them, the reference time and the window of 300.
    const auto subject = CodexSafeSubjectObservation::make(
        {.opaqueID = CodexOpaqueSubjectID::make("user-1"),
         .displayLabel = "Ada",
         .claimedActiveState = CodexObservedActiveState::active,
         .source = CodexAccountSessionEvidenceSource::officialAppServerAccountRead,
         .observedAt = kNow,
         .confidence = CodexEvidenceConfidence::high,
         .maturity = CodexCapabilityMaturity::preview},
        kNow, 300);
    // The record also writes a source key, which is not supplied here.
    const auto evidence = CodexOfficialCurrentAccountEvidence::make(
        {.safeLabel = "Ada", .authenticationModeLabel = "chatgpt", .planLabel = "plus", .observedAt = kNow});
    // The accepted binding is held by the health record but does not appear among its expected
    // keys. Reading it with * relies on the canonical manifest being valid, since canonicalBinding
    // is empty otherwise.
    const CodexCompatibilityHealth health{
        .integrationID = CodexCompatibilityManifest::defaultIntegrationID(),
        .state = CodexCompatibilityHealthState::compatible,
        .observedPluginVersion = "0.2.7",
        .preferredPluginVersion = "0.2.7",
        .freshness = CodexObservationFreshness::fresh,
        .provenance = RecordProvenance(FoundationComponent::integrationAdapter, "codex.fixed-candidates.v1"),
        .acceptedManifestBinding = *CodexCompatibilityManifest::current().canonicalBinding(),
    };

    // encode is a callable, so a record and a part nested in one can share the same loop.
    struct Row {
        const char* name;
        std::function<nlohmann::ordered_json()> encode;
        std::vector<std::string> keys;
    };
    // The lambdas refer to the objects above, which outlive the table. Those that pick out a
    // nested record index a temporary, but return the part by value, so nothing dangles once the
    // temporary is gone.
    const Row rows[] = {
        {"manifest with an integrity expectation", [&] { return manifest.toJson(); },
         {"manifestSchema", "integrationID", "officialHostBundleIdentifier", "officialHostCandidateNames",
          "adapterContractVersion", "requiredPluginRange", "preferredPluginVersion", "capabilities", "provenance",
          "integrityExpectation", "installPolicy", "upgradePolicy", "liveCallbackEnabled", "accountMutationEnabled"}},
        {"integrity expectation", [&] { return manifest.toJson()["integrityExpectation"]; },
         {"artifact", "version", "metadata"}},
        {"version range", [&] { return manifest.toJson()["requiredPluginRange"]; },
         {"minimumInclusive", "maximumExclusive"}},
        {"version", [&] { return manifest.toJson()["adapterContractVersion"]; }, {"major", "minor", "patch"}},
        {"observation with every optional field", [] { return fullObservation().toJson(); },
         {"hostFound", "hostBundleIdentifier", "hostVersion", "observedPluginVersion",
          "observedPluginManifestDigest", "observedAt", "provenance", "discoveryDegraded"}},
        {"health with an observed version", [&] { return health.toJson(); },
         {"integrationID", "state", "observedPluginVersion", "preferredPluginVersion", "freshness", "provenance",
          "installRequiresExplicitConfirmation", "upgradeRequiresExplicitConfirmation", "liveCallbackEnabled",
          "accountMutationEnabled"}},
        {"subject observation with identifier and date", [&] { return subject.toJson(); },
         {"opaqueID", "displayLabel", "activeState", "source", "observedAt", "freshness", "confidence", "maturity"}},
        {"current-account evidence with a plan", [&] { return evidence.toJson(); },
         {"safeLabel", "authenticationModeLabel", "planLabel", "observedAt", "source"}},
    };
    // Comparing whole vectors catches a missing, extra or repeated key as well as a wrong order,
    // and a failing row does not stop the others.
    for (const auto& row : rows) EXPECT_EQ(keysOf(row.encode()), row.keys) << row.name;
}

} // namespace
} // namespace tessory::codexintegration
