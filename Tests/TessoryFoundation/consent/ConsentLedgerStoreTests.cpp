// The consent ledger on the record store: save under the writer lease, the
// load's classification, restore from the backup, the first-version migration
// with its refusals, the guarded rollback, and a migration killed at every
// fault point (the next load sees the old ledger or the migrated one).

#include "TessoryFoundation/consent/ConsentTestSupport.hpp"

#include "TessoryFoundation/consent/DurableConsentLedgerLoadOutcome.hpp"
#include "TessoryFoundation/consent/DurableConsentRecoveryConfirmation.hpp"
#include "TessoryFoundation/consent/DurableConsentV0ToV1Migrator.hpp"
#include "TessoryFoundation/store/FileLockStoreCoordinator.hpp"
#include "TessoryFoundation/store/LocalFilePersistenceStore.hpp"
#include "TessoryFoundation/store/StoreCoordinationError.hpp"

#include "TestSupport/CrashHarness.hpp"

#include <gtest/gtest.h>

namespace tessory::foundation {
namespace {

using namespace testing;
using ConsentLedgerStoreOutcome = DurableConsentLedgerLoadOutcome;
using ConsentLedgerStoreCode = PersistenceDiagnostic::Code;
using ConsentState = StorageConsentState;
using MigrationError = ConsentMigrationError;
using LedgerError = DurableConsentLedgerError;
using namespace std::chrono_literals;

// The value is also the stem of the primary and backup paths in the fixture, which is how the
// tests can read, damage and delete the very files the store works on.
const DomainID<RecordDomain> kRecord("consent-ledger");
const DomainID<StorageRootReferenceDomain> kOtherRoot("root-2");

// Has the same arguments as the request that grantedLedger builds for the default root, so the
// revocation in revokedLedger points at a request the ledger already holds.
const StorageConsentRequest kWrite = consentRequest("req-1", 10);

// Two chained events: the request at 10, then its grant at 20. The values are fixed, so a test can
// call this again and compare the result with what the store returns. Passing another root moves
// both the request and the ledger to that root.
DurableStorageConsentLedger grantedLedger(const DomainID<StorageRootReferenceDomain>& root = kConsentRoot) {
    const auto request = consentRequest("req-1", 10, StorageConsentPurpose::writeRecords, std::nullopt, appRoot(root));
    DurableStorageConsentLedger ledger(root);
    ledger.append(DomainID<EventDomain>("e1"), millis(10), millis(10), {request});
    ledger.append(DomainID<EventDomain>("e2"), millis(20), millis(20),
                  {consentReceipt("g", request, ConsentState::granted, 20)});
    return ledger;
}

// Extends the granted ledger with a third event, so it can follow it as the next revision: the
// first two events are identical and the grant at 20 is withdrawn at 30.
DurableStorageConsentLedger revokedLedger() {
    auto ledger = grantedLedger();
    ledger.append(DomainID<EventDomain>("e3"), millis(30), millis(30),
                  {consentReceipt("v", kWrite, ConsentState::revoked, 30)});
    return ledger;
}

// The first-version shape has plain lists of requests and receipts under schema version 0, with no
// events. The request and its receipt take the same root, so a snapshot for another root is
// consistent in itself and can only be refused for belonging elsewhere.
DurableConsentLedgerV0Snapshot v0Payload(const DomainID<StorageRootReferenceDomain>& root = kConsentRoot) {
    const auto request = consentRequest("R1", 10, StorageConsentPurpose::writeRecords, std::nullopt, appRoot(root));
    return {0, root, {request}, {consentReceipt("G", request, ConsentState::granted, 20)}};
}

// Wraps any payload for a direct store.save, without the ledger checks of saveConsentLedger. The
// digest is computed from the payload given, so even a nonsensical payload has matching integrity
// and must be caught by a later check. The creation time stays at 100 while the update time
// follows the revision: revision 3 is updated at 103.
template <class Payload>
PersistenceEnvelope<Payload> envelopeOf(const Payload& payload, std::uint64_t revision) {
    return PersistenceEnvelope<Payload>(kRecord, revision, millis(100), millis(100 + static_cast<double>(revision)),
                                        RecordProvenance(FoundationComponent::foundation, std::nullopt),
                                        FoundationIntegrity::payloadDigest(payload), payload);
}

// Member order matters here: the directory is initialized first because the paths, the store and
// the coordinator are built from it, and the coordinator precedes the authorization that is
// obtained through it.
class ConsentLedgerStoreTests : public ::testing::Test {
protected:
    TemporaryDirectory directory;
    std::filesystem::path primary = directory / "records" / "consent-ledger.json";
    std::filesystem::path backup = directory / "records" / "consent-ledger.backup.json";
    // Bound to kConsentRoot like the coordinator. A store opened on the same directory without a
    // root refuses to migrate, as RefusedMigrationsWriteNothing shows.
    LocalFilePersistenceStore store{directory.path(), kConsentRoot};
    FileLockStoreCoordinator coordinator{directory.path(), kConsentRoot};
    StoreWriteAuthorization authorization = acquireWriter(coordinator, kConsentRoot, millis(0), 300s).authorization;
    // Both requests are issued at 0, before the confirmations at 1000, because a receipt decided
    // before its request was issued is refused on construction.
    const StorageConsentRequest recoverRequest = consentRequest("recover-1", 0, StorageConsentPurpose::recoverBackup);
    const StorageConsentRequest migrateRequest = consentRequest("migrate-1", 0, StorageConsentPurpose::migrateRecords);

