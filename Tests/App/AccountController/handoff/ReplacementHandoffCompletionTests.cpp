// Closing a launched held-source replacement against a fake switcher, an
// in-memory ledger and real user defaults: the happy path clears every
// marker; each disagreement refuses with its error before the effect it
// guards; a failed final flush puts the four markers back.

#include "AccountController/handoff/ReplacementHandoffCompletion.hpp"

#include "App/AccountController/handoff/HandoffDesktopBridge.hpp"
#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "CodexAccounts/ledger/ZudoRerazMemoryImportStore.hpp"
#include "TestSupport/TemporaryDirectory.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace tessory::testing {
namespace {

using namespace ledger;
using Code = storage::DesktopSwitchError::Case;
using ReplacementStage = storage::DesktopReplacementSnapshot::Stage;
using platform::UserDefaultsValue;

// Shared by the handoff, the receipt and the switcher's snapshot. Cases about another grant use
// the same length filled with another letter.
const std::string kDigest = std::string(64, 'd');

// The members are public because the lambdas in kRefusals change them from outside the class.
class ReplacementCompletion : public ::testing::Test {
public:
    // Builds the state in which all records agree, so that a test needs to break only the one
    // thing it is about.
    ReplacementCompletion() {
        const auto account = expectedAccount();
        operation = {kOperation, kNewBinding, account.accountID, account.userID};
        handoff = app::ReplacementHandoff{kOwner, operation, kDigest};
        seat = account.seatID();

        receipt.version = 1;
        receipt.id = kOperation;
        receipt.candidate = account;
        // The candidate takes the operation's target binding in place of the account's own, as the
        // completed replacement would leave it.
        receipt.candidate.queueBindingID = kNewBinding;
        receipt.phase = ZudoRerazPendingImport::Phase::committed;
        receipt.replacement = app::ZudoRerazReplacementReceipt{"heldSourceReplacement", kOwner, operation, kDigest};
        // The same receipt goes to three places: the protected store, the ledger in memory and the
        // qualified answer. Each can then be changed or removed alone to make one pair disagree.
        importStore.save(receipt);
        ledgerFields.pendingImports.emplace(receipt.id, receipt);
        ledgerFields.nondurableImports.insert(receipt.id);
        qualified = receipt;

        bridge.replacement = storage::DesktopReplacementSnapshot{operation, ReplacementStage::launched, kDigest};
        // These flags start as true so that a successful completion has something to clear and a
        // refused one has something to keep.
        desktopFields.explicitDesktopRecoveryNeedsProof = true;
        state.desktopRecoveryAvailable = true;
        gate.reviewingUpdateAccountRecovery = true;

        defaults.set(app::kPendingSeatKey, UserDefaultsValue::string(seat));
        defaults.set(app::kPendingBindingKey, UserDefaultsValue::string(kNewBinding.uuidString()));
        defaults.set(app::kRetiringSeatsKey, UserDefaultsValue::stringArray({"retiring-seat"}));
        // The proof service below answers with handoff and does not read these bytes.
        defaults.set(app::kReplacementOperationKey, UserDefaultsValue::data(platform::Bytes{0x7b, 0x7d}));
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(defaults.synchronize());
    }

    // The lambdas capture this and count into the fixture, so the result must not outlive it.
    // Building it anew continues the counts instead of restarting them.
    app::ReplacementCompletionServices services() {
        return {
            .desktop = bridge,
            .importStore = importStore,
            .preferences = defaults,
            .synchronizePreferences =
                [this] {
                    // A scripted failure, else the defaults' own answer.
                    if (!flushes.empty()) {
                        // A scripted true only uses up its place and falls through to the real
                        // flush. The queue {true, false} would let the first flush go ahead and
                        // fail the second.
                        const bool scripted = flushes.front();
                        flushes.pop_front();
                        if (!scripted) return false;
                    }
                    return defaults.synchronize();
                },
            .updateNamespace =
                [this] {
                    ++namespaceReads;
                    // The first read gives the usual namespace and later ones the changed name. A
                    // completion that compares its first reading with a later one therefore sees
                    // the change.
                    return namespaceReads > 1 && namespaceChanges ? std::string("reconnect") : kNamespace;
                },
            .replacementHandoffProof =
                [this](const storage::DesktopReplacementOperation&) {
                    ++proofs;
                    // Calls count from 1. With proofFailsFrom at 2 the first proof holds and the
                    // second throws, which models markers that change while the switcher is being
                    // asked.
                    if (proofFailsFrom > 0 && proofs >= proofFailsFrom)
                        throw storage::DesktopSwitchError(Code::replacementRequired);
                    return handoff;
                },
            .qualifiedReceipt = [this](const auto&, const auto&) { return qualified; },
            .protectedPendingRecords = [this] { return importStore.load(); },
        };
    }

