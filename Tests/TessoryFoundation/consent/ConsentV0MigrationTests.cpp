// The consent ledger's first-version migration: the transform's merged order
// and graph checks, and the store's read and commit with their guards.

#include "TestSupport/ErrorOf.hpp"
#include "TessoryFoundation/FoundationTestSupport.hpp"

#include "TessoryFoundation/consent/DurableConsentV0ToV1Migrator.hpp"
#include "TessoryFoundation/store/FileLockStoreCoordinator.hpp"
#include "TessoryFoundation/store/LocalFilePersistenceStore.hpp"
#include "TessoryFoundation/store/StoreCoordinationError.hpp"

#include <gtest/gtest.h>

namespace tessory::foundation {
namespace {

using namespace testing;
using ConsentV0MigrationError = ConsentMigrationError;
using namespace std::chrono_literals;

const DomainID<StorageRootReferenceDomain> kRoot("root-1");
const DomainID<RecordDomain> kConsentV0MigrationRecord("consent-ledger");

// The scopes are passed out of order and with recordWrite twice on purpose: the constructor has to
// accept them and bring them into one form, which the key in KeysAndChecks makes visible.
StorageConsentRequest request(const std::string& id, double issuedAt,
                              const DomainID<StorageRootReferenceDomain>& root = kRoot) {
    return StorageConsentRequest(
        DomainID<ConsentRequestDomain>(id), StorageRootReference(root, StorageRootOwnership::appManaged, std::nullopt),
        StorageConsentPurpose::writeRecords,
        {StoragePermissionScope::recordWrite, StoragePermissionScope::recordRead, StoragePermissionScope::recordWrite},
        FoundationComponent::foundation, millis(issuedAt), std::nullopt);
}

// Goes through the checking constructor, so decidedAt must not be before the request's issue time.
StorageConsentReceipt receipt(const std::string& id, const StorageConsentRequest& request, StorageConsentState state,
                              double decidedAt) {
    return StorageConsentReceipt(DomainID<ReceiptDomain>(id), request, state, millis(decidedAt));
}

// Produces a receipt the constructor would refuse, by rewriting the decision time in its JSON and
// decoding it again. Decoding does not compare the time with the request, so a grant made at 20
// can be turned into one decided at 5.
StorageConsentReceipt receiptDecidedAt(const StorageConsentReceipt& receipt, double decidedAt) {
    auto json = encodeJson(receipt);
    json["decidedAt"] = decidedAt;
    return decodeJson<StorageConsentReceipt>(JsonValueReader(json));
}

std::vector<std::string> eventIDs(const DurableStorageConsentLedger& ledger) {
    std::vector<std::string> ids;
    for (const auto& event : ledger.events()) ids.push_back(event.eventID().rawValue());
    return ids;
}

// Lists the request or receipt identifier behind each event in ledger order, which lets a test
// state the merged order with the short names it chose.
std::vector<std::string> payloadIDs(const DurableStorageConsentLedger& ledger) {
    std::vector<std::string> ids;
    for (const auto& event : ledger.events()) {
        if (const auto* r = std::get_if<StorageConsentRequest>(&event.payload().value)) {
            ids.push_back(r->requestID().rawValue());
        } else {
            // An event that holds neither kind would make std::get throw, so an unexpected payload
            // fails the test instead of being left out of the list.
            ids.push_back(std::get<StorageConsentReceipt>(event.payload().value).receiptID().rawValue());
        }
    }
    return ids;
}

TEST(StorageConsentRecordTests, KeysAndChecks) {
    const auto r = request("req-1", 10);
    // The key ends in record_read.record_write although the request was given write, read, write:
    // the scopes are sorted and the duplicate is dropped before the key is built.
    EXPECT_EQ(r.idempotencyKey().rawValue(),
              "storage-consent:req-1:root-1:write_records:foundation:1:0:record_read.record_write");
    // The receipt's key contains the request, the root and the decision, but neither the receipt
    // identifier nor the time. The decision at 10, the instant of issue, is accepted.
    EXPECT_EQ(receipt("r-1", r, StorageConsentState::granted, 10).idempotencyKey().rawValue(),
              "storage-consent-receipt:req-1:root-1:granted");
    // One millisecond before the request was issued is already too early.
    EXPECT_EQ(errorOf<StorageBootstrapError>([&] { receipt("r-1", r, StorageConsentState::granted, 9); }),
              StorageBootstrapError(StorageBootstrapError::Case::invalidConsentTransition));
    // Write access alone is refused for writeRecords, whose minimal set also includes reading. The
    // check works against too few scopes as well as too many.
    EXPECT_EQ(errorOf<StorageBootstrapError>([&] {
                  StorageConsentRequest(DomainID<ConsentRequestDomain>("x"),
                                        StorageRootReference(kRoot, StorageRootOwnership::appManaged, std::nullopt),
                                        StorageConsentPurpose::writeRecords, {StoragePermissionScope::recordWrite},
                                        FoundationComponent::foundation, millis(1), std::nullopt);
              }),
              StorageBootstrapError(StorageBootstrapError::Case::nonMinimalScope));
    // The key is stored with the request but is not taken on faith: decoding compares it with the
    // other fields and refuses a key that does not belong to them.
    auto json = encodeJson(r);
    json["idempotencyKey"] = "storage-consent:other";
    EXPECT_EQ(errorOf<StorageBootstrapError>([&] { decodeJson<StorageConsentRequest>(JsonValueReader(json)); }),
              StorageBootstrapError(StorageBootstrapError::Case::conflictingRequest));
}

// The ten cases in their order with their names; two errors are equal when
// their cases are, and a revision conflict only with the same two revisions.
TEST(ConsentMigrationErrorTests, CasesInOrderAndEqualityByValue) {
    using Case = ConsentMigrationErrorCase;
    // The position in this table is the expected numeric value of the case, so a case inserted in
    // the middle of the enumeration fails the test, as does a changed name.
    const std::vector<std::pair<Case, std::string_view>> cases = {
        {Case::revisionConflict, "revisionConflict"},
        {Case::notV0, "notV0"},
        {Case::futureUnsupported, "futureUnsupported"},
        {Case::corruptSource, "corruptSource"},
        {Case::wrongRoot, "wrongRoot"},
        {Case::invalidConsentGraph, "invalidConsentGraph"},
        {Case::confirmationRequired, "confirmationRequired"},
        {Case::confirmationExpired, "confirmationExpired"},
        {Case::invalidRevisionTransition, "invalidRevisionTransition"},
        {Case::conflictingReceipt, "conflictingReceipt"},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto& [errorCase, name] = cases[index];
        SCOPED_TRACE(std::string(name));
        EXPECT_EQ(static_cast<std::size_t>(errorCase), index);
        EXPECT_EQ(platform::toRaw(errorCase), name);
        EXPECT_EQ(ConsentMigrationError(errorCase), ConsentMigrationError(errorCase));
        // Compares the case with all the others, so two cases can never be taken for the same
        // error.
        for (std::size_t other = 0; other < cases.size(); ++other) {
            if (other != index) {
                EXPECT_NE(ConsentMigrationError(errorCase), ConsentMigrationError(cases[other].first));
            }
        }
    }
    // The near misses below change the actual revision, the expected revision, and then swap the
    // two, which shows that both numbers count and so does their order.
    const auto conflict = ConsentMigrationError::revisionConflict(3, 4);
    EXPECT_EQ(conflict.errorCase(), Case::revisionConflict);
    EXPECT_EQ(conflict.expected(), 3u);
    EXPECT_EQ(conflict.actual(), 4u);
    EXPECT_EQ(conflict, ConsentMigrationError::revisionConflict(3, 4));
    EXPECT_NE(conflict, ConsentMigrationError::revisionConflict(3, 5));
    EXPECT_NE(conflict, ConsentMigrationError::revisionConflict(2, 4));
    EXPECT_NE(conflict, ConsentMigrationError::revisionConflict(4, 3));
}

TEST(DurableConsentV0ToV1MigratorTests, MergesInTimeOrderWithEachRequestFirst) {
    // R1 at 10 with C (12) and A (30); R2 at 20 with B (25).
    const auto r1 = request("R1", 10);
    const auto r2 = request("R2", 20);
    // Requests and receipts are both listed out of time order, so the expected result can only
    // come from sorting the merged entries.
    const DurableConsentLedgerV0Snapshot snapshot{0,
                                                  kRoot,
                                                  {r2, r1},
                                                  {receipt("A", r1, StorageConsentState::revoked, 30),
                                                   receipt("B", r2, StorageConsentState::granted, 25),
                                                   receipt("C", r1, StorageConsentState::granted, 12)}};
    const auto ledger = DurableConsentV0ToV1Migrator::transform(snapshot);
    // By time this is R1 at 10, C at 12, R2 at 20, B at 25 and A at 30.
    EXPECT_EQ(payloadIDs(ledger), (std::vector<std::string>{"R1", "C", "R2", "B", "A"}));
    // Event identifiers are generated from the position in the merged order, starting at 1. They
    // do not depend on clock or chance, which the last check of this test relies on.
    EXPECT_EQ(eventIDs(ledger).front(), "consent-migration-event-1");
    // The events form a chain, with the second one naming the first as its direct parent.
    EXPECT_EQ(ledger.events()[1].directParentEventID(), std::optional(ledger.events()[0].eventID()));
    // A migrated event is given the same time for its occurrence and its observation.
    EXPECT_EQ(ledger.events()[4].occurredAt(), ledger.events()[4].observedAt());
    // At 40 both decisions on R1 lie in the past, the grant at 12 and the revocation at 30; the
    // later one counts.
    EXPECT_EQ(ledger.consent().state(DomainID<ConsentRequestDomain>("R1"), millis(40)), StorageConsentState::revoked);
    EXPECT_EQ(DurableConsentV0ToV1Migrator::transform(snapshot), ledger) << "deterministic";
}

TEST(DurableConsentV0ToV1MigratorTests, GraphRefusals) {
    // Both requests are issued at the same time, so none of the refusals below that use them comes
    // from the order of their times.
    const auto r1 = request("R1", 10);
    const auto r2 = request("R2", 10);
    const auto other = request("R9", 10, DomainID<StorageRootReferenceDomain>("root-2"));
    // Each row pairs a snapshot with the single error it must raise. Apart from the first two rows
    // the schema version is 0, so it is the graph or the root that gets refused.
    const struct {
        DurableConsentLedgerV0Snapshot snapshot;
        ConsentV0MigrationError expected;
    } cases[] = {
        {{1, kRoot, {}, {}}, ConsentV0MigrationError(ConsentV0MigrationError::Case::notV0)},
        {{-1, kRoot, {}, {}}, ConsentV0MigrationError(ConsentV0MigrationError::Case::notV0)},
        {{0, kRoot, {r1}, {receipt("X", other, StorageConsentState::granted, 20)}}, ConsentV0MigrationError(ConsentV0MigrationError::Case::wrongRoot)},
        {{0, kRoot, {r1, r1}, {}}, ConsentV0MigrationError(ConsentV0MigrationError::Case::invalidConsentGraph)},
        {{0, kRoot, {r1}, {receipt("X", r2, StorageConsentState::granted, 20)}},
         ConsentV0MigrationError(ConsentV0MigrationError::Case::invalidConsentGraph)},
        // A grant decided before its request was issued (only a stored record
        // can hold one) makes the event times run backwards.
        {{0, kRoot, {r1}, {receiptDecidedAt(receipt("X", r1, StorageConsentState::granted, 20), 5)}},
         ConsentV0MigrationError(ConsentV0MigrationError::Case::invalidConsentGraph)},
        // Receipts of two requests sharing an identifier would lose one request's later receipts.
        {{0,
          kRoot,
          {r1, r2},
          {receipt("shared", r1, StorageConsentState::granted, 20),
           receipt("shared", r2, StorageConsentState::granted, 20),
           receipt("later", r2, StorageConsentState::revoked, 30)}},
         ConsentV0MigrationError(ConsentV0MigrationError::Case::invalidConsentGraph)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf<ConsentV0MigrationError>([&] { DurableConsentV0ToV1Migrator::transform(c.snapshot); }), c.expected);
    }

    // Receipt Z is decided at 15, the very time its request R5 is issued. On such a tie the
    // request has to be placed first, or the receipt would refer to a request not yet in the
    // ledger.
    const DurableConsentLedgerV0Snapshot backwards{0,
                                                   kRoot,
                                                   {request("R0", 5), request("R5", 15)},
                                                   {receipt("Z", request("R5", 15), StorageConsentState::granted, 15)}};
    EXPECT_NO_THROW(DurableConsentV0ToV1Migrator::transform(backwards)) << "a decision at the instant of issue";

    const auto grant = receipt("G", r1, StorageConsentState::granted, 20);
    // The same grant appears twice. The merged order is R1, G, G, R5, numbered 1 to 4, and the
    // repeated grant adds no event.
    const DurableConsentLedgerV0Snapshot repeated{0, kRoot, {r1, request("R5", 30)}, {grant, grant}};
    const auto ledger = DurableConsentV0ToV1Migrator::transform(repeated);
    // The dropped duplicate still uses up number 3, so the identifiers skip from 2 to 4.
    EXPECT_EQ(eventIDs(ledger),
              (std::vector<std::string>{"consent-migration-event-1", "consent-migration-event-2",
                                        "consent-migration-event-4"}));
    // Sequence numbers, unlike identifiers, have no gap: the event with identifier number 4 is the
    // third in the ledger.
    EXPECT_EQ(ledger.events().back().sequence(), 3u);
}

// Drives the migration in its two separate steps, reading the source and committing it. The
// directory must be declared before the members built on it, and the coordinator before the
// authorization.
class ConsentStoreMigrationTests : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    std::filesystem::path primary = directory / "records" / "consent-ledger.json";
    std::filesystem::path backup = directory / "records" / "consent-ledger.backup.json";
    LocalFilePersistenceStore store{directory.path(), kRoot};
    FileLockStoreCoordinator coordinator{directory.path(), kRoot};
    StoreWriteAuthorization authorization = acquireWriter(coordinator, kRoot, millis(0), 300s).authorization;
    // Built directly from its values, without a plan or a request object. It is valid from 1000
    // and lapses at 301000.
    DurableConsentMigrationConfirmation confirmation{kRoot,
                                                     DomainID<ConsentRequestDomain>("migrate-req"),
                                                     DomainID<ReceiptDomain>("migrate-grant"),
                                                     IdempotencyKey::validating("confirmation-key-1"),
                                                     millis(1000),
                                                     millis(1000 + 300'000)};

    // The lists stay the same for any schema version, so a test can store a first-version shape
    // that claims to be something else.
    DurableConsentLedgerV0Snapshot v0(std::int64_t schemaVersion = 0) {
        const auto r1 = request("R1", 10);
        return {schemaVersion, kRoot, {r1}, {receipt("G", r1, StorageConsentState::granted, 20)}};
    }

    // Writes revisions 1 to `revision` of a first-version record.
    void writeV0(std::uint64_t revision, std::int64_t schemaVersion = 0) {
        const auto payload = v0(schemaVersion);
        // Saves each revision in turn, since each save has to name the one before it; only
        // revision 1 expects nothing to be stored.
        for (std::uint64_t r = 1; r <= revision; ++r) {
            const PersistenceEnvelope<DurableConsentLedgerV0Snapshot> envelope(
                kConsentV0MigrationRecord, r, millis(100), millis(100 + static_cast<double>(r)),
                RecordProvenance(FoundationComponent::foundation, std::nullopt),
                FoundationIntegrity::payloadDigest(payload), payload);
            store.save(envelope, r == 1 ? std::nullopt : std::optional<std::uint64_t>(r - 1));
        }
    }

    // Takes a source that was read earlier. Time may pass between reading and committing, so the
    // commit has to compare both the source and the expected revision with what is stored now.
    DurableConsentMigrationExecutionResult commit(const ConsentV0MigrationSource& source, std::uint64_t expected,
                                                  FoundationDate at = millis(2000)) {
        return store.commitConsentV0MigrationAuthorized(source, expected, confirmation, authorization, coordinator, at);
    }
};

TEST_F(ConsentStoreMigrationTests, MigratesRevisionThreeToFour) {
    writeV0(3);
    const auto v0Bytes = readFixtureFile(primary);
    // The source keeps the raw bytes as well as the decoded envelope, and the commit can check the
    // primary against those bytes.
    const auto source = store.readConsentV0MigrationSource(kConsentV0MigrationRecord);
    const auto result = commit(source, 3);

    EXPECT_EQ(result.sourceRevision, 3u);
    EXPECT_EQ(result.targetRevision, 4u);
    // The receipt identifier names both the source and the target revision.
    EXPECT_EQ(result.receipt.receiptID().rawValue(), "consent-migration-3-4");
    // The receipt's source digest is that of the first-version envelope, which ties the new ledger
    // to the exact payload it came from.
    EXPECT_EQ(result.receipt.sourceDigest(), source.envelope.integrity().digest());
    EXPECT_EQ(readFixtureFile(backup), v0Bytes);

    const auto loaded = store.load<DurableStorageConsentLedgerSnapshot>(kConsentV0MigrationRecord);
    ASSERT_NE(loaded.loaded(), nullptr);
    const auto& envelope = *loaded.loaded();
    EXPECT_EQ(envelope.revision(), 4u);
    // The creation time of 100 is carried over from the first-version record, while the update
    // time is the moment of the commit.
    EXPECT_EQ(envelope.createdAt(), millis(100));
    EXPECT_EQ(envelope.updatedAt(), millis(2000));
    // The provenance names the revision migrated from, 3, and not the new revision 4.
    EXPECT_EQ(envelope.provenance().sourceRecordID(), "consent-migration-v0-v1-r3");
    ASSERT_EQ(envelope.payload().migrationReceipts.size(), 1u);

    // The receipt is part of the payload and holds the target digest, so that digest cannot cover
    // the receipt itself. It is taken over the payload with the receipts removed, whereas the
    // envelope's own digest covers the payload with them.
    auto withoutReceipt = envelope.payload();
    withoutReceipt.migrationReceipts.clear();
    EXPECT_EQ(result.receipt.targetDigest(), FoundationIntegrity::payloadDigest(withoutReceipt).digest());
    EXPECT_EQ(envelope.integrity(), FoundationIntegrity::payloadDigest(envelope.payload()));
    // Replaying the stored payload must give the ledger the commit returned, so the caller does
    // not have to load it again.
    EXPECT_EQ(envelope.payload().replay(), result.ledger);

    EXPECT_EQ(errorOf<ConsentV0MigrationError>([&] { store.readConsentV0MigrationSource(kConsentV0MigrationRecord); }), ConsentV0MigrationError(ConsentV0MigrationError::Case::corruptSource))
        << "a version 1 payload has no requests and receipts";
}

TEST_F(ConsentStoreMigrationTests, RefusalsWriteNothing) {
    writeV0(3);
    const auto v0Bytes = readFixtureFile(primary);
    const auto source = store.readConsentV0MigrationSource(kConsentV0MigrationRecord);

    auto changed = source;
    // Alters one byte of the source while its envelope and revision stay right. The bytes then
    // differ from the primary, and the commit refuses to replace a record it did not read.
    changed.bytes.back() = ' ';
    EXPECT_EQ(errorOf<DurableStoreError>([&] { commit(changed, 3); }),
              DurableStoreError(DurableStoreError::Case::recoveryRequired));
    // The source is current here; only the caller's expected revision is behind the stored 3.
    EXPECT_EQ(errorOf<ConsentV0MigrationError>([&] { commit(source, 2); }), ConsentV0MigrationError::revisionConflict(2, 3));
    EXPECT_EQ(errorOf<ConsentV0MigrationError>([&] { commit(source, 3, millis(301'000)); }), ConsentV0MigrationError(ConsentV0MigrationError::Case::confirmationExpired))
        << "at validUntil the confirmation has lapsed";
    // Opened on the same directory but without a root, so the authorization and the confirmation
    // have nothing to match.
    LocalFilePersistenceStore withoutReference(directory.path());
    EXPECT_EQ(errorOf<StoreCoordinationError>([&] {
                  withoutReference.commitConsentV0MigrationAuthorized(source, 3, confirmation, authorization,
                                                                      coordinator, millis(2000));
              }),
              StoreCoordinationError(StoreCoordinationError::Case::wrongRoot));
    EXPECT_EQ(readFixtureFile(primary), v0Bytes);
    EXPECT_EQ(store.load<DurableConsentLedgerV0Snapshot>(kConsentV0MigrationRecord).loaded()->revision(), 3u);
    // Comes last because it does write. It uses the same source and confirmation as the refusals
    // above, which shows that each of those came from the one value that was changed, and it tests
    // the first valid moment.
    EXPECT_NO_THROW(commit(source, 3, millis(1000))) << "valid from confirmedAt on";
}

TEST_F(ConsentStoreMigrationTests, SchemaVersionsOfTheSource) {
    // First-version lists that claim version 1 are refused on reading as too new, while the
    // transform answers notV0 for version 1. A genuine version 1 payload gives corruptSource
    // instead, because it lacks these lists.
    writeV0(1, 1);
    EXPECT_EQ(errorOf<ConsentV0MigrationError>([&] { store.readConsentV0MigrationSource(kConsentV0MigrationRecord); }),
              ConsentV0MigrationError(ConsentV0MigrationError::Case::futureUnsupported));
    // The next write starts at revision 1 again, which is only accepted where no record is stored.
    std::filesystem::remove_all(directory / "records");
    writeV0(1, -1);
    EXPECT_EQ(errorOf<ConsentV0MigrationError>([&] { store.readConsentV0MigrationSource(kConsentV0MigrationRecord); }), ConsentV0MigrationError(ConsentV0MigrationError::Case::notV0));
}

TEST_F(ConsentStoreMigrationTests, AnInterruptedCommitCanRunAgain) {
    writeV0(2);
    const auto v0Bytes = readFixtureFile(primary);
    const auto source = store.readConsentV0MigrationSource(kConsentV0MigrationRecord);
    // A second store on the same directory that fails just before the primary is replaced. The
    // source was read through the ordinary store and stays usable for both.
    LocalFilePersistenceStore faulty(directory.path(), kRoot, DurableStoreFaultPoint::beforePrimaryCommit);
    EXPECT_EQ(errorOf<DurableStoreError>([&] {
                  faulty.commitConsentV0MigrationAuthorized(source, 2, confirmation, authorization, coordinator,
                                                            millis(2000));
              }),
              DurableStoreError(DurableStoreError::Case::simulatedFailure));
    EXPECT_EQ(readFixtureFile(primary), v0Bytes);
    // Before the commit the backup held revision 1. It now holds revision 2, so the copy is made
    // before the primary is touched, and an interruption between the two steps loses nothing.
    EXPECT_EQ(readFixtureFile(backup), v0Bytes);
    // The primary did not change, so the source read at the start still matches it and revision 2
    // is still the right one to expect. The backup left by the failed attempt does not get in the
    // way.
    EXPECT_EQ(commit(source, 2).targetRevision, 3u);
}

} // namespace
} // namespace tessory::foundation
