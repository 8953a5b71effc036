// The version 1 consent ledger kept as one record of the store: save under
// the writer lease, a load that classifies what it finds, and the restore from
// the backup under an explicit confirmation.

#include "TessoryFoundation/consent/DurableConsentLedgerLoadOutcome.hpp"
#include "TessoryFoundation/consent/DurableConsentRecoveryConfirmation.hpp"
#include "TessoryFoundation/consent/DurableConsentV0ToV1Migrator.hpp"
#include "TessoryFoundation/store/FileLockStoreCoordinator.hpp"
#include "TessoryFoundation/store/LocalFilePersistenceStore.hpp"
#include "TessoryFoundation/store/StoreCoordinationError.hpp"

namespace tessory::foundation {

namespace {

using Outcome = DurableConsentLedgerLoadOutcome;
using LocalFilePersistenceStoreConsentLedgerCode = PersistenceDiagnostic::Code;

// Save, load and recovery share one test of a sound ledger, which is that its snapshot replays. A
// save replays before anything is written, a load returns only what a replay rebuilt, and a
// recovery refuses a backup that does not replay. Loading needs no authorization and never
// converts an older record: version 0 is only reported as needing migration. Saving and recovery
// both require an authorization for the same storage root.
[[noreturn]] void wrongRootLocalFilePersistenceStoreConsentLedger() { throw StoreCoordinationError(StoreCoordinationError::Case::wrongRoot); }

// The optional version carries the payload's schemaVersion and stays empty for a corrupt record.
PersistenceDiagnostic diagnostic(LocalFilePersistenceStoreConsentLedgerCode code, const DomainID<RecordDomain>& recordID,
                                 std::optional<std::int64_t> formatVersion = std::nullopt) {
    return {code, recordID, formatVersion, std::nullopt, std::nullopt};
}

} // namespace

void LocalFilePersistenceStore::saveConsentLedger(const DurableStorageConsentLedger& ledger,
                                                  const DomainID<RecordDomain>& recordID, std::uint64_t revision,
                                                  std::optional<std::uint64_t> expectedRevision,
                                                  FoundationDate createdAt, FoundationDate updatedAt,
                                                  const StoreWriteAuthorization& authorization,
                                                  FileLockStoreCoordinator& coordinator, FoundationDate at) {
    if (ledger.rootReferenceID() != authorization.rootReferenceID()) wrongRootLocalFilePersistenceStoreConsentLedger();
    // A ledger that would not load back is never written.
    const DurableStorageConsentLedgerSnapshot snapshot{1, ledger.rootReferenceID(), ledger.events(),
                                                       ledger.migrationReceipts()};
    (void)snapshot.replay();
    // Only the root is judged in this method; the authorization and coordinator are handed on with
    // the sealed envelope.
    saveAuthorized(sealedEnvelope(recordID, revision, createdAt, updatedAt, "consent-ledger", snapshot),
                   expectedRevision, authorization, coordinator, at);
}

DurableConsentLedgerLoadOutcome LocalFilePersistenceStore::loadConsentLedger(const DomainID<RecordDomain>& recordID) {
    // Covers both typed loads and the backup lookup, so the classification describes one state of
    // the record.
    std::lock_guard lock(mutex_);
    // A lookup that fails counts as no backup, so the caller still gets a recovery result instead
    // of an exception.
    const auto backupAvailable = [&] {
        try {
            return backupExists(recordID);
        } catch (...) {
            return false;
        }
    };

    auto current = load<DurableStorageConsentLedgerSnapshot>(recordID);
    using Read = DurableReadOutcome<DurableStorageConsentLedgerSnapshot>;
    if (const auto* migration = current.as<Read::MigrationRequired>()) return {*migration};
    if (const auto* future = current.as<Read::FutureUnsupported>()) return {*future};
    if (const auto* recovery = current.as<Read::RecoveryRequired>()) {
        // Not a current record: perhaps one of the first version.
        try {
            // A version 0 payload may not decode as the current type, so a recovery result alone
            // does not prove damage. Read as the older type, version 0 becomes migration required
            // and 2 becomes future unsupported; 1 or a negative version keeps the recovery result.
            const auto first = load<DurableConsentLedgerV0Snapshot>(recordID);
            if (const auto* envelope = first.loaded()) {
                const auto version = envelope->payload().schemaVersion;
                if (version == 0) return {Outcome::MigrationRequired{diagnostic(LocalFilePersistenceStoreConsentLedgerCode::migrationRequired, recordID, 0)}};
                if (version > 1) {
                    return {Outcome::FutureUnsupported{diagnostic(LocalFilePersistenceStoreConsentLedgerCode::futureUnsupported, recordID, version)}};
                }
            }
        } catch (...) {
            // The record's own classification stands.
        }
        return {*recovery};
    }

    // The other three alternatives have returned above, so loaded() is not null here.
    const auto& envelope = *current.loaded();
    const auto version = envelope.payload().schemaVersion;
    if (version == 0) return {Outcome::MigrationRequired{diagnostic(LocalFilePersistenceStoreConsentLedgerCode::migrationRequired, recordID, 0)}};
    if (version > 1) return {Outcome::FutureUnsupported{diagnostic(LocalFilePersistenceStoreConsentLedgerCode::futureUnsupported, recordID, version)}};
    // A negative version matches none of the tests and ends as corruptPrimary, just like a version
    // 1 ledger whose replay throws.
    if (version == 1) {
        try {
            return {Outcome::Loaded{envelope.payload().replay(), envelope.revision()}};
        } catch (...) {
            // A chain that does not replay is a damaged record.
        }
    }
    return {Outcome::RecoveryRequired{diagnostic(LocalFilePersistenceStoreConsentLedgerCode::corruptPrimary, recordID), backupAvailable()}};
}

DurableStorageConsentLedger LocalFilePersistenceStore::recoverConsentLedgerFromBackup(
    const DomainID<RecordDomain>& recordID, const DurableConsentRecoveryConfirmation& confirmation,
    const StoreWriteAuthorization& authorization, FileLockStoreCoordinator& coordinator, FoundationDate at) {
    // Both mismatches, of the record and of the root, raise the same wrongRoot error.
    if (confirmation.recordID() != recordID) wrongRootLocalFilePersistenceStoreConsentLedger();
    if (confirmation.rootReferenceID() != authorization.rootReferenceID()) wrongRootLocalFilePersistenceStoreConsentLedger();
    // The start counts and the end does not: with a window from 100 to 200, time 100 passes and
    // 200 is refused.
    if (!(confirmation.confirmedAt() <= at && at < confirmation.validUntil())) {
        throw DurableConsentLedgerError(DurableConsentLedgerError::Case::confirmationExpired);
    }
    validateWriteAuthorization(authorization, coordinator, at);
    // The callback is the payload's test: its replay throws for a backup that must not be
    // restored, and the rebuilt ledger is dropped.
    const auto restored = recoverFromBackup<DurableStorageConsentLedgerSnapshot>(
        recordID, [](const DurableStorageConsentLedgerSnapshot& snapshot) { (void)snapshot.replay(); });
    // Replayed once more because the recovery hands back an envelope with a snapshot, not a
    // ledger.
    return restored.payload().replay();
}

} // namespace tessory::foundation
