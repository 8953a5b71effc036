#pragma once
// The stored pending profile change. load() gives the document revision and
// a record, a receipt or neither; replace() is a compare-and-swap: it stores
// the new state only when the stored revision equals `expectedRevision` (both
// absent counts as equal) and returns the state as stored, with its new
// revision. Refusals are ProfileServiceError: invalidInput for a record and a
// receipt together, conflict for another revision, storageUnavailable when
// the store cannot be read or written. Called synchronously by the profile
// editor only; the vault holds no lock.

#include "TessoryUserAccounts/state/ProfilePending.hpp"

#include <optional>

namespace tessory::useraccounts {

class ProfilePendingVault {
public:
    virtual ~ProfilePendingVault() = default;

    virtual ProfilePendingSnapshot load() = 0;
    virtual ProfilePendingSnapshot replace(const ProfilePendingRecord* record, const ProfilePendingReceipt* receipt,
                                           std::optional<platform::Uuid> expectedRevision) = 0;
};

} // namespace tessory::useraccounts
