// The foundation adapter: which pairs it refuses, and how it translates the
// Codex vocabulary into the foundation's.

#include "TestSupport/ErrorOf.hpp"

#include "TessoryCodexIntegration/adapter/CodexFoundationIntegrationAdapter.hpp"

#include <gtest/gtest.h>

namespace tessory::codexintegration {
namespace {

using CodexFoundationIntegrationAdapterState = CodexCompatibilityHealthState;
using foundation::IntegrationAdapterError;
using tessory::testing::errorOf;

// The evaluation time for each health built here. A health starts in pendingHealth, may be patched
// by healthIn or by a single row, and is then given with a manifest to the adapter's constructor,
// which either throws or yields an adapter whose observation and declaration are checked.
const auto kCodexFoundationIntegrationAdapterNow = foundation::dateFromMillisecondsSince1970(1'750'000'000'000);

// The observation holds nothing but a provenance, so the verdict is unknown. Going through the
// evaluator matters for the binding: it ties the health to this manifest, and the adapter refuses
// a pair whose bindings differ.
CodexCompatibilityHealth pendingHealth(const CodexCompatibilityManifest& manifest) {
    const CodexCompatibilityObservation observation(CodexCompatibilityObservation::Fields{
        .provenance = foundation::RecordProvenance(foundation::FoundationComponent::integrationAdapter,
                                                   "codex.fixed-candidates.v1")});
    return CodexCompatibilityEvaluator::evaluate(manifest, observation, kCodexFoundationIntegrationAdapterNow);
}

// Reaches any state without building evidence for it, by overwriting the state of a pending
// health. The binding is left as the evaluator set it, so the pair stays acceptable.
CodexCompatibilityHealth healthIn(const CodexCompatibilityManifest& manifest, CodexFoundationIntegrationAdapterState state) {
    auto health = pendingHealth(manifest);
    // A pending health carries the default identifier, so the manifest's own is set here to keep
    // the identity check satisfied.
    health.integrationID = manifest.integrationID();
    health.state = state;
    return health;
}

// The translation loses detail. An available update stays compatible but counts as degraded
// health, while incompatible and integrityMismatch give the same pair, as do missing and
// unavailable, so the Codex state cannot be recovered from the observation.
TEST(CodexFoundationIntegrationAdapterTests, TranslatesEveryState) {
    using Compatibility = foundation::IntegrationCompatibilityState;
    using Health = foundation::IntegrationHealthState;
    const auto manifest = CodexCompatibilityManifest::current();
    const struct {
        CodexFoundationIntegrationAdapterState state;
        Compatibility compatibility;
        Health health;
    } cases[] = {
        {CodexFoundationIntegrationAdapterState::missing, Compatibility::unavailable, Health::unavailable},
        {CodexFoundationIntegrationAdapterState::compatible, Compatibility::compatible, Health::healthy},
        {CodexFoundationIntegrationAdapterState::updateAvailable, Compatibility::compatible, Health::degraded},
        {CodexFoundationIntegrationAdapterState::incompatible, Compatibility::futureUnsupported, Health::futureUnsupported},
        {CodexFoundationIntegrationAdapterState::integrityMismatch, Compatibility::futureUnsupported, Health::futureUnsupported},
        {CodexFoundationIntegrationAdapterState::unknown, Compatibility::unknown, Health::unknown},
        {CodexFoundationIntegrationAdapterState::unavailable, Compatibility::unavailable, Health::unavailable},
        {CodexFoundationIntegrationAdapterState::degraded, Compatibility::degraded, Health::degraded},
    };
    for (const auto& entry : cases) {
        // The health is fixed at construction, so each state needs an adapter of its own.
        CodexFoundationIntegrationAdapter adapter(manifest, healthIn(manifest, entry.state));
        const auto observation = adapter.observe();
        EXPECT_EQ(observation.compatibility, entry.compatibility) << platform::toRaw(entry.state);
        EXPECT_EQ(observation.health, entry.health) << platform::toRaw(entry.state);
        EXPECT_EQ(observation.schemaVersion, 1);
        // The health was evaluated at a known time, yet the observation carries none, and its
        // freshness is unknown even for a compatible state.
        EXPECT_FALSE(observation.observedAt);
        EXPECT_EQ(observation.provenance, foundation::IntegrationEvidenceProvenance::packageLocal);
        EXPECT_EQ(observation.freshness, foundation::IntegrationObservationFreshness::unknown);
        // Availability stays deferred in all eight states, including the healthy one, so it must
        // not be read as a result of the health.
        EXPECT_EQ(observation.availability, foundation::IntegrationAvailabilityState::deferred);
        EXPECT_EQ(observation.integrationID, manifest.integrationID());
    }
}

TEST(CodexFoundationIntegrationAdapterTests, DeclarationOfTheBuiltInManifest) {
    const auto manifest = CodexCompatibilityManifest::current();
    // A health from untrusted input carries the default identifier and the binding: accepted.
    CodexFoundationIntegrationAdapter adapter(manifest, pendingHealth(manifest));
    EXPECT_EQ(adapter.observe().health, foundation::IntegrationHealthState::unknown);
    const auto& declaration = adapter.declaration();
    EXPECT_EQ(declaration.schemaVersion, 1);
    EXPECT_EQ(declaration.integrationID, manifest.integrationID());
    using Maturity = foundation::IntegrationCapabilityMaturity;
    // Vector equality depends on order, so the declaration has to list its capabilities sorted by
    // identifier, as here. The Codex maturity ready appears as available on the foundation side.
    const std::vector<foundation::IntegrationCapabilityDescriptor> expected{
        {"account-mutation", Maturity::deferred},
        {"fixed-host-discovery", Maturity::available},
        {"live-thread-callback", Maturity::deferred},
        {"plugin-compatibility-health", Maturity::preview},
    };
    EXPECT_EQ(declaration.capabilities, expected);
    // None of the four declared capabilities is planned, so this translation is checked by a
    // direct call.
    EXPECT_EQ(CodexFoundationIntegrationAdapter::translate(CodexCapabilityMaturity::planned), Maturity::planned);
}

// Each row spoils one part of a pair that would otherwise be accepted. A differing integration
// identifier is reported as an identity mismatch, and every other fault in the table as corrupt.
TEST(CodexFoundationIntegrationAdapterTests, RefusedPairs) {
    const auto manifest = CodexCompatibilityManifest::current();
    auto otherFields = CodexCompatibilityManifest::canonicalFields();
    otherFields.integrationID = CodexIntegrationID("other.codex.host");
    // Building a manifest from unusual fields does not throw. The refusal comes only when the
    // adapter is constructed.
    const CodexCompatibilityManifest otherIntegration(otherFields);
    // Starts again from the canonical fields, so the contract version is the only difference and
    // the changed identifier above does not carry over.
    auto invalidFields = CodexCompatibilityManifest::canonicalFields();
    invalidFields.adapterContractVersion = CodexSemanticVersion(2, 0, 0);
    const CodexCompatibilityManifest invalid(invalidFields);
    // Compatible is chosen so that the state gives no reason for a refusal. This health is bound
    // to the built-in manifest, which is why pairing it with a manifest made for another digest
    // fails.
    const auto health = healthIn(manifest, CodexFoundationIntegrationAdapterState::compatible);

    const struct {
        const char* name;
        CodexCompatibilityManifest manifest;
        CodexCompatibilityHealth health;
        IntegrationAdapterError::Case expected;
    } cases[] = {
        {"another integration", otherIntegration, health, IntegrationAdapterError::Case::identityMismatch},
        {"an invalid manifest", invalid, health, IntegrationAdapterError::Case::corrupt},
        {"another manifest's binding", CodexCompatibilityManifest::current(std::string(64, 'c')), health,
         IntegrationAdapterError::Case::corrupt},
        {"account mutation on", manifest,
         [&] {
             // Works on a copy inside a lambda called at once, so the changed flag does not leak
             // into later rows.
             auto h = health;
             h.accountMutationEnabled = true;
             return h;
         }(),
         IntegrationAdapterError::Case::corrupt},
        {"live callback on", manifest,
         [&] {
             auto h = health;
             h.liveCallbackEnabled = true;
             return h;
         }(),
         IntegrationAdapterError::Case::corrupt},
        {"install unconfirmed", manifest,
         [&] {
             auto h = health;
             // This flag runs the other way from the two before it: it has to be true, because
             // installing must ask for confirmation.
             h.installRequiresExplicitConfirmation = false;
             return h;
         }(),
         IntegrationAdapterError::Case::corrupt},
    };
    for (const auto& entry : cases) {
        // The constructor does the checking, so the adapter is built and dropped, with no call to
        // observe.
        const auto error =
            errorOf<IntegrationAdapterError>([&] { CodexFoundationIntegrationAdapter(entry.manifest, entry.health); });
        // Stops before the next line dereferences an empty result, which is what an accepted pair
        // would leave.
        ASSERT_TRUE(error) << entry.name;
        EXPECT_EQ(error->errorCase(), entry.expected) << entry.name;
    }
}

} // namespace
} // namespace tessory::codexintegration
