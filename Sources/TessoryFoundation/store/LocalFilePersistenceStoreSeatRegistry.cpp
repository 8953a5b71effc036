// The account seat registry's load and restoration on the record store.

#include "TessoryFoundation/seats/AccountSeatRegistryStoreBinding.hpp"
#include "TessoryFoundation/records/FoundationValidationError.hpp"
#include "TessoryFoundation/store/LocalFilePersistenceStore.hpp"
#include "TessoryFoundation/records/RecordProvenance.hpp"

namespace tessory::foundation {

namespace {

// Builds each not-loaded result of the load below; the last diagnostic field is false in all of
// them.
AccountSeatRegistryLoadOutcome notLoaded(AccountSeatRegistryStoreDiagnosticCode code, bool backupAvailable) {
    return {AccountSeatRegistryLoadOutcome::NotLoaded{{code, backupAvailable, false}}};
}

// The confirmation must name this exact binding and cover the moment `at` in a half-open window.
// With confirmedAt 100 and validUntil 160, `at` 100 and 159 pass while 99 and 160 throw. Every
// mismatch gives the same recoveryConfirmationRequired, so a caller cannot tell which condition
// failed.
void requireCurrentConfirmation(const AccountSeatRegistryStoreBinding& binding,
                                const AccountSeatRegistryRecoveryConfirmation& confirmation, FoundationDate at) {
    if (confirmation.binding != binding || !(confirmation.confirmedAt <= at) || !(at < confirmation.validUntil)) {
        throw AccountSeatRegistryError(AccountSeatRegistryError::Case::recoveryConfirmationRequired);
    }
}

} // namespace

// Returns applied for a newly written revision and duplicate when the identical snapshot is
// already stored at that revision. The registry, the binding and the authorization must all name
// the same root, which is checked before anything is read or written.
AccountSeatRegistryStoreSaveResult LocalFilePersistenceStore::saveAccountSeatRegistry(
    const AccountSeatRegistry& registry, const AccountSeatRegistryStoreBinding& binding,
    std::optional<std::uint64_t> expectedRevision, FoundationDate createdAt,
    const StoreWriteAuthorization& authorization, FileLockStoreCoordinator& coordinator, FoundationDate at) {
    const auto& snapshot = registry.snapshot();
    if (snapshot.rootReferenceID() != binding.rootReferenceID ||
        authorization.rootReferenceID() != binding.rootReferenceID) {
        throw AccountSeatRegistryError(AccountSeatRegistryError::Case::wrongRoot);
    }
    AccountSeatRegistrySnapshot::validate(snapshot);
    // Revision 0 is never stored, so the first snapshot saved must already carry 1 or more.
    if (snapshot.revision() == 0) throw AccountSeatRegistryError(AccountSeatRegistryError::Case::invalidRevision);
    validateWriteAuthorization(authorization, coordinator, at);

    // The envelope takes its revision from the snapshot, which keeps the two numbers equal as
    // loadAccountSeatRegistry and the recovery below require.
    const auto envelope = sealedEnvelope(binding.recordID, snapshot.revision(), createdAt, snapshot.updatedAt(),
                                         "account-seat-registry", snapshot);

    std::optional<PersistenceEnvelope<AccountSeatRegistrySnapshot>> stored;
    try {
        auto outcome = load<AccountSeatRegistrySnapshot>(binding.recordID);
        // A record that needs recovery or migration also leaves `stored` empty, so it takes the
        // ordinary save path.
        if (auto* loaded = outcome.loaded()) stored.emplace(std::move(*loaded));
    } catch (...) {
        // Unreadable counts as no matching stored version; the save below decides.
    }

    // A stored record at the same revision is either a repeat or a conflict. With revision 7
    // stored and 7 incoming, an equal payload returns duplicate(7) and a different one throws
    // corruptSnapshot. The caller's expectedRevision plays no part on this path.
    if (stored && stored->revision() == snapshot.revision()) {
        validateWriteAuthorization(authorization, coordinator, at);
        try {
            // This save is expected to be refused with invalidRevisionTransition, and only that
            // refusal leads to the payload comparison; other store errors pass through unchanged.
            save(envelope, snapshot.revision());
        } catch (const DurableStoreError& error) {
            if (error.errorCase() != DurableStoreError::Case::invalidRevisionTransition) throw;
            if (stored->payload() == snapshot)
                return AccountSeatRegistryStoreSaveResult::duplicate(snapshot.revision());
            throw AccountSeatRegistryError(AccountSeatRegistryError::Case::corruptSnapshot);
        }
        // The store accepts no same-revision save; reaching here means it changed underneath.
        throw AccountSeatRegistryError(AccountSeatRegistryError::Case::corruptSnapshot);
    }

    // The authorization is checked again after the read, directly before the write, with the same
    // `at`. The earlier check keeps a refused caller from reaching the read at all.
    validateWriteAuthorization(authorization, coordinator, at);
    save(envelope, expectedRevision);
    return AccountSeatRegistryStoreSaveResult::applied(snapshot.revision());
}

// A missing record, an unusable one and an unsupported format come back as not-loaded diagnostics;
// store errors other than notFound are thrown.
AccountSeatRegistryLoadOutcome
LocalFilePersistenceStore::loadAccountSeatRegistry(const AccountSeatRegistryStoreBinding& binding) {
    // Held to the end, so the record and its backup are examined under one hold of the mutex.
    std::lock_guard lock(mutex_);
    using Code = AccountSeatRegistryStoreDiagnosticCode;
    using Outcome = DurableReadOutcome<AccountSeatRegistrySnapshot>;
    std::optional<Outcome> outcome;
    try {
        outcome = load<AccountSeatRegistrySnapshot>(binding.recordID);
    } catch (const DurableStoreError& error) {
        if (error.errorCase() == DurableStoreError::Case::notFound) return notLoaded(Code::unavailable, false);
        throw;
    }

    if (const auto* envelope = outcome->loaded()) {
        const auto& snapshot = envelope->payload();
        // A readable envelope is not enough: an envelope at revision 5 around a snapshot at
        // revision 4, or a snapshot of another root, is reported as recoveryRequired.
        if (snapshot.rootReferenceID() == binding.rootReferenceID && snapshot.revision() == envelope->revision()) {
            try {
                // The registry's constructor may still reject the snapshot; its error is swallowed
                // and control falls to the recoveryRequired return below.
                AccountSeatRegistry registry(snapshot);
                return {AccountSeatRegistryLoadOutcome::Loaded{std::move(registry), snapshot.revision()}};
            } catch (const AccountSeatRegistryError&) {
                // Reported as a record that needs recovery.
            }
        }
        return notLoaded(Code::recoveryRequired, backupExists(binding.recordID));
    }
    // This outcome already carries its own backup flag, so backupExists is not asked.
    if (const auto* recovery = outcome->as<Outcome::RecoveryRequired>()) {
        return notLoaded(Code::recoveryRequired, recovery->backupAvailable);
    }
    if (outcome->as<Outcome::MigrationRequired>()) {
        return notLoaded(Code::migrationRequired, backupExists(binding.recordID));
    }
    // Reached only when the outcome is neither loaded, nor in need of recovery or migration.
    return notLoaded(Code::futureUnsupported, backupExists(binding.recordID));
}

// Both permissions are checked before the backup is touched. recoverEncoded then gets two
// callbacks: the first decodes and checks the bytes and fills `restored`, the second reads it, so
// they must run in that order.
AccountSeatRegistry LocalFilePersistenceStore::recoverAccountSeatRegistryFromBackup(
    const AccountSeatRegistryStoreBinding& binding, const AccountSeatRegistryRecoveryConfirmation& confirmation,
    const StoreWriteAuthorization& authorization, FileLockStoreCoordinator& coordinator, FoundationDate at) {
    requireCurrentConfirmation(binding, confirmation, at);
    validateWriteAuthorization(authorization, coordinator, at);

    std::optional<PersistenceEnvelope<AccountSeatRegistrySnapshot>> restored;
    recoverEncoded(
        binding.recordID,
        [&](platform::ByteView bytes) {
            auto envelope = FoundationPersistenceCodec::decode<AccountSeatRegistrySnapshot>(bytes);
            if (envelope.recordID() != binding.recordID)
                throw DurableStoreError(DurableStoreError::Case::backupInvalid);
            FoundationIntegrity::validate(envelope);
            if (envelope.payload().rootReferenceID() != binding.rootReferenceID) {
                throw AccountSeatRegistryError(AccountSeatRegistryError::Case::wrongRoot);
            }
            AccountSeatRegistrySnapshot::validate(envelope.payload());
            // Filled last, so `restored` only ever holds an envelope that passed each check above.
            restored.emplace(std::move(envelope));
        },
        [&] {
            // Checked before the backup is written over the primary, so a backup
            // that could never load is not restored.
            if (restored->payload().revision() != restored->revision()) {
                throw AccountSeatRegistryError(AccountSeatRegistryError::Case::corruptSnapshot);
            }
        });
    // The registry is built from the envelope captured by the callback, without reading the
    // primary again.
    return AccountSeatRegistry(restored->payload());
}

} // namespace tessory::foundation
