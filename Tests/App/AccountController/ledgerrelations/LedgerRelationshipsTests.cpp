// The relationships between ledger records checked before the ledger is
// trusted: continuation chains of authorization updates and imports waiting
// for the updates that settle them.

#include "AccountController/ledgerrelations/LedgerRelationships.hpp"

#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tessory::testing::ledger {
namespace {

using app::PendingImportMap;
using app::ZudoRerazAuthorizationUpdate;
using app::ZudoRerazError;
using UpdateStage = ZudoRerazAuthorizationUpdate::Stage;

// A generation-3 update of the seat, identified by `number`, that validates.
ZudoRerazPendingImport updateRecord(int number) {
    ZudoRerazAuthorizationUpdate update;
    update.mode = "authorizationUpdate";
    update.owner = update.channel = kOwner;
    update.namespace_ = kNamespace;
    update.old = expectedAccount();
    update.next = proposedAccount();
    update.next.requiresGrantVerification = true;
    update.expectedCurrent = update.old;
    update.operation = operation(update.old);
    update.operation.id = uuid(number);
    update.source = updateSource();
    update.otherRecordsGeneration = "generation";

    ZudoRerazPendingImport pending;
    pending.version = 3;
    pending.id = uuid(number);
    pending.candidate = update.old;
    pending.received = update.next;
    pending.authorizationUpdate = update;
    return pending;
}

// Records 1..length, each continuing the one before.
PendingImportMap chainOf(int length) {
    PendingImportMap records;
    std::optional<ZudoRerazPendingImport> previous;
    for (int number = 1; number <= length; ++number) {
        auto record = updateRecord(number);
        if (previous) {
            record.authorizationUpdate->continuationOf = previous->id;
            record.authorizationUpdate->priorReceiptDigest = previous->digest();
        }
        records.emplace(record.id, record);
        previous = record;
    }
    return records;
}

app::LedgerRelationshipFacts facts(std::function<std::vector<ZudoRerazPendingImport>()> rows = {}) {
    return {kOwner, kNamespace, [](const ZudoRerazPendingImport&) { return true; },
            rows ? rows : []() -> std::vector<ZudoRerazPendingImport> { throw std::logic_error("durable rows read"); }};
}

bool validates(const PendingImportMap& records,
               const std::optional<std::vector<ZudoRerazPendingImport>>& rows = std::nullopt) {
    try {
        app::validateProtectedRelationships(facts(), records, rows);
        return true;
    } catch (const ZudoRerazError& error) {
        EXPECT_EQ(error.errorCase(), ZudoRerazError::Case::secureStorage);
        return false;
    }
}

TEST(ContinuationChains, SixteenRecordsValidateAndSeventeenAreRefused) {
    EXPECT_TRUE(validates(chainOf(1)));
    EXPECT_TRUE(validates(chainOf(16)));
    EXPECT_FALSE(validates(chainOf(17)));
}

TEST(ContinuationChains, EveryBrokenLinkIsRefused) {
    using Edit = std::function<void(PendingImportMap&)>;
    const auto last = [](PendingImportMap& records) -> ZudoRerazAuthorizationUpdate& {
        return *records.at(uuid(3)).authorizationUpdate;
    };
    const std::pair<const char*, Edit> rows[] = {
        {"a missing predecessor", [](PendingImportMap& records) { records.erase(uuid(2)); }},
        {"a predecessor without update",
         [](PendingImportMap& records) { records.at(uuid(2)).authorizationUpdate.reset(); }},
        {"no prior digest", [&](PendingImportMap& records) { last(records).priorReceiptDigest.reset(); }},
        {"a wrong digest", [&](PendingImportMap& records) { last(records).priorReceiptDigest = std::string(64, 'a'); }},
        {"another owner", [](PendingImportMap& records) { records.at(uuid(2)).authorizationUpdate->owner = "x"; }},
        {"another namespace",
         [](PendingImportMap& records) { records.at(uuid(2)).authorizationUpdate->namespace_ = "x"; }},
        {"another next account",
         [](PendingImportMap& records) { records.at(uuid(2)).authorizationUpdate->next.refreshToken += "x"; }},
        {"a cycle back to the first",
         [](PendingImportMap& records) {
             auto& first = records.at(uuid(1));
             first.authorizationUpdate->continuationOf = uuid(3);
             first.authorizationUpdate->priorReceiptDigest = records.at(uuid(3)).digest();
         }},
        {"a link to itself",
         [](PendingImportMap& records) {
             auto& first = records.at(uuid(1));
             first.authorizationUpdate->continuationOf = uuid(1);
             first.authorizationUpdate->priorReceiptDigest = std::string(64, 'b');
         }},
    };
    for (const auto& [name, edit] : rows) {
        auto records = chainOf(3);
        edit(records);
        EXPECT_FALSE(validates(records)) << name;
    }
}

TEST(ContinuationChains, APredecessorsSettlementIsLeftOutOfItsDigest) {
    auto records = chainOf(2);
    records.at(uuid(1)).authorizationUpdate->settledBy = uuid(2);
    EXPECT_TRUE(validates(records));
}

TEST(ContinuationChains, ASettlementMustBeProven) {
    auto records = chainOf(1);
    records.at(uuid(1)).authorizationUpdate->settledBy = uuid(9);
    auto unproven = facts();
    unproven.settled = [](const ZudoRerazPendingImport&) { return false; };
    EXPECT_THROW(app::validateProtectedRelationships(unproven, records, std::nullopt), ZudoRerazError);
    EXPECT_NO_THROW(app::validateProtectedRelationships(facts(), records, std::nullopt));
}

// The committed update 1 and an import (0x40) it qualified, waiting for it.
struct Correlation {
    ZudoRerazPendingImport update;
    ZudoRerazPendingImport waiting;

