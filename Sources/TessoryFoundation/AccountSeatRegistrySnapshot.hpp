#pragma once
// The account seat registry at one revision: its seats (sorted by seat
// identifier) and task bindings (sorted by task identifier), with the full
// validation every construction, decoding and store operation runs.
// Immutable values.

#include "TessoryFoundation/AccountSeatRecord.hpp"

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

// A registry built only from a snapshot that passed validation.
class AccountSeatRegistry {
public:
    // Throws AccountSeatRegistryError.
    explicit AccountSeatRegistry(AccountSeatRegistrySnapshot snapshot);

    const AccountSeatRegistrySnapshot& snapshot() const noexcept { return snapshot_; }

    friend bool operator==(const AccountSeatRegistry&, const AccountSeatRegistry&) = default;

private:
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
