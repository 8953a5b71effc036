// The consistency check of authorization updates, one row per condition, and
// the qualification chain.

#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::testing::ledger {
namespace {

using app::ZudoRerazAuthorizationUpdate;
using UpdateStage = ZudoRerazAuthorizationUpdate::Stage;

// A generation-3 import whose update validates: old is the candidate, next the
// received account with a new refresh token and binding, awaiting verification.
ZudoRerazPendingImport validUpdateImport() {
    ZudoRerazAuthorizationUpdate update;
    update.mode = "authorizationUpdate";
    update.owner = update.channel = kOwner;
    update.namespace_ = kNamespace;
    update.old = expectedAccount();
    update.next = proposedAccount();
    update.next.requiresGrantVerification = true;
    update.expectedCurrent = update.old;
    update.operation = operation(update.old);
    update.source = updateSource();
    update.otherRecordsGeneration = "generation";

    ZudoRerazPendingImport pending;
    pending.version = 3;
    pending.id = kOperation;
    pending.candidate = update.old;
    pending.received = update.next;
    pending.authorizationUpdate = update;
    return pending;
}

ZudoRerazAuthorizationUpdate::QualificationEdge edge(const ZudoRerazAuthorizationUpdate& update,
                                                     const ZudoRerazAccount& candidate, int receipt) {
    auto received = candidate;
    received.requiresGrantVerification = false;
    received.desktopOwnershipBindingID = update.next.queueBindingID;
    received.accessToken += std::to_string(receipt);
    return {uuid(receipt),
            storage::DesktopReplacementOperation{uuid(receipt), *update.next.queueBindingID, update.next.accountID,
                                                 update.next.userID},
            update.owner,
            update.channel,
            candidate,
            received,
            received.localCredentialDigest()};
}

void chain(ZudoRerazAuthorizationUpdate& update, int edges) {
    const ZudoRerazAccount* previous = &update.next;
    for (int i = 0; i < edges; ++i) {
        update.qualifications.push_back(edge(update, *previous, 0x50 + i));
        previous = &update.qualifications.back().received;
    }
}

using Edit = std::function<void(ZudoRerazPendingImport&, ZudoRerazAuthorizationUpdate&)>;

struct Condition {
    const char* name;
    Edit edit;
    bool validates;
};

std::ostream& operator<<(std::ostream& stream, const Condition& row) { return stream << row.name; }

const Condition kConditions[] = {
    {"base", [](auto&, auto&) {}, true},
    {"1 carried by generation 4", [](auto& p, auto&) { p.version = 4; }, false},
    {"2 beside a replacement receipt",
     [](auto& p, auto& u) {
         p.replacement = app::ZudoRerazReplacementReceipt{"heldSourceReplacement", kOwner, u.operation, {}};
     },
     false},
    {"3 another mode", [](auto&, auto& u) { u.mode = "rotation"; }, false},
    {"4 empty namespace", [](auto&, auto& u) { u.namespace_.clear(); }, false},
    {"5 source of another owner", [](auto&, auto& u) { u.source.owner = "tessory.mac"; }, false},
    {"6 operation of another import", [](auto&, auto& u) { u.operation.id = uuid(0x999); }, false},
    {"7 next of another seat",
     [](auto& p, auto& u) {
         u.next.userID = "user-other";
         p.received = u.next;
     },
     false},
    {"8 old without a binding",
     [](auto& p, auto& u) {
         p.candidate.queueBindingID = u.old.queueBindingID = u.expectedCurrent.queueBindingID = std::nullopt;
     },
     false},
    {"9 next keeps the old binding",
     [](auto& p, auto& u) {
         u.next.queueBindingID = u.old.queueBindingID;
         u.operation.targetBindingID = *u.old.queueBindingID;
         p.received = u.next;
     },
     false},
    {"10 same refresh token bytes",
     [](auto& p, auto& u) {
         u.next.refreshToken = u.old.refreshToken;
         p.received = u.next;
     },
     false},
    {"11 next without a binding",
     [](auto& p, auto& u) {
         u.next.queueBindingID.reset();
         p.received = u.next;
     },
     false},
    {"11 target is not next's binding", [](auto&, auto& u) { u.operation.targetBindingID = uuid(0x203); }, false},
    {"12 next does not await verification",
     [](auto& p, auto& u) {
         u.next.requiresGrantVerification.reset();
         p.received = u.next;
     },
     false},
    {"12 next already owned by the desktop",
     [](auto& p, auto& u) {
         u.next.desktopOwnershipBindingID = kNewBinding;
         p.received = u.next;
     },
     false},
    {"13 operation of another user", [](auto&, auto& u) { u.operation.userID = "user-other"; }, false},
    {"14 candidate differs from old", [](auto& p, auto&) { p.candidate.name = "Other"; }, false},
    {"15 nothing received", [](auto& p, auto&) { p.received.reset(); }, false},
    {"15 received differs from next", [](auto& p, auto&) { p.received->plan = "pro"; }, false},
    {"16 no generation of the other records", [](auto&, auto& u) { u.otherRecordsGeneration.clear(); }, false},
    {"17 16 qualifications", [](auto&, auto& u) { chain(u, 16); }, true},
    {"17 17 qualifications", [](auto&, auto& u) { chain(u, 17); }, false},
    {"17 17 removed bindings",
     [](auto&, auto& u) {
         for (int i = 0; i < 17; ++i) u.removedCurrentBindings.push_back(uuid(0x60 + i));
         u.removalRequestedBindings = u.removedCurrentBindings;
     },
     false},
    {"18 expected current of another seat", [](auto&, auto& u) { u.expectedCurrent.accountID = "acct-other"; }, false},
    {"19 expected current is next without continuation", [](auto&, auto& u) { u.expectedCurrent = u.next; }, false},
    {"19 expected current is next in a continuation",
     [](auto&, auto& u) {
         u.expectedCurrent = u.next;
         u.continuationOf = uuid(0x150);
         u.priorReceiptDigest = std::string(64, 'c');
     },
     true},
    {"20 a removed binding twice",
     [](auto&, auto& u) {
         u.removalRequestedBindings = {kOldBinding};
         u.removedCurrentBindings = {kOldBinding, kOldBinding};
     },
     false},
    {"21 a requested removal twice",
     [](auto&, auto& u) {
         u.removalRequestedBindings = {kOldBinding, kOldBinding};
     },
     false},
    {"21 17 requested removals",
     [](auto&, auto& u) {
         for (int i = 0; i < 17; ++i) u.removalRequestedBindings.push_back(uuid(0x60 + i));
     },
     false},
    {"22 removed without a request", [](auto&, auto& u) { u.removedCurrentBindings = {kOldBinding}; }, false},
    {"22 both binding lists empty", [](auto&, auto& u) { u.removalRequestedBindings.clear(); }, true},
    {"23 continuation without prior digest", [](auto&, auto& u) { u.continuationOf = uuid(0x150); }, false},
    {"23 prior digest without continuation", [](auto&, auto& u) { u.priorReceiptDigest = "d"; }, false},
    {"24 continuation of itself",
     [](auto& p, auto& u) {
         u.continuationOf = p.id;
         u.priorReceiptDigest = "d";
     },
     false},
    {"25 committed without the pointer", [](auto&, auto& u) { u.stage = UpdateStage::committed; }, false},
    {"25 committed with the pointer",
     [](auto&, auto& u) {
         u.stage = UpdateStage::committed;
         u.pointerWritten = true;
     },
     true},
    {"25 commit unknown without the pointer", [](auto&, auto& u) { u.stage = UpdateStage::commitUnknown; }, true},
    {"26 two edges with one receipt",
     [](auto&, auto& u) {
         chain(u, 2);
         u.qualifications[1].receiptID = u.qualifications[0].receiptID;
         u.qualifications[1].operation->id = u.qualifications[0].receiptID;
     },
     false},
    {"26 edge of another owner",
     [](auto&, auto& u) {
         chain(u, 1);
         u.qualifications[0].owner = "tessory.mac";
     },
     false},
    {"26 edge that does not continue the chain",
     [](auto&, auto& u) {
         chain(u, 2);
         u.qualifications[1].candidate = u.next;
     },
     false},
    {"26 edge received for another binding",
     [](auto&, auto& u) {
         chain(u, 1);
         u.qualifications[0].received.queueBindingID = kOldBinding;
     },
     false},
    {"26 edge still awaiting verification",
     [](auto&, auto& u) {
         chain(u, 1);
         u.qualifications[0].received.requiresGrantVerification = true;
     },
     false},
    {"26 edge leaving verification unset",
     [](auto&, auto& u) {
         chain(u, 1);
         u.qualifications[0].received.requiresGrantVerification.reset();
     },
     false},
    {"26 edge not owned under next's binding",
     [](auto&, auto& u) {
         chain(u, 1);
         u.qualifications[0].received.desktopOwnershipBindingID = kOldBinding;
     },
     false},
    {"26 edge operation of another receipt",
     [](auto&, auto& u) {
         chain(u, 1);
         u.qualifications[0].operation->id = uuid(0x999);
     },
     false},
    {"26 edge without operation",
     [](auto&, auto& u) {
         chain(u, 1);
         u.qualifications[0].operation.reset();
     },
     true},
    {"26 edge whose digest is not its grant's",
     [](auto&, auto& u) {
         chain(u, 1);
         u.qualifications[0].grantDigest = std::string(64, '0');
     },
     false},
};

class AuthorizationUpdateConditions : public ::testing::TestWithParam<Condition> {};

TEST_P(AuthorizationUpdateConditions, ValidateExactlyWhenTheConditionHolds) {
    auto pending = validUpdateImport();
    GetParam().edit(pending, *pending.authorizationUpdate);
    EXPECT_EQ(pending.authorizationUpdate->validates(pending), GetParam().validates);
    EXPECT_EQ(pending.supportedVersion(), GetParam().validates);
}

INSTANTIATE_TEST_SUITE_P(EveryCondition, AuthorizationUpdateConditions, ::testing::ValuesIn(kConditions));

TEST(AuthorizationUpdateGenerations, ARecoveryBesideAnUpdateIsNeverSupported) {
    auto pending = validUpdateImport();
    ASSERT_TRUE(pending.supportedVersion());
    pending.recovery430 = validRecoveryImport(Mode::currentAccessUpdate).recovery430;
    EXPECT_FALSE(pending.supportedVersion());
}

} // namespace
} // namespace tessory::testing::ledger
