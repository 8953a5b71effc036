#pragma once
// The writer lease of one storage root: at most one writer at a time, across
// processes, through an exclusive advisory flock on ".coordination/writer.lock"
// under the root. The holder renews the lease before it runs out, releases it
// when done, and proves at every write, through validate(), that its
// authorization is the one issued last for the live lease.
//
// Guarantees: a second coordinator for the same root, in this process or
// another, is refused with writerConflict while the lock is held (flock, not
// fcntl, so a second open in the same process is refused too); the lock is
// dropped by the system when the holding process ends. Every earlier
// authorization fails after a renewal (staleGeneration) and every other
// instance's authorization fails (replayRejected). A lease identifier that was
// released or found expired is never granted, renewed or validated again.
// Does not guarantee: anything about read permits, which take no lock; expiry
// is noticed only when renew or validate is called at or after it (no timer).
//
// The coordinator never reads the clock: times come from its callers.
// Thread-safe: every operation runs alone under the instance's mutex and never
// blocks on the lock (the flock attempt does not wait).
//
// A release or expiry whose unlock or close fails reports ioFailure and keeps
// the lease, its nonce and the descriptor recorded (the identifier has joined
// the released or expired set), so the root stays this instance's until it is
// discarded. Fault points "storeCoordinator.unlock" and "storeCoordinator.close"
// stand for those calls failing with EIO.

#include "TessoryFoundation/records/DomainID.hpp"
#include "TessoryFoundation/records/FoundationDate.hpp"
#include "TessoryFoundation/store/StoreLeaseModel.hpp"

#include "TessoryPlatform/files/FileLock.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

namespace tessory::foundation {

// What a writer-lease coordinator offers its callers.
class StoreCoordinating {
public:
    virtual ~StoreCoordinating() = default;

    virtual StoreLeaseOutcome acquire(const StoreLeaseRequest& request) = 0;
    virtual std::pair<StoreWriterLease, StoreWriteAuthorization>
    renew(const DomainID<StoreLeaseDomain>& leaseID, const DomainID<StoreOwnerDomain>& ownerID,
          const DomainID<StorageRootReferenceDomain>& rootReferenceID, FoundationDate at,
          FoundationSeconds duration) = 0;
    virtual void release(const DomainID<StoreLeaseDomain>& leaseID, const DomainID<StoreOwnerDomain>& ownerID,
                         const DomainID<StorageRootReferenceDomain>& rootReferenceID) = 0;
    virtual void validate(const StoreWriteAuthorization& authorization, FoundationDate at) = 0;
};

class FileLockStoreCoordinator final : public StoreCoordinating {
public:
    // Throws StoreCoordinationError::invalidRoot unless the root is an
    // absolute path. Touches no file.
    FileLockStoreCoordinator(const std::filesystem::path& rootURL,
                             DomainID<StorageRootReferenceDomain> rootReferenceID);
    ~FileLockStoreCoordinator() override;

    FileLockStoreCoordinator(const FileLockStoreCoordinator&) = delete;
    FileLockStoreCoordinator& operator=(const FileLockStoreCoordinator&) = delete;

    // All throw StoreCoordinationError.
    StoreLeaseOutcome acquire(const StoreLeaseRequest& request) override;
    std::pair<StoreWriterLease, StoreWriteAuthorization>
    renew(const DomainID<StoreLeaseDomain>& leaseID, const DomainID<StoreOwnerDomain>& ownerID,
          const DomainID<StorageRootReferenceDomain>& rootReferenceID, FoundationDate at,
          FoundationSeconds duration) override;
    void release(const DomainID<StoreLeaseDomain>& leaseID, const DomainID<StoreOwnerDomain>& ownerID,
                 const DomainID<StorageRootReferenceDomain>& rootReferenceID) override;
    void validate(const StoreWriteAuthorization& authorization, FoundationDate at) override;

    const std::filesystem::path& rootURL() const noexcept { return rootURL_; }
    const std::filesystem::path& coordinationURL() const noexcept { return coordinationURL_; }
    const std::filesystem::path& lockURL() const noexcept { return lockURL_; }
    const DomainID<StorageRootReferenceDomain>& rootReferenceID() const noexcept { return rootReferenceID_; }

    // "FileLockStoreCoordinator(root: opaque)".
    std::string description() const { return "FileLockStoreCoordinator(root: opaque)"; }

private:
    const StoreWriterLease& requireActive(const DomainID<StoreLeaseDomain>& leaseID,
                                          const DomainID<StoreOwnerDomain>& ownerID,
                                          const DomainID<StorageRootReferenceDomain>& rootReferenceID) const;
    void closeActive(bool markReleased);
    [[noreturn]] void expireActive();
    void persist(const StoreWriterLease& lease) const;
    // Opens (creating if missing) the coordination directory through the
    // descriptor walk from "/", which refuses every symbolic link on the way.
    platform::UniqueFd prepareLockDirectory() const;

    const std::filesystem::path rootURL_;
    const std::filesystem::path coordinationURL_;
    const std::filesystem::path lockURL_;
    const DomainID<StorageRootReferenceDomain> rootReferenceID_;

    mutable std::mutex mutex_;
    // The locked "writer.lock", open exactly while a lease is active, and
    // after a failed unlock or close until the coordinator is discarded.
    platform::UniqueFd descriptor_;
    std::optional<StoreWriterLease> activeLease_;
    std::optional<std::string> activeNonce_;
    std::unordered_set<DomainID<StoreLeaseDomain>> releasedLeaseIDs_;
    std::unordered_set<DomainID<StoreLeaseDomain>> expiredLeaseIDs_;
};

} // namespace tessory::foundation