    void complete(bool terminalReview = true) {
        // The fields are handed over in place, so the tests read the effects straight from the
        // fixture afterwards.
        app::completeReplacementHandoff(services(), {ledgerFields, desktopFields, gate, state},
                                        {operation, terminalReview, expected});
    }

    std::optional<Code> completionError(bool terminalReview = true) {
        try {
            complete(terminalReview);
        } catch (const storage::DesktopSwitchError& error) {
            // Only the switch's own error becomes a result. Anything else, such as the bridge's
            // logic_error for an unexpected call, escapes and fails the test.
            return error.errorCase();
        }
        return std::nullopt;
    }

    bool acknowledged() const {
        // The bridge writes this entry after its authorize callback has returned, so finding it
        // means that the callback accepted the snapshot.
        return std::find(bridge.log.begin(), bridge.log.end(), "acknowledgeHeldReplacement") != bridge.log.end();
    }
    // Compares three markers by value but the operation only by presence, since its content plays
    // no part here.
    bool markersKept() const {
        return defaults.string(app::kPendingSeatKey) == seat &&
            defaults.string(app::kPendingBindingKey) == kNewBinding.uuidString() &&
            defaults.stringArray(app::kRetiringSeatsKey) == std::vector<std::string>{"retiring-seat"} &&
            defaults.data(app::kReplacementOperationKey).has_value();
    }

    HandoffDesktopBridge bridge;
    app::ZudoRerazMemoryImportStore importStore;
    // Has to precede defaults, which is constructed from its path.
    TemporaryDirectory folder;
    platform::UserDefaults defaults{folder.path(), "completion"};
    app::ImportLedgerFields ledgerFields;
    app::DesktopFields desktopFields;
    app::UpdateGateFields gate;
    app::ZudoRerazSurfaceState state;

