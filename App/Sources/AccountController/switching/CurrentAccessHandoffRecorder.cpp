#include "AccountController/switching/CurrentAccessHandoffRecorder.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

[[noreturn]] void cancelled() { throw ZudoRerazError(ZudoRerazError::Case::cancelled); }
[[noreturn]] void conflictCurrentAccessHandoffRecorder() { throw storage::DesktopSwitchError(storage::DesktopSwitchError::Case::conflict); }

ZudoRerazPendingImport controllerRecord(const ImportLedgerFields& ledger, const platform::Uuid& id) {
    const auto found = ledger.pendingImports.find(id);
    if (found == ledger.pendingImports.end()) cancelled();
    return found->second;
}

const storage::DesktopReplacementOperation& operationOf(const CurrentAccessSwitch& context) {
    return context.inputs.value().operation;
}

} // namespace

void authorizeHandoffCheckpoint(const HandoffRecorderServices& services, HandoffRecorderScope scope,
                                CurrentAccessSwitch& context,
                                const std::optional<storage::DesktopCurrentAccessSnapshot>& snapshot,
                                storage::DesktopCurrentAccessCheckpoint checkpoint) {
    auto record = controllerRecord(scope.ledger, context.operationID);
    services.validateRecovery(record);
    services.validateAccessTime(record);
    const std::string& descriptor = context.admission.value().descriptor;
    if (!record.recovery430 || record.recovery430->hostDescriptor != descriptor) conflictCurrentAccessHandoffRecorder();
    if (snapshot && !snapshotMatches(*snapshot, operationOf(context), descriptor)) conflictCurrentAccessHandoffRecorder();
    if (!applyHandoffCheckpoint(*record.recovery430, checkpoint, snapshot)) return;
    services.persistRecovery(record);
    context.latestStored = record;
}

void authorizeHandoffTransfer(const HandoffRecorderServices& services, HandoffRecorderScope scope,
                              const CurrentAccessSwitch& context, const storage::DesktopHostTransferPurpose& purpose,
                              const std::vector<storage::DesktopLoginGrant>& hostGrants) {
    if (purpose != storage::DesktopHostTransferPurpose::currentAccessHandoff(context.operationID) ||
        !scope.publication.enabled || scope.ledger.importCancellationRequested ||
        scope.updateGate.updateInstallationLocked || !scope.ledger.activeImportIDs.contains(context.operationID) ||
        !scope.ledger.pendingImportsLoaded)
        cancelled();
    if (services.taskCancelled()) throw platform::CancellationError();
    services.revokeLocalOwnedFamilies({context.target.value()}, hostGrants);
}

void preserveStoppedSource(const HandoffRecorderServices& services, HandoffRecorderScope scope,
                           CurrentAccessSwitch& context, const std::optional<storage::DesktopLoginGrant>& grant,
                           const std::optional<platform::WallTime>& refreshTime) {
    auto record = controllerRecord(scope.ledger, context.operationID);
    if (record.recovery430 && record.recovery430->stoppedSourceCaptured == true) cancelled();
    services.validateRecovery(record);
    if (!record.recovery430) cancelled();
    auto& recovery = *record.recovery430;

    if (const auto& source = context.source) {
        const SeatID seat = source->seatID();
        const auto epoch = scope.saved.accountEpochs.find(seat);
        const std::uint64_t currentEpoch = epoch == scope.saved.accountEpochs.end() ? 0 : epoch->second;
        const auto saved = scope.saved.accounts.find(seat);
        if (!grant || !context.sourceEpoch || currentEpoch != *context.sourceEpoch ||
            saved == scope.saved.accounts.end() || !ZudoRerazProtectedValue::same(saved->second, *source) ||
            !source->queueBindingID || scope.ledger.erasedBindingIDs.contains(*source->queueBindingID))
            cancelled();
        recovery.retainedHostGroup = retainedHostAccount(*source, *grant, refreshTime, services.now());
        if (context.admission.value().grant == grant) recovery.retainedHostExpected = *source;
    }
    recovery.stoppedSourceCaptured = true;
    services.persistRecovery(record);
    context.latestStored = record;
    services.restoreStoppedSourceAccount(record);
}

void checkHandoffReadBack(const std::vector<ZudoRerazPendingImport>& stored, const ImportLedgerFields& ledger,
                          const CurrentAccessSwitch& context, const storage::DesktopCurrentAccessSnapshot& snapshot) {
    const auto secureStorage = [] { throw ZudoRerazError(ZudoRerazError::Case::secureStorage); };
    const auto record = std::ranges::find(stored, context.operationID, &ZudoRerazPendingImport::id);
    const auto held = ledger.pendingImports.find(context.operationID);
    if (record == stored.end() || held == ledger.pendingImports.end()) secureStorage();
    if (!ZudoRerazProtectedValue::same(held->second, *record)) secureStorage();
    if (!held->second.recovery430 || held->second.recovery430->stage != ZudoRerazRecovery430::Stage::active)
        secureStorage();
    if (!snapshotMatches(snapshot, operationOf(context), context.admission.value().descriptor)) secureStorage();
}

} // namespace tessory::app
