// The evaluator's verdict table over trusted and pending evidence, and the
// projection that refuses a health which does not belong to its manifest.

#include "TessoryCodexIntegration/discovery/CodexDiscoveryTestSupport.hpp"

#include "TessoryCodexIntegration/compatibility/CodexCompatibilityEvaluator.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

#include <gtest/gtest.h>

namespace tessory::codexintegration {
namespace {

using namespace testing;
using EvaluatorState = CodexCompatibilityHealthState;
using foundation::FoundationMilliseconds;

// The moment at which discovery stamps its evidence; the evaluator's now is given as an offset
// from it. Each test follows the same path: a table reader feeds discovery, discovery yields an
// observation, the evaluator turns that and a manifest into a health, and the projection turns the
// health and manifest into what is shown.
const auto kSeenAt = foundation::dateFromMillisecondsSince1970(1'750'000'000'000);
// The verdicts depend on this equalling the host identifier in the canonical manifest. Replacing
// it alone turns a compatible verdict into an incompatible one.
const std::string kOfficial = "var.erizoz.avodu";

// The exact bytes matter, since the digest test hashes this same text. The version is inserted
// without escaping, so it must not hold quotes or backslashes.
std::string pluginJson(const std::string& version) {
    return R"({"name":"codex-veltrane","version":")" + version + R"("})";
}

// What discovery is to see: a host information list, a plugin manifest, and
// whether a candidate fails to read.
struct Seen {
    // The defaults describe a good host with the preferred plugin, so a row names only what
    // departs from that. An empty optional means the reader gets no answer for that path.
    // Designated initialisers must follow the order of declaration.
    std::optional<std::string> identifier = kOfficial;
    std::optional<std::string> pluginVersion = "0.2.7";
    // Adds a third candidate instead of spoiling one of the two, so a good host and plugin can be
    // present alongside the failure.
    bool failingCandidate = false;
};

// Builds the evidence by running the real discovery over a table of answers. The same candidates,
// reader and clock give trusted evidence through the test access and pending evidence through the
// public constructor, so trust comes from how discovery was created and not from what it read.
CodexCompatibilityObservation observe(const Seen& seen, bool trusted = true) {
    auto reader = std::make_shared<TableMetadataReader>();
    // Both candidates are listed in every case. An absent file is modelled by leaving its path
    // without an answer, not by dropping the candidate.
    std::vector<CodexMetadataCandidate> candidates{
        {CodexMetadataCandidateKind::hostBundleInfo, "/fixture", "Codex.app/Contents/Info.plist"},
        {CodexMetadataCandidateKind::pluginManifest, "/fixture", "plugin/plugin.json"},
    };
    if (seen.identifier) {
        // The answers are keyed by relative path and are set before the candidates are moved into
        // discovery below.
        reader->answer(candidates[0].relativePath(),
                       bytesOf(infoPlistXml(
                           {{"CFBundleIdentifier", *seen.identifier}, {"CFBundleShortVersionString", "1.2025.7"}})));
    }
    if (seen.pluginVersion) reader->answer(candidates[1].relativePath(), bytesOf(pluginJson(*seen.pluginVersion)));
    if (seen.failingCandidate) {
        // Needs both steps: the candidate makes discovery try the path, and the stored error makes
        // it a failed read, as opposed to a file that is simply not there.
        candidates.emplace_back(CodexMetadataCandidateKind::pluginManifest, "/fixture", "broken.json");
        reader->answer("broken.json", platform::unexpected(CodexMetadataReadError::unreadable));
    }
    const auto now = [] { return kSeenAt; };
    if (trusted) return CodexReadOnlyDiscoveryTestAccess::trusted(std::move(candidates), reader, now).discover();
    return CodexReadOnlyDiscovery(std::move(candidates), reader, now).discover();
}

TEST(CodexCompatibilityEvaluatorTests, VerdictTable) {
    const auto plain = CodexCompatibilityManifest::current();
    // The hash is taken over the very text that the reader will serve for 0.2.7, so the
    // expectation holds for that version alone.
    const auto expecting = CodexCompatibilityManifest::current(platform::sha256Hex(pluginJson("0.2.7")));
    // Sixty-four characters give it the shape of a SHA-256 in hexadecimal without being the hash
    // of the served text.
    const auto expectingOther = CodexCompatibilityManifest::current(std::string(64, 'e'));
    const struct {
        const char* name;
        // A reference, so the three manifests above must be named objects that outlive the table.
        const CodexCompatibilityManifest& manifest;
        Seen seen;
        EvaluatorState expected;
    } cases[] = {
        {"degraded even with a good host and plugin", plain, {.failingCandidate = true}, EvaluatorState::degraded},
        {"no host", plain, {.identifier = std::nullopt, .pluginVersion = std::nullopt}, EvaluatorState::missing},
        {"official host, no plugin", plain, {.pluginVersion = std::nullopt}, EvaluatorState::missing},
        {"another host", plain, {.identifier = "com.example.chat"}, EvaluatorState::incompatible},
        {"preferred version", plain, {}, EvaluatorState::compatible},
        {"above the preferred version", plain, {.pluginVersion = "0.2.999999"}, EvaluatorState::compatible},
        {"below the preferred version", plain, {.pluginVersion = "0.2.4"}, EvaluatorState::updateAvailable},
        {"below the range", plain, {.pluginVersion = "0.2.3"}, EvaluatorState::incompatible},
        {"at the exclusive upper bound", plain, {.pluginVersion = "0.3.0"}, EvaluatorState::incompatible},
        {"unparsable version", plain, {.pluginVersion = "v0.2.7"}, EvaluatorState::unknown},
        {"expected digest", expecting, {}, EvaluatorState::compatible},
        {"other digest", expectingOther, {}, EvaluatorState::integrityMismatch},
        {"expectation not matching the version text", expectingOther, {.pluginVersion = "0.2.7 "}, EvaluatorState::unknown},
        {"expectation for another version", expectingOther, {.pluginVersion = "0.2.5"}, EvaluatorState::updateAvailable},
    };
    for (const auto& entry : cases) {
        const auto observation = observe(entry.seen);
        // Without trusted origin every row would come out unknown, so the test stops here instead
        // of reporting a misleading list of wrong verdicts.
        ASSERT_EQ(observation.trustOrigin(), CodexCompatibilityObservation::TrustOrigin::trustedInput);
        // One second after the sighting keeps the evidence fresh in each row, leaving the state to
        // depend on the host, plugin and digest.
        const auto health =
            CodexCompatibilityEvaluator::evaluate(entry.manifest, observation, kSeenAt + FoundationMilliseconds(1000));
        EXPECT_EQ(health.state, entry.expected) << entry.name;
        EXPECT_EQ(health.integrationID, entry.manifest.integrationID()) << entry.name;
        EXPECT_EQ(health.preferredPluginVersion, "0.2.7") << entry.name;
        // The version is reported as read, whatever the verdict: v0.2.7 and the text with a
        // trailing space come back unchanged, and a missing plugin leaves the field empty.
        EXPECT_EQ(health.observedPluginVersion, entry.seen.pluginVersion) << entry.name;
        EXPECT_EQ(health.freshness, CodexObservationFreshness::fresh) << entry.name;
        // The binding records which manifest the verdict was made against. The projection later
        // compares it to refuse a health paired with another manifest.
        EXPECT_EQ(health.acceptedManifestBinding, entry.manifest.canonicalBinding()) << entry.name;
        EXPECT_TRUE(health.installRequiresExplicitConfirmation && health.upgradeRequiresExplicitConfirmation);
        EXPECT_FALSE(health.liveCallbackEnabled || health.accountMutationEnabled);
    }
}

// Four separate reasons lead to the same fallback health, in which only the provenance and the
// binding still depend on the input. Otherwise the host and plugin could pass for confirmed when
// the evidence behind them is not.
TEST(CodexCompatibilityEvaluatorTests, UntrustedInputIsUnknown) {
    const auto manifest = CodexCompatibilityManifest::current();
    auto foreignFields = CodexCompatibilityManifest::canonicalFields();
    // Changing the official host identifier is enough to make the manifest invalid, although
    // constructing it succeeds.
    foreignFields.officialHostBundleIdentifier = "com.example.chat";
    const CodexCompatibilityManifest invalidManifest(foreignFields);

    // The decoded row starts from trusted evidence and passes it through JSON. The result is
    // unknown, so trust does not survive encoding, and a stored observation cannot be used to
    // obtain a verdict.
    const struct {
        const char* name;
        const CodexCompatibilityManifest& manifest;
        CodexCompatibilityObservation observation;
        // The manifest's own binding when the manifest is valid, otherwise a fixed word. The
        // optional can be dereferenced in the rows because the canonical manifest has a binding.
        std::string binding;
    } cases[] = {
        {"pending evidence from an injected discovery", manifest, observe({}, false), *manifest.canonicalBinding()},
        {"an invalid manifest", invalidManifest, observe({}), "invalid-manifest"},
        // A dropped identifier with a kept version: the evidence is not well-formed.
        {"no host but a version", manifest, observe({.identifier = std::string(65, 'a')}),
         *manifest.canonicalBinding()},
        {"a decoded observation", manifest,
         CodexCompatibilityObservation::fromJson(platform::JsonValueReader(observe({}).toJson())),
         *manifest.canonicalBinding()},
    };
    for (const auto& entry : cases) {
        const auto health = CodexCompatibilityEvaluator::evaluate(entry.manifest, entry.observation, kSeenAt);
        EXPECT_EQ(health.state, EvaluatorState::unknown) << entry.name;
        EXPECT_EQ(health.integrationID, CodexCompatibilityManifest::defaultIntegrationID()) << entry.name;
        // Even a valid manifest's preferred version is withheld here, so the fallback gives no
        // version to compare with.
        EXPECT_EQ(health.preferredPluginVersion, "unknown") << entry.name;
        EXPECT_FALSE(health.observedPluginVersion) << entry.name;
        EXPECT_EQ(health.freshness, CodexObservationFreshness::unknown) << entry.name;
        EXPECT_EQ(health.provenance, entry.observation.provenance()) << entry.name;
        EXPECT_EQ(health.acceptedManifestBinding, entry.binding) << entry.name;
    }
}

// The limit of 300 seconds is inclusive, and half a second more is already stale, so the age is
// not rounded to whole seconds. An evaluation time before the sighting gives unknown, since a
// negative age would otherwise pass as fresh.
TEST(CodexCompatibilityEvaluatorTests, FreshnessOfTrustedEvidence) {
    const auto manifest = CodexCompatibilityManifest::current();
    // One observation serves all the rows. Freshness is worked out from the time given to evaluate
    // and is not stored by discovery.
    const auto observation = observe({});
    const struct {
        double secondsLater;
        CodexObservationFreshness expected;
    } cases[] = {{0, CodexObservationFreshness::fresh},
                 {300, CodexObservationFreshness::fresh},
                 {300.5, CodexObservationFreshness::stale},
                 {-1, CodexObservationFreshness::unknown}};
    for (const auto& entry : cases) {
        const auto now = kSeenAt + FoundationMilliseconds(entry.secondsLater * 1000);
        EXPECT_EQ(CodexCompatibilityEvaluator::evaluate(manifest, observation, now).freshness, entry.expected)
            << entry.secondsLater;
    }
}

// A projection is made only when the health belongs to the manifest and its safety flags are
// intact. The first half checks what an accepted pair shows, and the second half what is left
// after a refusal.
TEST(CodexCompatibilityProjectionTests, AcceptedAndRefused) {
    const auto manifest = CodexCompatibilityManifest::current();
    // Version 0.2.5 is within the range but below the preferred 0.2.7, so the observed and
    // preferred versions differ and a mix-up between them would show.
    const auto health = CodexCompatibilityEvaluator::evaluate(manifest, observe({.pluginVersion = "0.2.5"}), kSeenAt);
    const auto projection = CodexCompatibilityProjection::make(health, manifest);
    EXPECT_EQ(projection.integrationID, manifest.integrationID());
    EXPECT_EQ(projection.health, EvaluatorState::updateAvailable);
    EXPECT_EQ(projection.observedVersion, "0.2.5");
    EXPECT_EQ(projection.preferredVersion, "0.2.7");
    EXPECT_EQ(projection.freshness, CodexObservationFreshness::fresh);
    EXPECT_EQ(projection.source, "codex.fixed-candidates.v1");
    const std::map<std::string, CodexCapabilityMaturity> maturity{
        {"fixed-host-discovery", CodexCapabilityMaturity::ready},
        {"plugin-compatibility-health", CodexCapabilityMaturity::preview},
        {"live-thread-callback", CodexCapabilityMaturity::deferred},
        {"account-mutation", CodexCapabilityMaturity::deferred},
    };
    EXPECT_EQ(projection.capabilityMaturity, maturity);
    // The dumped text pins the key order and the written names, such as update_available. The
    // capabilities come out sorted by name, and the four permission flags are written even though
    // they are false.
    EXPECT_EQ(projection.toJson().dump(),
              R"({"integrationID":"official.codex.host","health":"update_available","observedVersion":"0.2.5",)"
              R"("preferredVersion":"0.2.7","freshness":"fresh","capabilityMaturity":{"account-mutation":"deferred",)"
              R"("fixed-host-discovery":"ready","live-thread-callback":"deferred",)"
              R"("plugin-compatibility-health":"preview"},"source":"codex.fixed-candidates.v1","canInstall":false,)"
              R"("canUpgrade":false,"canMutateAccount":false,"canUseLiveCallback":false})");

    // With no source record in the provenance, the projection falls back to a fixed name, which
    // lacks the version suffix of the real one.
    auto noSource = health;
    noSource.provenance = foundation::RecordProvenance(foundation::FoundationComponent::integrationAdapter, {});
    EXPECT_EQ(CodexCompatibilityProjection::make(noSource, manifest).source, "codex.fixed-candidates");

    auto noVersion = health;
    // A missing version still gives an accepted projection, with the word unknown in place of an
    // empty field.
    noVersion.observedPluginVersion.reset();
    EXPECT_EQ(CodexCompatibilityProjection::make(noVersion, manifest).observedVersion, "unknown");

    auto foreignFields = CodexCompatibilityManifest::canonicalFields();
    // A manifest that allows the live callback is itself invalid, so it is refused even though the
    // health paired with it is untouched.
    foreignFields.liveCallbackEnabled = true;
    // Each row breaks one condition of the accepted pair above and holds its own copies, so the
    // rows do not affect each other.
    const struct {
        const char* name;
        CodexCompatibilityHealth health;
        CodexCompatibilityManifest manifest;
    } refused[] = {
        {"another manifest's binding", health, CodexCompatibilityManifest::current(std::string(64, 'b'))},
        {"an invalid manifest", health, CodexCompatibilityManifest(foreignFields)},
        {"live callback on",
         [&] {
             auto h = health;
             h.liveCallbackEnabled = true;
             return h;
         }(),
         manifest},
        {"account mutation on",
         [&] {
             auto h = health;
             h.accountMutationEnabled = true;
             return h;
         }(),
         manifest},
        {"install without confirmation",
         [&] {
             auto h = health;
             h.installRequiresExplicitConfirmation = false;
             return h;
         }(),
         manifest},
        {"upgrade without confirmation",
         [&] {
             auto h = health;
             h.upgradeRequiresExplicitConfirmation = false;
             return h;
         }(),
         manifest},
        {"another integration",
         [&] {
             auto h = health;
             // The binding still matches in this row, so the identifier has to be compared on its
             // own.
             h.integrationID = CodexIntegrationID("other.host");
             return h;
         }(),
         manifest},
    };
    for (const auto& entry : refused) {
        // Unlike the foundation adapter, a refusal here does not throw. The caller gets a complete
        // projection with neutral values, so it has to look at those values to notice it.
        const auto result = CodexCompatibilityProjection::make(entry.health, entry.manifest);
        EXPECT_EQ(result.integrationID, CodexCompatibilityManifest::defaultIntegrationID()) << entry.name;
        EXPECT_EQ(result.health, EvaluatorState::unknown) << entry.name;
        EXPECT_EQ(result.observedVersion, "unknown") << entry.name;
        EXPECT_EQ(result.preferredVersion, "unknown") << entry.name;
        EXPECT_EQ(result.freshness, CodexObservationFreshness::unknown) << entry.name;
        // The manifest's capabilities are dropped as well, so nothing from the refused pair is
        // shown as supported.
        EXPECT_TRUE(result.capabilityMaturity.empty()) << entry.name;
        // Differs from the fallback name used when an accepted health has no source record, so the
        // two situations can be told apart.
        EXPECT_EQ(result.source, "unavailable") << entry.name;
        EXPECT_FALSE(result.canInstall || result.canUpgrade || result.canMutateAccount || result.canUseLiveCallback);
    }
}

// The binding is held by the health in memory but has no key in its JSON, so the text alone does
// not say which manifest the verdict was made against. Comparing the whole dump makes any added,
// renamed or reordered key fail the test.
TEST(CodexCompatibilityProjectionTests, HealthJsonLeavesTheBindingOut) {
    const auto manifest = CodexCompatibilityManifest::current();
    const auto health = CodexCompatibilityEvaluator::evaluate(manifest, observe({}), kSeenAt);
    EXPECT_EQ(health.toJson().dump(),
              R"({"integrationID":"official.codex.host","state":"compatible","observedPluginVersion":"0.2.7",)"
              R"("preferredPluginVersion":"0.2.7","freshness":"fresh","provenance":{"producer":"integration_adapter",)"
              R"("sourceRecordID":"codex.fixed-candidates.v1"},"installRequiresExplicitConfirmation":true,)"
              R"("upgradeRequiresExplicitConfirmation":true,"liveCallbackEnabled":false,"accountMutationEnabled":false})");
}

} // namespace
} // namespace tessory::codexintegration