    // Derives the expected revision from the new one: revision 1 expects no stored record,
    // revision 2 expects 1. The argument at serves as both the update time and the current time,
    // and must not be below the fixed creation time of 100, or the save is refused for its
    // timestamp order.
    void save(const DurableStorageConsentLedger& ledger, std::uint64_t revision, double at = 1000) {
        store.saveConsentLedger(ledger, kRecord, revision,
                                revision == 1 ? std::nullopt : std::optional<std::uint64_t>(revision - 1), millis(100),
                                millis(at), authorization, coordinator, millis(at));
    }

    // Revisions 1 to `revision` of a first-version record.
    void writeV0(std::uint64_t revision, const DurableConsentLedgerV0Snapshot& payload = v0Payload()) {
        // Goes through every revision because a save must name the one before it. Each save also
        // moves the previous record to the backup, so after writeV0(3) the primary holds revision
        // 3 and the backup revision 2.
        for (std::uint64_t r = 1; r <= revision; ++r) {
            store.save(envelopeOf(payload, r), r == 1 ? std::nullopt : std::optional<std::uint64_t>(r - 1));
        }
    }

    // The default window runs from 1000 up to but not including 301000. Recovery and rollback both
    // take this kind of confirmation.
    DurableConsentRecoveryConfirmation recovery(double confirmedAt = 1000, double validUntil = 1000 + 300'000,
                                                const DomainID<RecordDomain>& record = kRecord) const {
        // The plan names the same request that is passed to the confirmation, so both describe one
        // action on one root.
        const StorageConfirmationPlan plan(StorageConfirmationAction::recoverBackup, appRoot(),
                                           recoverRequest.requestID(), std::nullopt);
        return DurableConsentRecoveryConfirmation(plan, recoverRequest, record, millis(confirmedAt), millis(validUntil),
                                                  true);
    }

