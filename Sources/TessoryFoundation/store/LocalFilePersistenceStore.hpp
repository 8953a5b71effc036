#pragma once
// Durable records as one JSON file per record under a storage root, next to a
// backup file holding the exact bytes of the previous revision.
//
//   <root>/records/<recordID>.json          the current envelope (0600)
//   <root>/records/<recordID>.backup.json   the previous bytes (0600)
//   <root>/records/.tmp-<UUID>              only while one write runs
//
// Guarantees:
// - A save names the revision it expects (none: the record must not exist) and
//   writes revision expected + 1 only; it never replaces a record it could not
//   itself load (damaged, older or newer records stop it with recoveryRequired).
// - Every file changes only by rename of a flushed, owner-only temporary file,
//   then the directory is flushed: after a crash each file is whole, old or new.
//   No record file is ever written in place. A save of an existing record
//   makes the backup first, then writes the primary; the backup is the old
//   primary file itself under a second name (flushed, linked, renamed into
//   place), or a durable copy of its bytes where it cannot be linked.
// - A load never repairs and never falls back to the backup: damage, older and
//   newer formats come back as a DurableReadOutcome, not an error.
// - Symbolic links are refused on every component of the root's path, at the
//   records directory and at record files: every file is reached through
//   descriptors opened without following links, so a link swapped in later
//   cannot redirect a write. Directories are narrowed to 0700 on every operation.
// - Errors and the description never show a path or record content.
// Does not guarantee: exclusion between processes. The one writer per root is
// the writer lease of FileLockStoreCoordinator, which callers hold; the
// authorized operations check it at the time of the write.
//
// Thread-safe: operations run one at a time per store (a recursive mutex); an
// authorized operation checks its lease with the coordinator before taking the
// store's lock, so the store is never held while the coordinator is consulted.

#include "TessoryFoundation/records/DomainID.hpp"
#include "TessoryFoundation/records/DurableReadOutcome.hpp"
#include "TessoryFoundation/records/DurableStoreError.hpp"
#include "TessoryFoundation/store/DurableStoreFaultPoint.hpp"
#include "TessoryFoundation/records/FoundationPersistenceCodec.hpp"
#include "TessoryFoundation/records/PersistenceMigrationRegistry.hpp"
#include "TessoryFoundation/store/StoreLeaseModel.hpp"

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/files/PosixFileIdentity.hpp"
#include "TessoryPlatform/files/PosixFileRead.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <concepts>
#include <filesystem>
#include <functional>
#include <map>
#include <typeindex>
#include <mutex>
#include <optional>
#include <string>

namespace tessory::foundation {

class FileLockStoreCoordinator;
class FoundationLedgerSnapshot;
class AccountSeatRegistry;
struct AccountSeatRegistryStoreBinding;
struct AccountSeatRegistryRecoveryConfirmation;
struct AccountSeatRegistryLoadOutcome;
struct AccountSeatRegistryStoreSaveResult;
struct DurableConsentLedgerV0Snapshot;
struct DurableConsentMigrationConfirmation;
struct DurableConsentMigrationExecutionResult;
struct ConsentV0MigrationSource;
class DurableStorageConsentLedger;
class DurableConsentRecoveryConfirmation;
struct DurableConsentLedgerLoadOutcome;
class DurableCompensationOutbox;
struct DurableCompensationOutboxLoadOutcome;
class CompensationClaimJournal;
struct CompensationClaimStoreBinding;
struct CompensationClaimStoreSaveResult;
struct CompensationClaimStoreLoadOutcome;
struct CompensationClaimRecoveryConfirmation;

// A durable store of envelopes of any payload type.
template <class Store, class Payload>
concept DurablePersistenceStore = requires(Store& store, const PersistenceEnvelope<Payload>& envelope,
                                           std::optional<std::uint64_t> expectedRevision,
                                           const DomainID<RecordDomain>& recordID) {
    store.save(envelope, expectedRevision);
    { store.template load<Payload>(recordID) } -> std::same_as<DurableReadOutcome<Payload>>;
};

class LocalFilePersistenceStore {
public:
    // Files above this size are not read: they load as recoveryRequired.
    static constexpr std::size_t kMaximumRecordBytes = 64u << 20;

