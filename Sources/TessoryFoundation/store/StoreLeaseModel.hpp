#pragma once
// The vocabulary of access to one storage root: what a caller asks for
// (StoreLeaseRequest), what the writer-lease coordinator grants (a writer lease
// with its write authorization, or a read permit), and whether two accesses may
// run side by side (StoreSchedulingProjection). No type here reads a clock.
//
// A StoreWriterLease, StoreReadPermit or StoreWriteAuthorization can only be
// issued by FileLockStoreCoordinator (a lease or permit also by its JSON
// decoding): the authorization's nonce is invisible outside the foundation
// module, so other code can pass one on but never forge or read one.
// Immutable values.

#include "TessoryFoundation/records/DomainID.hpp"
#include "TessoryFoundation/records/FoundationDate.hpp"
#include "TessoryFoundation/records/FoundationJsonCoding.hpp"

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstdint>
#include <string>
#include <variant>

namespace tessory::foundation {

class FileLockStoreCoordinator;

enum class StoreAccessMode { readOnlyHealth, writer };

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::StoreAccessMode> {
    static constexpr std::array<std::pair<foundation::StoreAccessMode, std::string_view>, 2> entries{{
        {foundation::StoreAccessMode::readOnlyHealth, "read_only_health"},
        {foundation::StoreAccessMode::writer, "writer"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

enum class StoreLeaseState { acquired, renewed, released, expired, conflict };

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::StoreLeaseState> {
    static constexpr std::array<std::pair<foundation::StoreLeaseState, std::string_view>, 5> entries{{
        {foundation::StoreLeaseState::acquired, "acquired"},
        {foundation::StoreLeaseState::renewed, "renewed"},
        {foundation::StoreLeaseState::released, "released"},
        {foundation::StoreLeaseState::expired, "expired"},
        {foundation::StoreLeaseState::conflict, "conflict"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

// Throws StoreCoordinationError::invalidDuration unless 1 <= seconds <= 300
// (NaN and infinities refused).
void checkStoreLeaseDuration(FoundationSeconds duration);

class StoreLeaseRequest {
public:
    // Throws StoreCoordinationError::invalidDuration.
    StoreLeaseRequest(DomainID<StoreLeaseDomain> leaseID, DomainID<StoreOwnerDomain> ownerID,
                      DomainID<StorageRootReferenceDomain> rootReferenceID, StoreAccessMode mode,
                      FoundationDate requestedAt, FoundationSeconds duration);

    const DomainID<StoreLeaseDomain>& leaseID() const noexcept { return leaseID_; }
    const DomainID<StoreOwnerDomain>& ownerID() const noexcept { return ownerID_; }
    const DomainID<StorageRootReferenceDomain>& rootReferenceID() const noexcept { return rootReferenceID_; }
    StoreAccessMode mode() const noexcept { return mode_; }
    FoundationDate requestedAt() const noexcept { return requestedAt_; }
    FoundationSeconds duration() const noexcept { return duration_; }

    friend bool operator==(const StoreLeaseRequest&, const StoreLeaseRequest&) = default;

private:
    DomainID<StoreLeaseDomain> leaseID_;
    DomainID<StoreOwnerDomain> ownerID_;
    DomainID<StorageRootReferenceDomain> rootReferenceID_;
    StoreAccessMode mode_;
    FoundationDate requestedAt_;
    FoundationSeconds duration_;
};

// A writer lease and a read permit are issued by the coordinator (or read back
// from their JSON form); nothing else can make or alter one.
class StoreWriterLease {
public:
    const DomainID<StoreLeaseDomain>& leaseID() const noexcept { return leaseID_; }
    const DomainID<StoreOwnerDomain>& ownerID() const noexcept { return ownerID_; }
    const DomainID<StorageRootReferenceDomain>& rootReferenceID() const noexcept { return rootReferenceID_; }
    FoundationDate acquiredAt() const noexcept { return acquiredAt_; }
    FoundationDate expiresAt() const noexcept { return expiresAt_; }
    std::uint64_t generation() const noexcept { return generation_; }
    StoreLeaseState state() const noexcept { return state_; }

    friend bool operator==(const StoreWriterLease&, const StoreWriterLease&) = default;

private:
    friend class FileLockStoreCoordinator;
    friend struct JsonCoding<StoreWriterLease>;

    StoreWriterLease(DomainID<StoreLeaseDomain> leaseID, DomainID<StoreOwnerDomain> ownerID,
                     DomainID<StorageRootReferenceDomain> rootReferenceID, FoundationDate acquiredAt,
                     FoundationDate expiresAt, std::uint64_t generation, StoreLeaseState state)
        : leaseID_(std::move(leaseID)), ownerID_(std::move(ownerID)), rootReferenceID_(std::move(rootReferenceID)),
          acquiredAt_(acquiredAt), expiresAt_(expiresAt), generation_(generation), state_(state) {}

    DomainID<StoreLeaseDomain> leaseID_;
    DomainID<StoreOwnerDomain> ownerID_;
    DomainID<StorageRootReferenceDomain> rootReferenceID_;
    FoundationDate acquiredAt_;
    FoundationDate expiresAt_;
    std::uint64_t generation_;
    StoreLeaseState state_;
};

class StoreReadPermit {
public:
    const DomainID<StoreReadPermitDomain>& permitID() const noexcept { return permitID_; }
    const DomainID<StoreOwnerDomain>& ownerID() const noexcept { return ownerID_; }
    const DomainID<StorageRootReferenceDomain>& rootReferenceID() const noexcept { return rootReferenceID_; }
    FoundationDate issuedAt() const noexcept { return issuedAt_; }
    FoundationDate expiresAt() const noexcept { return expiresAt_; }

    friend bool operator==(const StoreReadPermit&, const StoreReadPermit&) = default;

private:
    friend class FileLockStoreCoordinator;
    friend struct JsonCoding<StoreReadPermit>;

    StoreReadPermit(DomainID<StoreReadPermitDomain> permitID, DomainID<StoreOwnerDomain> ownerID,
                    DomainID<StorageRootReferenceDomain> rootReferenceID, FoundationDate issuedAt,
                    FoundationDate expiresAt)
        : permitID_(std::move(permitID)), ownerID_(std::move(ownerID)), rootReferenceID_(std::move(rootReferenceID)),
          issuedAt_(issuedAt), expiresAt_(expiresAt) {}

    DomainID<StoreReadPermitDomain> permitID_;
    DomainID<StoreOwnerDomain> ownerID_;
    DomainID<StorageRootReferenceDomain> rootReferenceID_;
    FoundationDate issuedAt_;
    FoundationDate expiresAt_;
};

class StoreWriteAuthorization {
public:
    const DomainID<StoreLeaseDomain>& leaseID() const noexcept { return leaseID_; }
    const DomainID<StoreOwnerDomain>& ownerID() const noexcept { return ownerID_; }
    const DomainID<StorageRootReferenceDomain>& rootReferenceID() const noexcept { return rootReferenceID_; }
    std::uint64_t generation() const noexcept { return generation_; }
    FoundationDate expiresAt() const noexcept { return expiresAt_; }

    // "StoreWriteAuthorization(lease: <id>, root: opaque, generation: <n>)";
    // never the owner, root reference or nonce.
    std::string description() const;

    friend bool operator==(const StoreWriteAuthorization&, const StoreWriteAuthorization&) = default;

private:
    // The coordinator alone makes one and reads its nonce.
    friend class FileLockStoreCoordinator;

    StoreWriteAuthorization(DomainID<StoreLeaseDomain> leaseID, DomainID<StoreOwnerDomain> ownerID,
                            DomainID<StorageRootReferenceDomain> rootReferenceID, std::uint64_t generation,
                            FoundationDate expiresAt, std::string nonce)
        : leaseID_(std::move(leaseID)), ownerID_(std::move(ownerID)), rootReferenceID_(std::move(rootReferenceID)),
          generation_(generation), expiresAt_(expiresAt), nonce_(std::move(nonce)) {}

    DomainID<StoreLeaseDomain> leaseID_;
    DomainID<StoreOwnerDomain> ownerID_;
    DomainID<StorageRootReferenceDomain> rootReferenceID_;
    std::uint64_t generation_;
    FoundationDate expiresAt_;
    std::string nonce_;
};

std::ostream& operator<<(std::ostream& stream, const StoreWriteAuthorization& authorization);

struct StoreLeaseOutcome {
    struct Writer {
        StoreWriterLease lease;
        StoreWriteAuthorization authorization;
        friend bool operator==(const Writer&, const Writer&) = default;
    };
    struct ParallelRead {
        StoreReadPermit permit;
        friend bool operator==(const ParallelRead&, const ParallelRead&) = default;
    };

    std::variant<Writer, ParallelRead> value;

    friend bool operator==(const StoreLeaseOutcome&, const StoreLeaseOutcome&) = default;
};

enum class StoreSchedulingDisposition { parallelSafe, serializeSameStore };

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::StoreSchedulingDisposition> {
    static constexpr std::array<std::pair<foundation::StoreSchedulingDisposition, std::string_view>, 2> entries{{
        {foundation::StoreSchedulingDisposition::parallelSafe, "parallel_safe"},
        {foundation::StoreSchedulingDisposition::serializeSameStore, "serialize_same_store"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

struct StoreSchedulingProjection {
    StoreSchedulingDisposition disposition;
    std::string reasonCode;

    static StoreSchedulingProjection evaluate(const DomainID<StorageRootReferenceDomain>& leftRoot,
                                              StoreAccessMode leftMode,
                                              const DomainID<StorageRootReferenceDomain>& rightRoot,
                                              StoreAccessMode rightMode);

    friend bool operator==(const StoreSchedulingProjection&, const StoreSchedulingProjection&) = default;
};

// JSON forms: one object per value keyed by the field names; identifiers as
// strings, enumerations as raw values, dates as the kernel's milliseconds.
// A request decodes through the duration check (invalidDuration).
template <>
struct JsonCoding<StoreLeaseRequest> {
    static nlohmann::json encode(const StoreLeaseRequest& request);
    static StoreLeaseRequest decode(JsonValueReader reader);
};

template <>
struct JsonCoding<StoreWriterLease> {
    static nlohmann::json encode(const StoreWriterLease& lease);
    static StoreWriterLease decode(JsonValueReader reader);
};

template <>
struct JsonCoding<StoreReadPermit> {
    static nlohmann::json encode(const StoreReadPermit& permit);
    static StoreReadPermit decode(JsonValueReader reader);
};

template <>
struct JsonCoding<StoreSchedulingProjection> {
    static nlohmann::json encode(const StoreSchedulingProjection& projection);
    static StoreSchedulingProjection decode(JsonValueReader reader);
};

} // namespace tessory::foundation
