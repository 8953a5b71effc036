#pragma once
// One set of sharing rows (one domain of one scope, and for shared grants one
// grant) kept as a single blob in a blob store and changed only by
// compare-and-swap on the revision stored beside it. The blob is a canonical
// JSON wrapper that names everything the rows belong to; a blob read back is
// taken only by a storage of the same scope, domain and grant, at the revision
// the store reports, and only in exactly the bytes this storage writes. Every
// operation checks its permit before and after each store access.
//
// Holds no state of its own; not thread-safe (the fence's owner serialises).

#include "TessoryUserAccountStorage/sharing/SharingBlobBackends.hpp"
#include "TessoryUserAccountStorage/sharing/SharingStorage.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace tessory::useraccounts {

class SharingProtectedStorage {
public:
    SharingProtectedStorage(SharingStorageScope scope, SharingStorageDomain domain,
                            std::shared_ptr<SharingProtectedBlobBackend> backend,
                            std::shared_ptr<const SharingStorageSessionFence> fence,
                            std::optional<Uuid> grantPartition);

    const SharingStorageScope& scope() const noexcept { return scope_; }
    SharingStorageDomain domain() const noexcept { return domain_; }

    std::optional<SharingStorageSnapshot> load(const SharingStoragePermit& permit) const;
    // A new revision for the rows; conflict when the stored revision is not `expectedRevision`.
    SharingStorageSnapshot replace(const std::optional<Uuid>& expectedRevision, std::vector<SharingStorageRow> rows,
                                   const SharingStoragePermit& permit) const;
    void remove(const Uuid& expectedRevision, const SharingStoragePermit& permit) const;
    std::optional<Uuid> currentRevision(const SharingStoragePermit& permit) const;
    // Shared grants only: removes whatever is stored, at the revision just read.
    void purgeCurrentPayload(const SharingStoragePermit& permit) const;

private:
    void validatePartition() const;
    void validatePermit(const SharingStoragePermit& permit) const;
    SharingProtectedBytes encode(const SharingStorageSnapshot& snapshot) const;
    SharingStorageSnapshot decode(const SharingStorageRawValue& value) const;

    SharingStorageScope scope_;
    SharingStorageDomain domain_;
    std::shared_ptr<SharingProtectedBlobBackend> backend_;
    std::shared_ptr<const SharingStorageSessionFence> fence_;
    std::optional<Uuid> grantPartition_;
    SharingStorageAddress address_;
};

} // namespace tessory::useraccounts