    // Throws DurableStoreError::invalidRoot unless the root is an absolute
    // path. Touches no file.
    explicit LocalFilePersistenceStore(
        const std::filesystem::path& rootURL,
        std::optional<DomainID<StorageRootReferenceDomain>> coordinationRootReferenceID = std::nullopt,
        std::optional<DurableStoreFaultPoint> faultPoint = std::nullopt);

    LocalFilePersistenceStore(const LocalFilePersistenceStore&) = delete;
    LocalFilePersistenceStore& operator=(const LocalFilePersistenceStore&) = delete;

    const std::filesystem::path& rootURL() const noexcept { return rootURL_; }
    const std::filesystem::path& recordsURL() const noexcept { return recordsURL_; }
    const std::optional<DomainID<StorageRootReferenceDomain>>& coordinationRootReferenceID() const noexcept {
        return coordinationRootReferenceID_;
    }
    std::optional<DurableStoreFaultPoint> faultPoint() const noexcept { return faultPoint_; }

    // "LocalFilePersistenceStore(root: opaque)".
    std::string description() const { return "LocalFilePersistenceStore(root: opaque)"; }

    // Writes the envelope as the next revision. Throws DurableStoreError
    // (revisionConflict, invalidRevisionTransition, integrityMismatch,
    // recoveryRequired, pathEscapesRoot, encodingFailure, ioFailure, ...).
    template <class Payload>
    void save(const PersistenceEnvelope<Payload>& envelope, std::optional<std::uint64_t> expectedRevision);

    // validateWriteAuthorization, then save. Throws StoreCoordinationError first.
    template <class Payload>
    void saveAuthorized(const PersistenceEnvelope<Payload>& envelope, std::optional<std::uint64_t> expectedRevision,
                        const StoreWriteAuthorization& authorization, FileLockStoreCoordinator& coordinator,
                        FoundationDate at);

    // Confirms that the authorization is the live writer lease of this root:
    // the store's and the coordinator's root references and root paths must
    // agree (else StoreCoordinationError::wrongRoot), then the coordinator
    // validates it at the given time (its errors pass unchanged).
    void validateWriteAuthorization(const StoreWriteAuthorization& authorization, FileLockStoreCoordinator& coordinator,
                                    FoundationDate at) const;

    // Reads and classifies the primary. Throws only for conditions that are
    // not about the content: notFound, ioFailure, symbolicLinkRejected,
    // pathEscapesRoot and the directory errors.
    template <class Payload>
    DurableReadOutcome<Payload> load(const DomainID<RecordDomain>& recordID);

    // Copies a valid backup over the primary and returns its envelope. Throws
    // backupUnavailable, backupInvalid (a backup that does not decode, names
    // another record, fails its digest or validatePayload), or the write's errors.
    template <class Payload>
    PersistenceEnvelope<Payload> recoverFromBackup(const DomainID<RecordDomain>& recordID,
                                                   const std::function<void(const Payload&)>& validatePayload);

    template <class Payload>
    PersistenceEnvelope<Payload>
    recoverFromBackupAuthorized(const DomainID<RecordDomain>& recordID, const StoreWriteAuthorization& authorization,
                                FileLockStoreCoordinator& coordinator, FoundationDate at,
                                const std::function<void(const Payload&)>& validatePayload);

    // Writes a migrated envelope over the record it was migrated from, after
    // proving the receipt describes the bytes on disk. Old bytes become the backup.
    template <class Payload>
    void commitMigration(const PersistenceMigrationResult<Payload>& result);

    template <class Payload>
    void commitMigrationAuthorized(const PersistenceMigrationResult<Payload>& result,
                                   const StoreWriteAuthorization& authorization, FileLockStoreCoordinator& coordinator,
                                   FoundationDate at);

