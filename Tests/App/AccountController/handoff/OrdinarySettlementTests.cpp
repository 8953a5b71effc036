// Settling an ordinary switch outcome the switcher still reports: it steps
// aside for a stored replacement, hands a finalization or settled outcome to
// the ordinary completion, and with refreshPresence shows the switcher's
// recovery also when the switcher fails.

#include "AccountController/handoff/ReplacementHandoffCompletion.hpp"

#include "App/AccountController/handoff/HandoffDesktopBridge.hpp"
#include "TestSupport/TemporaryDirectory.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include <gtest/gtest.h>

namespace tessory::testing {
namespace {

using Outcome = storage::DesktopAccountSwitcher::RecoveryOutcome;
using Code = storage::DesktopSwitchError::Case;

storage::DesktopOrdinaryFinalizationSnapshot finalization(const char* outcome, bool nativeJournalPresent) {
    // Only the outcome and the journal flag are set; the rest keeps its defaults, so two snapshots
    // built from the same arguments compare equal.
    storage::DesktopOrdinaryFinalizationSnapshot snapshot;
    snapshot.witness.source.outcome = outcome;
    snapshot.nativeJournalPresent = nativeJournalPresent;
    return snapshot;
}

class OrdinarySettlement : public ::testing::Test {
protected:
    bool settle(bool refreshPresence = false) {
        return app::settleOrdinaryDesktopOutcome(
            bridge, defaults, refreshPresence, state,
            [this](Outcome outcome, const std::optional<storage::DesktopOrdinaryFinalizationSnapshot>& snapshot) {
                // Only records what it was given. Any change the tests see in state thus comes
                // from the settlement itself and not from the completion.
                completions.emplace_back(outcome, snapshot);
            });
    }

    HandoffDesktopBridge bridge;
    // Declared before defaults, which takes its path, and therefore destroyed after it.
    TemporaryDirectory folder;
    platform::UserDefaults defaults{folder.path(), "ordinary"};
    app::ZudoRerazSurfaceState state;
    std::vector<std::pair<Outcome, std::optional<storage::DesktopOrdinaryFinalizationSnapshot>>> completions;
};

TEST_F(OrdinarySettlement, StepsAsideForAStoredReplacementWithoutAskingTheSwitcher) {
    // A value under this key is enough for the settlement to step aside, although a settled
    // outcome is waiting as well.
    defaults.set(app::kReplacementOperationKey, platform::UserDefaultsValue::data(platform::Bytes{0x7b, 0x7d}));
    bridge.settled = Outcome::completed;
    // The bridge reports no recovery, so a refresh would turn this to false. Finding it still true
    // shows that stepping aside also skips the refresh that settle(true) asks for.
    state.desktopRecoveryAvailable = true;
    EXPECT_FALSE(settle(true));
    EXPECT_EQ(bridge.exclusiveMutationChecks, 0);
    EXPECT_TRUE(completions.empty());
    EXPECT_TRUE(state.desktopRecoveryAvailable);
}

struct SettlementCase {
    const char* name;
    std::optional<storage::DesktopOrdinaryFinalizationSnapshot> finalization;
    std::optional<Outcome> settled;
    bool completes;
    // Compared only when completes is true; in the other rows it merely fills the column.
    Outcome outcome;
};

std::ostream& operator<<(std::ostream& stream, const SettlementCase& c) { return stream << c.name; }

// Adds a parameter to the plain fixture, so the TEST_F cases and these share one setup without the
// former needing a parameter.
class OrdinarySettlementOutcome : public OrdinarySettlement, public ::testing::WithParamInterface<SettlementCase> {};

TEST_P(OrdinarySettlementOutcome, HandsTheOutcomeToTheOrdinaryCompletion) {
    bridge.ordinaryFinalization = GetParam().finalization;
    bridge.settled = GetParam().settled;
    EXPECT_EQ(settle(), GetParam().completes);
    if (!GetParam().completes) {
        EXPECT_TRUE(completions.empty());
        return;
    }
    // Asserted, not just expected, because the lines below index the first entry.
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0].first, GetParam().outcome);
    // The finalization is passed on even where it did not supply the outcome: in the row with a
    // native journal and a settled outcome, the completion gets completed together with a snapshot
    // that says restored.
    EXPECT_EQ(completions[0].second, GetParam().finalization);
}

// A finalization without a native journal decides by its own outcome, even against a settled one:
// restored beats completed in the second row. With the journal present the settled outcome
// decides, and without one nothing completes.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrdinarySettlementOutcome,
    ::testing::Values(SettlementCase{"nothing pending", std::nullopt, std::nullopt, false, Outcome::completed},
                      SettlementCase{"a finalization that restored", finalization("restored", false),
                                     Outcome::completed, true, Outcome::restored},
                      SettlementCase{"a finalization that completed", finalization("completed", false), std::nullopt,
                                     true, Outcome::completed},
                      SettlementCase{"a finalization beside a native journal waits for the settled outcome",
                                     finalization("restored", true), Outcome::completed, true, Outcome::completed},
                      SettlementCase{"a finalization beside a native journal without an outcome",
                                     finalization("restored", true), std::nullopt, false, Outcome::completed},
                      SettlementCase{"a settled outcome alone", std::nullopt, Outcome::restored, true,
                                     Outcome::restored}));

TEST_F(OrdinarySettlement, RefreshesTheRecoveryShownAlsoWhenTheSwitcherFails) {
    bridge.exclusiveMutationError = Code::busy;
    // Differs from the value state starts with, so a true afterwards can only come from a refresh
    // made although the call threw.
    bridge.recovery = true;
    EXPECT_THROW(settle(true), storage::DesktopSwitchError);
    EXPECT_TRUE(state.desktopRecoveryAvailable);

    // Second half, the same refresh in the other direction: the switcher succeeds, reports no
    // recovery, and the flag falls back to false.
    bridge.exclusiveMutationError.reset();
    bridge.recovery = false;
    bridge.settled = Outcome::completed;
    EXPECT_TRUE(settle(true));
    EXPECT_FALSE(state.desktopRecoveryAvailable);
}

TEST_F(OrdinarySettlement, LeavesTheRecoveryShownAloneWithoutRefreshPresence) {
    // The switcher has a recovery, but the flag in state stays false because nobody asked for a
    // refresh.
    bridge.recovery = true;
    EXPECT_FALSE(settle(false));
    EXPECT_FALSE(state.desktopRecoveryAvailable);
}

} // namespace
} // namespace tessory::testing
