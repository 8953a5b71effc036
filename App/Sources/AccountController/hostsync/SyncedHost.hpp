#pragma once
// Two services of the refresh cycle's grant synchronisation:
// - acknowledging to the switcher that the login it handed to the desktop
//   application is the saved account, once the account, the store, the
//   durable record and the host's admission all agree;
// - whether a pending record still leases an account with a refresh token.
//
// Guarantees: the acknowledgement throws ZudoRerazError(cancelled) for every
// failed test and changes nothing of the controller's records (its effects are
// the switcher's acknowledgement and the published desktopRecoveryAvailable).
// Errors of the stores, the bridge and the switcher pass unchanged.
//
// Main thread only; nothing here suspends.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/state/ZudoRerazSurfaceState.hpp"
#include "CodexAccounts/transport/ZudoRerazTransporting.hpp"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tessory::app {

class ChatGPTDesktopBridging;
class ZudoRerazAccountStoring;

struct SyncedHostServices {
    ChatGPTDesktopBridging& desktop;
    ZudoRerazAccountStoring& store;
    std::string owner;
    std::string namespace_;
    std::function<std::vector<ZudoRerazPendingImport>()> protectedPendingRecords;
    std::function<platform::WallTime()> now;
    std::function<bool()> isCancelled;
};

struct SyncedHostFields {
    bool enabled = false;
    const ImportLedgerFields& ledger;
    const std::map<SeatID, ZudoRerazAccount>& accounts;
    ZudoRerazSurfaceState& state;
};

struct SyncedHostAcknowledgement {
    const ZudoRerazPendingImport& record;
    const ZudoRerazAccount& account;
    const storage::DesktopCurrentAccessAdmission& admission;
    const storage::DesktopCurrentAccessSnapshot& snapshot;
    platform::WallTime verifiedAt;
    platform::WallTime validUntil;
};

void acknowledgeSyncedHost(const SyncedHostServices& services, SyncedHostFields fields,
                           const SyncedHostAcknowledgement& acknowledgement);

// Whether any pending record leases an account whose refresh token has
// exactly the bytes of `refreshToken`. `updateSettlementIsProven` narrows a
// record with a proven-settled authorization update to its old account.
bool leasesRefreshToken(const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports,
                        const std::string& refreshToken,
                        const std::function<bool(const ZudoRerazPendingImport&)>& updateSettlementIsProven);

} // namespace tessory::app