    // The account seat registry (LocalFilePersistenceStoreSeatRegistry.cpp).
    AccountSeatRegistryStoreSaveResult
    saveAccountSeatRegistry(const AccountSeatRegistry& registry, const AccountSeatRegistryStoreBinding& binding,
                            std::optional<std::uint64_t> expectedRevision, FoundationDate createdAt,
                            const StoreWriteAuthorization& authorization, FileLockStoreCoordinator& coordinator,
                            FoundationDate at);
    AccountSeatRegistryLoadOutcome loadAccountSeatRegistry(const AccountSeatRegistryStoreBinding& binding);
    AccountSeatRegistry recoverAccountSeatRegistryFromBackup(
        const AccountSeatRegistryStoreBinding& binding, const AccountSeatRegistryRecoveryConfirmation& confirmation,
        const StoreWriteAuthorization& authorization, FileLockStoreCoordinator& coordinator, FoundationDate at);

    // The foundation ledger snapshot (LocalFilePersistenceStoreLedger.cpp).
    void saveLedger(const FoundationLedgerSnapshot& snapshot, const DomainID<RecordDomain>& recordID,
                    std::uint64_t revision, std::optional<std::uint64_t> expectedRevision, FoundationDate createdAt,
                    FoundationDate updatedAt);
    DurableReadOutcome<FoundationLedgerSnapshot> loadLedger(const DomainID<RecordDomain>& recordID);

    // The consent ledger's first-version migration (LocalFilePersistenceStoreConsent.cpp).
    ConsentV0MigrationSource readConsentV0MigrationSource(const DomainID<RecordDomain>& recordID);
    DurableConsentMigrationExecutionResult
    commitConsentV0MigrationAuthorized(const ConsentV0MigrationSource& source, std::uint64_t expectedSourceRevision,
                                       const DurableConsentMigrationConfirmation& confirmation,
                                       const StoreWriteAuthorization& authorization,
                                       FileLockStoreCoordinator& coordinator, FoundationDate at);
    // The migration under a confirmation: the checks of roots, the window,
    // the source and its revision, then the lease, then the commit. Nothing is
    // written before every check passed; the first-version bytes become the
    // backup, then the version 1 record the primary.
    DurableConsentMigrationExecutionResult
    migrateConsentLedgerV0ToV1(const DomainID<RecordDomain>& recordID, std::uint64_t expectedSourceRevision,
                               const DurableConsentMigrationConfirmation& confirmation,
                               const StoreWriteAuthorization& authorization, FileLockStoreCoordinator& coordinator,
                               FoundationDate at);
    // Writes the first-version backup back over the primary, only when the
    // primary is the record that migration wrote from that backup (or already
    // holds the same bytes): a ledger that moved on is never overwritten.
    DurableConsentLedgerV0Snapshot rollbackConsentMigrationToV0(const DomainID<RecordDomain>& recordID,
                                                                const DurableConsentRecoveryConfirmation& confirmation,
                                                                const StoreWriteAuthorization& authorization,
                                                                FileLockStoreCoordinator& coordinator,
                                                                FoundationDate at);

    // The version 1 consent ledger (LocalFilePersistenceStoreConsentLedger.cpp).
    void saveConsentLedger(const DurableStorageConsentLedger& ledger, const DomainID<RecordDomain>& recordID,
                           std::uint64_t revision, std::optional<std::uint64_t> expectedRevision,
                           FoundationDate createdAt, FoundationDate updatedAt,
                           const StoreWriteAuthorization& authorization, FileLockStoreCoordinator& coordinator,
                           FoundationDate at);
    DurableConsentLedgerLoadOutcome loadConsentLedger(const DomainID<RecordDomain>& recordID);
    DurableStorageConsentLedger recoverConsentLedgerFromBackup(const DomainID<RecordDomain>& recordID,
                                                               const DurableConsentRecoveryConfirmation& confirmation,
                                                               const StoreWriteAuthorization& authorization,
                                                               FileLockStoreCoordinator& coordinator,
                                                               FoundationDate at);

