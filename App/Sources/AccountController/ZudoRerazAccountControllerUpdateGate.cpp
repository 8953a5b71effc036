// The stop control and the update-installation gate: what the facade gathers
// for their decisions and how it carries them out.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/core/CachedCLIImportFields.hpp"
#include "AccountController/core/DesktopFields.hpp"
#include "AccountController/core/DiscoveryFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"
#include "AccountController/core/ControllerPreferenceKeys.hpp"

#include "AccountController/updategate/CancelDecisions.hpp"
#include "AccountController/updategate/ImportCancellation.hpp"
#include "AccountController/updategate/UpdateInstallationGate.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/readers/CodexCLIAccountMetadataReading.hpp"
#include "CodexAccounts/signin/ZudoRerazOAuthAuthorizer.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

#include <string_view>

namespace tessory::app {

namespace {

// Requests stop and keeps the handle: the task clears it when it ends.
void cancelTask(const ControllerTask& task) {
    if (task) task->cancel();
}

} // namespace

void ZudoRerazAccountController::cancelAdd() {
    auto& state = fields_.publication.state;
    auto& operations = fields_.operations;
    auto& ledger = fields_.ledger;
    auto& desktop = fields_.desktop;

    const CancelBranch branch = cancelBranch({
        .appLaunchInProgress = state.appLaunchInProgress,
        .rebinding = operations.rebindSeatID.has_value(),
        .phase = state.phase,
        .desktopTaskPresent = operations.desktopTask.has_value(),
        .ownedPreparationPresent = desktop.ownedPreparationImportID.has_value(),
        .ownedReplacementPresent = desktop.ownedReplacementOperation.has_value(),
        .activeImportsPresent = !ledger.activeImportIDs.empty(),
    });

    if (branch == CancelBranch::endLaunchWait) {
        // Only the wait ends: the queued click and the import form stay.
        cancelTask(operations.desktopTask);
        state.notice = cancelNotice(branch);
        publish(false);
        return;
    }

    retirePendingManualSwitch();
    ledger.importCandidates.clear();

    const auto cancelSignIn = [&] {
        cancelTask(operations.authTask);
        dependencies_.oauth->cancel();
        if (operations.loopback) operations.loopback->cancel();
    };

    switch (branch) {
    case CancelBranch::rebindSignIn:
        ledger.importCancellationRequested = true;
        cancelSignIn();
        state.notice = cancelNotice(branch);
        publish(false);
        return;

    case CancelBranch::addOrImport:
    case CancelBranch::desktopSwitch: {
        auto& cached = fields_.cachedCLIImport;
        const auto context = cached.cachedCLIImportContexts.find(fields_.discovery.discoveryAttempt);
        if (context != cached.cachedCLIImportContexts.end()) {
            // The automatic import does not offer this login again.
            cached.cachedCLICancelledCandidate = context->second.candidate;
            cancelTask(operations.discoveryTask);
        }
        ledger.importCancellationRequested = true;

        std::optional<platform::Uuid> replacementID;
        if (desktop.ownedReplacementOperation) replacementID = desktop.ownedReplacementOperation->id;
        const auto writes = cancelledRecordWrites(ledger.activeImportIDs, replacementID, ledger.pendingImports);
        const bool handsOffAccess = activeImportHandsOffAccess(ledger.activeImportIDs, ledger.pendingImports);
        markRecordsCancelled(
            ledger, writes,
            {
                .persistRecovery430 = [this](ZudoRerazPendingImport& record) { persistRecovery430(record, nullptr); },
                .persistImport = [this](const ZudoRerazPendingImport& record) { persistImport(record); },
            });

        if (branch == CancelBranch::desktopSwitch || handsOffAccess) cancelTask(operations.desktopTask);

        if (desktop.ownedReplacementOperation) {
            try {
                dependencies_.desktop->ensureExclusiveHostMutation();
                dependencies_.desktop->revokeHeldReplacement(*desktop.ownedReplacementOperation);
            } catch (...) {
                // The switcher keeps its replacement; its recovery settles it later.
            }
        }
        state.notice = cancelNotice(branch);
        publish(true);
        return;
    }

    case CancelBranch::plainSignIn:
    case CancelBranch::endLaunchWait: break;
    }

    operations.attempt = platform::Uuid::random();
    cancelSignIn();
    const PlainSignInStop stop = plainSignInStop(state.phase, operations.authTask.has_value());
    if (stop.phase) state.phase = *stop.phase;
    if (stop.notice) state.notice = *stop.notice;
    publish(true);
}

void ZudoRerazAccountController::clearDesktopConfirmation() {
    fields_.desktop.desktopConfirmation.reset();
    fields_.publication.state.desktopConfirmation.reset();
    dependencies_.preferences->removeObject(kConfirmationKey);
}

bool ZudoRerazAccountController::desktopUpdateRecoveryHeld() const {
    return app::desktopUpdateRecoveryHeld(
        fields_.desktop.explicitDesktopRecoveryNeedsProof, fields_.publication.state.desktopRecoveryAvailable,
        {
            .switcherHoldsRecovery = [this] { return dependencies_.desktop->hasRecovery(); },
            .replacementOperationStored =
                [this] { return dependencies_.preferences->object(kReplacementOperationKey).has_value(); },
        });
}

bool ZudoRerazAccountController::updateAccountRecoveryHeld() const {
    return app::updateAccountRecoveryHeld(
        fields_.ledger.deletionInProgress, [this] { return desktopUpdateRecoveryHeld(); },
        [this] { return dependencies_.importStore->deletionIntents().size(); });
}

UpdateGateFacts ZudoRerazAccountController::updateGateFacts() const {
    const auto& state = fields_.publication.state;
    const auto& operations = fields_.operations;
    const auto& ledger = fields_.ledger;
    // Asked once: the bridge reads the switcher's journals for it.
    const bool desktopHeld = desktopUpdateRecoveryHeld();
    return {
        .reviewingUpdateAccountRecovery = fields_.updateGate.reviewingUpdateAccountRecovery,
        .preparingRefresh = operations.preparingRefresh,
        .refreshTaskRunning = operations.refreshTask.has_value(),
        .importFormPresented = ledger.importFormPresented,
        .configurationSelectionPresented = ledger.configurationSelectionPresented,
        .authTaskRunning = operations.authTask.has_value(),
        .desktopUpdateRecoveryHeld = desktopHeld,
        .deletionInProgress = ledger.deletionInProgress,
        .desktopTaskRunning = operations.desktopTask.has_value(),
        .discoveryTaskRunning = operations.discoveryTask.has_value(),
        .enabled = fields_.publication.enabled,
        .restored = fields_.saved.restored,
        .phaseIdle = state.phase == ZudoRerazSurfaceState::Phase::idle,
        .appLaunchInProgress = state.appLaunchInProgress,
        .reviewingAccountRecovery = state.reviewingAccountRecovery,
        .updateAccountRecoveryHeld = app::updateAccountRecoveryHeld(
            ledger.deletionInProgress, [desktopHeld] { return desktopHeld; },
            [this] { return dependencies_.importStore->deletionIntents().size(); }),
    };
}

std::optional<std::string> ZudoRerazAccountController::updateInstallationBlockReason() const {
    return app::updateInstallationBlockReason(updateGateFacts());
}

bool ZudoRerazAccountController::acquireUpdateInstallationLease() {
    if (updateInstallationLeaseRefused(updateGateFacts())) return false;
    fields_.updateGate.updateInstallationLocked = true;
    retirePendingManualSwitch();
    updateCLIDisplayMatch(true);
    const auto& reader = dependencies_.cliMetadataReader;
    if (reader && reader->usesSharedLocalDisplay()) invalidateOfficialCLIObservation(false);
    stopGUIDisplayObservation();
    return true;
}

void ZudoRerazAccountController::releaseUpdateInstallationLease() {
    fields_.updateGate.updateInstallationLocked = false;
    updateCLIDisplayMatch(true);
    if (fields_.publication.enabled) startGUIDisplayObservationIfNeeded();
}

void ZudoRerazAccountController::clearExplicitDesktopRecoveryAfterSettlement() {
    auto& desktop = fields_.desktop;
    if (!desktop.explicitDesktopRecoveryNeedsProof || dependencies_.desktop->hasRecovery()) return;
    desktop.explicitDesktopRecoveryNeedsProof = false;
    fields_.publication.state.desktopRecoveryAvailable = false;
}

void ZudoRerazAccountController::retirePendingManualSwitch() {
    auto& desktop = fields_.desktop;
    desktop.pendingSwitchClick.reset();
    desktop.queuedDesktopClick.reset();
    fields_.publication.state.manualSwitchTargetSeatID = desktop.activeSwitchSeatID;
}

} // namespace tessory::app
