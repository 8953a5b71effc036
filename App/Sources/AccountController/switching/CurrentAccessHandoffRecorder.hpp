#pragma once
// Keeping a switch's protection record in step with the switcher's
// current-access handoff: what the controller answers at each checkpoint,
// before a login reaches the host, and when the stopped application's login
// is retained; and the read-back of the record once the handoff returned.
//
// Every answer re-reads the controller: the record must still be the
// controller's, valid, and for this handoff's host. A refusal throws
// ZudoRerazError(cancelled) when the controller moved, DesktopSwitchError
// (conflict) when the host or the snapshot differs, and the errors of the
// recovery services unchanged. The stopped source is captured once per
// switch. The read-back accepts only a stored record equal to the
// controller's, in stage active, for this operation and host
// (ZudoRerazError(secureStorage) otherwise).
//
// Main thread only; nothing here suspends.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"
#include "AccountController/switching/CurrentAccessSwitchContext.hpp"
#include "TessoryAppStorageRuntime/switcher/host/DesktopHostTransferPurpose.hpp"

#include <functional>
#include <vector>

namespace tessory::app {

struct HandoffRecorderServices {
    // Validates the record with no admission and the pointer not written.
    std::function<void(const ZudoRerazPendingImport&)> validateRecovery;
    // Validates the record's access proof for a handoff.
    std::function<void(const ZudoRerazPendingImport&)> validateAccessTime;
    // Stores the record durably (and as the controller's pending import).
    std::function<void(ZudoRerazPendingImport&)> persistRecovery;
    std::function<void(const std::vector<ZudoRerazAccount>&, const std::vector<storage::DesktopLoginGrant>&)>
        revokeLocalOwnedFamilies;
    std::function<void(const ZudoRerazPendingImport&)> restoreStoppedSourceAccount;
    // The switch task was cancelled.
    std::function<bool()> taskCancelled;
    std::function<platform::WallTime()> now;
};

struct HandoffRecorderScope {
    const PublicationFields& publication;
    const SavedAccountFields& saved;
    const ImportLedgerFields& ledger;
    const UpdateGateFields& updateGate;
};

void authorizeHandoffCheckpoint(const HandoffRecorderServices& services, HandoffRecorderScope scope,
                                CurrentAccessSwitch& context,
                                const std::optional<storage::DesktopCurrentAccessSnapshot>& snapshot,
                                storage::DesktopCurrentAccessCheckpoint checkpoint);

void authorizeHandoffTransfer(const HandoffRecorderServices& services, HandoffRecorderScope scope,
                              const CurrentAccessSwitch& context, const storage::DesktopHostTransferPurpose& purpose,
                              const std::vector<storage::DesktopLoginGrant>& hostGrants);

void preserveStoppedSource(const HandoffRecorderServices& services, HandoffRecorderScope scope,
                           CurrentAccessSwitch& context, const std::optional<storage::DesktopLoginGrant>& grant,
                           const std::optional<platform::WallTime>& refreshTime);

// `stored` is what the import store holds now.
void checkHandoffReadBack(const std::vector<ZudoRerazPendingImport>& stored, const ImportLedgerFields& ledger,
                          const CurrentAccessSwitch& context, const storage::DesktopCurrentAccessSnapshot& snapshot);

} // namespace tessory::app
