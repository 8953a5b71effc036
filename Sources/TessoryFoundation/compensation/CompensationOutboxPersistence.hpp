#pragma once
// The durable outbox as one record of the record store, and its count summary.
//
// LocalFilePersistenceStore::saveCompensationOutbox proves the outbox by
// replay, seals its snapshot in an envelope (provenance source
// "compensation-outbox-r<revision>"), checks the caller's writer lease and
// writes through the store's compare-revision save, which keeps the previous
// version as the backup. loadCompensationOutbox replays the stored snapshot
// and answers an outcome instead of throwing for a damaged, older or newer
// record; it never repairs or rewrites anything.

#include "TessoryFoundation/compensation/DurableCompensationOutbox.hpp"
#include "TessoryFoundation/records/DurableReadOutcome.hpp"

#include <cstdint>
#include <variant>

namespace tessory::foundation {

struct DurableCompensationOutboxLoadOutcome {
    struct Loaded {
        DurableCompensationOutbox outbox;
        std::uint64_t revision;
        friend bool operator==(const Loaded&, const Loaded&) = default;
    };
    using RecoveryRequired = DurableReadOutcome<DurableCompensationOutboxSnapshot>::RecoveryRequired;
    using MigrationRequired = DurableReadOutcome<DurableCompensationOutboxSnapshot>::MigrationRequired;
    using FutureUnsupported = DurableReadOutcome<DurableCompensationOutboxSnapshot>::FutureUnsupported;

    std::variant<Loaded, RecoveryRequired, MigrationRequired, FutureUnsupported> value;

    const Loaded* loaded() const noexcept { return std::get_if<Loaded>(&value); }
    template <class Case>
    const Case* as() const noexcept {
        return std::get_if<Case>(&value);
    }

    friend bool operator==(const DurableCompensationOutboxLoadOutcome&,
                           const DurableCompensationOutboxLoadOutcome&) = default;
};

// Entries by status; requiresConfirmation counts the pending restore plans,
// which cannot start without an operator's confirmation. Compensated entries
// are counted nowhere.
struct CompensationOutboxProjection {
    DomainID<StorageRootReferenceDomain> rootReferenceID;
    std::int64_t pending = 0;
    std::int64_t inFlight = 0;
    std::int64_t failed = 0;
    std::int64_t completed = 0;
    std::int64_t requiresConfirmation = 0;

    explicit CompensationOutboxProjection(const DurableCompensationOutbox& outbox);
    CompensationOutboxProjection(DomainID<StorageRootReferenceDomain> rootReferenceID, std::int64_t pending,
                                 std::int64_t inFlight, std::int64_t failed, std::int64_t completed,
                                 std::int64_t requiresConfirmation)
        : rootReferenceID(std::move(rootReferenceID)), pending(pending), inFlight(inFlight), failed(failed),
          completed(completed), requiresConfirmation(requiresConfirmation) {}

    friend bool operator==(const CompensationOutboxProjection&, const CompensationOutboxProjection&) = default;
};

template <>
struct JsonCoding<CompensationOutboxProjection> {
    static nlohmann::json encode(const CompensationOutboxProjection& projection);
    static CompensationOutboxProjection decode(JsonValueReader reader);
};

} // namespace tessory::foundation