    // The compensation outbox and claim journal
    // (LocalFilePersistenceStoreCompensationOutbox.cpp, LocalFilePersistenceStoreCompensationClaims.cpp).
    void saveCompensationOutbox(const DurableCompensationOutbox& outbox, const DomainID<RecordDomain>& recordID,
                                std::uint64_t revision, std::optional<std::uint64_t> expectedRevision,
                                FoundationDate createdAt, FoundationDate updatedAt,
                                const StoreWriteAuthorization& authorization, FileLockStoreCoordinator& coordinator,
                                FoundationDate at);
    DurableCompensationOutboxLoadOutcome loadCompensationOutbox(const DomainID<RecordDomain>& recordID);
    CompensationClaimStoreSaveResult
    saveCompensationClaimJournal(const CompensationClaimJournal& journal, const CompensationClaimStoreBinding& binding,
                                 std::uint64_t envelopeRevision, std::optional<std::uint64_t> expectedRevision,
                                 FoundationDate createdAt, FoundationDate updatedAt,
                                 const StoreWriteAuthorization& authorization, FileLockStoreCoordinator& coordinator,
                                 FoundationDate at);
    CompensationClaimStoreLoadOutcome loadCompensationClaimJournal(const CompensationClaimStoreBinding& binding);
    CompensationClaimJournal recoverCompensationClaimJournalFromBackup(
        const CompensationClaimStoreBinding& binding, const CompensationClaimRecoveryConfirmation& confirmation,
        const StoreWriteAuthorization& authorization, FileLockStoreCoordinator& coordinator, FoundationDate at);

private:
    struct RecordPaths {
        std::string primaryName;
        std::string backupName;
    };

    // A record file's bytes; oversized files are not read. The descriptor
    // stays open, and the identity is the file's as the read left it. The
    // bytes are read into room not zeroed first (a ledger is megabytes).
    struct RecordFile {
        platform::ReadBuffer bytes;
        bool oversized = false;
        platform::UniqueFd descriptor;
        platform::FileIdentity identity;
    };

    // Creates or confirms the root (never its parents) and the records
    // directory, narrows both to 0700 and returns the records directory, all
    // reached through the descriptor walk that refuses links.
    platform::UniqueFd prepareRoot() const;
    // The record's two file names in the records directory; refuses names that
    // leave it or that name another record's backup, and links in their place.
    RecordPaths recordPaths(int recordsDirectory, const DomainID<RecordDomain>& recordID) const;
    // `flushed`, when given, receives the identity of the file written, taken
    // once its bytes were flushed.
    void atomicWrite(int recordsDirectory, platform::ByteView bytes, const std::string& targetName,
                     platform::FileIdentity* flushed = nullptr) const;
    // Makes the primary just read the backup: by a second name for the same
    // file where it can, else by a durable write of its bytes. `flushed`:
    // the primary is a file this store wrote and flushed, so it is not
    // flushed again.
    void backUpPrimary(int recordsDirectory, const RecordFile& primary, const RecordPaths& paths,
                       bool flushed = false) const;
    bool linkBackup(int recordsDirectory, const RecordFile& primary, const RecordPaths& paths, bool flushed) const;
    void rejectSymbolicLink(int recordsDirectory, const std::string& name) const;
    RawPersistenceHeader safeHeader(const RecordFile& file, const DomainID<RecordDomain>& expectedID) const;
    bool entryExists(int recordsDirectory, const std::string& name) const;
    RecordFile readRecordFile(int recordsDirectory, const std::string& name) const;
    // Nothing when the name does not exist; a link there is refused.
    std::optional<RecordFile> readRecordFileIfPresent(int recordsDirectory, const std::string& name) const;
    // Calls the platform fault point of the step and applies the store's own.
    void reachFaultPoint(std::string_view name) const;

    // The payload as revision `revision` of the record, with its digest and the
    // foundation's provenance "<source>-r<revision>". Throws what the envelope
    // does (FoundationValidationError: revision 0, times out of order).
    template <class Payload>
    static PersistenceEnvelope<Payload> sealedEnvelope(const DomainID<RecordDomain>& recordID, std::uint64_t revision,
                                                       FoundationDate createdAt, FoundationDate updatedAt,
                                                       std::string_view source, Payload payload);

    // sealedEnvelope and save in one, with the payload encoded once (its bytes
    // give the digest and are what the file holds). Throws what both throw,
    // in their order.
    // `payloadWholeChecked`: the payload passed its type's whole check (a
    // ledger's replay), which a load of these very bytes need not repeat.
    template <class Payload>
    void saveSealed(const DomainID<RecordDomain>& recordID, std::uint64_t revision, FoundationDate createdAt,
                    FoundationDate updatedAt, std::string_view source, const Payload& payload,
                    std::optional<std::uint64_t> expectedRevision, bool payloadWholeChecked = false);

