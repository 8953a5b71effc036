// The facade's rebind of a saved account to a fresh browser sign-in of the
// same identity, and the reconciliation of a rebind interrupted at its commit.
// The decisions live in rebind/.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/ZudoRerazAccountControllerTasks.hpp"
#include "AccountController/core/CachedCLIImportFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"

#include "AccountController/rebind/RebindDecisions.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazTokenClaims.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/signin/ZudoRerazOAuthAuthorizer.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/accounts/ZudoRerazReadFailure.hpp"
#include "CodexAccounts/transport/ZudoRerazTransport.hpp"
#include "TessoryAppStorageRuntime/diagnostics/ProductDiagnostics.hpp"

namespace tessory::app {

// The identity-only card facts (defined with the display cache).
boundary::CodexAccountFacts identityFacts(const ZudoRerazAccount& account);

namespace {

using Phase = ZudoRerazSurfaceState::Phase;

bool isIdentityMismatch(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ZudoRerazError& failure) {
        return failure.errorCase() == ZudoRerazError::Case::identityMismatch;
    } catch (...) {
        return false;
    }
}

std::optional<std::int64_t> readFailureStatus(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ZudoRerazReadFailure& failure) {
        return failure.statusCode;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

bool ZudoRerazAccountController::isUnresolvedRebind(const ZudoRerazPendingImport& record) const {
    return app::isUnresolvedRebind(record, fields_.ledger.nondurableImports);
}

bool ZudoRerazAccountController::hasUnresolvedRebind() const {
    for (const auto& [id, record] : fields_.ledger.pendingImports)
        if (isUnresolvedRebind(record)) return true;
    return false;
}

bool ZudoRerazAccountController::rebindAccount(const SeatID& seatID) {
    auto& state = fields_.publication.state;
    auto& operations = fields_.operations;
    auto& ledger = fields_.ledger;
    if (operations.rebindSeatID == seatID) return true;

    const auto& maintenance = fields_.cachedCLIImport;
    if (maintenance.cachedFailureMaintenanceRunning || maintenance.cachedFailureRemoval) {
        publishCachedFailureAvailability();
        state.notice = state.accountMaintenanceBlockReason;
        if (fields_.publication.enabled) deliverState();
        return false;
    }

    if (!gate_.admits(GatedOperation::rebind) || !loadPendingImports()) return false;
    const auto current = fields_.saved.accounts.find(seatID);
    if (current == fields_.saved.accounts.end()) return false;
    const auto saved = current->second;

    std::optional<RebindContext> context;
    try {
        if (!dependencies_.importStore->deletionIntents().empty())
            throw ZudoRerazError(ZudoRerazError::Case::secureStorage);
        if (protectedPendingRecords().size() > kMaximumRecordsBesideRebind)
            throw ZudoRerazError(ZudoRerazError::Case::secureStorage);
        const auto stored = storedAccount(dependencies_.store->load().accounts, seatID);
        if (!stored || !ZudoRerazProtectedValue::same(*stored, saved))
            throw ZudoRerazError(ZudoRerazError::Case::secureStorage);
        revokeLocalOwnedFamilies({saved}, {});
        auto queue = foundation::AccountQueueSettingsRepository(dependencies_.queueStorage).load();
        const auto operationID = platform::Uuid::random();
        const auto epoch = fields_.saved.accountEpochs.contains(seatID) ? fields_.saved.accountEpochs.at(seatID) : 0;
        context = RebindContext{
            .operationID = operationID,
            .original = {.seatID = seatID,
                         .generation = platform::Uuid::random(),
                         .namespace_ = updateNamespace(),
                         .epoch = epoch,
                         .saved = saved},
            .source = {.owner = replacementOwner(),
                       .channel = replacementOwner(),
                       .namespace_ = updateNamespace(),
                       .operationID = operationID},
            .queue = std::move(queue),
        };
        validateLocalRebindSource(context->source, saved, std::nullopt);
    } catch (...) {
        state.notice = std::string(kRebindUnavailableNotice);
        publish(false);
        return false;
    }

    operations.authGeneration = context->original.generation;
    operations.rebindSeatID = seatID;
    ledger.importCancellationRequested = false;
    clearBindingReadObservation(seatID);
    state.phase = Phase::authorizing;
    state.authorizationUpdateSeatID = seatID;
    state.notice = std::string(kRebindSignInNotice);
    publish(false);
    operations.authTask =
        platform::spawnDetached(*dependencies_.runtime, Tasks::rebindTask(weak_from_this(), std::move(*context)));
    return true;
}

void ZudoRerazAccountController::validateOriginal(const RebindContext& context, const std::stop_token& task) {
    const auto& original = context.original;
    const auto memory = fields_.saved.accounts.find(original.seatID);
    const auto epoch = fields_.saved.accountEpochs.find(original.seatID);
    app::validateOriginal(
        original,
        {
            .taskCancelled = task.stop_requested(),
            .enabled = fields_.publication.enabled,
            .updateInstallationLocked = fields_.updateGate.updateInstallationLocked,
            .importCancellationRequested = fields_.ledger.importCancellationRequested,
            .rebindSeatID = fields_.operations.rebindSeatID,
            .authGeneration = fields_.operations.authGeneration,
            .namespace_ = updateNamespace(),
            .epoch = epoch == fields_.saved.accountEpochs.end() ? 0 : epoch->second,
            .inMemory = memory == fields_.saved.accounts.end() ? std::nullopt : std::optional(memory->second),
            .loadAccounts = [this] { return dependencies_.store->load().accounts; },
            .deletionIntentsEmpty = [this] { return dependencies_.importStore->deletionIntents().empty(); },
            .validateSource =
                [this, &context] { validateLocalRebindSource(context.source, context.original.saved, std::nullopt); },
        });
}

platform::Task<void> ZudoRerazAccountController::Tasks::rebindTask(std::weak_ptr<ZudoRerazAccountController> controller,
                                                            RebindContext context) {
    const auto stop = co_await platform::currentStopToken();
    std::shared_ptr<ZudoRerazTransporting> transport;
    std::shared_ptr<ZudoRerazOAuthAuthorizing> oauth;
    std::function<bool(const std::string&)> open;
    std::optional<storage::DiagnosticScope> rebindScope;
    std::optional<storage::DiagnosticScope> oauthScope;
    {
        const auto self = controller.lock();
        if (!self) co_return;
        const auto& dependencies = self->dependencies_;
        transport = dependencies.transport;
        oauth = dependencies.oauth;
        open = dependencies.openAuthorization;
        rebindScope.emplace(dependencies.diagnostics->scope(storage::DiagnosticModule::accounts,
                                                            storage::DiagnosticOperation::rebind,
                                                            storage::DiagnosticSource::user));
        oauthScope.emplace(dependencies.diagnostics->scope(
            storage::DiagnosticModule::accounts, storage::DiagnosticOperation::oauth, storage::DiagnosticSource::none));
    }
    const auto& original = context.original;
    std::optional<ZudoRerazPendingImport> durable;
    std::optional<std::string> displayName;
    std::optional<std::string> serviceName;
    std::optional<ZudoRerazAccessIdentityProof> proof;
    std::optional<ZudoRerazAccount> proposed;
    std::exception_ptr error;

    try {
        auto work = platform::onWorker(
            [transport, oauth, open](std::stop_token token) { return oauth->authorize(*transport, open, token); });
        proposed = co_await work;
        oauthScope->finish(storage::DiagnosticOutcome::succeeded);
    } catch (...) {
        error = std::current_exception();
        const auto failure = ZudoRerazTransport::diagnosticFailure(error);
        oauthScope->finish(failure == storage::DiagnosticFailure::cancelled ? storage::DiagnosticOutcome::cancelled
                                                                            : storage::DiagnosticOutcome::failed,
                           failure, std::nullopt, readFailureStatus(error));
    }

    if (!error) {
        try {
            {
                const auto self = controller.lock();
                if (!self) co_return;
                self->validateOriginal(context, stop);
                if (proposed->userID != original.saved.userID || proposed->accountID != original.saved.accountID)
                    throw ZudoRerazError(ZudoRerazError::Case::identityMismatch);
                self->checkCurrentAccessOwnership(*proposed);
                proposed->queueBindingID = platform::Uuid::random();
                proposed->requiresGrantVerification = true;
                proposed->desktopOwnershipBindingID.reset();
                self->fields_.publication.state.phase = Phase::importing;
                self->fields_.publication.state.notice = std::string(kRebindVerifyingNotice);
                self->publish(false);
            }
            auto work2 = platform::onWorker([transport, account = *proposed](std::stop_token token) {
                return transport->verifyCurrentAccess(account, token);
            });
            proof = co_await work2;
            {
                const auto self = controller.lock();
                if (!self) co_return;
                self->validateOriginal(context, stop);
                if (!(proof->account().loginGrant() == proposed->loginGrant()))
                    throw ZudoRerazError(ZudoRerazError::Case::identityMismatch);
            }
            std::exception_ptr profileError;
            std::optional<std::string> profile;
            try {
                auto work3 = platform::onWorker([transport, account = *proposed](std::stop_token token) {
                    return transport->profileName(account, token);
                });
                profile = co_await work3;
            } catch (...) {
                profileError = std::current_exception();
            }
            // Only a profile of another identity ends the rebind; any other
            // failure leaves the name to the tokens.
            if (profileError && isIdentityMismatch(profileError)) std::rethrow_exception(profileError);
            if (!profileError) serviceName = ZudoRerazTokenClaims::cleanProfileName(profile);

            const auto self = controller.lock();
            if (!self) co_return;
            self->validateOriginal(context, stop);
            displayName = rebindDisplayName(serviceName, *proposed, original.saved);
            proposed->name = displayName;

            auto record = self->makeLocalRebindRecovery(original.saved, *proposed, context.source);
            const auto reread = foundation::AccountQueueSettingsRepository(self->dependencies_.queueStorage).load();
            if (record.recovery430) record.recovery430->queueRebind = rebindQueueChange(context, reread, *proposed);
            self->validateOriginal(context, stop);
            self->persistRecovery430(record, nullptr);
            durable = std::move(record);

            auto& state = self->fields_.publication.state;
            self->fields_.ledger.activeImportIDs.insert(context.operationID);
            state.phase = Phase::importing;
            state.notice = std::string(kRebindSavingNotice);
            self->publish(false);

            self->validateOriginal(context, stop);
            self->validateRecovery430(*durable, std::nullopt, false);
            self->recordAccess430(*durable, nullptr, std::nullopt);
            self->commitRecovery430(*durable, std::nullopt, nullptr);
        } catch (...) {
            error = std::current_exception();
        }
    }

    const auto self = controller.lock();
    if (!self) co_return;
    auto& fields = self->fields_;
    auto& state = fields.publication.state;
    const auto& seat = original.seatID;
    if (!error) {
        fields.saved.facts[seat] = self->recordUsage(proof->usage(), *proposed, true, true, displayName);
        if (serviceName) self->recordProfile(*serviceName, *proposed);
        state.verifiedSeatIDs.insert(seat);
        fields.saved.needsReauthorization.erase(seat);
        state.accountErrors.erase(seat);
        state.connectionFailedSeatIDs.erase(seat);
        state.rebindSuggestedSeatIDs.erase(seat);
        self->clearDesktopConfirmation();
        rebindScope->finish(storage::DiagnosticOutcome::succeeded);
        state.notice = std::string(kRebindCompletedNotice);
    } else {
        rebindScope->finish(stop.stop_requested() ? storage::DiagnosticOutcome::cancelled
                                                  : storage::DiagnosticOutcome::unknown,
                            ZudoRerazTransport::diagnosticFailure(error));
        if (durable) {
            self->preserveFailure430(*durable, nullptr);
            state.notice = self->authorizationFailureNotice(*durable, error);
        } else {
            state.notice = rebindFailureNotice(error, stop.stop_requested());
        }
    }

    fields.ledger.activeImportIDs.erase(context.operationID);
    if (fields.operations.authGeneration == original.generation) {
        fields.operations.authTask.reset();
        fields.operations.rebindSeatID.reset();
        state.phase = Phase::idle;
        state.authorizationUpdateSeatID.reset();
        fields.ledger.importCancellationRequested = false;
        self->publish(false);
    }
    // Closes a scope nothing finished; a finished scope keeps its outcome.
    rebindScope->finish(storage::DiagnosticOutcome::unknown);
}

void ZudoRerazAccountController::reconcileRebindResult(const SeatID& seatID) {
    auto& state = fields_.publication.state;
    if (!gate_.admits(GatedOperation::rebindReconcile)) return;

    std::optional<ZudoRerazPendingImport> found;
    for (const auto& [id, record] : fields_.ledger.pendingImports) {
        bool sameSeat = false;
        try {
            sameSeat = record.candidate.seatID() == seatID;
        } catch (...) {}
        if (sameSeat && isUnresolvedRebind(record)) {
            found = record;
            break;
        }
    }
    if (!found || !found->recovery430) return;
    auto record = std::move(*found);

    try {
        using Mode = ZudoRerazRecovery430::Mode;
        std::optional<ChatGPTAuthorizationUpdateAdmission> admission;
        if (record.recovery430->mode == Mode::targetedOAuthRebind)
            admission = dependencies_.desktop->authorizationUpdateAdmission(replacementOwner());
        validateRebindSource(record, admission);
        const auto stored = storedAccount(dependencies_.store->load().accounts, seatID);
        const auto outcome = reconcileRebind(record, stored, dependencies_.importStore->deletionIntents().empty(),
                                             fields_.ledger.nondurableImports.contains(record.id));
        if (outcome == RebindReconciliation::notApplied) {
            markRebindNotApplied(record);
            persistRecovery430(record, nullptr);
            state.notice = std::string(kRebindNotAppliedNotice);
        } else {
            finishRebindQueue(record, admission, false);
            markRebindApplied(record, dependencies_.now());
            persistRecovery430(record, nullptr);
            const auto& proposed = record.recovery430->proposed;
            fields_.saved.accounts[seatID] = proposed;
            fields_.saved.facts[seatID] = identityFacts(proposed);
            state.notice = std::string(kRebindAppliedNotice);
        }
    } catch (...) {
        state.notice = std::string(kRebindStillUnconfirmedNotice);
    }
    publish(false);
}

} // namespace tessory::app
