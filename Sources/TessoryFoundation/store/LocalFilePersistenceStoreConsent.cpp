// The consent ledger's one-time move from its first version to the version 1
// ledger, on the record store. Every check and computation comes before the
// first write; the only writes are the backup (the first-version bytes) and
// then the primary.

#include "TessoryFoundation/consent/DurableConsentRecoveryConfirmation.hpp"
#include "TessoryFoundation/consent/DurableConsentV0ToV1Migrator.hpp"
#include "TessoryFoundation/store/FileLockStoreCoordinator.hpp"
#include "TessoryFoundation/store/LocalFilePersistenceStore.hpp"
#include "TessoryFoundation/store/StoreCoordinationError.hpp"

#include <algorithm>
#include <limits>

namespace tessory::foundation {

namespace {

using MigrationError = ConsentMigrationError;

// Turns a consent ledger with payload version 0 into a version 1 record, and can put the version 0
// bytes back from the backup. Reading yields the decoded envelope together with its exact bytes;
// the commit reads the record again under the lock and goes on only if both still match. The
// commit also adds a receipt naming the source's revision and digest. The rollback looks for that
// receipt to tell whether the primary is still the record made from the backup.
[[noreturn]] void wrongRoot() { throw StoreCoordinationError(StoreCoordinationError::Case::wrongRoot); }

// The window is half open: confirmed at 100 and valid until 200, times 100 and 199 pass while 200
// is refused. A time before the confirmation, such as 99, gets the same confirmationExpired error.
void requireWithin(FoundationDate confirmedAt, FoundationDate validUntil, FoundationDate at) {
    if (!(confirmedAt <= at && at < validUntil)) throw MigrationError(MigrationError::Case::confirmationExpired);
}

void requireValidAt(const DurableConsentMigrationConfirmation& confirmation, FoundationDate at) {
    requireWithin(confirmation.confirmedAt, confirmation.validUntil, at);
}

// The payload check of a first-version copy that is to become the primary.
void requireRestorableV0(const DurableConsentLedgerV0Snapshot& snapshot,
                         const DomainID<StorageRootReferenceDomain>& root) {
    // The snapshot must also pass the transform below, which runs only for the error it may throw,
    // so a restored copy can be migrated again.
    if (snapshot.schemaVersion != 0 || snapshot.rootReferenceID != root) {
        throw MigrationError(MigrationError::Case::corruptSource);
    }
    (void)DurableConsentV0ToV1Migrator::transform(snapshot);
}

// Whether a sound version 1 record is the one a migration wrote from this
// first-version envelope, unchanged since.
bool isMigratedFrom(const PersistenceEnvelope<DurableStorageConsentLedgerSnapshot>& migrated,
                    const PersistenceEnvelope<DurableConsentLedgerV0Snapshot>& source) {
    // One matching receipt is enough, and none means false. The target revision is what proves the
    // record unchanged: a source at revision 4 gives a receipt from 4 to 5, and a later save at
    // revision 6 may still carry that receipt but no longer equals its target.
    const auto& receipts = migrated.payload().migrationReceipts;
    return std::any_of(receipts.begin(), receipts.end(), [&](const DurableConsentMigrationReceipt& receipt) {
        return receipt.recordID() == source.recordID() && receipt.sourceRevision() == source.revision() &&
            receipt.sourceDigest() == source.integrity().digest() && receipt.targetRevision() == migrated.revision();
    });
}

} // namespace

ConsentV0MigrationSource
LocalFilePersistenceStore::readConsentV0MigrationSource(const DomainID<RecordDomain>& recordID) {
    std::lock_guard lock(mutex_);
    const auto directory = prepareRoot();
    const auto primary = readClassifiedPrimary(recordID, directory.get());
    // This judges the record as a whole, not the payload's schemaVersion, which is read further
    // down. A version 0 ledger therefore has to arrive here as supported, and requiresMigration is
    // refused as a corrupt source.
    switch (primary.decision.kind) {
    case PersistenceLoadDecision::Kind::futureUnsupported:
        throw MigrationError(MigrationError::Case::futureUnsupported);
    case PersistenceLoadDecision::Kind::requiresMigration:
    case PersistenceLoadDecision::Kind::recoveryRequired: throw MigrationError(MigrationError::Case::corruptSource);
    case PersistenceLoadDecision::Kind::supported: break;
    }
    std::optional<PersistenceEnvelope<DurableConsentLedgerV0Snapshot>> envelope;
    // A decoding error, an envelope naming another record and a failed integrity check all leave
    // as the same corruptSource.
    try {
        envelope.emplace(FoundationPersistenceCodec::decode<DurableConsentLedgerV0Snapshot>(primary.file.bytes));
        if (envelope->recordID() != recordID) throw MigrationError(MigrationError::Case::corruptSource);
        FoundationIntegrity::validate(*envelope);
    } catch (...) {
        throw MigrationError(MigrationError::Case::corruptSource);
    }
    const auto schemaVersion = envelope->payload().schemaVersion;
    // Only 0 goes on. A payload that decodes with version 1 is reported as futureUnsupported, and
    // one with -1 as notV0.
    if (schemaVersion > 0) throw MigrationError(MigrationError::Case::futureUnsupported);
    if (schemaVersion < 0) throw MigrationError(MigrationError::Case::notV0);
    // A source that cannot be migrated is refused before a commit is asked for.
    (void)DurableConsentV0ToV1Migrator::transform(envelope->payload());
    // The exact bytes travel with the envelope because the commit compares them with the file.
    return {std::move(*envelope), platform::Bytes(primary.file.bytes.begin(), primary.file.bytes.end())};
}

DurableConsentMigrationExecutionResult LocalFilePersistenceStore::commitConsentV0MigrationAuthorized(
    const ConsentV0MigrationSource& source, std::uint64_t expectedSourceRevision,
    const DurableConsentMigrationConfirmation& confirmation, const StoreWriteAuthorization& authorization,
    FileLockStoreCoordinator& coordinator, FoundationDate at) {
    // The source comes from the caller and may have been read much earlier, so its root is checked
    // as well as the confirmation's.
    if (confirmation.rootReferenceID != authorization.rootReferenceID() ||
        source.envelope.payload().rootReferenceID != authorization.rootReferenceID()) {
        wrongRoot();
    }
    requireValidAt(confirmation, at);
    // The commit below checks neither the lease nor the confirmation's time window, so both must
    // be settled before it is called.
    validateWriteAuthorization(authorization, coordinator, at);
    return commitConsentV0Migration(source, expectedSourceRevision, confirmation, at);
}

DurableConsentMigrationExecutionResult LocalFilePersistenceStore::commitConsentV0Migration(
    const ConsentV0MigrationSource& source, std::uint64_t expectedSourceRevision,
    const DurableConsentMigrationConfirmation& confirmation, FoundationDate at) {
    // readConsentV0MigrationSource locks mutex_ again on this thread, so the mutex has to be a
    // recursive one. Holding it from the second read to the last write keeps other users of this
    // mutex from changing the record in between.
    std::lock_guard lock(mutex_);
    const auto& recordID = source.envelope.recordID();
    const std::uint64_t r = expectedSourceRevision;

    // Everything written below derives from this fresh read; the caller's source serves only for
    // the record ID and the byte comparison.
    const auto current = readConsentV0MigrationSource(recordID);
    if (current.envelope.revision() != r) throw MigrationError::revisionConflict(r, current.envelope.revision());
    // The record changed on disk after the caller read it.
    if (current.bytes != source.bytes) throw DurableStoreError(DurableStoreError::Case::recoveryRequired);
    if (current.envelope.payload().rootReferenceID != confirmation.rootReferenceID) wrongRoot();
    // The new revision is r + 1, which would wrap round to 0 at the largest value.
    if (r == std::numeric_limits<std::uint64_t>::max()) {
        throw MigrationError(MigrationError::Case::invalidRevisionTransition);
    }

    auto ledger = DurableConsentV0ToV1Migrator::transform(current.envelope.payload());
    const auto migrated =
        DurableStorageConsentLedgerSnapshot{1, ledger.rootReferenceID(), ledger.events(), ledger.migrationReceipts()};
    (void)migrated.replay();

    // Taken before the receipt is added, since a receipt cannot hold the digest of a payload that
    // contains it. The envelope's own integrity is computed later over the final snapshot, receipt
    // included.
    const auto targetDigest = FoundationIntegrity::payloadDigest(migrated).digest();
    const auto& sourceDigest = current.envelope.integrity().digest();
    if (!isSha256HexDigest(targetDigest) || !isSha256HexDigest(sourceDigest)) {
        throw FoundationValidationError::invalidDigest();
    }
    // With a source at revision 4 the receipt says 4 to 5, and the envelope below must carry that
    // same 5, or isMigratedFrom would not recognise the record.
    DurableConsentMigrationReceipt receipt(recordID, ledger.rootReferenceID(), r, r + 1, sourceDigest, targetDigest,
                                           confirmation.confirmationKey, at);
    (void)ledger.appendMigrationReceipt(receipt);
    // The first snapshot lacks the receipt, so a new one is taken and replayed before it can be
    // written.
    const DurableStorageConsentLedgerSnapshot final{1, ledger.rootReferenceID(), ledger.events(),
                                                    ledger.migrationReceipts()};
    (void) final.replay();

    RecordProvenance provenance(FoundationComponent::foundation, "consent-migration-v0-v1-r" + std::to_string(r));
    auto integrity = FoundationIntegrity::payloadDigest(final);
    // The creation time is carried over from the source and the update time is the moment of the
    // commit, which therefore may not lie before it.
    if (current.envelope.createdAt() > at) throw FoundationValidationError::invalidTimestampOrder();
    const PersistenceEnvelope<DurableStorageConsentLedgerSnapshot> envelope(
        recordID, r + 1, current.envelope.createdAt(), at, std::move(provenance), std::move(integrity), final);
    FoundationIntegrity::validate(envelope);
    platform::Bytes encoded;
    try {
        encoded = FoundationPersistenceCodec::encode(envelope);
    } catch (...) {
        throw DurableStoreError(DurableStoreError::Case::encodingFailure);
    }

    const auto directory = prepareRoot();
    const auto paths = recordPaths(directory.get(), recordID);
    reachFaultPoint(DurableStoreFaultPointNames::beforeBackupCommit);
    // The backup goes first: if the work stops between the two writes, the primary is still the
    // version 0 record and the migration can be repeated. The bytes are those read from disk, not
    // a new encoding, so the rollback can compare them exactly.
    atomicWrite(directory.get(), current.bytes, paths.backupName);
    reachFaultPoint(DurableStoreFaultPointNames::beforePrimaryCommit);
    atomicWrite(directory.get(), encoded, paths.primaryName);
    return {std::move(ledger), std::move(receipt), r, r + 1};
}

DurableConsentMigrationExecutionResult LocalFilePersistenceStore::migrateConsentLedgerV0ToV1(
    const DomainID<RecordDomain>& recordID, std::uint64_t expectedSourceRevision,
    const DurableConsentMigrationConfirmation& confirmation, const StoreWriteAuthorization& authorization,
    FileLockStoreCoordinator& coordinator, FoundationDate at) {
    if (confirmation.rootReferenceID != authorization.rootReferenceID()) wrongRoot();
    requireValidAt(confirmation, at);
    const auto source = readConsentV0MigrationSource(recordID);
    if (source.envelope.payload().rootReferenceID != authorization.rootReferenceID()) wrongRoot();
    // Refused here before the lease is judged; the commit repeats the comparison on its own read.
    if (source.envelope.revision() != expectedSourceRevision) {
        throw MigrationError::revisionConflict(expectedSourceRevision, source.envelope.revision());
    }
    // The lease is checked without holding the store; the commit reads the
    // source again, so a change made meanwhile is caught there.
    validateWriteAuthorization(authorization, coordinator, at);
    return commitConsentV0Migration(source, expectedSourceRevision, confirmation, at);
}

DurableConsentLedgerV0Snapshot LocalFilePersistenceStore::rollbackConsentMigrationToV0(
    const DomainID<RecordDomain>& recordID, const DurableConsentRecoveryConfirmation& confirmation,
    const StoreWriteAuthorization& authorization, FileLockStoreCoordinator& coordinator, FoundationDate at) {
    // A confirmation for another record is reported as wrongRoot too, although the root may match.
    if (confirmation.recordID() != recordID || confirmation.rootReferenceID() != authorization.rootReferenceID()) {
        wrongRoot();
    }
    requireWithin(confirmation.confirmedAt(), confirmation.validUntil(), at);
    validateWriteAuthorization(authorization, coordinator, at);

    const auto& root = authorization.rootReferenceID();
    // Filled by the first callback and read by the second, so recoverEncoded has to run them in
    // that order.
    std::optional<PersistenceEnvelope<DurableConsentLedgerV0Snapshot>> restored;
    platform::Bytes backupBytes;
    recoverEncoded(
        recordID,
        [&](platform::ByteView bytes) {
            auto envelope = FoundationPersistenceCodec::decode<DurableConsentLedgerV0Snapshot>(bytes);
            if (envelope.recordID() != recordID) throw DurableStoreError(DurableStoreError::Case::backupInvalid);
            FoundationIntegrity::validate(envelope);
            requireRestorableV0(envelope.payload(), root);
            backupBytes.assign(bytes.begin(), bytes.end());
            restored.emplace(std::move(envelope));
        },
        [&] {
            // Only the record that the migration wrote from this backup is
            // replaced: a ledger saved since holds consent decisions (a
            // revocation, say) that the first-version copy does not.
            const auto directory = prepareRoot();
            const auto primary = readClassifiedPrimary(recordID, directory.get());
            // The primary already holds the backup's bytes, as after a commit that stopped between
            // its two writes, so no later decision can be lost.
            if (std::ranges::equal(primary.file.bytes, backupBytes)) return;
            const auto expectedRevision = restored->revision() + 1;
            const auto header = safeHeader(primary.file, recordID);
            // A backup at revision 4 expects the primary at 5. A ledger saved since at 6 is
            // refused as a conflict between 5 and 6.
            if (header.revision != expectedRevision) {
                throw DurableStoreError::revisionConflict(expectedRevision, header.revision);
            }
            bool migratedFromBackup = false;
            // The right revision alone is not enough: the primary must decode as the current
            // ledger type, pass its integrity check and carry the matching receipt. A primary that
            // fails any of this is not replaced.
            try {
                const auto current =
                    FoundationPersistenceCodec::decode<DurableStorageConsentLedgerSnapshot>(primary.file.bytes);
                FoundationIntegrity::validate(current);
                migratedFromBackup = current.recordID() == recordID && isMigratedFrom(current, *restored);
            } catch (...) {
                migratedFromBackup = false;
            }
            if (!migratedFromBackup) throw DurableStoreError(DurableStoreError::Case::recoveryRequired);
        });
    return restored->payload();
}

} // namespace tessory::foundation
