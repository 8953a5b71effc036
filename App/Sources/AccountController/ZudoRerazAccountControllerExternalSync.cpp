// Taking over the command line's login of a saved delegated account that was
// refreshed outside this application: the checks, the recorded take-over
// around its one verification read, and the failure record. The decisions
// live in externalsync/; the recovery records' writes and commit are the
// controller's own.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/ZudoRerazAccountControllerTasks.hpp"
#include "AccountController/core/CLIObservationFields.hpp"
#include "AccountController/core/CachedCLIImportFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"

#include "AccountController/core/RefreshDiagnosticMutation.hpp"
#include "AccountController/externalsync/ExternalCurrentSync.hpp"
#include "AccountController/refresh/RefreshPass.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/readers/CodexCLIAccountMetadataReading.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/transport/ZudoRerazIdentityProof.hpp"
#include "CodexAccounts/transport/ZudoRerazTransporting.hpp"
#include "CodexAccounts/transport/ZudoRerazUsage.hpp"

namespace tessory::app {

platform::Task<std::optional<SynchronizedAccount>>
ZudoRerazAccountController::syncExternalCurrentAccount(ZudoRerazAccount account,
                                                       std::shared_ptr<RefreshDiagnosticMutation> diagnosticMutation) {
    return Tasks::runExternalCurrentSync(weak_from_this(), std::move(account), std::move(diagnosticMutation));
}

std::optional<ExternalSyncTakeOver>
ZudoRerazAccountController::prepareExternalCurrentSync(const ZudoRerazAccount& account) {
    const auto& state = fields_.publication.state;
    const auto epoch = fields_.saved.accountEpochs.find(account.seatID());
    const ExternalCurrentSyncFacts facts{
        .desktopHostIsRunning = state.desktopHostIsRunning,
        .cachedCLIImportHeld = fields_.cachedCLIImport.cachedCLIImportHeld,
        .officialCLIAccount = state.officialCLIAccount,
        .updateNamespace = updateNamespace(),
        .cliMetadataEpoch = fields_.cliObservation.cliMetadataEpoch,
        .seatEpoch = epoch == fields_.saved.accountEpochs.end() ? 0 : epoch->second,
        .refreshGeneration = fields_.operations.refreshGeneration,
        .pendingImportCount = fields_.ledger.pendingImports.size(),
        .now = dependencies_.now(),
    };
    const ExternalCurrentSyncServices services{
        .desktop = *dependencies_.desktop,
        .cliMetadataReader = dependencies_.cliMetadataReader.get(),
        .isDesktopDelegated = [this](const ZudoRerazAccount& candidate) { return isDesktopDelegated(candidate); },
        .memoryIsCurrent =
            [this](const ExternalCurrentSyncContext& context) { return externalCurrentSyncMemoryIsCurrent(context); },
        .qualifyDependencies =
            [this](const ZudoRerazAccount& current, const ZudoRerazAccount& proposed) {
                qualifyExternalSyncDependencies(current, proposed, std::nullopt);
            },
    };
    return app::prepareExternalCurrentSync(services, facts, account);
}

platform::Task<std::optional<SynchronizedAccount>>
ZudoRerazAccountController::Tasks::runExternalCurrentSync(std::weak_ptr<ZudoRerazAccountController> weak,
                                                   ZudoRerazAccount account,
                                                   std::shared_ptr<RefreshDiagnosticMutation> diagnosticMutation) {
    const std::stop_token stop = co_await platform::currentStopToken();
    auto* const mutation = diagnosticMutation.get();
    ZudoRerazAccount proposed;
    ZudoRerazPendingImport record;
    std::shared_ptr<ZudoRerazTransporting> transport;
    {
        const auto self = weak.lock();
        if (!self) co_return std::nullopt;
        const auto takeOver = self->prepareExternalCurrentSync(account);
        if (!takeOver) co_return std::nullopt;
        proposed = takeOver->proposed;
        const auto operationID = platform::Uuid::random();
        // Nothing is written when the references cannot be collected.
        record = externalCurrentSyncRecord({
            .operationID = operationID,
            .context = takeOver->context,
            .proposed = proposed,
            .owner = self->replacementOwner(),
            .now = self->dependencies_.now(),
            .referencedRecords = self->recoveryReferences430({account, proposed}, std::nullopt),
        });
        self->fields_.cachedCLIImport.externalCurrentSyncContexts.insert_or_assign(operationID, takeOver->context);
        std::exception_ptr failure;
        try {
            self->persistRecovery430(record, mutation);
            self->validateRecovery430(record, std::nullopt, false, stop);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            self->failExternalCurrentSync(record, failure, mutation, stop);
            std::rethrow_exception(failure);
        }
        transport = self->dependencies_.transport;
    }

    // The only suspension: a usage read with the new access token.
    std::optional<ZudoRerazAccessIdentityProof> proof;
    std::exception_ptr failure;
    try {
        auto verification = platform::onWorker(
            [transport, proposed](std::stop_token token) { return transport->verifyCurrentAccess(proposed, token); });
        proof.emplace(co_await verification);
    } catch (...) {
        failure = std::current_exception();
    }
    const auto self = weak.lock();
    // Gone with the controller: its record stays as written for the next start.
    if (!self) throw ZudoRerazError(ZudoRerazError::Case::cancelled);

    std::optional<ZudoRerazQuotaObservation> observation;
    try {
        if (failure) std::rethrow_exception(failure);
        self->validateRecovery430(record, std::nullopt, false, stop);
        proposed.plan = proof->usage().plan_type;
        observation.emplace(proposed, proof->usage());
        if (record.recovery430) record.recovery430->proposed = proposed;
        record.received = proposed;
        self->recordAccess430(record, mutation, std::nullopt);
        self->commitRecovery430(record, std::nullopt, mutation, stop);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        self->failExternalCurrentSync(record, failure, mutation, stop);
        std::rethrow_exception(failure);
    }
    self->fields_.cachedCLIImport.externalCurrentSyncContexts.erase(record.id);
    co_return SynchronizedAccount{std::move(proposed), std::move(observation)};
}

void ZudoRerazAccountController::failExternalCurrentSync(ZudoRerazPendingImport& record,
                                                         const std::exception_ptr& failure,
                                                         RefreshDiagnosticMutation* diagnosticMutation,
                                                         std::stop_token cancellation) {
    if (markExternalCurrentSyncFailure(record, failure)) fields_.cachedCLIImport.cachedCLIImportHeld = true;
    try {
        preserveFailure430(record, diagnosticMutation, std::move(cancellation));
    } catch (...) {
        // The take-over's own error is the one reported.
    }
    fields_.cachedCLIImport.externalCurrentSyncContexts.erase(record.id);
}

} // namespace tessory::app
