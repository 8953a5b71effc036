#pragma once
// Acting on owned refresh families: preparing the durable record of one
// rotation, proving a rotation record still fits its family, revoking the
// families whose grant turned up in other hands, refusing a shared-grant
// rotation of an owned grant, and refusing the removal of a record a family
// consists of or depends on.
//
// Guarantees:
// - Preparing, validating, asserting and the unlink protection write nothing.
// - Revocation persists each matched root (through the guarded record write)
//   and reads it back before it goes on to the next, so a revocation that
//   stops part-way leaves every root it reported revoked durably revoked and
//   the rest untouched; a later call skips those already revoked and writes
//   nothing for them.
// - Refusals: ZudoRerazError(desktopRefreshPending) for preparing,
//   validating, asserting and the unlink protection; ZudoRerazError
//   (secureStorage) for a revocation whose root is not in memory, is no owned
//   root, or did not read back as written. Errors of the reads and of the
//   record write pass through unchanged.
//
// Main thread only; nothing here suspends.

#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "CodexAccounts/ledger/ZudoRerazPendingImport.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopLoginGrant.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

// Most records the ledger holds; a rotation needs room for one more.
inline constexpr std::size_t kOwnedRecordLimit = 128;

using OwnedSourceQuery = std::function<std::optional<ZudoRerazLocalOwnedRefreshSource>(
    const ZudoRerazAccount& account, const std::optional<platform::Uuid>& excluding, bool allowRevokedReadback,
    const std::optional<ZudoRerazAccount>& written, const std::optional<std::vector<ZudoRerazAccount>>& snapshot)>;

struct OwnedRefreshServices {
    std::string owner;
    std::string namespace_;
    platform::SwiftDate now;
    OwnedSourceQuery localOwnedRefreshSource;
    std::function<std::vector<ZudoRerazPendingImport>()> protectedPendingRecords;
    std::function<std::vector<ZudoRerazAccount>(const std::optional<ZudoRerazAccount>& written,
                                                const std::optional<std::vector<ZudoRerazAccount>>& snapshot)>
        validatedOwnedCatalog;
};

// The unsaved rotation record of `account` from `source`, after the source was
// read again and found unchanged. `recordCount` is the in-memory ledger's size.
ZudoRerazPendingImport makeLocalOwnedRefreshRecovery(const OwnedRefreshServices& services, std::size_t recordCount,
                                                     const ZudoRerazAccount& account,
                                                     const ZudoRerazLocalOwnedRefreshSource& source);

// Returns when the rotation record still fits its family exactly as it was
// prepared, and its proposed grant is held by no one else.
void validateLocalOwnedRefresh(const OwnedRefreshServices& services, const ZudoRerazPendingImport& record,
                               bool allowRevokedReadback, bool pointerMayBeWritten,
                               const std::optional<std::vector<ZudoRerazAccount>>& recoveredSnapshot);

// The owned roots to revoke, in ascending order of identifier text: every
// family one of whose accounts aliases a given account or carries the refresh
// token of a host grant, and, to a fixed point, every family one of whose
// accounts aliases an account of a family already matched.
std::vector<platform::Uuid> matchedOwnedRoots(const std::vector<ZudoRerazPendingImport>& records,
                                              const std::vector<ZudoRerazAccount>& accounts,
                                              const std::vector<storage::DesktopLoginGrant>& hostGrants);

struct OwnedRevocationServices {
    platform::SwiftDate now;
    std::function<std::vector<ZudoRerazPendingImport>()> protectedPendingRecords;
    // The guarded record write; it may merge into the record it is given.
    std::function<void(ZudoRerazPendingImport&)> persistRecovery430;
    std::function<std::vector<ZudoRerazPendingImport>()> loadImportStore;
};

void revokeLocalOwnedFamilies(const OwnedRevocationServices& services,
                              const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports,
                              const std::vector<ZudoRerazAccount>& accounts,
                              const std::vector<storage::DesktopLoginGrant>& hostGrants);

// Refuses when an account of some owned family aliases a given account.
void assertNoLocalOwnedLegacyUse(const std::vector<ZudoRerazPendingImport>& records,
                                 const std::vector<ZudoRerazAccount>& accounts);

// Refuses when the record is an owned record, or an owned record pins it.
void protectLocalOwnedUnlink(const std::vector<ZudoRerazPendingImport>& records, const platform::Uuid& recordID);

} // namespace tessory::app