    // The grant is decided at the very moment of confirmation, and the window is the same 300000
    // ms as for recovery. A test moves the execution time rather than the window to reach its
    // edges.
    DurableConsentMigrationConfirmation migration(double confirmedAt = 1000) const {
        const StorageConfirmationPlan plan(StorageConfirmationAction::migrate, appRoot(), migrateRequest.requestID(),
                                           std::nullopt);
        return DurableConsentMigrationConfirmation::confirming(
            plan, migrateRequest, consentReceipt("mg", migrateRequest, ConsentState::granted, confirmedAt), {},
            millis(confirmedAt), millis(confirmedAt + 300'000), true);
    }

    // Here expected is the revision the caller believes is stored, and at is the moment of
    // execution; the default of 2000 lies inside the confirmation's window.
    DurableConsentMigrationExecutionResult migrate(std::uint64_t expected, double at = 2000) {
        return store.migrateConsentLedgerV0ToV1(kRecord, expected, migration(), authorization, coordinator, millis(at));
    }

    // Takes the confirmation by pointer so that null can select the default one, which only a
    // member function can build.
    DurableConsentLedgerV0Snapshot rollback(double at = 2000,
                                            const DurableConsentRecoveryConfirmation* confirmation = nullptr) {
        const auto fallback = recovery();
        return store.rollbackConsentMigrationToV0(kRecord, confirmation ? *confirmation : fallback, authorization,
                                                  coordinator, millis(at));
    }
};

TEST_F(ConsentLedgerStoreTests, SavesAndLoadsTheLedger) {
    save(grantedLedger(), 1);
    const auto outcome = store.loadConsentLedger(kRecord);
    EXPECT_EQ(outcome, (ConsentLedgerStoreOutcome{ConsentLedgerStoreOutcome::Loaded{grantedLedger(), 1}}));
    // Reads the envelope itself, which loadConsentLedger does not hand out, to check what was
    // written around the ledger: a source identifier made of record and revision, and a digest
    // that can be recomputed from the payload.
    const auto envelope = store.load<DurableStorageConsentLedgerSnapshot>(kRecord);
    ASSERT_NE(envelope.loaded(), nullptr);
    EXPECT_EQ(envelope.loaded()->provenance().sourceRecordID(), "consent-ledger-r1");
    EXPECT_EQ(envelope.loaded()->integrity(), FoundationIntegrity::payloadDigest(envelope.loaded()->payload()));

    // The second save names revision 1 as its predecessor and replaces the primary; the load must
    // return the new ledger with its own revision.
    save(revokedLedger(), 2);
    EXPECT_EQ(store.loadConsentLedger(kRecord), (ConsentLedgerStoreOutcome{ConsentLedgerStoreOutcome::Loaded{revokedLedger(), 2}}));
}

TEST_F(ConsentLedgerStoreTests, RefusedSavesLeaveTheStoredLedger) {
    save(grantedLedger(), 1);
    const auto stored = readFixtureFile(primary);
    // Passes revisions and times separately, because the fixture's save derives them from each
    // other and could not produce these mismatches.
    const auto saving = [&](const DurableStorageConsentLedger& ledger, std::uint64_t revision,
                            std::optional<std::uint64_t> expected, double createdAt, double updatedAt) {
        store.saveConsentLedger(ledger, kRecord, revision, expected, millis(createdAt), millis(updatedAt),
                                authorization, coordinator, millis(1000));
    };
    // This call is wrong in three ways at once: the root, revision 0, and a creation time of 5
    // after an update time of 1. Only the error for the root may surface, which fixes the order of
    // the checks.
    EXPECT_EQ(errorOf<StoreCoordinationError>([&] { saving(grantedLedger(kOtherRoot), 0, 1, 5, 1); }),
              StoreCoordinationError(StoreCoordinationError::Case::wrongRoot))
        << "the root is checked before anything else";
    // The two times are equal, which is allowed, so revision 0 is the only reason left to refuse.
    EXPECT_EQ(errorOf<FoundationValidationError>([&] { saving(revokedLedger(), 0, 1, 100, 100); }),
              FoundationValidationError::invalidRevision());
    // The revisions fit the stored record here, and creation at 1001 lies one millisecond after
    // the update at 1000.
    EXPECT_EQ(errorOf<FoundationValidationError>([&] { saving(revokedLedger(), 2, 1, 1001, 1000); }),
              FoundationValidationError::invalidTimestampOrder());
    // Revision 3 after 2 is a proper step, but revision 1 is what is stored. The error carries the
    // expected revision first and the actual one second.
    EXPECT_EQ(errorOf<DurableStoreError>([&] { saving(revokedLedger(), 3, 2, 100, 100); }),
              DurableStoreError::revisionConflict(2, 1));
    // Comparing bytes also catches a rewrite with equal content, which the load below would not
    // notice.
    EXPECT_EQ(readFixtureFile(primary), stored);
    EXPECT_EQ(store.loadConsentLedger(kRecord), (ConsentLedgerStoreOutcome{ConsentLedgerStoreOutcome::Loaded{grantedLedger(), 1}}));
}

TEST_F(ConsentLedgerStoreTests, ClassifiesWhatItFinds) {
    // Keeps valid events and root and varies only the schema version, so the version alone decides
    // the classification.
    const auto snapshotOf = [](std::int64_t version) {
        const auto ledger = grantedLedger();
        return DurableStorageConsentLedgerSnapshot{version, kConsentRoot, ledger.events(), {}};
    };
    // Clears the records first, since revision 1 can only be saved where nothing is stored. This
    // also removes any backup, which is why the recovery outcomes below report none available.
    const auto loadWritten = [&](const auto& payload) {
        std::filesystem::remove_all(directory / "records");
        store.save(envelopeOf(payload, 1), std::nullopt);
        return store.loadConsentLedger(kRecord);
    };
    EXPECT_EQ(loadWritten(snapshotOf(2)),
              (ConsentLedgerStoreOutcome{ConsentLedgerStoreOutcome::FutureUnsupported{{ConsentLedgerStoreCode::futureUnsupported, kRecord, 2, std::nullopt, std::nullopt}}}));
    // Version 0 asks for migration even though this payload is in the event form; the real
    // first-version shape below gives the same outcome.
    EXPECT_EQ(loadWritten(snapshotOf(0)),
              (ConsentLedgerStoreOutcome{ConsentLedgerStoreOutcome::MigrationRequired{{ConsentLedgerStoreCode::migrationRequired, kRecord, 0, std::nullopt, std::nullopt}}}));
    EXPECT_EQ(loadWritten(v0Payload()),
              (ConsentLedgerStoreOutcome{ConsentLedgerStoreOutcome::MigrationRequired{{ConsentLedgerStoreCode::migrationRequired, kRecord, 0, std::nullopt, std::nullopt}}}));
    // A negative version is treated as damage rather than as an old schema, and the diagnostic
    // does not repeat the number.
    EXPECT_EQ(loadWritten(snapshotOf(-1)),
              (ConsentLedgerStoreOutcome{ConsentLedgerStoreOutcome::RecoveryRequired{
                  {ConsentLedgerStoreCode::corruptPrimary, kRecord, std::nullopt, std::nullopt, std::nullopt}, false}}));

    // A chain that does not replay: the second event claims sequence 3.
    auto broken = snapshotOf(1);
    // This reference points into the vector being changed. The replacement event is fully built
    // from it before the assignment overwrites the element, so the statement must stay a single
    // expression.
    const auto& second = broken.events[1];
    broken.events[1] = DurableConsentLedgerEvent(second.eventID(), kConsentRoot, 3, second.directParentEventID(),
                                                 second.occurredAt(), second.observedAt(), second.payload());
    // The digest matches, because envelopeOf computed it over the broken events. Only replaying
    // the chain, where the second event should have sequence 2, reveals the damage.
    EXPECT_EQ(loadWritten(broken),
              (ConsentLedgerStoreOutcome{ConsentLedgerStoreOutcome::RecoveryRequired{
                  {ConsentLedgerStoreCode::corruptPrimary, kRecord, std::nullopt, std::nullopt, std::nullopt}, false}}));
    // Saves a good revision 1 and then a broken revision 2 on top, so the good ledger ends up in
    // the backup and the outcome can offer it.
    std::filesystem::remove_all(directory / "records");
    save(grantedLedger(), 1);
    store.save(envelopeOf(broken, 2), 1);
    const auto withBackup = store.loadConsentLedger(kRecord);
    const auto* recovery = withBackup.as<ConsentLedgerStoreOutcome::RecoveryRequired>();
    ASSERT_NE(recovery, nullptr);
    EXPECT_TRUE(recovery->backupAvailable);

    // Text that does not parse is reported as an outcome and not thrown, with the same code as a
    // ledger that does not replay.
    writeFixtureFile(primary, "{not json");
    const auto unreadable = store.loadConsentLedger(kRecord);
    const auto* damaged = unreadable.as<ConsentLedgerStoreOutcome::RecoveryRequired>();
    ASSERT_NE(damaged, nullptr);
    EXPECT_EQ(damaged->diagnostic.code, ConsentLedgerStoreCode::corruptPrimary);
    // The backup is still in place, yet an absent primary is reported as not found, by exception,
    // and not as a case for recovery.
    std::filesystem::remove(primary);
    EXPECT_EQ(errorOf<DurableStoreError>([&] { store.loadConsentLedger(kRecord); }),
              DurableStoreError(DurableStoreError::Case::notFound));
}

TEST_F(ConsentLedgerStoreTests, RecoversFromTheBackupWithinTheWindow) {
    save(grantedLedger(), 1);
    // Damages the primary by hand so that any write by a refused recovery would show up in the
    // byte comparison further down.
    writeFixtureFile(primary, "{damaged");
    const auto damaged = readFixtureFile(primary);

    // 301000 is exactly 1000 + 300000, the first moment at which the confirmation no longer holds.
    EXPECT_EQ(errorOf<LedgerError>([&] {
                  store.recoverConsentLedgerFromBackup(kRecord, recovery(), authorization, coordinator,
                                                       millis(301'000));
              }),
              LedgerError(LedgerError::Case::confirmationExpired))
        << "validUntil is outside the window";
    // The time is inside the window and the root is right; only the record differs, and that too
    // is reported as the wrong root.
    EXPECT_EQ(errorOf<StoreCoordinationError>([&] {
                  store.recoverConsentLedgerFromBackup(kRecord, recovery(1000, 2000, DomainID<RecordDomain>("other")),
                                                       authorization, coordinator, millis(1000));
              }),
              StoreCoordinationError(StoreCoordinationError::Case::wrongRoot));
    EXPECT_EQ(errorOf<DurableStoreError>([&] {
                  store.recoverConsentLedgerFromBackup(kRecord, recovery(), authorization, coordinator, millis(1000));
              }),
              DurableStoreError(DurableStoreError::Case::backupUnavailable))
        << "a first save leaves no backup";
    EXPECT_EQ(readFixtureFile(primary), damaged);

    std::filesystem::remove_all(directory / "records");
    // Two saves are needed here: the second one moves the granted ledger of revision 1 into the
    // backup.
    save(grantedLedger(), 1);
    save(revokedLedger(), 2);
    writeFixtureFile(primary, "{damaged");
    EXPECT_EQ(store.recoverConsentLedgerFromBackup(kRecord, recovery(), authorization, coordinator, millis(1000)),
              grantedLedger())
        << "valid from confirmedAt on";
    // The restored record keeps the revision it had in the backup, so the stored revision goes
    // back from 2 to 1 and the next save has to expect 1.
    EXPECT_EQ(store.loadConsentLedger(kRecord), (ConsentLedgerStoreOutcome{ConsentLedgerStoreOutcome::Loaded{grantedLedger(), 1}}));
}

TEST_F(ConsentLedgerStoreTests, MigratesTheFirstVersionUnderConfirmation) {
    writeV0(3);
    const auto v0Bytes = readFixtureFile(primary);
    const auto result = migrate(3);
    // The migrated record takes the revision after its source, 3 + 1.
    EXPECT_EQ(result.targetRevision, 4u);
    ASSERT_EQ(result.ledger.migrationReceipts().size(), 1u);
    EXPECT_EQ(result.ledger.migrationReceipts().front(), result.receipt);
    // The key is built from the confirmed plan: its text contains the root, the request identifier
    // and the action.
    EXPECT_EQ(result.receipt.confirmationKey().rawValue(), "storage-confirmation:root-1:migrate-1:migrate:unchanged");
    // The backup receives the first-version record byte for byte. The rollback depends on this,
    // since it puts those bytes back.
    EXPECT_EQ(readFixtureFile(backup), v0Bytes);
    EXPECT_EQ(store.loadConsentLedger(kRecord), (ConsentLedgerStoreOutcome{ConsentLedgerStoreOutcome::Loaded{result.ledger, 4}}));
    // Revision 4 is the one stored, so the revision check passes and the refusal comes from the
    // payload, which is no longer in the first-version form.
    EXPECT_EQ(errorOf<MigrationError>([&] { migrate(4); }), MigrationError(MigrationError::Case::corruptSource))
        << "already migrated";
}

TEST_F(ConsentLedgerStoreTests, RefusedMigrationsWriteNothing) {
    writeV0(3);
    const auto v0Bytes = readFixtureFile(primary);
    EXPECT_EQ(errorOf<MigrationError>([&] { migrate(2); }), MigrationError::revisionConflict(2, 3));
    // The two calls probe both ends of the window: 301000 is its excluded end and 999 is one
    // millisecond before it opens. Being too early gives the same error as being too late.
    EXPECT_EQ(errorOf<MigrationError>([&] { migrate(3, 301'000); }),
              MigrationError(MigrationError::Case::confirmationExpired));
    EXPECT_EQ(errorOf<MigrationError>([&] { migrate(3, 999); }),
              MigrationError(MigrationError::Case::confirmationExpired));
    // Changes only the root in an otherwise valid confirmation, so nothing else can cause the
    // refusal.
    auto otherRoot = migration();
    otherRoot.rootReferenceID = kOtherRoot;
    EXPECT_EQ(errorOf<StoreCoordinationError>([&] {
                  store.migrateConsentLedgerV0ToV1(kRecord, 3, otherRoot, authorization, coordinator, millis(2000));
              }),
              StoreCoordinationError(StoreCoordinationError::Case::wrongRoot));
    // A store opened without a root has nothing to match the confirmation and the lease against,
    // so it refuses although every argument is valid.
    LocalFilePersistenceStore unbound(directory.path());
    EXPECT_EQ(errorOf<StoreCoordinationError>([&] {
                  unbound.migrateConsentLedgerV0ToV1(kRecord, 3, migration(), authorization, coordinator, millis(2000));
              }),
              StoreCoordinationError(StoreCoordinationError::Case::wrongRoot));
    EXPECT_EQ(readFixtureFile(primary), v0Bytes);
    // A backup does exist, holding revision 2 from the earlier saves. What must not be there is a
    // copy of revision 3, which a migration would have written.
    EXPECT_FALSE(entryExists(backup) && readFixtureFile(backup) == v0Bytes);

    // A first-version history that is not a valid graph: a receipt whose request is missing.
    std::filesystem::remove_all(directory / "records");
    auto orphan = v0Payload();
    orphan.requests.clear();
    writeV0(1, orphan);
    const auto orphanBytes = readFixtureFile(primary);
    EXPECT_EQ(errorOf<MigrationError>([&] { migrate(1); }), MigrationError(MigrationError::Case::invalidConsentGraph));
    EXPECT_EQ(readFixtureFile(primary), orphanBytes);
    // A receipt of another root.
    std::filesystem::remove_all(directory / "records");
    auto foreign = v0Payload();
    // The foreign receipt names a request with the same identifier, R1, but under the other root.
    // The root is therefore what gets reported, not a broken graph.
    foreign.receipts = v0Payload(kOtherRoot).receipts;
    writeV0(1, foreign);
    EXPECT_EQ(errorOf<MigrationError>([&] { migrate(1); }), MigrationError(MigrationError::Case::wrongRoot));
    // One save leaves no backup, so a file here could only come from the refused migration.
    EXPECT_FALSE(entryExists(backup));
}

TEST_F(ConsentLedgerStoreTests, RollsBackOnlyTheRecordTheMigrationWrote) {
    writeV0(2);
    const auto v0Bytes = readFixtureFile(primary);
    migrate(2);
    // The migration left revision 3 in the primary and revision 2 in the backup. The rollback
    // returns the old payload and restores its exact bytes, and it keeps the backup, which lets
    // the repeated call below find the primary already equal to it.
    EXPECT_EQ(rollback(), v0Payload());
    EXPECT_EQ(readFixtureFile(primary), v0Bytes);
    EXPECT_EQ(readFixtureFile(backup), v0Bytes);
    EXPECT_EQ(rollback(), v0Payload()) << "a repeated rollback changes nothing";
    EXPECT_TRUE(store.loadConsentLedger(kRecord).as<ConsentLedgerStoreOutcome::MigrationRequired>());

    // The primary moved on while the backup still holds the first-version copy
    // (a later first-version save, or a restored backup): never overwritten.
    std::filesystem::remove_all(directory / "records");
    writeV0(2);
    const auto second = readFixtureFile(primary);
    store.save(envelopeOf(v0Payload(), 3), 2);
    store.save(envelopeOf(v0Payload(), 4), 3);
    // The saves of revisions 3 and 4 have moved revision 3 into the backup, so the older copy of
    // revision 2 is put back by hand.
    writeFixtureFile(backup, second);
    const auto fourth = readFixtureFile(primary);
    // A migration of the backup's revision 2 would have written revision 3. That is the expected
    // value in the conflict, and the stored 4 is the actual one.
    EXPECT_EQ(errorOf<DurableStoreError>([&] { rollback(); }), DurableStoreError::revisionConflict(3, 4));
    EXPECT_EQ(readFixtureFile(primary), fourth);

    // At the next revision but not the record migrated from this backup: a
    // later first-version save, or a version 1 ledger of another history.
    std::filesystem::remove_all(directory / "records");
    // The backup holds revision 2 and the primary revision 3, so the numbers fit a migration. Only
    // the content shows that the primary was not produced by one.
    writeV0(3);
    const auto third = readFixtureFile(primary);
    EXPECT_EQ(errorOf<DurableStoreError>([&] { rollback(); }),
              DurableStoreError(DurableStoreError::Case::recoveryRequired));
    EXPECT_EQ(readFixtureFile(primary), third);
    // A valid version 1 ledger at the fitting revision, but with no migration receipt tying it to
    // this backup. It is encoded and written straight to the file because a save through the store
    // would also replace the backup.
    const auto bytes = FoundationPersistenceCodec::encode(
        envelopeOf(DurableStorageConsentLedgerSnapshot{1, kConsentRoot, grantedLedger().events(), {}}, 3));
    const std::string unrelated(bytes.begin(), bytes.end());
    writeFixtureFile(primary, unrelated);
    EXPECT_EQ(errorOf<DurableStoreError>([&] { rollback(); }),
              DurableStoreError(DurableStoreError::Case::recoveryRequired));
    EXPECT_EQ(readFixtureFile(primary), unrelated);

    // The backup is still good, but a primary that cannot be read cannot be shown to be the
    // migrated record either, so it is left alone.
    writeFixtureFile(primary, "{damaged");
    EXPECT_EQ(errorOf<DurableStoreError>([&] { rollback(); }),
              DurableStoreError(DurableStoreError::Case::recoveryRequired));
}

TEST_F(ConsentLedgerStoreTests, RollbackRefusals) {
    writeV0(2);
    migrate(2);
    const auto migratedBytes = readFixtureFile(primary);
    const auto v0Bytes = readFixtureFile(backup);
    // The window is open at 1500, so the refusal can only come from the record named in this
    // confirmation.
    const auto other = recovery(1000, 2000, DomainID<RecordDomain>("other"));
    EXPECT_EQ(errorOf<StoreCoordinationError>([&] { rollback(1500, &other); }),
              StoreCoordinationError(StoreCoordinationError::Case::wrongRoot));
    // An expired confirmation raises the migration's error here, while recovering from the backup
    // with the same kind of confirmation raises the ledger's own error.
    EXPECT_EQ(errorOf<MigrationError>([&] { rollback(301'000); }),
              MigrationError(MigrationError::Case::confirmationExpired));

    // Replaces only the backup and returns the error of the rollback. The primary remains the
    // migrated record throughout, so each result is due to the bytes passed in.
    const auto backupHolding = [&](const std::string& bytes) {
        writeFixtureFile(backup, bytes);
        return errorOf<DurableStoreError>([&] { rollback(); });
    };
    const auto invalid = DurableStoreError(DurableStoreError::Case::backupInvalid);
    const auto encoded = [](const auto& envelope) {
        const auto bytes = FoundationPersistenceCodec::encode(envelope);
        return std::string(bytes.begin(), bytes.end());
    };
    // The digest and the revision are right for this backup; the root inside the payload is the
    // only difference.
    EXPECT_EQ(backupHolding(encoded(envelopeOf(v0Payload(kOtherRoot), 2))), invalid) << "another root";
    auto otherRecord = v0Bytes;
    // Both strings are 16 characters long including the quotes, so the JSON stays well formed. If
    // the text were not found, replace would throw and the test would not pass by accident.
    otherRecord.replace(otherRecord.find("\"consent-ledger\""), 16, "\"consent-ledgex\"");
    EXPECT_EQ(backupHolding(otherRecord), invalid) << "another record";
    auto tampered = v0Bytes;
    // Edits the payload but not the stored digest, so the record still parses and only the
    // integrity comparison can refuse it.
    tampered.replace(tampered.find("\"R1\""), 4, "\"R2\"");
    EXPECT_EQ(backupHolding(tampered), invalid) << "digest no longer matches";
    EXPECT_EQ(backupHolding(migratedBytes), invalid) << "not a first-version payload";
    EXPECT_EQ(readFixtureFile(primary), migratedBytes);
    // An absent backup is told apart from one that is present but unusable.
    std::filesystem::remove(backup);
    EXPECT_EQ(errorOf<DurableStoreError>([&] { rollback(); }),
              DurableStoreError(DurableStoreError::Case::backupUnavailable));
    EXPECT_EQ(readFixtureFile(primary), migratedBytes);
}

TEST_F(ConsentLedgerStoreTests, AMigrationKilledAtAnyPointLeavesTheOldLedgerOrTheNewOne) {
    TESSORY_SKIP_FORK_TEST_IF_UNSUPPORTED();
    // Computed directly from the payload, without the store. Only the events are compared with it
    // later, because the stored ledger also carries a migration receipt.
    const auto expected = DurableConsentV0ToV1Migrator::transform(v0Payload());
    std::string v0Bytes;
    // Counts the runs that ended with the migrated ledger, so the test can tell whether the crash
    // points reached past the commit at all.
    std::size_t migratedAfterCrash = 0;
    const auto points = tessory::testing::crashAtEveryFaultPoint({
        .prepare =
            [&] {
                // An earlier run may have left either ledger behind, so each one starts again from
                // first-version revisions 1 and 2, with revision 2 in the primary.
                std::filesystem::remove_all(directory / "records");
                writeV0(2);
                v0Bytes = readFixtureFile(primary);
            },
        .scenario = [&] { migrate(2); },
        .verify =
            [&](const tessory::testing::CrashOutcome& outcome) {
                SCOPED_TRACE("killed at " + outcome.crashPoint + " #" + std::to_string(outcome.crashOrdinal));
                // A new store object, so the verdict rests on what is on disk and not on state
                // kept by the fixture's store.
                LocalFilePersistenceStore fresh(directory.path(), kConsentRoot);
                const auto loaded = fresh.loadConsentLedger(kRecord);
                if (const auto* done = loaded.as<ConsentLedgerStoreOutcome::Loaded>()) {
                    ++migratedAfterCrash;
                    EXPECT_EQ(done->revision, 3u);
                    EXPECT_EQ(done->ledger.events(), expected.events());
                    EXPECT_EQ(done->ledger.migrationReceipts().size(), 1u);
                    // Once the new ledger is visible, the backup must already hold the old record;
                    // otherwise a crash at this point would leave nothing to roll back to.
                    EXPECT_EQ(readFixtureFile(backup), v0Bytes);
                    return;
                }
                ASSERT_TRUE(loaded.as<ConsentLedgerStoreOutcome::MigrationRequired>()) << "neither the old ledger nor the new one";
                // On the other branch the old record must be untouched to the byte, and the same
                // migration from revision 2 must then succeed without any repair first.
                EXPECT_EQ(readFixtureFile(primary), v0Bytes);
                const auto again =
                    fresh.migrateConsentLedgerV0ToV1(kRecord, 2, migration(), authorization, coordinator, millis(2000));
                EXPECT_EQ(again.ledger.events(), expected.events());
            },
        .options = {},
    });
    // Without a lower bound the test would pass even if no crash point had been hit, since verify
    // would have nothing to check.
    EXPECT_GE(points, 4u);
    EXPECT_GE(migratedAfterCrash, 1u) << "the last points come after the primary was renamed into place";
}

} // namespace
} // namespace tessory::foundation