    storage::DesktopReplacementOperation operation;
    app::ReplacementHandoff handoff;
    std::string seat;
    ZudoRerazPendingImport receipt;
    std::optional<ZudoRerazPendingImport> qualified;
    // The snapshot a caller says it reviewed. When absent, as by default, there is nothing to
    // compare with the switcher's own.
    std::optional<storage::DesktopReplacementSnapshot> expected;
    std::deque<bool> flushes;
    // The proof fails from this call on; 0: never.
    int proofFailsFrom = 0;
    bool namespaceChanges = false;
    int namespaceReads = 0;
    int proofs = 0;
};

TEST_F(ReplacementCompletion, ClearsTheReceiptAndEveryMarkerWhenTheRecordsAgree) {
    // Supplies an expected snapshot equal to the switcher's, so this path passes the comparison
    // and does not merely skip it.
    expected = bridge.replacement;
    ASSERT_EQ(completionError(), std::nullopt);

    EXPECT_TRUE(acknowledged());
    EXPECT_TRUE(importStore.load().empty());
    EXPECT_FALSE(ledgerFields.pendingImports.contains(kOperation));
    // The id must leave both collections, or the ledger would keep marking as not durable a
    // receipt that no longer exists.
    EXPECT_FALSE(ledgerFields.nondurableImports.contains(kOperation));
    for (const auto key :
         {app::kPendingSeatKey, app::kPendingBindingKey, app::kRetiringSeatsKey, app::kReplacementOperationKey})
        EXPECT_FALSE(defaults.object(key).has_value()) << key;
    // The seat remains on display although its marker has just been removed: it has to be read
    // before the keys are cleared.
    EXPECT_EQ(state.desktopPendingSeatID, seat);
    EXPECT_FALSE(desktopFields.explicitDesktopRecoveryNeedsProof);
    EXPECT_FALSE(state.desktopRecoveryAvailable);
}

TEST_F(ReplacementCompletion, WithoutAReceiptOnlyTheSwitcherAndTheMarkersAreClosed) {
    // The receipt is taken out of store, ledger and qualified answer together. Taking it from only
    // one of them is a disagreement and is refused with conflict.
    importStore.remove(kOperation);
    ledgerFields.pendingImports.clear();
    qualified.reset();
    ASSERT_EQ(completionError(), std::nullopt);
    EXPECT_TRUE(acknowledged());
    EXPECT_FALSE(defaults.object(app::kPendingSeatKey));
}

TEST_F(ReplacementCompletion, APendingSeatThatIsNotTextShowsNoPendingSeat) {
    // A value of the wrong type does not stop the completion. It reads as no seat, and the stale
    // text shown before is replaced by none.
    defaults.set(app::kPendingSeatKey, UserDefaultsValue::integer(7));
    state.desktopPendingSeatID = "stale";
    ASSERT_EQ(completionError(), std::nullopt);
    EXPECT_EQ(state.desktopPendingSeatID, std::nullopt);
}

TEST_F(ReplacementCompletion, AFailedFinalFlushPutsTheMarkersBackAndKeepsTheReceiptRemoval) {
    // Nothing is pending at the first flush; the removals cannot reach the disk.
    defaults.failFlushesForTesting(true);
    EXPECT_EQ(completionError(), Code::storage);

    EXPECT_TRUE(acknowledged());
    EXPECT_TRUE(markersKept());
    // The rollback covers the preference markers only; the acknowledgement and the receipt removal
    // came earlier and stay done.
    EXPECT_TRUE(importStore.load().empty());
    // Still set because the flag is cleared only once the final flush has succeeded.
    EXPECT_TRUE(desktopFields.explicitDesktopRecoveryNeedsProof);
    EXPECT_EQ(state.desktopPendingSeatID, std::nullopt);
    const platform::UserDefaults reopened(folder.path(), "completion");
    // Read through a fresh object, so the marker is shown to be in the file and not just restored
    // in memory.
    EXPECT_EQ(reopened.string(app::kPendingSeatKey), seat);
}

TEST_F(ReplacementCompletion, OutsideAReviewAReplacementStillRecoveringNeedNotBeLaunched) {
    gate.reviewingUpdateAccountRecovery = false;
    bridge.recovery = true;
    // The switcher must report no recovery after the acknowledgement, or the completion would be
    // refused with conflict.
    bridge.recoveryAfterAcknowledgement = false;
    // During a review the same written stage is refused. Here it passes because no review is
    // running and the switcher still has a recovery open.
    bridge.replacement->stage = ReplacementStage::written;
    ASSERT_EQ(completionError(false), std::nullopt);
    EXPECT_TRUE(acknowledged());
    EXPECT_FALSE(desktopFields.explicitDesktopRecoveryNeedsProof);
}

struct Refusal {
    const char* name;
    std::function<void(ReplacementCompletion&)> arrange;
    Code error;
    // Whether the switcher had already acknowledged when the refusal came; it places the failed
    // check before or after that step.
    bool acknowledges;
    // Each row leaves this at true, so the refusals are all tried as terminal reviews.
    bool terminalReview = true;
};

std::ostream& operator<<(std::ostream& stream, const Refusal& refusal) { return stream << refusal.name; }

class ReplacementCompletionRefusal : public ReplacementCompletion, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ReplacementCompletionRefusal, RefusesBeforeTheEffectItGuards) {
    GetParam().arrange(*this);
    EXPECT_EQ(completionError(GetParam().terminalReview), GetParam().error);
    EXPECT_EQ(acknowledged(), GetParam().acknowledges);
    // Holds for the late refusals too: even after an acknowledgement the four markers stay,
    // leaving the operation on record.
    EXPECT_TRUE(markersKept());
}

