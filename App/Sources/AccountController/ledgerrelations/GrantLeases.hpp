#pragma once
// Which refresh grants the import ledger holds, and the checks made before a
// saved account's grant is used, rotated or imported over.
//
// Grants are compared by the exact bytes of the refresh token, never by
// identity alone. A record whose authorization update is proven settled holds
// only the update's old account; any other record holds its leased accounts.
//
// Guarantees: the Bool checks never throw and fail closed (a ledger that is
// not loaded yet holds every grant, an unreadable replacement fence fences
// every account). The throwing checks throw ZudoRerazError and change nothing
// themselves; their callbacks (revocation, persistence) may.
//
// Main thread only, like the controller whose fields they read; nothing here
// suspends.

#include "AccountController/core/ControllerRecords.hpp"
#include "TessoryPlatform/defaults/UserDefaultsValue.hpp"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace tessory::app {

using PendingImportMap = std::map<platform::Uuid, ZudoRerazPendingImport>;
// Whether a record's authorization update is proven settled.
using UpdateSettlementProof = std::function<bool(const ZudoRerazPendingImport&)>;

// Both refresh tokens have the same bytes.
bool sharesRefreshToken(const ZudoRerazAccount& left, const ZudoRerazAccount& right) noexcept;

// The accounts whose grants `record` holds.
std::vector<ZudoRerazAccount> heldGrants(const ZudoRerazPendingImport& record, const UpdateSettlementProof& settled);

// Some record of `records` holds a grant with the account's refresh token.
bool anyRecordHoldsGrant(const PendingImportMap& records, const ZudoRerazAccount& account,
                         const UpdateSettlementProof& settled);

// `stored` is what the defaults hold under the replacement-operation key.
bool hasReplacementOwnershipFence(const std::optional<platform::UserDefaultsValue>& stored,
                                  const ZudoRerazAccount& account);

struct ImportSessionFacts {
    const PendingImportMap& pendingImports;
    bool pendingImportsLoaded = false;
    bool replacementFenced = false;
    UpdateSettlementProof settled;
};
bool holdsImportSession(const ImportSessionFacts& facts, const ZudoRerazAccount& account);

// Some record that leases the account's grant may have sent a refresh whose
// outcome is not known.
bool hasUnknownRefreshAttempt(const PendingImportMap& records, const ZudoRerazAccount& account);

struct ImportOwnershipServices {
    // The saved accounts as the controller holds them.
    const std::map<SeatID, ZudoRerazAccount>& savedAccounts;
    std::function<void(const ZudoRerazAccount&)> revokeLocalOwnedFamilies;
    std::function<bool(const ZudoRerazAccount&)> isDesktopDelegated;
};
// Throws ZudoRerazError(identityMismatch) when another seat's saved account
// has the grant, ZudoRerazError(desktopRefreshPending) when the same seat's
// saved account with it was handed to the desktop application; the
// revocation's errors pass through.
void checkImportOwnership(const ImportOwnershipServices& services, const ZudoRerazAccount& account);

// Writes durably every record held only in memory that holds the account's
// grant, stopping at the first error (which passes through).
void preserveCurrentAccessLeases(const PendingImportMap& records, const std::set<platform::Uuid>& nondurable,
                                 const ZudoRerazAccount& account, const UpdateSettlementProof& settled,
                                 const std::function<void(const ZudoRerazPendingImport&)>& persistImport);

} // namespace tessory::app
