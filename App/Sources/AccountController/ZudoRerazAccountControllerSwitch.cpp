// The facade's desktop switch outside the switch task: the click entry and
// its two remembered clicks, opening the desktop application, restoring
// stopped sources, the proof of a held replacement and the two accounts of
// a switch. The decisions and steps live in switching/; here they are handed
// the fields and services.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/ZudoRerazAccountControllerTasks.hpp"
#include "AccountController/core/DesktopFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/ScheduledReadFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"

#include "AccountController/switching/DesktopApplicationOpen.hpp"
#include "AccountController/switching/ManualSwitchAccounts.hpp"
#include "AccountController/switching/ReplacementProof.hpp"
#include "AccountController/switching/StoppedSourceRestoration.hpp"
#include "AccountController/switching/SwitchClickDecisions.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

namespace tessory::app {

namespace {

using Phase = ZudoRerazSurfaceState::Phase;

constexpr auto kCatalogRetryDelay = std::chrono::seconds(5);

} // namespace

void ZudoRerazAccountController::switchDesktopAccount(const SeatID& seatID) {
    auto& state = fields_.publication.state;
    auto& desktop = fields_.desktop;
    auto& operations = fields_.operations;
    const auto& ledger = fields_.ledger;
    const auto notify = [&](std::string_view notice, bool maintainingState) {
        state.notice = std::string(notice);
        publish(maintainingState);
    };

    const auto facts = [&] {
        const auto& pending = desktop.pendingSwitchClick;
        return SwitchClickFacts{
            .unresolvedRebind = hasUnresolvedRebind(),
            .configurationSelectionPresented = ledger.configurationSelectionPresented,
            .reviewingUpdateAccountRecovery = fields_.updateGate.reviewingUpdateAccountRecovery,
            .updateInstallationLocked = fields_.updateGate.updateInstallationLocked,
            .enabled = fields_.publication.enabled,
            .importFormPresented = ledger.importFormPresented,
            .desktopTaskRunning = operations.desktopTask.has_value(),
            .desktopTaskCancelled = operations.desktopTask && operations.desktopTask->isCancelled(),
            .activeSwitchSeatID = desktop.activeSwitchSeatID,
            .queuedSeatID =
                desktop.queuedDesktopClick ? std::optional<SeatID>(desktop.queuedDesktopClick->seatID) : std::nullopt,
            .deletionInProgress = ledger.deletionInProgress,
            .seatInRebindRecovery = state.rebindRecoverySeatIDs.contains(seatID),
            .seatSaved = fields_.saved.accounts.contains(seatID),
            .phase = state.phase,
            .refreshTaskRunning = operations.refreshTask.has_value(),
            .pendingClickForSeat = pending && pending->account.seatID() == seatID,
            .appLaunchInProgress = state.appLaunchInProgress,
            .reviewingAccountRecovery = state.reviewingAccountRecovery,
        };
    };

    const auto decision = decideSwitchClick(facts(), seatID);
    if (decision.clearQueuedClick) desktop.queuedDesktopClick.reset();
    switch (decision.action) {
    case SwitchClickAction::refuseUnresolvedRebind: return notify(kRebindUnresolvedNotice, false);
    case SwitchClickAction::ignore: return;
    case SwitchClickAction::refuseUntilInputFinished: return notify(kFinishAccountInputNotice, false);
    case SwitchClickAction::returnToActiveSwitch:
        desktop.queuedDesktopClick.reset();
        state.manualSwitchTargetSeatID = seatID;
        return notify(kPreparingSelectedAccountNotice, false);
    case SwitchClickAction::queueBehindSwitch:
        desktop.queuedDesktopClick =
            DesktopClick{platform::Uuid::random(), seatID, fields_.saved.accounts.at(seatID).queueBindingID,
                         updateNamespace(), dependencies_.monotonicNow()};
        state.manualSwitchTargetSeatID = seatID;
        if (desktop.manualSwitchCanCancel) operations.desktopTask->cancel();
        return notify(kSelectionQueuedNotice, false);
    case SwitchClickAction::waitForRefresh:
        state.manualSwitchTargetSeatID = seatID;
        desktop.pendingSwitchClick = PendingSwitchClick{
            .account = fields_.saved.accounts.at(seatID),
            .namespace_ = updateNamespace(),
            .epoch = fields_.saved.accountEpochs.contains(seatID) ? fields_.saved.accountEpochs.at(seatID) : 0,
            .refresh = operations.refreshGeneration,
            .clickedAt = dependencies_.now(),
            .uptime = dependencies_.monotonicNow(),
        };
        state.notice = std::string(kFinishingRefreshNotice);
        operations.refreshTask->cancel();
        return publish(true);
    case SwitchClickAction::continueToSwitch: break;
    }

    if (!restoreSavedAccountsIfNeeded() || !fields_.saved.restored || !state.loaded)
        return notify(fields_.scheduledReads.storageWaitingNotice, true);
    try {
        restoreStoppedSourceAccounts();
    } catch (...) {
        return notify(kSourceRestorationNotice, true);
    }
    if (!switchMayStartAfterRestoration(facts())) return;
    const auto account = fields_.saved.accounts.find(seatID);
    if (account == fields_.saved.accounts.end()) return;
    bool deletionUnfinished = true;
    try {
        deletionUnfinished = !dependencies_.importStore->deletionIntents().empty();
    } catch (...) {
        // Unknown counts as unfinished: no switch starts without knowing.
    }
    if (deletionUnfinished) return notify(kDeletionUnfinishedNotice, true);

    const ZudoRerazAccount clicked = account->second;
    switchCurrentAccessAccount(clicked, isLegacyReexport(clicked));
}

void ZudoRerazAccountController::finishQueuedDesktopClick(bool safeToContinue) {
    auto& queued = fields_.desktop.queuedDesktopClick;
    if (!queued) return;
    if (safeToContinue) {
        platform::spawnDetached(*dependencies_.runtime, Tasks::replayQueuedDesktopClick(weak_from_this(), *queued));
        return;
    }
    queued.reset();
    fields_.publication.state.notice = std::string(kPreviousOperationUnresolvedNotice);
    publish(false);
}

platform::Task<void>
ZudoRerazAccountController::Tasks::replayQueuedDesktopClick(std::weak_ptr<ZudoRerazAccountController> controller,
                                                     DesktopClick click) {
    const auto self = controller.lock();
    if (!self) co_return;
    auto& queued = self->fields_.desktop.queuedDesktopClick;
    if (!queued || queued->nonce != click.nonce) co_return;
    queued.reset();
    self->resumeQueuedDesktopClick(click);
}

void ZudoRerazAccountController::resumeQueuedDesktopClick(const DesktopClick& click) {
    const auto& ledger = fields_.ledger;
    const auto saved = fields_.saved.accounts.find(click.seatID);
    const QueuedClickReplayFacts facts{
        .enabled = fields_.publication.enabled,
        .switcherHasRecovery = [this] { return dependencies_.desktop->hasRecovery(); },
        .deletionInProgress = ledger.deletionInProgress,
        .importFormPresented = ledger.importFormPresented,
        .configurationSelectionPresented = ledger.configurationSelectionPresented,
        .updateInstallationLocked = fields_.updateGate.updateInstallationLocked,
        .anyTaskRunning = gate_.anyTaskRunning(),
        .seatInRebindRecovery = fields_.publication.state.rebindRecoverySeatIDs.contains(click.seatID),
        .updateNamespace = updateNamespace(),
        .uptime = dependencies_.monotonicNow(),
        .savedBinding = saved == fields_.saved.accounts.end() ? std::nullopt : saved->second.queueBindingID,
    };
    if (queuedClickMayReplay(click, facts)) return switchDesktopAccount(click.seatID);
    fields_.publication.state.notice = std::string(kQueuedClickChangedNotice);
    publish(false);
}

void ZudoRerazAccountController::finishPendingSwitchClick(const platform::Uuid& refresh, bool resultUnknown) {
    auto& desktop = fields_.desktop;
    auto& state = fields_.publication.state;
    if (!desktop.pendingSwitchClick || desktop.pendingSwitchClick->refresh != refresh) return;
    const PendingSwitchClick click = std::move(*desktop.pendingSwitchClick);
    desktop.pendingSwitchClick.reset();
    state.manualSwitchTargetSeatID.reset();
    if (resultUnknown || dependencies_.desktop->hasRecovery()) {
        state.notice = std::string(kPreviousOperationUnresolvedNotice);
        return publish(false);
    }

    const auto& ledger = fields_.ledger;
    const auto& operations = fields_.operations;
    const auto saved = fields_.saved.accounts.find(click.account.seatID());
    const PendingClickEndFacts facts{
        .now = dependencies_.now(),
        .uptime = dependencies_.monotonicNow(),
        .saved = saved == fields_.saved.accounts.end() ? std::nullopt : std::optional(saved->second),
        .enabled = fields_.publication.enabled,
        .updateNamespace = updateNamespace(),
        .refreshGeneration = operations.refreshGeneration,
        .endedRefresh = refresh,
        .refreshTaskRunning = operations.refreshTask.has_value(),
        .phaseIsIdle = state.phase == Phase::idle,
        .appLaunchInProgress = state.appLaunchInProgress,
        .reviewingAccountRecovery = state.reviewingAccountRecovery,
        .importFormPresented = ledger.importFormPresented,
        .configurationSelectionPresented = ledger.configurationSelectionPresented,
        .updateInstallationLocked = fields_.updateGate.updateInstallationLocked,
        .desktopTaskRunning = operations.desktopTask.has_value(),
    };
    switch (decidePendingClickEnd(click, facts)) {
    case PendingClickEnd::replay:
        // The replay's window counts from the user's click, not from now.
        desktop.queuedDesktopClick = DesktopClick{platform::Uuid::random(), click.account.seatID(),
                                                  click.account.queueBindingID, click.namespace_, click.uptime};
        return finishQueuedDesktopClick(true);
    case PendingClickEnd::showChanged: state.notice = std::string(kPendingClickChangedNotice); return publish(true);
    case PendingClickEnd::silent: return;
    }
}

void ZudoRerazAccountController::invalidateAccountCatalogReadiness() {
    fields_.saved.restored = false;
    fields_.publication.state.loaded = false;
    fields_.publication.state.storageRestorationPending = true;
    fields_.scheduledReads.nextStorageAttempt = dependencies_.now() + kCatalogRetryDelay;
}

// ---- opening the desktop application ----

void ZudoRerazAccountController::openDesktopApplication() {
    auto& state = fields_.publication.state;
    if (!gate_.admits(GatedOperation::desktopOpen)) return;
    state.appLaunchInProgress = true;
    state.notice = std::string(kDesktopOpeningNotice);
    publish(false);
    fields_.operations.desktopTask = platform::spawnDetached(*dependencies_.runtime, Tasks::desktopOpenTask(weak_from_this()));
}

platform::Task<void> ZudoRerazAccountController::Tasks::desktopOpenTask(std::weak_ptr<ZudoRerazAccountController> controller) {
    auto self = controller.lock();
    if (!self) co_return;
    const auto desktop = self->dependencies_.desktop;
    auto scope = self->dependencies_.diagnostics->scope(
        storage::DiagnosticModule::accounts, storage::DiagnosticOperation::launchHost, storage::DiagnosticSource::user);

    DesktopOpenReport report;
    if (co_await platform::isCancelled()) {
        report = desktopOpenCancelledBeforeRequest();
    } else {
        self.reset();
        std::exception_ptr error;
        try {
            co_await desktop->openOrReconcile();
        } catch (...) {
            error = std::current_exception();
        }
        const bool cancelled = co_await platform::isCancelled();
        report = error && !cancelled ? desktopOpenFailed(error) : desktopOpenFinished(cancelled);
        // Released while the open ran: nothing of it is left to touch.
        self = controller.lock();
        if (!self) {
            scope.finish(report.outcome, report.failure);
            co_return;
        }
    }
    scope.finish(report.outcome, report.failure);
    auto& state = self->fields_.publication.state;
    state.notice = report.notice;
    state.appLaunchInProgress = false;
    self->fields_.operations.desktopTask.reset();
    self->publish(false);
    scope.finish(storage::DiagnosticOutcome::unknown, storage::DiagnosticFailure::none);
}

// ---- restoring stopped sources ----

std::unique_ptr<StoppedSourceRestorationServices> ZudoRerazAccountController::makeStoppedSourceRestorationServices() {
    return std::make_unique<StoppedSourceRestorationServices>(StoppedSourceRestorationServices{
        .store = *dependencies_.store,
        .importStore = *dependencies_.importStore,
        .owner = replacementOwner(),
        .updateNamespace = [this] { return updateNamespace(); },
        .clearBindingReadObservation = [this](const SeatID& seatID) { clearBindingReadObservation(seatID); },
        .invalidateAccountCatalogReadiness = [this] { invalidateAccountCatalogReadiness(); },
    });
}

void ZudoRerazAccountController::restoreStoppedSourceAccounts() {
    app::restoreStoppedSourceAccounts(*stoppedSourceRestoration_,
                                      {fields_.publication, fields_.saved, fields_.ledger});
}

void ZudoRerazAccountController::restoreStoppedSourceAccount(const ZudoRerazPendingImport& record) {
    app::restoreStoppedSourceAccount(*stoppedSourceRestoration_,
                                     {fields_.publication, fields_.saved, fields_.ledger}, record);
}

// ---- the proof of a held replacement ----

ReplacementHandoff
ZudoRerazAccountController::replacementHandoffProof(const storage::DesktopReplacementOperation& operation) {
    const ReplacementProofFacts facts{
        .pendingImportsLoaded = fields_.ledger.pendingImportsLoaded,
        .restored = fields_.saved.restored,
        .preferences = *dependencies_.preferences,
        .owner = replacementOwner(),
        .accounts = fields_.saved.accounts,
        .delegatedSeats = fields_.desktop.desktopDelegatedSeats,
        .bindingIDs = fields_.desktop.desktopBindingIDs,
        .pendingImports = fields_.ledger.pendingImports,
    };
    return proveReplacementHandoff(facts, operation);
}

std::optional<ZudoRerazPendingImport>
ZudoRerazAccountController::qualifiedReceipt(const storage::DesktopReplacementOperation& operation,
                                             const ReplacementHandoff& handoff) {
    return qualifyReplacementReceipt(fields_.ledger.pendingImports, replacementOwner(), operation, handoff,
                                     [this](const platform::Uuid& id) { protectLocalOwnedUnlink(id); });
}

// ---- the two accounts of a switch ----

std::map<std::string, platform::UserDefaultsValue> ZudoRerazAccountController::manualBindingPreferences() const {
    return app::manualBindingPreferences(*dependencies_.preferences);
}

ManualSwitchAccounts
ZudoRerazAccountController::prepareManualSwitchAccounts(const ZudoRerazAccount& account,
                                                        const storage::DesktopCurrentAccessAdmission& admission,
                                                        std::stop_token cancellation) {
    const ManualSwitchServices services{
        .store = *dependencies_.store,
        .importStore = *dependencies_.importStore,
        .desktop = *dependencies_.desktop,
        .preferences = *dependencies_.preferences,
        .owner = replacementOwner(),
        .updateNamespace = [this] { return updateNamespace(); },
        .protectedPendingRecords = [this] { return protectedPendingRecords(); },
        .invalidateAccountCatalogReadiness = [this] { invalidateAccountCatalogReadiness(); },
        .cancellation = std::move(cancellation),
        .drawBinding = {},
    };
    return app::prepareManualSwitchAccounts(services, ManualSwitchFields::of(fields_), account, admission);
}

} // namespace tessory::app
