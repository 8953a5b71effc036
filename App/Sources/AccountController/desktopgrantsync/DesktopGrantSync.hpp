#pragma once
// Desktop grant synchronisation: keeps a saved account whose login was handed
// to the desktop application in step with the login the desktop application
// refreshed on its own, during a refresh pass.
//
// Guarantees:
// - It acts only on a login whose lineage a durable record of this
//   application proves (the saved account is the result of a settled handoff
//   into, or an earlier synchronisation with, the same desktop configuration)
//   and whose workspace and user are the saved account's; else it refuses
//   with ZudoRerazError(desktopRefreshPending) and writes nothing.
// - A changed login is taken over only through a host-sync recovery record
//   written and read back before the verification read; every later failure
//   preserves that record (never removed, never retried here), so the login's
//   refresh token stays leased until the account recovery settles it.
// - An unchanged login is re-acknowledged to the switcher for 120 s after one
//   verification read and writes no record.
// - Either way the verification read's usage is handed back as the account's
//   quota observation, so the pass does not read the quota again.
// Not guaranteed: that the desktop login is still the same after the
// acknowledgement; the switcher's own checks cover that.
//
// Main thread only; the controller is reached through the host lock after
// every suspension and dropped before the next one.

#include "AccountController/core/ControllerRecords.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/transport/ZudoRerazUsage.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tessory::app {

class ZudoRerazTransporting;

// The account the pass goes on with, and the reading that proved it.
struct DesktopGrantSyncResult {
    ZudoRerazAccount account;
    std::optional<ZudoRerazQuotaObservation> observation;
};

// What the synchronisation asks of the controller; each member is the
// controller's operation of the same name. The admission and snapshot reads
// first ensure that no other instance of this application may change the
// host (DesktopSwitchError(busy) otherwise).
class DesktopGrantSyncHost {
public:
    virtual ~DesktopGrantSyncHost() = default;

    virtual bool enabled() const = 0;
    virtual const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports() const = 0;
    virtual const std::map<SeatID, std::uint64_t>& accountEpochs() const = 0;
    virtual bool isDesktopDelegated(const ZudoRerazAccount& account) = 0;
    virtual storage::DesktopCurrentAccessAdmission currentAccessHandoffAdmission() = 0;
    virtual std::optional<storage::DesktopCurrentAccessSnapshot> currentAccessHandoffSnapshot() = 0;
    virtual std::vector<ZudoRerazPendingImport> protectedPendingRecords() = 0;
    virtual std::string recordsGeneration(const std::vector<ZudoRerazPendingImport>& records) = 0;
    virtual bool leasedGroupsContainingRefresh430(const std::string& refreshToken) const = 0;
    virtual std::map<std::string, std::string> recoveryReferences430(const std::vector<ZudoRerazAccount>& accounts) = 0;
    virtual void persistRecovery430(ZudoRerazPendingImport& record) = 0;
    virtual void validateRecovery430(const ZudoRerazPendingImport& record,
                                     const ChatGPTAuthorizationUpdateAdmission& admission,
                                     std::stop_token cancellation) = 0;
    virtual void recordAccess430(ZudoRerazPendingImport& record) = 0;
    virtual void commitRecovery430(ZudoRerazPendingImport& record, const ChatGPTAuthorizationUpdateAdmission& admission,
                                   std::stop_token cancellation) = 0;
    // Keeps the failed record as it stands; never fails.
    virtual void preserveFailure430(ZudoRerazPendingImport& record, std::stop_token cancellation) = 0;
    virtual void acknowledgeSyncedHost430(const ZudoRerazPendingImport& record, const ZudoRerazAccount& account,
                                          const storage::DesktopCurrentAccessAdmission& admission,
                                          const storage::DesktopCurrentAccessSnapshot& snapshot,
                                          platform::WallTime verifiedAt, platform::WallTime validUntil) = 0;
    virtual std::string replacementOwner() const = 0;
    virtual std::string updateNamespace() const = 0;
    virtual platform::WallTime now() const = 0;
};

// The controller while it lives; nothing once it is gone.
using DesktopGrantSyncHostLock = std::function<std::shared_ptr<DesktopGrantSyncHost>()>;

// Gives (account, none) when there is nothing to do, (account, reading) after
// a re-acknowledgement, or (proposed, reading) after a take-over. Fails with
// ZudoRerazError (desktopRefreshPending, cancelled, secureStorage), a
// DesktopSwitchError, or the error of the transport, store or record step
// that failed.
platform::Task<DesktopGrantSyncResult> synchronizeDesktopGrant(DesktopGrantSyncHostLock lock,
                                                               std::shared_ptr<ZudoRerazTransporting> transport,
                                                               ZudoRerazAccount account);

} // namespace tessory::app
