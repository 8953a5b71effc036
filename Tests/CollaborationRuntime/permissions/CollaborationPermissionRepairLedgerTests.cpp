/*
 * Drives a permission repair ledger through the life of one receipt and checks the state, attempt
 * count and actions after each step. The tests build a receipt with a shared helper, hand it to a
 * ledger and compare what an operation returns with what the ledger holds. Control moves from a
 * repair request, through applied profiles and granted capabilities, to a prepared retry, and an
 * operation called out of that order is refused with its own error case. The last tests cover the
 * two guard flags and the JSON form, where a decoding fault raises a different exception type from
 * a refused operation.
 */
#include "CollaborationRuntime/permissions/CollaborationPermissionRepairLedger.hpp"

#include "CollaborationCore/reports/CollaborationStatusBoard.hpp"
#include "TessoryPlatform/json/CanonicalJson.hpp"
#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

namespace tessory::collaboration::collaborationPermissionRepairLedgerTests {
namespace {

using Capability = CollaborationWorkerCapability;
using State = CollaborationPermissionRepairState;
using ErrorCase = CollaborationPermissionRepairErrorCase;
using Action = CollaborationPermissionRepairAction;
using Receipt = CollaborationPermissionRepairReceipt;
using Ledger = CollaborationPermissionRepairLedger;
using tessory::testing::errorOf;
using std::nullopt;

const CollaborationWorkerCapabilities kFiles{Capability::fullFileSystemAccess};
const CollaborationWorkerCapabilities kScreen{Capability::macOSScreenRecording};
const CollaborationWorkerCapabilities kBoth{Capability::fullFileSystemAccess, Capability::macOSScreenRecording};

// Fixes the thread as t1 and the required profile as "p", so a test chooses only what is required,
// the actual profile and what is available. Any actual profile other than "p", nullopt included,
// therefore counts as a mismatch.
Receipt receiptFor(CollaborationWorkerCapabilities required, std::optional<std::string> actualProfile,
                   CollaborationWorkerCapabilities available = {}) {
    return Receipt("a", "batch", "t1", {std::move(required), "p"}, {std::move(actualProfile), std::move(available)});
}

// The error an operation throws, checking that it left the receipt as it was.
template <class Operation>
std::optional<ErrorCase> refusal(Ledger& ledger, Operation operation) {
    // auto makes a copy here, so the comparison after the operation is with the earlier contents
    // and not with the ledger's live receipt.
    const auto before = ledger.receipt();
    const auto error = errorOf<CollaborationPermissionRepairError>([&] { operation(ledger); });
    EXPECT_EQ(ledger.receipt(), before);
    // An operation that throws nothing gives nullopt, which equals no ErrorCase, so a missing
    // refusal fails the caller's EXPECT_EQ.
    return error ? std::optional(error->errorCase()) : nullopt;
}

TEST(CollaborationPermissionRepairLedgerTest, ANewReceiptIsOpenWithNothingDone) {
    const auto receipt = receiptFor(kBoth, "q", kFiles);
    // The ID is built from the thread and then the task, t1 and a, so the same pair gives the same
    // repairID.
    EXPECT_EQ(receipt.repairID, "permission-repair:t1:a");
    EXPECT_EQ(receipt.retryOfTaskID, "a");
    EXPECT_EQ(receipt.state, State::repairRequested);
    EXPECT_EQ(receipt.repairAttempt, 0);
    EXPECT_TRUE(receipt.actions.empty());
    EXPECT_FALSE(receipt.globalConfigurationWriteAllowed);
    EXPECT_FALSE(receipt.replacementWorkerAllowed);
    // The mismatch is worked out from the receipt: required {files, screen} less available {files}
    // leaves the screen capability, next to the profiles "p" and "q".
    EXPECT_EQ(receipt.permissionMismatch(), (CollaborationWorkerPermissionMismatch{"p", "q", kScreen}));
    EXPECT_FALSE(receipt.sameWorkerRetry());
}

// The rules apply in order. A differing profile with no update available blocks the repair, even
// when the screen grant is missing too. Next, a required but ungranted screen capability asks for
// user approval, with the profile update listed first if that is also needed. A differing profile
// alone stays in repairRequested, and anything else counts as applied. The screenGranted argument
// decides the screen question: the fourth row lists the capability as available and still needs
// approval. Missing file access does not hold a request back, as the last row shows.
TEST(CollaborationPermissionRepairLedgerTest, ARepairRequestComputesItsActionsFromTheTopRowDown) {
    const struct {
        const char* name;
        Receipt receipt;
        bool updateAvailable;
        bool screenGranted;
        State state;
        std::vector<Action> actions;
    } cases[]{
        {"profile differs, no update, screen required", receiptFor(kScreen, "q"), false, false, State::repairBlocked, {}},
        {"no profile counts as different", receiptFor({}, nullopt), false, true, State::repairBlocked, {}},
        {"profile differs, update, screen not granted", receiptFor(kScreen, "q"), true, false, State::needsUserApproval,
         {Action::updateExistingThreadSettings("t1", "p"), Action::openMacOSScreenRecordingSettings("t1")}},
        {"profile matches, screen not granted", receiptFor(kScreen, "p", kScreen), false, false,
         State::needsUserApproval, {Action::openMacOSScreenRecordingSettings("t1")}},
        {"profile differs, update only", receiptFor(kScreen, "q"), true, true, State::repairRequested,
         {Action::updateExistingThreadSettings("t1", "p")}},
        {"profile matches, files missing", receiptFor(kFiles, "p"), false, true, State::repairApplied, {}},
    };
    for (const auto& testCase : cases) {
        Ledger ledger(testCase.receipt);
        const auto receipt = ledger.requestRepair(testCase.updateAvailable, testCase.screenGranted);
        EXPECT_EQ(receipt, ledger.receipt()) << testCase.name;
        EXPECT_EQ(receipt.state, testCase.state) << testCase.name;
        EXPECT_EQ(receipt.actions, testCase.actions) << testCase.name;
        // A request plans the repair but does not touch the available capabilities; those change
        // through the record operations.
        EXPECT_EQ(receipt.availableCapabilities, testCase.receipt.availableCapabilities) << testCase.name;
        // Outside repairRequested a request is a no-op.
        if (testCase.state != State::repairRequested) {
            // The arguments (true, true) would give a blocked receipt a different result if it
            // were computed again, so equality shows that the first outcome stands.
            EXPECT_EQ(ledger.requestRepair(true, true), receipt) << testCase.name;
        }
    }
}

TEST(CollaborationPermissionRepairLedgerTest, ARepairWalksToTheSameWorkerRetry) {
    Ledger ledger(receiptFor(kBoth, "q"));
    ledger.requestRepair(true, false);
    // The request left the ledger in needsUserApproval, and a retry can be prepared only once the
    // repair is applied.
    EXPECT_EQ(refusal(ledger, [](Ledger& l) { l.prepareSameWorkerRetry("t1"); }), ErrorCase::invalidTransition);

    // The profile now matches, but the screen capability is still missing, so approval is still
    // needed. The change counts as attempt 1.
    auto receipt = ledger.recordThreadPermissionApplied("t1", "p", kFiles);
    EXPECT_EQ(receipt.state, State::needsUserApproval);
    EXPECT_EQ(receipt.repairAttempt, 1);
    EXPECT_EQ(receipt.actualPermissionProfile, std::optional<std::string>("p"));
    // The same profile with an empty set changes nothing: reported capabilities are added to those
    // already held, so files stays available. A call without effect does not raise repairAttempt.
    EXPECT_EQ(ledger.recordThreadPermissionApplied("t1", "p", {}), receipt);
    EXPECT_EQ(ledger.recordManualCapabilityGranted("t1", Capability::fullFileSystemAccess), receipt);

    // This grant fills the last gap, {files} plus screen giving both required capabilities, so the
    // state moves to repairApplied and the count to 2. The two planned actions stay on the receipt
    // as a record.
    receipt = ledger.recordManualCapabilityGranted("t1", Capability::macOSScreenRecording);
    EXPECT_EQ(receipt.state, State::repairApplied);
    EXPECT_EQ(receipt.repairAttempt, 2);
    EXPECT_EQ(receipt.actions.size(), 2u);

    // An applied repair can still be undone by a new profile. "other" differs from "p", so the
    // receipt falls back to needsUserApproval as attempt 3, with no new action added.
    receipt = ledger.recordThreadPermissionApplied("t1", "other", {});
    EXPECT_EQ(receipt.state, State::needsUserApproval);
    EXPECT_EQ(receipt.repairAttempt, 3);
    EXPECT_EQ(receipt.actions.size(), 2u);
    // Restoring "p" is enough to reach repairApplied again, because both capabilities were kept
    // while the profile was wrong.
    receipt = ledger.recordThreadPermissionApplied("t1", "p", {});
    EXPECT_EQ(receipt.state, State::repairApplied);

    receipt = ledger.prepareSameWorkerRetry("t1");
    EXPECT_EQ(receipt.state, State::retryPrepared);
    EXPECT_TRUE(receipt.sameWorkerRetry());
    // retryPrepared accepts no more changes: a new profile and a second preparation are both
    // refused, so the prepared retry keeps the permissions it was prepared with.
    EXPECT_EQ(refusal(ledger, [](Ledger& l) { l.recordThreadPermissionApplied("t1", "z", {}); }),
              ErrorCase::invalidTransition);
    EXPECT_EQ(refusal(ledger, [](Ledger& l) { l.prepareSameWorkerRetry("t1"); }), ErrorCase::invalidTransition);

    // The state alone does not make a same-worker retry. This copy is still retryPrepared, but its
    // retryOfTaskID no longer matches the receipt's task "a".
    auto stored = receipt;
    stored.retryOfTaskID = "b";
    EXPECT_FALSE(stored.sameWorkerRetry());
}

TEST(CollaborationPermissionRepairLedgerTest, RefusalsNameTheThreadFirstThenTheState) {
    // Nothing needs repair here, yet both calls are refused because requestRepair has not run. The
    // state is checked before the no-change shortcut, so even a grant of a capability already held
    // is an invalid transition.
    Ledger requested(receiptFor(kFiles, "p", kFiles));
    EXPECT_EQ(refusal(requested, [](Ledger& l) { l.recordManualCapabilityGranted("t1", Capability::fullFileSystemAccess); }),
              ErrorCase::invalidTransition);
    EXPECT_EQ(refusal(requested, [](Ledger& l) { l.prepareSameWorkerRetry("t1"); }), ErrorCase::invalidTransition);

    // Profile "q" with no update available puts this ledger in repairBlocked, where a call for the
    // right thread is refused as well. A wrong thread can then show which check comes first.
    Ledger blocked(receiptFor(kFiles, "q"));
    blocked.requestRepair(false, true);
    // Each call names a thread other than t1 and is also invalid in this state, so wrongWorker
    // proves that the thread is compared first. "T1" fails too, since thread names are
    // case-sensitive.
    const std::vector<std::function<void(Ledger&)>> operations{
        [](Ledger& l) { l.recordThreadPermissionApplied("t2", "p", {}); },
        [](Ledger& l) { l.recordManualCapabilityGranted("T1", Capability::fullFileSystemAccess); },
        [](Ledger& l) { l.prepareSameWorkerRetry("t2"); },
    };
    for (const auto& operation : operations) EXPECT_EQ(refusal(blocked, operation), ErrorCase::wrongWorker);
    EXPECT_EQ(refusal(blocked, [](Ledger& l) { l.recordThreadPermissionApplied("t1", "p", {}); }),
              ErrorCase::invalidTransition);
    EXPECT_EQ(refusal(blocked, [](Ledger& l) { l.recordManualCapabilityGranted("t1", Capability::macOSScreenRecording); }),
              ErrorCase::invalidTransition);
}

TEST(CollaborationPermissionRepairLedgerTest, AnAttemptCountAtItsLargestRefusesAnotherChange) {
    // The state and count are set by hand, as the limit of a 64-bit count cannot be reached by
    // real steps. Adding one to it would overflow a signed integer, so a real change must be
    // refused before the receipt is altered.
    auto receipt = receiptFor(kBoth, "q");
    receipt.state = State::needsUserApproval;
    receipt.repairAttempt = std::numeric_limits<std::int64_t>::max();
    Ledger ledger(receipt);
    EXPECT_EQ(refusal(ledger, [](Ledger& l) { l.recordThreadPermissionApplied("t1", "p", {}); }),
              ErrorCase::invalidTransition);
    EXPECT_EQ(refusal(ledger, [](Ledger& l) { l.recordManualCapabilityGranted("t1", Capability::macOSScreenRecording); }),
              ErrorCase::invalidTransition);
    // A repeat changes nothing and so still answers.
    EXPECT_EQ(ledger.recordThreadPermissionApplied("t1", "q", {}), receipt);
}

TEST(CollaborationPermissionRepairLedgerTest, TheGuardsLookOnlyAtTheirFlags) {
    auto receipt = receiptFor(kFiles, "p", kFiles);
    receipt.replacementWorkerAllowed = true;
    // Going through JSON shows that the decoder keeps a raised flag and does not reject it;
    // reporting it is left to the guards.
    Ledger ledger(decodePermissionRepairReceipt(platform::canonicalJson(toJson(receipt))));
    EXPECT_NO_THROW(ledger.validateNoGlobalWrite());
    EXPECT_EQ(errorOf<CollaborationPermissionRepairError>([&] { ledger.validateNoReplacementWorker(); })->errorCase(),
              ErrorCase::replacementWorkerForbidden);
    // The request and the retry do not consult the flag, so code that relies on the ban has to
    // call the guard itself.
    EXPECT_EQ(ledger.requestRepair(false, true).state, State::repairApplied);
    EXPECT_EQ(ledger.prepareSameWorkerRetry("t1").state, State::retryPrepared);

    // Both flags are now set, and the global write guard still reports its own case and not the
    // replacement worker one.
    receipt.globalConfigurationWriteAllowed = true;
    EXPECT_EQ(errorOf<CollaborationPermissionRepairError>([&] { Ledger(receipt).validateNoGlobalWrite(); })->errorCase(),
              ErrorCase::globalConfigurationForbidden);
}

TEST(CollaborationPermissionRepairLedgerTest, ReceiptsAndActionsReadBackFromTheirJson) {
    Ledger ledger(receiptFor(kScreen, nullopt));
    const auto receipt = ledger.requestRepair(true, false);
    const auto object = toJson(receipt);
    EXPECT_FALSE(object.contains("actualPermissionProfile"));
    // An action is written as an object with one key, which names its kind and holds that kind's
    // values.
    EXPECT_EQ(object.at("actions")[0],
              nlohmann::json::parse(R"({"updateExistingThreadSettings":{"threadID":"t1","permissionProfile":"p"}})"));
    EXPECT_EQ(decodePermissionRepairReceipt(platform::canonicalJson(object)), receipt);

    // Only known action names are counted, so "other" is ignored and exactly one key remains.
    EXPECT_EQ(decodePermissionRepairAction(R"({"openMacOSScreenRecordingSettings":{"threadID":"t"},"other":{}})"),
              Action::openMacOSScreenRecordingSettings("t"));
    // The counts of known names are two, none and none. Since the rule is exactly one, all three
    // texts are refused.
    for (const char* refused :
         {R"({"openMacOSScreenRecordingSettings":{"threadID":"t"},"updateExistingThreadSettings":{"threadID":"t","permissionProfile":"p"}})",
          R"({"other":{}})", "{}"}) {
        try {
            decodePermissionRepairAction(refused);
            ADD_FAILURE() << refused;
        } catch (const CollaborationRecordError& error) {
            EXPECT_NE(std::string(error.what()).find("Invalid number of keys found, expected one."), std::string::npos);
        }
    }
    // The request produced two actions, so index 1 replaces the second one. The error has to give
    // that position, which tells the reader which element of a long list is broken.
    auto nested = object;
    nested["actions"][1] = nlohmann::json::object();
    try {
        decodePermissionRepairReceipt(nested.dump());
        ADD_FAILURE();
    } catch (const CollaborationRecordError& error) {
        EXPECT_NE(std::string(error.what()).find("actions[1]"), std::string::npos) << error.what();
    }
    // None of these keys has a default: a receipt without one is refused, unlike one without
    // actualPermissionProfile, which reads back as nullopt.
    for (const char* key : {"repairID", "state", "repairAttempt", "actions", "replacementWorkerAllowed"}) {
        auto missing = object;
        missing.erase(key);
        EXPECT_THROW(decodePermissionRepairReceipt(missing.dump()), CollaborationRecordError) << key;
    }
    // The enumerator's C++ spelling is not the stored one, so renaming an enumerator and changing
    // the JSON text are separate matters.
    auto badState = object;
    badState["state"] = "repairRequested";
    EXPECT_THROW(decodePermissionRepairReceipt(badState.dump()), CollaborationRecordError);
}

} // namespace
} // namespace tessory::collaboration::collaborationPermissionRepairLedgerTests
