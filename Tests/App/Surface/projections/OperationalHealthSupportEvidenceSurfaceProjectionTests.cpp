// The support-evidence projection: built at the reference time only (equal on
// every build), unavailable health with at most three visible requirements,
// two safe lines shown and the rest counted; the fail-closed value; and the
// fixed current-account start projection.

#include "Surface/projections/CodexCurrentAccountSurfaceProjection.hpp"
#include "Surface/projections/OperationalHealthSupportEvidenceSurfaceProjection.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using P = OperationalHealthSupportEvidenceSurfaceProjection;

TEST(OperationalHealthSupportEvidenceSurfaceProjectionTests, ProductionIsUnavailableAndIndependentOfTime) {
    const auto projection = P::production();
    // The two values are built at different moments, so they would differ if the build took any
    // compared field from the running clock.
    EXPECT_EQ(projection, P::production());
    EXPECT_EQ(projection.evidenceKind, OperationalHealthSurfaceEvidenceKind::productionUnavailable);
    EXPECT_EQ(projection.health.observedAt(), P::referenceNow());
    EXPECT_LE(projection.health.visibleRequirements().size(), 3u);
    EXPECT_FALSE(projection.exportWillExecute);
    EXPECT_LE(projection.safeLines.size(), 2u);
    // The amount of evidence is left open; only the limits are fixed. The overflow must not go
    // negative when fewer than two lines exist.
    EXPECT_GE(projection.safeLineOverflowCount, 0);
    EXPECT_NE(projection.health.state(), foundation::FoundationOperationalHealthState::healthy);
}

TEST(OperationalHealthSupportEvidenceSurfaceProjectionTests, TwoSafeLinesAreShownAndTheRestCounted) {
    struct Row {
        std::size_t lines, shown;
        std::int64_t overflow;
    };
    // The overflow is the number of lines less those shown: 5 - 2 = 3 and 3 - 2 = 1. Two lines are
    // the edge where it reaches zero, and with one or none it stays there.
    for (const auto& row : {Row{5, 2, 3}, Row{3, 2, 1}, Row{2, 2, 0}, Row{1, 1, 0}, Row{0, 0, 0}}) {
        // The fail-closed value starts with no lines and no overflow, so what is checked below was
        // put there by showSafeLines.
        auto projection = P::failClosed();
        std::vector<std::string> lines;
        for (std::size_t index = 0; index < row.lines; ++index) lines.push_back("line " + std::to_string(index));
        P::showSafeLines(lines, projection);
        EXPECT_EQ(projection.safeLines.size(), row.shown) << row.lines;
        EXPECT_EQ(projection.safeLineOverflowCount, row.overflow) << row.lines;
        // Calling front() on an empty vector is undefined, so the row with no lines must skip this
        // check.
        if (row.shown > 0) {
            // Lines are kept from the start of the list, so the order in which they are supplied
            // decides which ones are seen.
            EXPECT_EQ(projection.safeLines.front(), "line 0");
        }
    }
}

TEST(OperationalHealthSupportEvidenceSurfaceProjectionTests, FailClosedAndTheCurrentAccountStartOfferNothing) {
    const auto closed = P::failClosed();
    EXPECT_EQ(closed.health.state(), foundation::FoundationOperationalHealthState::unavailable);
    EXPECT_EQ(closed.health.freshness(), foundation::FoundationOperationalFreshness::unknown);
    EXPECT_TRUE(closed.safeLines.empty());
    // The two counts are checked as a sum, which is zero for two empty overflows.
    EXPECT_EQ(closed.safeLineOverflowCount + closed.evidenceFactOverflowCount, 0);
    EXPECT_FALSE(closed.exportWillExecute);

    // The start projection is built without a reader or host, so these values hold before any
    // account read has taken place.
    const auto account = CodexCurrentAccountSurfaceProjection::start();
    EXPECT_EQ(account.state, CodexCurrentAccountSurfaceState::unavailable);
    EXPECT_EQ(account.capability, codexintegration::CodexAccountSessionCapability::notObserved);
    EXPECT_EQ(account.accountSwitchState, codexintegration::CodexAccountSessionCapability::switchingUnsupported);
    EXPECT_EQ(account.sourceLabel, "Owning Host · 未注入");
    EXPECT_FALSE(account.mutationEnabled);
}

TEST(OperationalHealthSupportEvidenceSurfaceProjectionTests, TheStartSelectsNoPreviewAndGetsTheProduction) {
    EXPECT_EQ(PreviewOperationalHealthLaunchSelection::resolve({}), std::nullopt);
    EXPECT_EQ(PreviewOperationalHealthLaunchSelection::resolve({"tessory", "--preview"}), std::nullopt);
    // The empty selection is handed to the adapter as it is, which links the two steps: no preview
    // chosen, and therefore the production value.
    const OperationalHealthSupportEvidenceSurfaceAdapter adapter{PreviewOperationalHealthLaunchSelection::resolve({})};
    EXPECT_EQ(adapter.projection(), P::production());
}

} // namespace
} // namespace tessory::app
