#pragma once
// The account seat registry at one revision: its seats (sorted by seat
// identifier) and task bindings (sorted by task identifier), with the full
// validation every construction, decoding and store operation runs.
// Immutable values.

#include "TessoryFoundation/seats/AccountSeatRecord.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace tessory::foundation {

class AccountSeatRegistrySnapshot {
public:
    static constexpr std::int64_t currentSchemaVersion = 1;
    static constexpr std::size_t maximumSeatCount = 64;
    static constexpr std::size_t maximumTaskBindingCount = 4096;

    // Schema version 1; sorts seats and bindings, then validates.
    // Throws AccountSeatRegistryError.
    AccountSeatRegistrySnapshot(DomainID<StorageRootReferenceDomain> rootReferenceID, std::uint64_t revision,
                                std::vector<AccountSeatRecord> seats, std::vector<AccountSeatTaskBinding> taskBindings,
                                std::optional<DomainID<ExecutionSeatDomain>> preferredSeatID, FoundationDate updatedAt);

    // Revision 0, nothing registered.
    static AccountSeatRegistrySnapshot empty(DomainID<StorageRootReferenceDomain> rootReferenceID, FoundationDate at);

    // Throws AccountSeatRegistryError at the first rule that fails.
    static void validate(const AccountSeatRegistrySnapshot& snapshot);

    std::int64_t schemaVersion() const noexcept { return schemaVersion_; }
    const DomainID<StorageRootReferenceDomain>& rootReferenceID() const noexcept { return rootReferenceID_; }
    std::uint64_t revision() const noexcept { return revision_; }
    const std::vector<AccountSeatRecord>& seats() const noexcept { return seats_; }
    const std::vector<AccountSeatTaskBinding>& taskBindings() const noexcept { return taskBindings_; }
    const std::optional<DomainID<ExecutionSeatDomain>>& preferredSeatID() const noexcept { return preferredSeatID_; }
    FoundationDate updatedAt() const noexcept { return updatedAt_; }

    friend bool operator==(const AccountSeatRegistrySnapshot&, const AccountSeatRegistrySnapshot&) = default;

private:
    friend struct JsonCoding<AccountSeatRegistrySnapshot>;
    struct Unchecked {};
    AccountSeatRegistrySnapshot(Unchecked, std::int64_t schemaVersion,
                                DomainID<StorageRootReferenceDomain> rootReferenceID, std::uint64_t revision,
                                std::vector<AccountSeatRecord> seats, std::vector<AccountSeatTaskBinding> taskBindings,
                                std::optional<DomainID<ExecutionSeatDomain>> preferredSeatID, FoundationDate updatedAt);

    std::int64_t schemaVersion_;
    DomainID<StorageRootReferenceDomain> rootReferenceID_;
    std::uint64_t revision_;
    std::vector<AccountSeatRecord> seats_;
    std::vector<AccountSeatTaskBinding> taskBindings_;
    std::optional<DomainID<ExecutionSeatDomain>> preferredSeatID_;
    FoundationDate updatedAt_;
};

// The in-memory registry: a value holding one validated snapshot. Every change
// is all-or-nothing: it answers true after replacing the snapshot by the next
// revision (updatedAt = the change's time), false when the registry already is
// as asked (nothing changes), or throws AccountSeatRegistryError leaving the
// registry unchanged. A change dated before updatedAt always fails with
// invalidTimestamp, even one that would answer false. Not synchronised: each
// holder changes its own copy and saves it against an expected revision.
class AccountSeatRegistry {
public:
    // An empty registry at revision 0.
    AccountSeatRegistry(DomainID<StorageRootReferenceDomain> rootReferenceID, FoundationDate at);
    // Adopts a snapshot unchanged after validating it. Throws AccountSeatRegistryError.
    explicit AccountSeatRegistry(AccountSeatRegistrySnapshot snapshot);

    const AccountSeatRegistrySnapshot& snapshot() const noexcept { return snapshot_; }

    bool registerSeat(const DomainID<ExecutionSeatDomain>& seatID, const DomainID<IntegrationDomain>& integrationID,
                      const DomainID<StorageRootReferenceDomain>& stateRootReferenceID, const AccountSeatLabel& label,
                      FoundationDate at);
    bool rename(const DomainID<ExecutionSeatDomain>& seatID, const AccountSeatLabel& label, FoundationDate at);
    // nullopt asks for no preferred seat.
    bool selectPreferredSeat(const std::optional<DomainID<ExecutionSeatDomain>>& seatID, FoundationDate at);
    bool bindTask(const DomainID<TaskDomain>& taskID, const DomainID<ProjectDomain>& projectID,
                  const DomainID<ExecutionSeatDomain>& seatID, FoundationDate at);
    bool retireSeat(const DomainID<ExecutionSeatDomain>& seatID, FoundationDate at);

    std::optional<AccountSeatTaskBinding> binding(const DomainID<TaskDomain>& taskID) const;
    // The first seat with this identifier, or null.
    const AccountSeatRecord* seat(const DomainID<ExecutionSeatDomain>& seatID) const;

    friend bool operator==(const AccountSeatRegistry&, const AccountSeatRegistry&) = default;

private:
    void requireNotBefore(FoundationDate at) const;
    void commit(std::vector<AccountSeatRecord> seats, std::vector<AccountSeatTaskBinding> bindings,
                std::optional<DomainID<ExecutionSeatDomain>> preferredSeatID, FoundationDate at);

    AccountSeatRegistrySnapshot snapshot_;
};

template <>
struct JsonCoding<AccountSeatRegistrySnapshot> {
    static nlohmann::json encode(const AccountSeatRegistrySnapshot& snapshot);
    // Unknown members, another schema and any invalid content fail with an
    // AccountSeatDecodingError naming the rule.
    static AccountSeatRegistrySnapshot decode(JsonValueReader reader);
};

} // namespace tessory::foundation
