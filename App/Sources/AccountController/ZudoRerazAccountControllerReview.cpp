// The facade's account-recovery review and the two hand-off settlements it
// runs. The decisions and steps live in review/; here they are sequenced,
// and the one suspension (the host qualification) is bracketed: the
// controller is held weakly across it, and every gate and the hand-off
// snapshot are read again after it.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/core/ControllerPreferenceKeys.hpp"
#include "AccountController/review/CurrentAccessSettlement.hpp"
#include "AccountController/core/CachedCLIImportFields.hpp"
#include "AccountController/core/DesktopFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"

#include "AccountController/review/ReviewDiagnostics.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

namespace tessory::app {

namespace {

using Checkpoint = UpdateAccountRecoveryCheckpoint;
using Review = UpdateAccountRecoveryReview;
using Phase = ZudoRerazSurfaceState::Phase;

} // namespace

ReviewBusyFacts ZudoRerazAccountController::reviewBusyFacts() const {
    const auto& state = fields_.publication.state;
    const auto& operations = fields_.operations;
    return ReviewBusyFacts{
        .reviewingUpdateAccountRecovery = fields_.updateGate.reviewingUpdateAccountRecovery,
        .updateInstallationLocked = fields_.updateGate.updateInstallationLocked,
        .preparingRefresh = operations.preparingRefresh,
        .importFormPresented = fields_.ledger.importFormPresented,
        .configurationSelectionPresented = fields_.ledger.configurationSelectionPresented,
        .phaseIsIdle = state.phase == Phase::idle,
        .appLaunchInProgress = state.appLaunchInProgress,
        .reviewingAccountRecovery = state.reviewingAccountRecovery,
        .deletionInProgress = fields_.ledger.deletionInProgress,
        .taskRunning = gate_.anyTaskRunning(),
        .activeImports = !fields_.ledger.activeImportIDs.empty(),
        .nondurableImports = !fields_.ledger.nondurableImports.empty(),
        .cachedFailureRemoval = fields_.cachedCLIImport.cachedFailureRemoval.has_value(),
        .cachedFailureMaintenanceRunning = fields_.cachedCLIImport.cachedFailureMaintenanceRunning,
    };
}

ReviewRecheckFacts ZudoRerazAccountController::reviewRecheckFacts() const {
    const auto& state = fields_.publication.state;
    const auto& operations = fields_.operations;
    return ReviewRecheckFacts{
        .enabled = fields_.publication.enabled,
        .restored = fields_.saved.restored,
        .loaded = state.loaded,
        .phaseIsIdle = state.phase == Phase::idle,
        .appLaunchInProgress = state.appLaunchInProgress,
        .updateInstallationLocked = fields_.updateGate.updateInstallationLocked,
        .importFormPresented = fields_.ledger.importFormPresented,
        .configurationSelectionPresented = fields_.ledger.configurationSelectionPresented,
        .deletionInProgress = fields_.ledger.deletionInProgress,
        .preparingRefresh = operations.preparingRefresh,
        .taskRunning = gate_.anyTaskRunning(),
        .activeImports = !fields_.ledger.activeImportIDs.empty(),
    };
}

void ZudoRerazAccountController::markUpdateAccountRecoveryReview(bool reviewing) {
    auto& state = fields_.publication.state;
    fields_.updateGate.reviewingUpdateAccountRecovery = reviewing;
    state.reviewingAccountRecovery = reviewing;
    if (!reviewing) state.recoveryPresenceDiagnostic = dependencies_.desktop->recoveryPresenceDiagnostic();
    if (fields_.publication.onChange) fields_.publication.onChange(state);
}

platform::Task<UpdateAccountRecoveryReview> ZudoRerazAccountController::reviewUpdateAccountRecovery() {
    const std::weak_ptr<ZudoRerazAccountController> weak = weak_from_this();
    const auto diagnostics = dependencies_.diagnostics;
    auto scope = diagnostics->scope(storage::DiagnosticModule::accounts,
                                    storage::DiagnosticOperation::reconcileRecovery, storage::DiagnosticSource::user);
    if (reviewIsBusy(reviewBusyFacts())) {
        finishReviewDiagnostics(*diagnostics, scope, Review::busy(), storage::DiagnosticFailure::busy);
        co_return Review::busy();
    }
    markUpdateAccountRecoveryReview(true);

    Checkpoint checkpoint = Checkpoint::journal;
    Review review = Review::stillHeld(checkpoint);
    auto failure = storage::DiagnosticFailure::sourceChanged;
    try {
        review = co_await runUpdateAccountRecoveryReview(checkpoint);
    } catch (...) {
        failure = reviewFailureClass(std::current_exception());
        review = Review::stillHeld(checkpoint);
    }
    // The controller may have gone while the host was qualified; then there
    // is no state left to close.
    if (const auto self = weak.lock()) markUpdateAccountRecoveryReview(false);
    finishReviewDiagnostics(*diagnostics, scope, review, failure);
    co_return review;
}

platform::Task<UpdateAccountRecoveryReview>
ZudoRerazAccountController::runUpdateAccountRecoveryReview(Checkpoint& checkpoint) {
    const std::weak_ptr<ZudoRerazAccountController> weak = weak_from_this();
    const auto desktop = dependencies_.desktop;
    auto& state = fields_.publication.state;

    std::vector<ZudoRerazDeletionIntent> intents;
    try {
        intents = dependencies_.importStore->deletionIntents();
    } catch (...) {
        co_return Review::storageUnavailable();
    }
    if (!intents.empty()) co_return Review::deletionHeld();
    if (!desktopUpdateRecoveryHeld()) co_return Review::noHold();

    fields_.desktop.explicitDesktopRecoveryNeedsProof = true;
    state.desktopRecoveryAvailable = true;
    desktop->ensureExclusiveHostMutation();
    const auto snapshot = desktop->currentAccessHandoffSnapshot();
    const auto candidate = snapshot
        ? snapshot
        : retentionCandidate(std::nullopt, desktop->hasRecovery(), fields_.desktop.originalRetentionAttempt);

    if (!candidate || candidate->stage != storage::DesktopCurrentAccessSnapshot::Stage::writing)
        co_return settleExistingCompletion(checkpoint, co_await platform::currentStopToken());

    if (desktop->isRunning()) co_return Review::desktopMustQuit();
    if (!fields_.publication.enabled || !fields_.saved.restored || !state.loaded ||
        !fields_.ledger.pendingImportsLoaded)
        co_return Review::storageUnavailable();

    const std::string qualification = desktop->beginReadQualification();
    checkpoint = Checkpoint::hostQualification;
    std::exception_ptr error;
    std::optional<Review> result;
    try {
        co_await desktop->prepareAccessQualification();
        const auto self = weak.lock();
        if (!self) throw platform::CancellationError();
        co_await platform::checkCancellation();

        checkpoint = Checkpoint::stateRecheck;
        if (!reviewStateStillHolds(reviewRecheckFacts())) {
            result = Review::stillHeld(Checkpoint::stateRecheck);
        } else {
            desktop->ensureExclusiveHostMutation();
            if (desktop->currentAccessHandoffSnapshot() != snapshot) {
                result = Review::stillHeld(Checkpoint::stateRecheck);
            } else {
                fields_.desktop.originalRetentionAttempt = candidate;
                const auto kept =
                    settleWritingCurrentAccess(*candidate, checkpoint, co_await platform::currentStopToken());
                checkpoint = Checkpoint::terminalProof;
                if (desktop->hasRecovery()) {
                    result = Review::stillHeld(Checkpoint::terminalProof);
                } else {
                    fields_.desktop.originalRetentionAttempt = std::nullopt;
                    fields_.desktop.explicitDesktopRecoveryNeedsProof = false;
                    state.desktopRecoveryAvailable = false;
                    result = Review::originalRetained(kept);
                }
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    desktop->endReadQualification(qualification);
    if (error) std::rethrow_exception(error);
    co_return *result;
}

UpdateAccountRecoveryReview ZudoRerazAccountController::settleExistingCompletion(Checkpoint& checkpoint,
                                                                                 std::stop_token cancellation) {
    auto& desktop = *dependencies_.desktop;
    checkpoint = Checkpoint::existingCompletion;
    if (!settleCurrentAccessAcknowledgement(std::move(cancellation))) {
        if (!fields_.publication.enabled || !fields_.saved.restored || !fields_.publication.state.loaded ||
            !loadPendingImports())
            return Review::storageUnavailable();
        const auto stored = readStoredReplacementOperation(dependencies_.preferences->object(kReplacementOperationKey));
        switch (stored.kind) {
        case StoredReplacementOperation::Kind::absent:
            if (!settleOrdinaryDesktopOutcomeIfNeeded(false)) return Review::stillHeld(Checkpoint::existingCompletion);
            break;
        case StoredReplacementOperation::Kind::unreadable: return Review::stillHeld(Checkpoint::existingCompletion);
        case StoredReplacementOperation::Kind::operation: {
            const auto& operation = *stored.operation;
            desktop.ensureExclusiveHostMutation();
            const auto snapshot = desktop.replacementSnapshot();
            switch (replacementCompletionChoice(operation, snapshot, !snapshot && desktop.hasRecovery())) {
            case ReplacementCompletionChoice::stillHeld: return Review::stillHeld(Checkpoint::existingCompletion);
            case ReplacementCompletionChoice::completeWithoutSnapshot:
                completeReplacementHandoff(operation, true, std::nullopt);
                break;
            case ReplacementCompletionChoice::completeWithLaunchedSnapshot:
                completeReplacementHandoff(operation, true, snapshot);
                break;
            }
            break;
        }
        }
    }
    if (desktop.hasRecovery()) return Review::stillHeld(Checkpoint::existingCompletion);
    fields_.desktop.explicitDesktopRecoveryNeedsProof = false;
    fields_.publication.state.desktopRecoveryAvailable = false;
    return Review::settled();
}

storage::DesktopRetainedLogin
ZudoRerazAccountController::settleWritingCurrentAccess(const storage::DesktopCurrentAccessSnapshot& snapshot,
                                                       Checkpoint& checkpoint, std::stop_token stop) {
    const CurrentAccessSettlementServices services{
        .desktop = *dependencies_.desktop,
        .store = *dependencies_.store,
        .preferences = *dependencies_.preferences,
        .updateNamespace = [this] { return updateNamespace(); },
        .protectedPendingRecords = [this] { return protectedPendingRecords(); },
        .protectLocalOwnedUnlink = [this](const platform::Uuid& id) { protectLocalOwnedUnlink(id); },
        .recordRefersToOperation = [this](const auto& record,
                                          const auto& scope) { return settlementRecordRefersTo(record, scope); },
        .authorize = [this](auto& scope, const auto& source, const auto& original, const auto& target,
                            bool repeated) { authorizeOriginalRetention(scope, source, original, target, repeated); },
        .finalizeReceipt = [this](auto& scope) { finalizeOriginalRetentionReceipt(scope); },
        .verifyReceipt = [this](auto& scope) { verifyOriginalRetentionReceipt(scope); },
        .stop = std::move(stop),
    };
    return app::settleWritingCurrentAccess(services, gate_.facts(), snapshot, checkpoint);
}

bool ZudoRerazAccountController::settleCurrentAccessAcknowledgement(std::stop_token cancellation) {
    const CurrentAccessAcknowledgementServices services{
        .desktop = *dependencies_.desktop,
        .importStore = *dependencies_.importStore,
        .store = *dependencies_.store,
        .owner = replacementOwner(),
        .namespace_ = updateNamespace(),
        .isCancelled = [cancellation] { return cancellation.stop_requested(); },
    };
    return app::settleCurrentAccessAcknowledgement(services,
                                                   {fields_.ledger, fields_.desktop, fields_.publication.state});
}

} // namespace tessory::app
