// The Codex health projection: how the compatibility view is carried over
// (an observed "unknown" is no version), the fail-closed projection, and the
// production discovery on a machine without the host, which reads and
// answers without offering anything.

#include "Surface/projections/CodexHealthSurfaceProjection.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using codexintegration::CodexCompatibilityHealthState;
using codexintegration::CodexObservationFreshness;

// The fields are filled by position, so their order must follow the struct. The four closing flags
// share one type, and swapping two would still compile; the second is the one the test reads back
// as canUpgrade.
codexintegration::CodexCompatibilityProjection compatibility(std::string observed) {
    codexintegration::CodexCompatibilityProjection value{
        codexintegration::CodexIntegrationID("official.codex.host"),
        CodexCompatibilityHealthState::updateAvailable,
        std::move(observed),
        "1.4.0",
        CodexObservationFreshness::fresh,
        {},
        "codex.compatibility",
        false,
        true,
        false,
        false};
    return value;
}

TEST(CodexHealthSurfaceProjectionTests, ObservedVersionUnknownIsAbsentAndAnythingElseIsKept) {
    struct Row {
        std::string observed;
        std::optional<std::string> shown;
    };
    // The match is exact and case-sensitive: "unknown" becomes an absent version, while "Unknown"
    // is passed on as if it were a version text.
    for (const auto& row : {Row{"unknown", std::nullopt}, Row{"Unknown", "Unknown"}, Row{"1.2.0", "1.2.0"}}) {
        const auto projection = CodexHealthSurfaceProjection::from(compatibility(row.observed));
        EXPECT_EQ(projection.observedVersion, row.shown) << row.observed;
        EXPECT_EQ(projection.integrationID, "official.codex.host");
        EXPECT_EQ(projection.health, CodexCompatibilityHealthState::updateAvailable);
        EXPECT_EQ(projection.preferredVersion, "1.4.0");
        EXPECT_EQ(projection.source, "codex.compatibility");
        EXPECT_TRUE(projection.canUpgrade);
        EXPECT_FALSE(projection.canInstall);
        EXPECT_EQ(projection.evidenceKind, CodexHealthSurfaceEvidenceKind::production);
    }
}

TEST(CodexHealthSurfaceProjectionTests, FailClosedOffersNothing) {
    const auto closed = CodexHealthSurfaceProjection::failClosed();
    EXPECT_EQ(closed.integrationID, "official.codex.host");
    EXPECT_EQ(closed.health, CodexCompatibilityHealthState::unknown);
    EXPECT_FALSE(closed.observedVersion);
    // The two versions differ when nothing is known: the observed one is absent, but the preferred
    // one keeps the word "unknown", so a caller cannot test both in the same way.
    EXPECT_EQ(closed.preferredVersion, "unknown");
    EXPECT_EQ(closed.freshness, CodexObservationFreshness::unknown);
    EXPECT_EQ(closed.source, "codex.health.unavailable");
    // Joining the four permissions with "or" makes the check fail as soon as one of them is
    // granted.
    EXPECT_FALSE(closed.canInstall || closed.canUpgrade || closed.canMutateAccount || closed.canUseLiveCallback);
}

TEST(CodexHealthSurfaceProjectionTests, DiscoveryWithoutTheHostReadsAndOffersNothing) {
    // This goes through the default adapter and its real reader, so the result depends on the
    // machine that runs the test. For that reason no health or version is pinned here.
    const auto projection = CodexHealthSurfaceAdapter().discover();
    EXPECT_EQ(projection.integrationID, "official.codex.host");
    // The fail-closed value has this source, so a different one shows that discovery reached its
    // own answer and did not fall back.
    EXPECT_NE(projection.source, "codex.health.unavailable");
    EXPECT_FALSE(projection.canInstall || projection.canUpgrade || projection.canMutateAccount ||
                 projection.canUseLiveCallback);
}

TEST(CodexHealthSurfaceProjectionTests, TheStartSelectsTheProductionHealth) {
    EXPECT_EQ(PreviewCodexHealthLaunchSelection::resolve({}).value, PreviewCodexHealthLaunchSelection::Case::production);
    // An argument that reads like a preview choice still resolves to production.
    EXPECT_EQ(PreviewCodexHealthLaunchSelection::resolve({"tessory", "--update-available"}).value,
              PreviewCodexHealthLaunchSelection::Case::production);
    const auto adapter = CodexHealthSurfaceAdapter::bootstrap({});
    EXPECT_EQ(adapter.mode().value, PreviewCodexHealthLaunchSelection::Case::production);
    // It keeps the official host candidates and a bounded reader.
    EXPECT_EQ(adapter.candidates(), codexintegration::CodexMetadataCandidate::officialHostCandidates());
    // This is an upper bound and not an exact count: the list may shrink freely, but growing past
    // six candidates fails here.
    EXPECT_LE(adapter.candidates().size(), 6u);
    // The cast gives null for an empty reader as well as for one of another type, so this one
    // check covers both.
    EXPECT_NE(dynamic_cast<const codexintegration::CodexBoundedFileMetadataReader*>(adapter.reader().get()), nullptr);
}

} // namespace
} // namespace tessory::app
