// The consent rules (in memory), the durable ledger of chained events built
// on them, and the confirmations and migration receipts that rest on both.

#include "TessoryFoundation/consent/ConsentTestSupport.hpp"

#include "TessoryFoundation/consent/DurableConsentRecoveryConfirmation.hpp"
#include "TessoryFoundation/consent/DurableStorageConsentLedger.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tessory::foundation {
namespace {

using namespace testing;
using ConsentState = StorageConsentState;
using BootstrapError = StorageBootstrapError;
using LedgerError = DurableConsentLedgerError;
using MigrationError = ConsentMigrationError;

const DomainID<ConsentRequestDomain> kRequestID("req-1");

TEST(StorageConsentLedgerTests, RegisterRepeatsAndConflicts) {
    StorageConsentLedger ledger;
    const auto request = consentRequest("req-1", 10);
    EXPECT_EQ(ledger.registerRequest(request), StorageConsentLedgerResult::appended);
    EXPECT_EQ(ledger.registerRequest(request), StorageConsentLedgerResult::duplicate);
    for (const auto& other : {consentRequest("req-1", 10, StorageConsentPurpose::readHealth),
                              consentRequest("req-1", 10, StorageConsentPurpose::writeRecords, 99)}) {
        EXPECT_EQ(errorOf<BootstrapError>([&] { ledger.registerRequest(other); }),
                  BootstrapError(BootstrapError::Case::conflictingRequest));
    }
    EXPECT_EQ(ledger.requests().size(), 1u);
}

TEST(StorageConsentLedgerTests, RecordRefusesWhatTheHistoryForbids) {
    const auto request = consentRequest("req-1", 10);
    const auto elsewhere = consentRequest("req-1", 10, StorageConsentPurpose::writeRecords, std::nullopt,
                                          appRoot(DomainID<StorageRootReferenceDomain>("root-2")));
    const auto grant = consentReceipt("g", request, ConsentState::granted, 20);
    const auto deny = consentReceipt("d", request, ConsentState::denied, 20);
    const auto revoke = consentReceipt("v", request, ConsentState::revoked, 30);
    const struct {
        const char* name;
        std::vector<StorageConsentReceipt> before;
        StorageConsentReceipt receipt;
        BootstrapError::Case expected;
    } cases[] = {
        {"another root",
         {},
         consentReceipt("x", elsewhere, ConsentState::granted, 20),
         BootstrapError::Case::unknownRequest},
        {"unknown request",
         {},
         consentReceipt("x", consentRequest("req-9", 1), ConsentState::granted, 20),
         BootstrapError::Case::unknownRequest},
        {"grant then deny", {grant}, deny, BootstrapError::Case::conflictingReceipt},
        {"grant revoke grant",
         {grant, revoke},
         consentReceipt("g2", request, ConsentState::granted, 40),
         BootstrapError::Case::conflictingReceipt},
        {"revoke without grant", {}, revoke, BootstrapError::Case::invalidConsentTransition},
        {"deny then revoke", {deny}, revoke, BootstrapError::Case::invalidConsentTransition},
        {"grant earlier than a denial",
         {consentReceipt("d", request, ConsentState::denied, 30)},
         consentReceipt("g", request, ConsentState::granted, 20),
         BootstrapError::Case::invalidConsentTransition},
        {"grant at the denial's time",
         {consentReceipt("d", request, ConsentState::denied, 30)},
         consentReceipt("g", request, ConsentState::granted, 30),
         BootstrapError::Case::conflictingReceipt},
        {"second grant under a new id",
         {grant},
         consentReceipt("g2", request, ConsentState::granted, 25),
         BootstrapError::Case::conflictingReceipt},
    };
    for (const auto& c : cases) {
        StorageConsentLedger ledger;
        ledger.registerRequest(request);
        for (const auto& receipt : c.before) ledger.record(receipt);
        const auto before = ledger;
        EXPECT_EQ(errorOf<BootstrapError>([&] { ledger.record(c.receipt); }), BootstrapError(c.expected)) << c.name;
        EXPECT_EQ(ledger, before) << c.name;
    }

    StorageConsentLedger ledger;
    ledger.registerRequest(request);
    ledger.record(grant);
    ledger.record(revoke);
    EXPECT_EQ(ledger.record(grant), StorageConsentLedgerResult::duplicate) << "even after later receipts";
}

TEST(StorageConsentLedgerTests, StateOverTime) {
    const auto request = consentRequest("req-1", 0, StorageConsentPurpose::writeRecords, 100);
    const auto stateWith = [&](std::vector<StorageConsentReceipt> receipts, double at) {
        StorageConsentLedger ledger;
        ledger.registerRequest(request);
        for (const auto& receipt : receipts) ledger.record(receipt);
        return ledger.state(kRequestID, millis(at));
    };
    const auto grant = consentReceipt("g", request, ConsentState::granted, 0);
    EXPECT_EQ(stateWith({grant}, 99), ConsentState::granted);
    EXPECT_EQ(stateWith({grant}, 100), ConsentState::expired);
    EXPECT_EQ(stateWith({}, 500), ConsentState::requested);
    EXPECT_EQ(stateWith({consentReceipt("d", request, ConsentState::denied, 5)}, 500), ConsentState::denied);
    EXPECT_EQ(stateWith({grant, consentReceipt("v", request, ConsentState::revoked, 50)}, 1), ConsentState::revoked);
    EXPECT_EQ(StorageConsentLedger().state(kRequestID, millis(0)), std::nullopt);
}

DurableConsentEventPayload payloadOf(const StorageConsentRequest& request) { return {request}; }
DurableConsentEventPayload payloadOf(const StorageConsentReceipt& receipt) { return {receipt}; }
DomainID<EventDomain> eventID(const std::string& id) { return DomainID<EventDomain>(id); }

TEST(DurableStorageConsentLedgerTests, AppendsChainsAndRepeats) {
    const auto request = consentRequest("req-1", 10);
    DurableStorageConsentLedger ledger(kConsentRoot);
    const auto first = ledger.append(eventID("e1"), millis(10), millis(11), payloadOf(request));
    EXPECT_EQ(first.kind, DurableConsentAppendResult::Kind::appended);
    EXPECT_EQ(first.event.sequence(), 1u);
    EXPECT_EQ(first.event.directParentEventID(), std::nullopt);
    EXPECT_EQ(first.event.idempotencyKey(), request.idempotencyKey());
    EXPECT_EQ(first.event.contentDigest(), FoundationIntegrity::payloadDigest(payloadOf(request)));

    const auto repeat = ledger.append(eventID("e9"), millis(50), millis(60), payloadOf(request));
    EXPECT_EQ(repeat, (DurableConsentAppendResult{DurableConsentAppendResult::Kind::duplicate, first.event}));
    EXPECT_EQ(ledger.events().size(), 1u);

    const auto grant = ledger.append(eventID("e2"), millis(20), millis(20),
                                     payloadOf(consentReceipt("g", request, ConsentState::granted, 20)));
    EXPECT_EQ(grant.event.directParentEventID(), std::optional(eventID("e1")));
    EXPECT_EQ(ledger.consent().state(kRequestID, millis(30)), ConsentState::granted);

    const auto json = encodeJson(grant);
    ASSERT_TRUE(json.contains("appended"));
    EXPECT_EQ(decodeJson<DurableConsentAppendResult>(JsonValueReader(json)), grant);
}

TEST(DurableStorageConsentLedgerTests, RefusedAppendsLeaveTheLedgerAsItWas) {
    const auto request = consentRequest("req-1", 10);
    const auto other = consentRequest("req-2", 10, StorageConsentPurpose::readHealth);
    DurableStorageConsentLedger base(kConsentRoot);
    base.append(eventID("e1"), millis(10), millis(20), payloadOf(request));
    const auto grantOther = consentReceipt("g", other, ConsentState::granted, 30);
    const auto event = [&](const std::string& id, std::uint64_t sequence, std::optional<std::string> parent,
                           double occurred, double observed, DurableConsentEventPayload payload) {
        std::optional<DomainID<EventDomain>> parentID;
        if (parent) parentID = eventID(*parent);
        return DurableConsentLedgerEvent(eventID(id), kConsentRoot, sequence, parentID, millis(occurred),
                                         millis(observed), std::move(payload));
    };
    const struct {
        const char* name;
        DurableConsentLedgerEvent event;
        LedgerError expected;
    } cases[] = {
        {"same key, other content",
         event("e2", 2, "e1", 10, 20, payloadOf(consentRequest("req-1", 10, StorageConsentPurpose::writeRecords, 99))),
         LedgerError(LedgerError::Case::conflictingDuplicate)},
        {"event id reused", event("e1", 2, "e1", 10, 20, payloadOf(other)),
         LedgerError(LedgerError::Case::conflictingDuplicate)},
        {"sequence skips", event("e2", 3, "e1", 10, 20, payloadOf(other)), LedgerError::invalidSequence(2, 3)},
        {"no parent", event("e2", 2, std::nullopt, 10, 20, payloadOf(other)),
         LedgerError(LedgerError::Case::parentMismatch)},
        {"wrong parent", event("e2", 2, "e0", 10, 20, payloadOf(other)),
         LedgerError(LedgerError::Case::parentMismatch)},
        {"observed earlier than the last", event("e2", 2, "e1", 15, 19, payloadOf(other)),
         LedgerError(LedgerError::Case::invalidTimestamp)},
        {"receipt of an unknown request", event("e2", 2, "e1", 30, 30, payloadOf(grantOther)),
         LedgerError(LedgerError::Case::invalidConsentTransition)},
    };
    for (const auto& c : cases) {
        auto ledger = base;
        EXPECT_EQ(errorOf<LedgerError>([&] { ledger.append(c.event); }), c.expected) << c.name;
        EXPECT_EQ(ledger, base) << c.name;
    }
    auto ledger = base;
    EXPECT_NO_THROW(ledger.append(event("e2", 2, "e1", 10, 20, payloadOf(other)))) << "equal times pass";

    EXPECT_EQ(errorOf<LedgerError>([&] { event("e1", 0, std::nullopt, 1, 1, payloadOf(request)); }),
              LedgerError::invalidSequence(1, 0));
    EXPECT_EQ(errorOf<LedgerError>([&] { event("e1", 1, "e0", 1, 1, payloadOf(request)); }), std::nullopt);
    DurableStorageConsentLedger empty(kConsentRoot);
    EXPECT_EQ(errorOf<LedgerError>([&] { empty.append(event("e1", 1, "e0", 1, 1, payloadOf(request))); }),
              LedgerError(LedgerError::Case::parentMismatch));
    EXPECT_EQ(errorOf<LedgerError>([&] {
                  empty.append(eventID("x"), millis(1), millis(1),
                               payloadOf(consentRequest("req-1", 1, StorageConsentPurpose::writeRecords, std::nullopt,
                                                        appRoot(DomainID<StorageRootReferenceDomain>("root-2")))));
              }),
              LedgerError(LedgerError::Case::wrongRoot));
}

DurableConsentMigrationReceipt migrationReceipt(std::uint64_t source, const std::string& digest = std::string(64, 'a'),
                                                double completedAt = 1000,
                                                const DomainID<StorageRootReferenceDomain>& root = kConsentRoot) {
    return DurableConsentMigrationReceipt(DomainID<RecordDomain>("consent-ledger"), root, source, source + 1, digest,
                                          std::string(64, 'b'), IdempotencyKey::validating("confirm-1"),
                                          millis(completedAt));
}

TEST(DurableStorageConsentLedgerTests, SnapshotsReplay) {
    const auto request = consentRequest("req-1", 10);
    DurableStorageConsentLedger ledger(kConsentRoot);
    ledger.append(eventID("e1"), millis(10), millis(10), payloadOf(request));
    ledger.append(eventID("e2"), millis(20), millis(20),
                  payloadOf(consentReceipt("g", request, ConsentState::granted, 20)));
    ledger.appendMigrationReceipt(migrationReceipt(3));
    const auto snapshot = DurableStorageConsentLedgerSnapshot::validating(ledger);
    EXPECT_EQ(snapshot.replay(), ledger);
    const auto decoded = decodeJson<DurableStorageConsentLedgerSnapshot>(
        JsonValueReader(parseRecordJson(canonicalBytes(encodeJson(snapshot)))));
    EXPECT_EQ(decoded, snapshot);

    EXPECT_EQ(DurableStorageConsentLedgerSnapshot({1, kConsentRoot, {}, {}}).replay(),
              DurableStorageConsentLedger(kConsentRoot));
    for (const std::int64_t version : {0, 2}) {
        EXPECT_EQ(errorOf<LedgerError>([&] {
                      DurableStorageConsentLedgerSnapshot({version, kConsentRoot, {}, {}}).replay();
                  }),
                  LedgerError::unsupportedSnapshotVersion(version));
    }

    // A trailing repeat of an earlier event is dropped; one followed by more events breaks the sequence.
    auto repeated = snapshot;
    repeated.events.push_back(snapshot.events.front());
    EXPECT_EQ(repeated.replay().events().size(), 2u);
    const auto second = consentRequest("req-2", 30, StorageConsentPurpose::readHealth);
    repeated.events.push_back(DurableConsentLedgerEvent(eventID("e3"), kConsentRoot, 4, eventID("e2"), millis(30),
                                                        millis(30), payloadOf(second)));
    EXPECT_EQ(errorOf<LedgerError>([&] { repeated.replay(); }), LedgerError::invalidSequence(3, 4));

    auto otherRoot = snapshot;
    otherRoot.migrationReceipts = {
        migrationReceipt(3, std::string(64, 'a'), 1000, DomainID<StorageRootReferenceDomain>("root-2"))};
    EXPECT_EQ(errorOf<LedgerError>([&] { otherRoot.replay(); }), LedgerError(LedgerError::Case::wrongRoot));
    auto copy = ledger;
    EXPECT_EQ(errorOf<LedgerError>([&] { copy.appendMigrationReceipt(otherRoot.migrationReceipts.front()); }),
              LedgerError(LedgerError::Case::wrongRoot));
    EXPECT_EQ(copy, ledger);
}

TEST(DurableStorageConsentLedgerTests, DecodingChecksEachEventsIntegrity) {
    const auto request = consentRequest("req-1", 10);
    DurableStorageConsentLedger ledger(kConsentRoot);
    const auto event = ledger.append(eventID("e1"), millis(10), millis(10), payloadOf(request)).event;
    const auto json = encodeJson(event);
    EXPECT_EQ(decodeJson<DurableConsentLedgerEvent>(JsonValueReader(json)), event);
    EXPECT_FALSE(json.contains("directParentEventID"));

    auto digest = json;
    digest["contentDigest"]["digest"] = std::string(64, '0');
    auto key = json;
    key["idempotencyKey"] = "storage-consent:other";
    for (const auto& altered : {digest, key}) {
        EXPECT_EQ(errorOf<LedgerError>([&] { decodeJson<DurableConsentLedgerEvent>(JsonValueReader(altered)); }),
                  LedgerError(LedgerError::Case::integrityMismatch));
    }
    auto both = json["payload"];
    both["receipt"] = both["request"];
    const nlohmann::json empty = nlohmann::json::object();
    for (const auto& wrongCount : {both, empty}) {
        EXPECT_EQ(errorOf<platform::JsonReadError>(
                      [&] { decodeJson<DurableConsentEventPayload>(JsonValueReader(wrongCount)); }),
                  platform::JsonReadError(platform::JsonReadErrorCategory::typeMismatch, "",
                                          "Invalid number of keys found, expected one."))
            << wrongCount.dump();
    }
}

TEST(ConsentMigrationReceiptTests, DerivationDecodingAndLedger) {
    const auto receipt = migrationReceipt(4);
    EXPECT_EQ(receipt.receiptID().rawValue(), "consent-migration-4-5");
    EXPECT_EQ(errorOf<MigrationError>([] {
                  DurableConsentMigrationReceipt(DomainID<RecordDomain>("r"), kConsentRoot,
                                                 std::numeric_limits<std::uint64_t>::max(), 0, std::string(64, 'a'),
                                                 std::string(64, 'a'), IdempotencyKey::validating("k"), millis(0));
              }),
              MigrationError(MigrationError::Case::invalidRevisionTransition));
    EXPECT_ANY_THROW(migrationReceipt(4, std::string(63, 'a')));
    EXPECT_ANY_THROW(migrationReceipt(4, std::string(63, 'a') + "g"));
    const auto upper = migrationReceipt(4, std::string(64, 'A'));
    EXPECT_EQ(encodeJson(upper)["sourceDigest"], std::string(64, 'A'));

    const auto json = encodeJson(receipt);
    EXPECT_EQ(decodeJson<DurableConsentMigrationReceipt>(JsonValueReader(json)), receipt);
    auto edited = json;
    edited["receiptID"] = "consent-migration-9-10";
    auto schema = json;
    schema["targetSchemaVersion"] = 2;
    for (const auto& altered : {edited, schema}) {
        EXPECT_EQ(
            errorOf<MigrationError>([&] { decodeJson<DurableConsentMigrationReceipt>(JsonValueReader(altered)); }),
            MigrationError(MigrationError::Case::conflictingReceipt));
    }
    auto target = json;
    target["targetRevision"] = 7;
    EXPECT_EQ(errorOf<MigrationError>([&] { decodeJson<DurableConsentMigrationReceipt>(JsonValueReader(target)); }),
              MigrationError(MigrationError::Case::invalidRevisionTransition));

    ConsentMigrationReceiptLedger ledger;
    EXPECT_EQ(ledger.append(receipt), ConsentMigrationReceiptResult::appended);
    EXPECT_EQ(ledger.append(receipt), ConsentMigrationReceiptResult::duplicate);
    EXPECT_EQ(errorOf<MigrationError>([&] { ledger.append(migrationReceipt(4, std::string(64, 'a'), 2000)); }),
              MigrationError(MigrationError::Case::conflictingReceipt));
    EXPECT_EQ(ledger.receipts.size(), 1u);
}

StorageConfirmationPlan confirmationPlan(StorageConfirmationAction action, const std::string& requestID = "req-1") {
    return StorageConfirmationPlan(action, appRoot(), DomainID<ConsentRequestDomain>(requestID), std::nullopt);
}

TEST(DurableConsentRecoveryConfirmationTests, WindowPlanAndPurpose) {
    const auto request = consentRequest("req-1", 0, StorageConsentPurpose::recoverBackup);
    const auto plan = confirmationPlan(StorageConfirmationAction::recoverBackup);
    const DomainID<RecordDomain> record("consent-ledger");
    const auto make = [&](const StorageConfirmationPlan& p, const StorageConsentRequest& r, double until,
                          bool confirmed) {
        return DurableConsentRecoveryConfirmation(p, r, record, millis(1000), millis(until), confirmed);
    };
    const auto confirmation = make(plan, request, 1000 + 300'000, true);
    EXPECT_EQ(confirmation.confirmationKey(), plan.idempotencyKey());
    EXPECT_EQ(confirmation.description(), "DurableConsentRecoveryConfirmation(root: opaque, record: consent-ledger)");
    const auto required = LedgerError(LedgerError::Case::confirmationRequired);
    EXPECT_EQ(errorOf<LedgerError>([&] { make(plan, request, 1000 + 301'000, true); }), required);
    EXPECT_EQ(errorOf<LedgerError>([&] { make(plan, request, 1000, true); }), required);
    EXPECT_EQ(errorOf<LedgerError>([&] { make(plan, request, 2000, false); }), required);
    EXPECT_EQ(
        errorOf<LedgerError>([&] { make(confirmationPlan(StorageConfirmationAction::migrate), request, 2000, true); }),
        required);
    EXPECT_EQ(errorOf<LedgerError>(
                  [&] { make(plan, consentRequest("req-1", 0, StorageConsentPurpose::writeRecords), 2000, true); }),
              required);
    EXPECT_EQ(errorOf<LedgerError>([&] {
                  make(confirmationPlan(StorageConfirmationAction::recoverBackup, "req-2"), request, 2000, true);
              }),
              required);
}

TEST(DurableConsentMigrationConfirmationTests, RestsOnAGrantThatStillHolds) {
    const auto request = consentRequest("req-1", 0, StorageConsentPurpose::migrateRecords);
    const auto grant = consentReceipt("g", request, ConsentState::granted, 10);
    const auto plan = confirmationPlan(StorageConfirmationAction::migrate);
    const auto confirm = [&](const StorageConfirmationPlan& p, const StorageConsentRequest& r,
                             std::vector<StorageConsentReceipt> later, double until, bool confirmed = true) {
        return DurableConsentMigrationConfirmation::confirming(p, r, consentReceipt("g", r, ConsentState::granted, 10),
                                                               later, millis(1000), millis(until), confirmed);
    };
    const auto confirmation = confirm(plan, request, {}, 1000 + 300'000);
    EXPECT_EQ(confirmation,
              (DurableConsentMigrationConfirmation{kConsentRoot, request.requestID(), grant.receiptID(),
                                                   plan.idempotencyKey(), millis(1000), millis(301'000)}));
    EXPECT_EQ(confirmation.description(), "DurableConsentMigrationConfirmation(root: opaque)");

    const auto required = MigrationError(MigrationError::Case::confirmationRequired);
    EXPECT_EQ(errorOf<MigrationError>([&] { confirm(plan, request, {}, 1000 + 300'000.5); }), required);
    EXPECT_EQ(errorOf<MigrationError>([&] { confirm(plan, request, {}, 1000); }), required);
    EXPECT_EQ(errorOf<MigrationError>([&] { confirm(plan, request, {}, 2000, false); }), required);
    EXPECT_EQ(errorOf<MigrationError>(
                  [&] { confirm(confirmationPlan(StorageConfirmationAction::recoverBackup), request, {}, 2000); }),
              required);
    EXPECT_EQ(errorOf<MigrationError>(
                  [&] { confirm(plan, request, {consentReceipt("v", request, ConsentState::revoked, 5000)}, 2000); }),
              required)
        << "a revocation counts whatever its time";
    EXPECT_EQ(errorOf<MigrationError>([&] {
                  confirm(plan, consentRequest("req-1", 0, StorageConsentPurpose::migrateRecords, 1000), {}, 2000);
              }),
              required)
        << "the request lapsed at confirmedAt";

    // Later receipts in any order: sorted before they are recorded.
    const auto expiring = consentRequest("req-1", 0, StorageConsentPurpose::migrateRecords, 500);
    const auto revoke = consentReceipt("v", expiring, ConsentState::revoked, 600);
    const auto expire = consentReceipt("x", expiring, ConsentState::expired, 600);
    EXPECT_EQ(errorOf<BootstrapError>([&] {
                  confirm(plan, expiring, {expire, revoke}, 2000);
              }),
              errorOf<BootstrapError>([&] {
                  confirm(plan, expiring, {revoke, expire}, 2000);
              }));
}

} // namespace
} // namespace tessory::foundation