// The rows that refuse before the acknowledgement come first and those that refuse after it
// follow, roughly in the order in which the completion reaches its checks.
const Refusal kRefusals[] = {
    {"a recovery record in flight, before the switcher is asked",
     [](ReplacementCompletion& t) {
         auto pending = validRecoveryImport(Mode::hostSync);
         // An id of its own keeps the record apart from the receipt, because emplace would drop it
         // under an existing key.
         pending.id = uuid(0x999);
         t.ledgerFields.pendingImports.emplace(pending.id, pending);
         // The switcher would answer busy. Getting replacementRequired instead proves that the
         // ledger was checked first.
         t.bridge.exclusiveMutationError = Code::busy;
     },
     Code::replacementRequired, false},
    {"markers that do not prove the operation", [](ReplacementCompletion& t) { t.proofFailsFrom = 1; },
     Code::replacementRequired, false},
    {"an expected snapshot without a qualified digest",
     [](ReplacementCompletion& t) {
         t.expected = t.bridge.replacement;
         // Only the expected copy loses its digest; the switcher's snapshot stays complete.
         t.expected->qualifiedGrantDigest.reset();
     },
     Code::conflict, false},
    {"an expected snapshot that is not launched",
     [](ReplacementCompletion& t) {
         t.expected = t.bridge.replacement;
         t.expected->stage = ReplacementStage::launching;
         // The switcher is given the same launching snapshot, so the two agree and only the stage
         // is left to cause the refusal.
         t.bridge.replacement = t.expected;
     },
     Code::conflict, false},
    {"a switcher snapshot other than the expected one",
     [](ReplacementCompletion& t) {
         t.expected = t.bridge.replacement;
         // Here the expected snapshot stays valid and launched, and the switcher's moves away from
         // it by its digest alone.
         t.bridge.replacement->qualifiedGrantDigest = std::string(64, 'e');
     },
     Code::conflict, false},
    {"another instance mutating the host",
     [](ReplacementCompletion& t) { t.bridge.exclusiveMutationError = Code::busy; }, Code::busy, false},
    {"defaults that cannot be flushed first", [](ReplacementCompletion& t) { t.flushes = {false}; }, Code::storage,
     false},
    {"a receipt missing from the protected records", [](ReplacementCompletion& t) { t.importStore.remove(kOperation); },
     Code::conflict, false},
    {"a protected record without a qualified receipt", [](ReplacementCompletion& t) { t.qualified.reset(); },
     Code::conflict, false},
    {"a protected record that differs from the receipt",
     [](ReplacementCompletion& t) { t.qualified->candidate.plan = "pro"; }, Code::conflict, false},
    {"a switcher replacement not launched during a review",
     [](ReplacementCompletion& t) { t.bridge.replacement->stage = ReplacementStage::written; }, Code::conflict, false},
    {"a switcher replacement of another grant",
     [](ReplacementCompletion& t) { t.bridge.replacement->qualifiedGrantDigest = std::string(64, 'e'); },
     Code::conflict, false},
    {"a switcher replacement of another operation",
     [](ReplacementCompletion& t) { t.bridge.replacement->operation.targetBindingID = kOldBinding; }, Code::conflict,
     false},
    {"a proof that stops holding while the switcher asks", [](ReplacementCompletion& t) { t.proofFailsFrom = 2; },
     Code::conflict, false},
    {"a recovery the switcher still holds after acknowledging",
     [](ReplacementCompletion& t) {
         t.bridge.recovery = false;
         // No recovery before and one afterwards, so the check made after the acknowledgement has
         // to catch it. By then the switcher has already let go of the replacement, hence the true
         // in this row.
         t.bridge.recoveryAfterAcknowledgement = true;
     },
     Code::conflict, true},
    {"a namespace that changed meanwhile", [](ReplacementCompletion& t) { t.namespaceChanges = true; }, Code::conflict,
     true},
    {"a deletion recorded meanwhile", [](ReplacementCompletion& t) { t.importStore.beginDeletion(deletionIntent(1)); },
     Code::conflict, true},
    {"a deletion in progress at the receipt removal",
     [](ReplacementCompletion& t) { t.ledgerFields.deletionInProgress = true; }, Code::conflict, true},
    {"the update lease taken at the receipt removal",
     [](ReplacementCompletion& t) { t.gate.updateInstallationLocked = true; }, Code::conflict, true},
    {"no review running for a terminal review",
     [](ReplacementCompletion& t) { t.gate.reviewingUpdateAccountRecovery = false; }, Code::conflict, true},
    {"a receipt in memory that differs from the store",
     [](ReplacementCompletion& t) { t.ledgerFields.pendingImports.at(kOperation).candidate.plan = "pro"; },
     Code::conflict, true},
};

// Numbered by position, with the row's name shown through the stream operator when a case fails.
INSTANTIATE_TEST_SUITE_P(Cases, ReplacementCompletionRefusal, ::testing::ValuesIn(kRefusals));

} // namespace
} // namespace tessory::testing
