// Removing a saved account: the facade gathers the fields and services, the
// removal group (removal/AccountRemoval) carries out the steps.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/core/DesktopFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"

#include "AccountController/importrecovery/AccountGrouping.hpp"
#include "AccountController/removal/AccountRemoval.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/signin/ZudoRerazLoopback.hpp"
#include "CodexAccounts/signin/ZudoRerazOAuthAuthorizer.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"

#include <algorithm>

namespace tessory::app {

std::unique_ptr<AccountRemoval> ZudoRerazAccountController::makeAccountRemoval() {
    return std::make_unique<AccountRemoval>(
        AccountRemovalFields::of(fields_),
        AccountRemovalServices{
            .store = *dependencies_.store,
            .importStore = *dependencies_.importStore,
            .desktop = *dependencies_.desktop,
            .queueStorage = dependencies_.queueStorage,
            .queueUnavailable =
                dynamic_cast<UnavailableAccountQueueSettingsStorage*>(dependencies_.queueStorage.get()) != nullptr,
            .preferences = *dependencies_.preferences,
            .synchronizePreferences = dependencies_.synchronizePreferences,
            .owner = [this] { return replacementOwner(); },
            .namespace_ = [this] { return updateNamespace(); },
            .namedAccounts = [](const ZudoRerazPendingImport& record) { return primaryGroups(record); },
            .candidateSeatID =
                [](const storage::DesktopLoginCandidate& candidate) { return candidateSeatID(candidate); },
            .clearBindingReadObservation = [this](const SeatID& seatID) { clearBindingReadObservation(seatID); },
            .persistDisplayCache = [this] { persistDisplayCache(); },
            .clearDesktopConfirmation = [this] { clearDesktopConfirmation(); },
            .cancelSignIn =
                [this] {
                    auto& operations = fields_.operations;
                    if (operations.authTask) operations.authTask->cancel();
                    if (dependencies_.oauth) dependencies_.oauth->cancel();
                    if (operations.loopback) operations.loopback->cancel();
                },
        });
}

std::optional<std::string> ZudoRerazAccountController::removalBlockReason(const std::optional<SeatID>& seatID) {
    const RemovalGuardFacts facts{
        .configurationSelectionPresented = fields_.ledger.configurationSelectionPresented,
        .updateInstallationLocked = fields_.updateGate.updateInstallationLocked,
        .enabled = fields_.publication.enabled,
        .deletionInProgress = fields_.ledger.deletionInProgress,
        .desktopTaskRunning = fields_.operations.desktopTask.has_value(),
        .ownedPreparationRunning = fields_.desktop.ownedPreparationImportID.has_value(),
        .ownedReplacementRunning = fields_.desktop.ownedReplacementOperation.has_value(),
        .restored = fields_.saved.restored,
        .pendingImportsLoaded = fields_.ledger.pendingImportsLoaded,
    };
    return app::removalBlockReason(
        facts, seatID, [&] { return fields_.saved.accounts.contains(*seatID); },
        [&] {
            const auto intents = dependencies_.importStore->deletionIntents();
            return std::any_of(intents.begin(), intents.end(),
                               [&](const ZudoRerazDeletionIntent& intent) { return intent.seatID() == *seatID; });
        });
}

bool ZudoRerazAccountController::remove(const SeatID& seatID) {
    auto& state = fields_.publication.state;
    if (removalBlockReason(seatID)) {
        deliverState();
        return false;
    }
    auto scope = dependencies_.diagnostics->scope(
        storage::DiagnosticModule::accounts, storage::DiagnosticOperation::remove, storage::DiagnosticSource::user);
    try {
        const auto intent = removal_->recordIntent(seatID);
        finishAccountDeletion(intent);
    } catch (...) {
        scope.finish(storage::DiagnosticOutcome::unknown, storage::DiagnosticFailure::storage);
        state.notice = "账号移除尚未完成，请重试；已保存删除请求，不会恢复旧账号。";
        deliverState();
        return false;
    }
    scope.finish(storage::DiagnosticOutcome::succeeded, storage::DiagnosticFailure::none);
    state.notice = "账号及其在 Tessory 中保存的关联数据已移除。";
    if (dependencies_.cliMetadataReader) observeOfficialCLIAccount();
    publish(true);
    return true;
}

void ZudoRerazAccountController::finishAccountDeletion(const ZudoRerazDeletionIntent& intent) {
    removal_->finishDeletion(intent);
}

} // namespace tessory::app