    // The shared body of every save: checks against the primary on disk,
    // then backup and primary writes of the envelope around the payload's
    // canonical bytes, whose digest the header's integrity holds. primaryIsSound decodes the old primary as the payload
    // type and checks it names the record, the expected revision and its
    // digest; it is skipped for a primary that holds exactly the bytes this
    // store last wrote or checked for the record and the type.
    void saveEncodedPayload(const EnvelopeHeaderFields& header, std::string payloadText,
                            std::optional<std::uint64_t> expectedRevision, std::type_index payloadType,
                            const std::function<bool(platform::ByteView, std::uint64_t)>& primaryIsSound,
                            bool payloadWholeChecked = false);

    // Whether bytes are a sound primary of the record at a revision, as the
    // payload type: they decode, name the record and the revision, and hold
    // their payload's digest.
    template <class Payload>
    static std::function<bool(platform::ByteView, std::uint64_t)>
    primaryCheck(const DomainID<RecordDomain>& recordID) {
        return [recordID](platform::ByteView bytes, std::uint64_t expected) {
            try {
                const auto existing = FoundationPersistenceCodec::decode<Payload>(bytes);
                if (existing.recordID() != recordID || existing.revision() != expected) return false;
                FoundationIntegrity::validate(existing);
                return true;
            } catch (...) {
                return false;
            }
        };
    }

    // Primaries known sound: for each record, the bytes this store last wrote
    // or loaded and fully checked, with their revision and the payload type
    // they were checked as. Keyed by content, so a file another writer changed
    // is checked again. The bytes are kept whole and compared: a comparison
    // runs several times faster than a digest, and a record's file is read
    // back after every save (a ledger of thousands of entries is megabytes).
    // Kept under mutex_.
    struct SoundPrimary {
        std::string bytes;
        std::uint64_t revision = 0;
        std::type_index payloadType = typeid(void);
        // Whether the payload these bytes hold also passed its type's whole
        // check (a ledger's replay), not only its digest.
        bool wholeChecked = false;
        // The file this store wrote with these bytes and flushed before its
        // rename, when it wrote them (not when it only read them).
        std::optional<platform::FileIdentity> flushedFile = std::nullopt;

        static SoundPrimary ofFile(platform::ByteView bytes, std::uint64_t revision, std::type_index payloadType);
        // Whether the bytes are the content known.
        bool holds(platform::ByteView bytes) const;
    };
    // The entry of the record when the bytes are its content, checked as the type; else null.
    const SoundPrimary* knownSound(const DomainID<RecordDomain>& recordID, platform::ByteView bytes,
                                   std::type_index payloadType) const;
    void rememberSound(const DomainID<RecordDomain>& recordID, SoundPrimary primary);

    // The recovery body: decodeAndCheck turns the backup's bytes into the
    // caller's envelope (any failure there becomes backupInvalid); afterCheck
    // runs next, before anything is written, and its errors pass unchanged.
    void recoverEncoded(const DomainID<RecordDomain>& recordID,
                        const std::function<void(platform::ByteView)>& decodeAndCheck,
                        const std::function<void()>& afterCheck);

    // The migration commit body, after the migrated envelope's digest passed.
    void commitMigrationEncoded(const DomainID<RecordDomain>& recordID, std::uint64_t targetRevision,
                                const PersistenceMigrationReceipt& receipt,
                                const std::function<platform::Bytes()>& encode);

    // Load: the primary's bytes and their classification.
    struct ClassifiedPrimary {
        RecordFile file;
        PersistenceLoadDecision decision;
        RecordPaths paths;
    };
    ClassifiedPrimary readClassifiedPrimary(const DomainID<RecordDomain>& recordID, int recordsDirectory) const;
    // The same, parsed once: the tree is there when the decision is not
    // recoveryRequired, for the decoding to use.
    struct ParsedPrimary {
        RecordFile file;
        PersistenceLoadDecision decision;
        RecordPaths paths;
        std::optional<nlohmann::json> tree;
    };
    ParsedPrimary readParsedPrimary(const DomainID<RecordDomain>& recordID, int recordsDirectory) const;
    PersistenceDiagnostic corruptPrimaryDiagnostic(const DomainID<RecordDomain>& recordID,
                                                   const RecordFile& file) const;
    bool backupExists(const DomainID<RecordDomain>& recordID);