    Correlation() : update(updateRecord(1)) {
        auto& settling = *update.authorizationUpdate;
        settling.stage = UpdateStage::committed;
        settling.pointerWritten = true;
        auto received = settling.next;
        received.requiresGrantVerification = false;
        received.desktopOwnershipBindingID = settling.next.queueBindingID;
        received.accessToken += "q";
        const storage::DesktopReplacementOperation replaced{uuid(0x40), *settling.next.queueBindingID,
                                                            settling.next.accountID, settling.next.userID};
        settling.qualifications.push_back(
            {uuid(0x40), replaced, kOwner, kOwner, settling.next, received, received.localCredentialDigest()});

        waiting.version = 2;
        waiting.id = uuid(0x40);
        waiting.candidate = settling.next;
        waiting.received = received;
        waiting.replacement = app::ZudoRerazReplacementReceipt{std::string(app::ZudoRerazReplacementReceipt::kMode),
                                                               kOwner, replaced, std::nullopt};
        waiting.correlationUpdateIDs = std::vector{update.id};
    }

    PendingImportMap records() const { return {{update.id, update}, {waiting.id, waiting}}; }
};

TEST(Correlations, APendingCorrelationNeedsNoDurableRows) {
    Correlation correlation;
    EXPECT_TRUE(correlation.update.authorizationUpdate->validates(correlation.update));
    correlation.waiting.correlationPending = true;
    EXPECT_TRUE(validates(correlation.records()));
}

TEST(Correlations, ASettledCorrelationNeedsItsDurableCommittedUpdate) {
    Correlation correlation;
    EXPECT_TRUE(validates(correlation.records(), std::vector{correlation.update}));
    EXPECT_FALSE(validates(correlation.records(), std::vector<ZudoRerazPendingImport>{}));
    // Without rows given, the store is read.
    int reads = 0;
    const auto reading = facts([&] {
        ++reads;
        return std::vector{correlation.update};
    });
    EXPECT_NO_THROW(app::validateProtectedRelationships(reading, correlation.records(), std::nullopt));
    EXPECT_EQ(reads, 1);
}

TEST(Correlations, MalformedListsAreRefused) {
    using Edit = std::function<void(Correlation&)>;
    const std::pair<const char*, Edit> rows[] = {
        {"a duplicate",
         [](Correlation& c) {
             c.waiting.correlationUpdateIDs = std::vector{c.update.id, c.update.id};
         }},
        {"seventeen identifiers",
         [](Correlation& c) { c.waiting.correlationUpdateIDs = std::vector<platform::Uuid>(17, c.update.id); }},
        {"an empty list", [](Correlation& c) { c.waiting.correlationUpdateIDs = std::vector<platform::Uuid>{}; }},
        {"no list but pending", [](Correlation& c) { c.waiting.correlationUpdateIDs.reset(); }},
        {"an unknown record", [](Correlation& c) { c.waiting.correlationUpdateIDs = std::vector{uuid(0x77)}; }},
        {"an update not committed",
         [](Correlation& c) { c.update.authorizationUpdate->stage = UpdateStage::commitUnknown; }},
        {"another owner's update", [](Correlation& c) { c.update.authorizationUpdate->owner = "other"; }},
        {"another binding", [](Correlation& c) { c.waiting.candidate.queueBindingID = uuid(0x78); }},
        {"the waiting record carries an update",
         [](Correlation& c) { c.waiting.authorizationUpdate = c.update.authorizationUpdate; }},
    };
    for (const auto& [name, edit] : rows) {
        Correlation correlation;
        correlation.waiting.correlationPending = true;
        edit(correlation);
        EXPECT_FALSE(validates(correlation.records())) << name;
    }
}

TEST(Correlations, DurabilityNeedsAMatchingQualificationEdge) {
    using Edit = std::function<void(Correlation&)>;
    const std::pair<const char*, Edit> rows[] = {
        {"another received login", [](Correlation& c) { c.waiting.received->accessToken += "z"; }},
        {"another candidate", [](Correlation& c) { c.waiting.candidate.plan = "pro"; }},
        {"no replacement", [](Correlation& c) { c.waiting.replacement.reset(); }},
        {"no received login", [](Correlation& c) { c.waiting.received.reset(); }},
        {"an edge of another channel",
         [](Correlation& c) { c.update.authorizationUpdate->qualifications[0].channel = "other"; }},
        {"an update that does not validate", [](Correlation& c) { c.update.version = 4; }},
    };
    for (const auto& [name, edit] : rows) {
        Correlation correlation;
        edit(correlation);
        EXPECT_FALSE(app::correlationIsDurable(facts(), correlation.waiting, std::vector{correlation.update})) << name;
    }
    Correlation correlation;
    EXPECT_TRUE(app::correlationIsDurable(facts(), correlation.waiting, std::vector{correlation.update}));
}

} // namespace
} // namespace tessory::testing::ledger
