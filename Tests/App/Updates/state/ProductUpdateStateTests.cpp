/*
 * Checks the values that an update snapshot derives from its phase, candidate and byte counts,
 * along with the texts shown for cues and wait reasons. The table kDerived states the expected
 * results per phase and drives two tests: one compares derived values with and without a
 * candidate, the other converts phases to raw text and back. A phase without a row there is
 * covered by neither, so a new phase needs a new row.
 */
#include "Updates/state/ProductUpdateState.hpp"
#include "Updates/gate/UpdateInstallationWaitReason.hpp"

#include <gtest/gtest.h>

namespace tessory::updates {
namespace {

using Phase = ProductUpdatePhase;
using Cue = ProductUpdateCompactCue;

// Columns marked as needing a candidate turn false or empty without one. The other two, canCheck
// and isProcessing, depend on the phase alone.
struct DerivedRow {
    Phase phase;
    bool canCheck;
    bool canInstall; // with a candidate
    bool isProcessing;
    bool hasGlow; // with a candidate
    std::optional<Cue> cue; // with a candidate
};

// A check can start from idle or failed, an installation only from available. In each row hasGlow
// is true exactly when a cue is given, so the two columns must change together.
const DerivedRow kDerived[] = {
    {Phase::disabled, false, false, false, false, std::nullopt},
    {Phase::idle, true, false, false, false, std::nullopt},
    {Phase::checking, false, false, false, false, std::nullopt},
    {Phase::available, false, true, false, true, Cue::available},
    {Phase::downloading, false, false, true, true, Cue::downloading},
    {Phase::validating, false, false, true, true, Cue::validating},
    {Phase::waiting, false, false, true, true, Cue::waiting},
    {Phase::installing, false, false, true, true, Cue::installing},
    {Phase::relaunching, false, false, false, false, std::nullopt},
    {Phase::failed, true, false, false, false, std::nullopt},
};

TEST(ProductUpdateState, derivedValuesFollowThePhaseAndTheCandidate) {
    for (const auto& row : kDerived) {
        SCOPED_TRACE(std::string(platform::toRaw(row.phase)));
        ProductUpdateSnapshot withCandidate;
        withCandidate.phase = row.phase;
        withCandidate.candidate = ProductUpdateCandidate{"1.2", "42", "https://releases.example/a.tar.gz"};
        EXPECT_EQ(withCandidate.canCheck(), row.canCheck);
        EXPECT_EQ(withCandidate.canInstall(), row.canInstall);
        EXPECT_EQ(withCandidate.isProcessing(), row.isProcessing);
        EXPECT_EQ(withCandidate.hasGlow(), row.hasGlow);
        EXPECT_EQ(withCandidate.compactCue(), row.cue);

        // Same phase, candidate removed: a difference between the two snapshots can come only from
        // the candidate.
        ProductUpdateSnapshot without = withCandidate;
        without.candidate.reset();
        EXPECT_EQ(without.canCheck(), row.canCheck);
        EXPECT_FALSE(without.canInstall());
        EXPECT_EQ(without.isProcessing(), row.isProcessing); // the candidate is not consulted
        EXPECT_FALSE(without.hasGlow());
        EXPECT_EQ(without.compactCue(), std::nullopt);
    }
}

TEST(ProductUpdateState, phasesReadOnlyFromTheirExactRawValues) {
    for (const auto& row : kDerived) {
        EXPECT_EQ(platform::fromRaw<Phase>(platform::toRaw(row.phase)), row.phase);
    }
    // Reading does no trimming or case folding: a capital letter, a trailing space or newline, or
    // a shortened word gives no phase.
    for (const char* text : {"Idle", "IDLE", "idle ", "", "waiting\n", "relaunch"}) {
        EXPECT_EQ(platform::fromRaw<Phase>(text), std::nullopt) << text;
    }
}

TEST(ProductUpdateState, theInitialSnapshotIsTheDevelopmentBuildsOne) {
    const auto initial = ProductUpdateSnapshot::initial();
    EXPECT_EQ(initial.phase, Phase::disabled);
    EXPECT_EQ(initial.candidate, std::nullopt);
    EXPECT_EQ(initial.expectedBytes + initial.receivedBytes, 0u);
    // One expectation covers four flags; a single true among them makes it fail.
    EXPECT_FALSE(initial.canRetryRelaunch || initial.canCancel || initial.waitsForAccountRecovery ||
                 initial.automaticChecks);
    EXPECT_EQ(initial.detail, "开发版不接入正式更新源。");
}

TEST(ProductUpdateState, downloadProgressShowsOnlyWhileDownloadingAKnownLength) {
    struct Row {
        Phase phase;
        std::uint64_t expected;
        std::uint64_t received;
        std::optional<double> fraction;
    };
    // The fraction is received / expected: 50 of 200 gives 0.25, and 200 of 200 gives 1.0. At 201
    // of 200 there is no fraction rather than one above 1, and an expected length of 0 counts as
    // unknown, which also avoids dividing by zero. Validating has none, even with usable counts.
    const Row rows[] = {
        {Phase::downloading, 200, 50, 0.25},  {Phase::downloading, 200, 200, 1.0},
        {Phase::downloading, 200, 201, std::nullopt}, {Phase::downloading, 0, 10, std::nullopt},
        {Phase::validating, 200, 50, std::nullopt},
    };
    for (const auto& row : rows) {
        ProductUpdateSnapshot snapshot;
        snapshot.phase = row.phase;
        snapshot.expectedBytes = row.expected;
        snapshot.receivedBytes = row.received;
        EXPECT_EQ(snapshot.downloadFraction(), row.fraction) << row.expected << " " << row.received;
    }
}

TEST(ProductUpdateState, compactCueLabels) {
    EXPECT_EQ(compactCueLabel(Cue::available), "可更新");
    EXPECT_EQ(compactCueLabel(Cue::downloading), "下载中");
    EXPECT_EQ(compactCueLabel(Cue::validating), "验证中");
    EXPECT_EQ(compactCueLabel(Cue::waiting), "等待更新");
    EXPECT_EQ(compactCueLabel(Cue::installing), "安装中");
}

TEST(UpdateInstallationWaitReason, explanationsAndEquality) {
    using Case = UpdateInstallationWaitReason::Case;
    // An account reason returns the text it was made with, while the cases below have fixed
    // explanations.
    EXPECT_EQ(UpdateInstallationWaitReason::account("账号正在切换").explanation(), "账号正在切换");
    EXPECT_EQ(UpdateInstallationWaitReason::of(Case::clipboard).explanation(), "剪贴板操作正在收尾");
    EXPECT_EQ(UpdateInstallationWaitReason::of(Case::unknown).explanation(), "当前操作尚未完成");
    EXPECT_EQ(UpdateInstallationWaitReason::of(Case::accountRecovery).explanation(), "账号操作仍需恢复");
    EXPECT_EQ(UpdateInstallationWaitReason::account("a"), UpdateInstallationWaitReason::account("a"));
    // Equality includes the account text, not just the case, so a change of text counts as a
    // different reason.
    EXPECT_NE(UpdateInstallationWaitReason::account("a"), UpdateInstallationWaitReason::account("b"));
    EXPECT_NE(UpdateInstallationWaitReason::of(Case::picker), UpdateInstallationWaitReason::of(Case::integration));
}

} // namespace
} // namespace tessory::updates