    DurableConsentMigrationExecutionResult
    commitConsentV0Migration(const ConsentV0MigrationSource& source, std::uint64_t expectedSourceRevision,
                             const DurableConsentMigrationConfirmation& confirmation, FoundationDate at);

    const std::filesystem::path rootURL_;
    const std::filesystem::path recordsURL_;
    const std::optional<DomainID<StorageRootReferenceDomain>> coordinationRootReferenceID_;
    const std::optional<DurableStoreFaultPoint> faultPoint_;
    mutable std::recursive_mutex mutex_;
    std::map<std::string, SoundPrimary> soundPrimaries_;
};

// ---- template operations ----

template <class Payload>
void LocalFilePersistenceStore::save(const PersistenceEnvelope<Payload>& envelope,
                                     std::optional<std::uint64_t> expectedRevision) {
    // The payload is encoded once: its bytes are both what the digest is
    // checked against and what the envelope's bytes hold.
    std::string payloadText;
    try {
        payloadText = canonicalPayloadText(envelope.payload());
    } catch (...) {
        throw DurableStoreError(DurableStoreError::Case::encodingFailure);
    }
    if (FoundationIntegrity::digest(platform::asBytes(payloadText)).digest() != envelope.integrity().digest())
        throw DurableStoreError(DurableStoreError::Case::integrityMismatch);
    saveEncodedPayload(envelope.header(), std::move(payloadText), expectedRevision, typeid(Payload),
                       primaryCheck<Payload>(envelope.recordID()));
}

template <class Payload>
PersistenceEnvelope<Payload> LocalFilePersistenceStore::sealedEnvelope(const DomainID<RecordDomain>& recordID,
                                                                       std::uint64_t revision, FoundationDate createdAt,
                                                                       FoundationDate updatedAt,
                                                                       std::string_view source, Payload payload) {
    RecordProvenance provenance(FoundationComponent::foundation, std::string(source) + "-r" + std::to_string(revision));
    auto integrity = FoundationIntegrity::payloadDigest(payload);
    return PersistenceEnvelope<Payload>(recordID, revision, createdAt, updatedAt, std::move(provenance),
                                        std::move(integrity), std::move(payload));
}

template <class Payload>
void LocalFilePersistenceStore::saveSealed(const DomainID<RecordDomain>& recordID, std::uint64_t revision,
                                           FoundationDate createdAt, FoundationDate updatedAt,
                                           std::string_view source, const Payload& payload,
                                           std::optional<std::uint64_t> expectedRevision, bool payloadWholeChecked) {
    auto payloadText = canonicalPayloadText(payload);
    EnvelopeHeaderFields header{recordID,
                                revision,
                                createdAt,
                                updatedAt,
                                RecordProvenance(FoundationComponent::foundation,
                                                 std::string(source) + "-r" + std::to_string(revision)),
                                FoundationIntegrity::digest(platform::asBytes(payloadText)),
                                FoundationVersions::schema,
                                FoundationVersions::persistenceFormat};
    header.validate();
    saveEncodedPayload(header, std::move(payloadText), expectedRevision, typeid(Payload),
                       primaryCheck<Payload>(recordID), payloadWholeChecked);
}

template <class Payload>
void LocalFilePersistenceStore::saveAuthorized(const PersistenceEnvelope<Payload>& envelope,
                                               std::optional<std::uint64_t> expectedRevision,
                                               const StoreWriteAuthorization& authorization,
                                               FileLockStoreCoordinator& coordinator, FoundationDate at) {
    validateWriteAuthorization(authorization, coordinator, at);
    save(envelope, expectedRevision);
}

template <class Payload>
DurableReadOutcome<Payload> LocalFilePersistenceStore::load(const DomainID<RecordDomain>& recordID) {
    std::lock_guard lock(mutex_);
    const auto directory = prepareRoot();
    auto primary = readParsedPrimary(recordID, directory.get());
    using Outcome = DurableReadOutcome<Payload>;
    switch (primary.decision.kind) {
    case PersistenceLoadDecision::Kind::requiresMigration:
        return {typename Outcome::MigrationRequired{
            PersistenceDiagnostic{PersistenceDiagnostic::Code::migrationRequired, recordID, primary.decision.format,
                                  primary.decision.schemaMajor, std::nullopt}}};
    case PersistenceLoadDecision::Kind::futureUnsupported:
        return {typename Outcome::FutureUnsupported{
            PersistenceDiagnostic{PersistenceDiagnostic::Code::futureUnsupported, recordID, primary.decision.format,
                                  primary.decision.schemaMajor, std::nullopt}}};
    case PersistenceLoadDecision::Kind::supported:
        try {
            auto envelope = FoundationPersistenceCodec::decodeParsed<Payload>(*primary.tree);
            if (envelope.recordID() == recordID) {
                // Bytes this store wrote or checked itself need no second
                // encoding of their payload to prove its digest.
                if (knownSound(recordID, primary.file.bytes, typeid(Payload)) == nullptr) {
                    FoundationIntegrity::validate(envelope);
                    rememberSound(recordID,
                                  SoundPrimary::ofFile(primary.file.bytes, envelope.revision(), typeid(Payload)));
                }
                return {typename Outcome::Loaded{std::move(envelope)}};
            }
        } catch (...) {
            // Every problem with the content is reported as an outcome below.
        }
        break;
    case PersistenceLoadDecision::Kind::recoveryRequired: break;
    }
    return {typename Outcome::RecoveryRequired{corruptPrimaryDiagnostic(recordID, primary.file),
                                               entryExists(directory.get(), primary.paths.backupName)}};
}

template <class Payload>
PersistenceEnvelope<Payload>
LocalFilePersistenceStore::recoverFromBackup(const DomainID<RecordDomain>& recordID,
                                             const std::function<void(const Payload&)>& validatePayload) {
    std::optional<PersistenceEnvelope<Payload>> restored;
    recoverEncoded(
        recordID,
        [&](platform::ByteView bytes) {
            auto envelope = FoundationPersistenceCodec::decode<Payload>(bytes);
            if (envelope.recordID() != recordID) throw DurableStoreError(DurableStoreError::Case::backupInvalid);
            FoundationIntegrity::validate(envelope);
            if (validatePayload) validatePayload(envelope.payload());
            restored.emplace(std::move(envelope));
        },
        [] {});
    return std::move(*restored);
}

template <class Payload>
PersistenceEnvelope<Payload>
LocalFilePersistenceStore::recoverFromBackupAuthorized(const DomainID<RecordDomain>& recordID,
                                                       const StoreWriteAuthorization& authorization,
                                                       FileLockStoreCoordinator& coordinator, FoundationDate at,
                                                       const std::function<void(const Payload&)>& validatePayload) {
    validateWriteAuthorization(authorization, coordinator, at);
    return recoverFromBackup<Payload>(recordID, validatePayload);
}

template <class Payload>
void LocalFilePersistenceStore::commitMigration(const PersistenceMigrationResult<Payload>& result) {
    try {
        FoundationIntegrity::validate(result.envelope);
    } catch (const DurableStoreError&) {
        throw;
    } catch (...) {
        throw DurableStoreError(DurableStoreError::Case::encodingFailure);
    }
    commitMigrationEncoded(result.envelope.recordID(), result.envelope.revision(), result.receipt,
                           [&] { return FoundationPersistenceCodec::encode(result.envelope); });
}

template <class Payload>
void LocalFilePersistenceStore::commitMigrationAuthorized(const PersistenceMigrationResult<Payload>& result,
                                                          const StoreWriteAuthorization& authorization,
                                                          FileLockStoreCoordinator& coordinator, FoundationDate at) {
    validateWriteAuthorization(authorization, coordinator, at);
    commitMigration(result);
}

} // namespace tessory::foundation
