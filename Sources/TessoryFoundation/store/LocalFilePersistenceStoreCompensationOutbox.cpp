// The durable compensation outbox on the record store, and its projection.

#include "TessoryFoundation/compensation/CompensationOutboxPersistence.hpp"
#include "TessoryFoundation/store/LocalFilePersistenceStore.hpp"
#include "TessoryFoundation/store/StoreCoordinationError.hpp"

#include <string>

namespace tessory::foundation {

// Keeps a compensation outbox as one sealed record, rebuilds it on load, and reduces it to counts
// that travel as JSON. A save turns the outbox into a snapshot, seals it in an envelope and passes
// the lease check before the general save runs. A load trusts the general load for the envelope,
// then judges the payload's own version and replays it. The projection works on an outbox in
// memory or on JSON and reads no record itself.
void LocalFilePersistenceStore::saveCompensationOutbox(const DurableCompensationOutbox& outbox,
                                                       const DomainID<RecordDomain>& recordID, std::uint64_t revision,
                                                       std::optional<std::uint64_t> expectedRevision,
                                                       FoundationDate createdAt, FoundationDate updatedAt,
                                                       const StoreWriteAuthorization& authorization,
                                                       FileLockStoreCoordinator& coordinator, FoundationDate at) {
    if (outbox.rootReferenceID() != authorization.rootReferenceID()) {
        throw StoreCoordinationError(StoreCoordinationError::Case::wrongRoot);
    }
    auto snapshot = DurableCompensationOutboxSnapshot::validating(outbox);
    const auto envelope =
        sealedEnvelope(recordID, revision, createdAt, updatedAt, "compensation-outbox", std::move(snapshot));
    // The lease is judged before the store's lock is taken.
    validateWriteAuthorization(authorization, coordinator, at);
    save(envelope, expectedRevision);
}

DurableCompensationOutboxLoadOutcome
LocalFilePersistenceStore::loadCompensationOutbox(const DomainID<RecordDomain>& recordID) {
    // Held across the load and the backup lookup, so both speak of the same state of the record.
    std::lock_guard lock(mutex_);
    using Outcome = DurableCompensationOutboxLoadOutcome;
    using Code = PersistenceDiagnostic::Code;
    auto read = load<DurableCompensationOutboxSnapshot>(recordID);
    const auto* envelope = read.loaded();
    // Results other than loaded pass through unchanged. The last return dereferences without a
    // test, so it relies on FutureUnsupported being the one alternative left.
    if (envelope == nullptr) {
        if (const auto* recovery = read.as<Outcome::RecoveryRequired>()) return {*recovery};
        if (const auto* migration = read.as<Outcome::MigrationRequired>()) return {*migration};
        return {*read.as<Outcome::FutureUnsupported>()};
    }
    const auto& snapshot = envelope->payload();
    // Only payload version 1 reaches the replay: 0 or below asks for migration, 2 or above is
    // reported as too new.
    if (snapshot.schemaVersion < 1) {
        return {
            Outcome::MigrationRequired{{Code::migrationRequired, recordID, std::nullopt, std::nullopt, std::nullopt}}};
    }
    if (snapshot.schemaVersion > 1) {
        return {
            Outcome::FutureUnsupported{{Code::futureUnsupported, recordID, std::nullopt, std::nullopt, std::nullopt}}};
    }
    try {
        return {Outcome::Loaded{DurableCompensationOutbox::replaying(snapshot), envelope->revision()}};
    } catch (...) {
        // The replay's own error is not reported; the record needs recovery.
    }
    // A failing lookup must not hide the corrupt record, so it counts as no backup.
    bool backupAvailable = false;
    try {
        backupAvailable = backupExists(recordID);
    } catch (...) {
        backupAvailable = false;
    }
    return {Outcome::RecoveryRequired{{Code::corruptPrimary, recordID, std::nullopt, std::nullopt, std::nullopt},
                                      backupAvailable}};
}

CompensationOutboxProjection::CompensationOutboxProjection(const DurableCompensationOutbox& outbox)
    : rootReferenceID(outbox.rootReferenceID()) {
    for (const auto& entry : outbox.entries()) {
        switch (entry.status) {
        case CompensationOutboxStatus::pending:
            ++pending;
            // A subset of pending, not a status of its own: one pending entry with this strategy
            // raises both counts. Once the entry is in flight or failed it no longer counts here.
            if (entry.plan.strategy() == CrossRecordCompensationStrategy::restoreBusinessBackup) ++requiresConfirmation;
            break;
        case CompensationOutboxStatus::inFlight: ++inFlight; break;
        case CompensationOutboxStatus::failed: ++failed; break;
        case CompensationOutboxStatus::completed: ++completed; break;
        // Counted nowhere, so the four status counts can add up to less than the number of
        // entries.
        case CompensationOutboxStatus::compensated: break;
        }
    }
}

nlohmann::json JsonCoding<CompensationOutboxProjection>::encode(const CompensationOutboxProjection& projection) {
    // decode requires these same member names, so a rename has to be made in both.
    return nlohmann::json{{"rootReferenceID", encodeJson(projection.rootReferenceID)},
                          {"pending", projection.pending},
                          {"inFlight", projection.inFlight},
                          {"failed", projection.failed},
                          {"completed", projection.completed},
                          {"requiresConfirmation", projection.requiresConfirmation}};
}

CompensationOutboxProjection JsonCoding<CompensationOutboxProjection>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto root = decodeMember<DomainID<StorageRootReferenceDomain>>(object, "rootReferenceID");
    const auto pending = object.required("pending").readInt64();
    const auto inFlight = object.required("inFlight").readInt64();
    const auto failed = object.required("failed").readInt64();
    const auto completed = object.required("completed").readInt64();
    const auto requiresConfirmation = object.required("requiresConfirmation").readInt64();
    // The counts are taken as written, not recounted from entries. All five are 64-bit integers,
    // so a swapped pair would compile unnoticed; keep the constructor's order.
    return CompensationOutboxProjection(std::move(root), pending, inFlight, failed, completed, requiresConfirmation);
}

} // namespace tessory::foundation
