// The value decisions of restoration: the ledger taken whole or not at all,
// the card a restored account shows, and which other records still need a
// legacy removal receipt or protect its account's refresh.

#include "AccountController/restore/RestoreDecisions.hpp"

#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::testing {
namespace {

using namespace ledger;

// The ownership the fixtures are made for. Tests that need a foreign one replace a single part of
// it.
const app::LedgerOwnership kOurs{kOwner, kNamespace};

// A single unacceptable record costs the whole ledger: the result is empty rather than a ledger
// holding the remaining good records.
TEST(RestoreDecisionsTests, TheLedgerIsTakenWholeOrNotAtAll) {
    const auto one = firstGenerationImport(1), two = firstGenerationImport(2);
    const auto ledger = app::admittedLedger({one, two}, kOurs);
    ASSERT_TRUE(ledger);
    EXPECT_EQ(ledger->size(), 2u);
    // The repeated record is identical to the first, yet it is refused and not merged. An
    // identifier may appear once, whatever the contents.
    EXPECT_FALSE(app::admittedLedger({one, two, one}, kOurs)) << "two records share an identifier";
    auto foreignChannel = validRecoveryImport(Mode::refresh);
    // Only the channel is changed, and the unchanged fixture is accepted two lines below, so the
    // channel is what makes the ledger foreign.
    foreignChannel.recovery430->channel = "tessory.mac";
    EXPECT_FALSE(app::admittedLedger({one, foreignChannel}, kOurs));
    EXPECT_TRUE(app::admittedLedger({validRecoveryImport(Mode::refresh)}, kOurs));
    EXPECT_FALSE(app::admittedLedger({validRecoveryImport(Mode::refresh)}, {kOwner, "second"}));
}

// Three sources are layered: cached facts win over identity facts, and an observed plan replaces
// the membership of either the moment it is present.
TEST(RestoreDecisionsTests, ARestoredCardShowsCachedFactsAsStaleWithTheObservedPlanOnTop) {
    boundary::CodexAccountFacts identity;
    identity.id = "seat";
    identity.membership = "free";
    // The cache copies the membership "free" from the identity and adds a quota. A later "pro" can
    // therefore only come from the observation, and "42%" only from the cache.
    boundary::CodexAccountFacts cached = identity;
    cached.remainingQuota = "42%";
    app::MembershipObservation observed;
    observed.plan = "pro";
    // The card carries this time as a SwiftDate, which counts from 2001 and not 1970: 978,307,300
    // less the 978,307,200 seconds between the two leaves the 100 expected below.
    observed.observedAt = platform::WallTime(std::chrono::seconds(978'307'200 + 100));

    const auto fromIdentity = app::restoredFacts(std::nullopt, identity, std::nullopt);
    EXPECT_EQ(fromIdentity, identity) << "identity facts are not marked stale";
    const auto fromCache = app::restoredFacts(cached, identity, std::nullopt);
    EXPECT_TRUE(fromCache.quotaIsStale);
    EXPECT_EQ(fromCache.remainingQuota, std::optional<std::string>("42%"));
    const auto withPlan = app::restoredFacts(cached, identity, observed);
    EXPECT_EQ(withPlan.membership, std::optional<std::string>("pro"));
    EXPECT_EQ(withPlan.membershipObservedAt, std::optional(platform::SwiftDate{100}));
}

// The smallest record that passes as a receipt. The refusals below rely on both the removal
// request and the removed binding being set here, as they take away one at a time.
ZudoRerazPendingImport legacyReceipt() {
    auto record = firstGenerationImport(1);
    record.poolRemovalRequested = true;
    record.removedPoolBindingID = kOldBinding;
    return record;
}

// Version 2 is accepted like the unchanged fixture, while version 3 is refused even though it
// still remembers the removal.
TEST(RestoreDecisionsTests, OnlyARecordThatRemembersARemovalAndNothingElseIsALegacyReceipt) {
    // Each change is applied to a fresh receipt, so exactly one condition is broken per row. In
    // the last row the list of correlation updates is present but empty: its presence alone
    // disqualifies the record.
    const std::pair<const char*, std::function<void(ZudoRerazPendingImport&)>> refusals[] = {
        {"generation 3", [](auto& r) { r.version = 3; }},
        {"no removal requested", [](auto& r) { r.poolRemovalRequested = false; }},
        {"no removed binding", [](auto& r) { r.removedPoolBindingID.reset(); }},
        {"awaiting correlation", [](auto& r) { r.correlationPending = false; }},
        {"correlated", [](auto& r) { r.correlationUpdateIDs = std::vector<platform::Uuid>{}; }},
    };
    EXPECT_TRUE(app::isLegacyRemovalReceipt(legacyReceipt()));
    auto second = legacyReceipt();
    second.version = 2;
    EXPECT_TRUE(app::isLegacyRemovalReceipt(second));
    for (const auto& [name, change] : refusals) {
        auto record = legacyReceipt();
        change(record);
        EXPECT_FALSE(app::isLegacyRemovalReceipt(record)) << name;
    }
}

// A committed update of the saved account whose recovery references the receipt.
ZudoRerazPendingImport committedUpdate(Mode mode) {
    auto record = validRecoveryImport(mode);
    // The record gets an identifier of its own, which has to agree in three places: the record,
    // its operation and the access proof. Changing one without the others would leave the parts of
    // the record naming different operations.
    record.id = uuid(0xB00);
    record.recovery430->operation.id = record.id;
    record.recovery430->stage = Stage::committed;
    // Built after the stage is set, and given the new operation identifier on the following line.
    record.recovery430->accessVerified = accessProof(*record.recovery430);
    record.recovery430->accessVerified->operationID = record.id;
    // Modes without a queue rebind have no flag to set, so the optional is tested before it is
    // used.
    if (record.recovery430->queueRebind) record.recovery430->queueRebind->confirmed = true;
    record.phase = ZudoRerazPendingImport::Phase::committed;
    return record;
}

// A reference normally keeps the receipt needed. It stops doing so when the update is committed,
// not cancelled, no rotation, and its proposed account is among the saved ones; the rows take
// these away in turn.
TEST(RestoreDecisionsTests, ARecordDependsOnAReceiptItNamesUnlessItsCommittedEffectIsSaved) {
    const auto receipt = legacyReceipt();
    const std::vector<ZudoRerazAccount> proposedSaved{proposedAccount()};
    struct Case {
        const char* name;
        std::function<ZudoRerazPendingImport()> other;
        std::vector<ZudoRerazAccount> saved;
        bool depends;
    };
    // The inner lambda copies what it uses, as the change parameter is gone by the time the
    // factory runs. The change comes last, so it can undo part of the committed state.
    const auto referencing = [&](Mode mode, std::function<void(ZudoRerazPendingImport&)> change = {}) {
        return [=] {
            auto record = committedUpdate(mode);
            record.recovery430->referencedRecords[receipt.id.uuidString()] = std::string(64, 'c');
            if (change) change(record);
            return record;
        };
    };
    // The two plain committed rows differ only in the saved list: with the proposed account in it
    // the result is false, with an empty list it is true. The refresh row has the account saved
    // and still depends.
    const Case cases[] = {
        {"unrelated", [] { return firstGenerationImport(2); }, {}, false},
        {"correlates with it",
         [&] {
             auto record = firstGenerationImport(2);
             // This record has no recovery set up by the test; naming the receipt among its
             // correlation updates is enough for a dependency.
             record.correlationUpdateIDs = std::vector<platform::Uuid>{receipt.id};
             return record;
         },
         {},
         true},
        {"committed update referencing it, effect saved", referencing(Mode::currentAccessUpdate), proposedSaved, false},
        {"committed update referencing it, effect not saved", referencing(Mode::currentAccessUpdate), {}, true},
        {"cancelled update referencing it", referencing(Mode::currentAccessUpdate, [](auto& r) { r.cancelled = true; }),
         proposedSaved, true},
        {"refresh referencing it", referencing(Mode::refresh), proposedSaved, true},
        {"update not yet committed referencing it",
         referencing(Mode::currentAccessUpdate, [](auto& r) { r.recovery430->stage = Stage::commitUnknown; }),
         proposedSaved, true},
    };
    for (const auto& test : cases)
        EXPECT_EQ(app::receiptDependsOn(test.other(), receipt, test.saved), test.depends) << test.name;
}

TEST(RestoreDecisionsTests, OnlyAValidCommittedUpdateOfThisAccountProtectsItsRefresh) {
    const auto update = committedUpdate(Mode::currentAccessUpdate);
    // Without this check the refusals below could come from an invalid fixture instead of the one
    // thing each of them changes.
    ASSERT_TRUE(update.recovery430->validates(update));
    const auto account = update.recovery430->proposed;
    EXPECT_TRUE(app::protectsReceiptRefresh(update, account, kOurs));

    // The seat is unchanged and only the plan differs, so protection needs the full proposed
    // account and not just the same seat.
    auto other = account;
    other.plan = "pro";
    EXPECT_FALSE(app::protectsReceiptRefresh(update, other, kOurs)) << "another account";
    EXPECT_FALSE(app::protectsReceiptRefresh(update, account, {kOwner, "second"})) << "another namespace";
    auto cancelled = update;
    cancelled.cancelled = true;
    EXPECT_FALSE(app::protectsReceiptRefresh(cancelled, account, kOurs)) << "cancelled";
    auto removing = update;
    removing.poolRemovalRequested = true;
    EXPECT_FALSE(app::protectsReceiptRefresh(removing, account, kOurs)) << "being removed";
    // Compared with its own proposed account and the right ownership, which leaves the mode as the
    // reason for the refusal.
    const auto rotation = committedUpdate(Mode::refresh);
    EXPECT_FALSE(app::protectsReceiptRefresh(rotation, rotation.recovery430->proposed, kOurs)) << "a rotation";
}

} // namespace
} // namespace tessory::testing
