// The facade's authorization update of a saved account, the refresh-grant
// ownership checks, the recording of usage and profile reads, and the checks
// of the import ledger's relationships. The steps live in
// authorizationupdate/ and ledgerrelations/.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/ZudoRerazAccountControllerTasks.hpp"
#include "AccountController/core/CachedCLIImportFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"

#include "AccountController/authorizationupdate/AuthorizationUpdateSubmission.hpp"
#include "AccountController/authorizationupdate/OwnershipChecks.hpp"
#include "AccountController/authorizationupdate/UsageRecording.hpp"
#include "AccountController/core/ControllerPreferenceKeys.hpp"
#include "AccountController/ledgerrelations/GrantLeases.hpp"
#include "AccountController/ledgerrelations/LedgerRelationships.hpp"
#include "CodexAccounts/accounts/ZudoRerazImportedAccount.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/transport/ZudoRerazTransporting.hpp"
#include "TessoryPlatform/defaults/UserDefaults.hpp"

namespace tessory::app {

namespace {

using Phase = ZudoRerazSurfaceState::Phase;

} // namespace

std::optional<std::string> ZudoRerazAccountController::authorizationUpdateBlockReason() const {
    const auto& state = fields_.publication.state;
    return app::authorizationUpdateBlockReason({
        .phaseIsIdle = state.phase == Phase::idle,
        .appLaunchInProgress = state.appLaunchInProgress,
        .reviewingAccountRecovery = state.reviewingAccountRecovery,
        .intentOpen = fields_.ledger.authorizationUpdateIntent.has_value(),
        .enabled = fields_.publication.enabled,
        .updateInstallationLocked = fields_.updateGate.updateInstallationLocked,
        .restored = fields_.saved.restored,
    });
}

bool ZudoRerazAccountController::submitAuthorizationUpdateJSON(const std::string& json) {
    auto& state = fields_.publication.state;
    auto& ledger = fields_.ledger;
    if (!ledger.authorizationUpdateIntent) return false;
    if (authorizationUpdateIsBusy({.phaseIsIdle = state.phase == Phase::idle,
                                   .appLaunchInProgress = state.appLaunchInProgress,
                                   .reviewingAccountRecovery = state.reviewingAccountRecovery}))
        return false;
    const auto intent = *ledger.authorizationUpdateIntent;

    std::optional<PreparedSubmission> prepared;
    try {
        const SubmissionServices services{
            .enabled = fields_.publication.enabled,
            .owner = replacementOwner(),
            .namespace_ = updateNamespace(),
            .now = dependencies_.now(),
            .pendingImportCount = ledger.pendingImports.size(),
            .protectedPendingRecords = [this] { return protectedPendingRecords(); },
            .recordsGeneration = [this](const auto& records) { return recordsGeneration(records, std::nullopt); },
            .admission = [this] { return dependencies_.desktop->authorizationUpdateAdmission(replacementOwner()); },
            .importedAccount =
                [this](const std::string& text) {
                    return ZudoRerazImportedAccount::importedAccount(text, dependencies_.now());
                },
            .revokeLocalOwnedFamilies = [this](const auto& accounts) { revokeLocalOwnedFamilies(accounts, {}); },
            .checkCurrentAccessOwnership = [this](const auto& account) { checkCurrentAccessOwnership(account); },
            .recoveryReferences =
                [this](const auto& accounts) { return recoveryReferences430(accounts, std::nullopt); },
        };
        prepared = prepareSubmission(services, intent, json);
        persistRecovery430(prepared->record, nullptr);
    } catch (...) {
        // The update stays open: the user may paste again or close.
        const auto notice = submissionFailureNotice(std::current_exception());
        state.notice = notice;
        state.importNotice = notice;
        publish(false);
        return true;
    }

    state.phase = Phase::importing;
    ledger.activeImportIDs = {prepared->record.id};
    state.notice = std::string(kUpdateProgressNotice);
    state.importNotice = std::string(kUpdateProgressNotice);
    publish(false);
    const auto generation = platform::Uuid::random();
    fields_.operations.authGeneration = generation;
    fields_.operations.authTask =
        platform::spawnDetached(*dependencies_.runtime,
                                Tasks::authorizationUpdateTask(weak_from_this(), generation, std::move(prepared->record),
                                                        intent, std::move(prepared->pasted)));
    return true;
}

platform::Task<void>
ZudoRerazAccountController::Tasks::authorizationUpdateTask(std::weak_ptr<ZudoRerazAccountController> controller,
                                                    platform::Uuid generation, ZudoRerazPendingImport record,
                                                    AuthorizationUpdateIntent intent, ZudoRerazAccount pasted) {
    std::shared_ptr<ZudoRerazTransporting> transport;
    std::exception_ptr error;
    {
        const auto self = controller.lock();
        if (!self) co_return;
        transport = self->dependencies_.transport;
        try {
            self->validateRecovery430(record, intent.admission, false);
        } catch (...) {
            error = std::current_exception();
        }
    }

    std::optional<ZudoRerazAccessIdentityProof> proof;
    if (!error) {
        try {
            auto work = platform::onWorker(
                [transport, pasted](std::stop_token stop) { return transport->verifyCurrentAccess(pasted, stop); });
            proof = co_await work;
        } catch (...) {
            error = std::current_exception();
        }
    }

    const auto self = controller.lock();
    if (!self) co_return;
    auto& fields = self->fields_;
    auto& state = fields.publication.state;
    if (!error) {
        try {
            self->validateRecovery430(record, intent.admission, false);
            if (!(proof->account().loginGrant() == pasted.loginGrant()))
                throw ZudoRerazError(ZudoRerazError::Case::identityMismatch);
            self->recordAccess430(record, nullptr, std::nullopt);
            self->commitRecovery430(record, intent.admission, nullptr);
        } catch (...) {
            error = std::current_exception();
        }
    }

    const auto seat = pasted.seatID();
    if (!error) {
        fields.saved.facts[seat] = self->recordUsage(proof->usage(), pasted, true, true, std::nullopt);
        state.verifiedSeatIDs.insert(seat);
        fields.saved.needsReauthorization.erase(seat);
        self->clearDesktopConfirmation();
        state.notice = std::string(kUpdateSucceededNotice);
        state.importNotice = std::string(kUpdateSucceededNotice);
    } else {
        self->preserveFailure430(record, nullptr);
        if (fields.operations.authGeneration == generation) {
            const auto notice = self->authorizationFailureNotice(record, error);
            state.notice = notice;
            state.importNotice = notice;
        }
    }

    fields.ledger.activeImportIDs.erase(record.id);
    if (fields.operations.authGeneration == generation) {
        fields.operations.authTask.reset();
        state.phase = Phase::idle;
        fields.ledger.authorizationUpdateIntent.reset();
        state.authorizationUpdateSeatID.reset();
        self->publish(true);
    }
}

std::string ZudoRerazAccountController::authorizationFailureNotice(const ZudoRerazPendingImport& record,
                                                                   const std::exception_ptr& error) {
    const bool taskCancelled = fields_.operations.authTask && fields_.operations.authTask->isCancelled();
    return app::authorizationFailureNotice(record, error, fields_.ledger.nondurableImports.contains(record.id),
                                           taskCancelled);
}

void ZudoRerazAccountController::publishCachedFailureAvailability() {
    const auto& maintenance = fields_.cachedCLIImport;
    auto reason = cachedFailureBlockReason(maintenance.cachedFailureRemoval.has_value(),
                                           maintenance.cachedFailureMaintenanceRunning);
    auto& state = fields_.publication.state;
    if (reason == state.accountMaintenanceBlockReason) return;
    state.accountMaintenanceBlockReason = std::move(reason);
    if (fields_.publication.enabled) deliverState();
}

void ZudoRerazAccountController::clearImportFeedback() {
    if (app::clearImportFeedback(fields_.publication.state, fields_.ledger.importCandidates)) publish(false);
}

void ZudoRerazAccountController::checkCurrentAccessOwnership(const ZudoRerazAccount& account) {
    app::checkCurrentAccessOwnership(
        {
            .pendingImports = fields_.ledger.pendingImports,
            .settled = [this](const auto& record) { return updateSettlementIsProven(record, {}, std::nullopt); },
            .checkImportOwnership = [this](const auto& checked) { checkImportOwnership(checked); },
        },
        account);
}

std::exception_ptr ZudoRerazAccountController::heldImportError(const ZudoRerazAccount& account) const {
    std::vector<ZudoRerazPendingImport> records;
    for (const auto& [id, record] : fields_.ledger.pendingImports) records.push_back(record);
    return app::heldImportError(
        records, account, [this](const auto& record) { return updateSettlementIsProven(record, {}, std::nullopt); },
        [this](const auto& record) { return canRecoverImport(record, false); });
}

namespace {

UsageRecordingContext usageContext(std::string namespace_, platform::WallTime now) {
    UsageRecordingContext context;
    context.namespace_ = std::move(namespace_);
    context.now = now;
    return context;
}

} // namespace

boundary::CodexAccountFacts ZudoRerazAccountController::recordUsage(const ZudoRerazUsage& usage,
                                                                    const ZudoRerazAccount& account,
                                                                    bool identityVerified, bool persistCache,
                                                                    const std::optional<std::string>& displayName) {
    auto context = usageContext(updateNamespace(), dependencies_.now());
    context.observeBindingRead = [this](const ZudoRerazAccount& read, bool verified, const std::string& namespace_,
                                        std::uint64_t epoch) {
        observeBindingRead(read, verified, namespace_, epoch, {});
    };
    context.matchingDisplaySnapshot = [this](const auto& matched) { return matchingDisplaySnapshot(matched); };
    context.matchingMembershipObservation = [this](const auto& matched) {
        return matchingMembershipObservation(matched);
    };
    context.persistDisplayCache = [this] { persistDisplayCache(); };
    return app::recordUsage(context, fields_.saved, usage, account, identityVerified, persistCache, displayName);
}

void ZudoRerazAccountController::recordProfile(const std::string& name, const ZudoRerazAccount& account) {
    auto context = usageContext(updateNamespace(), dependencies_.now());
    context.matchingDisplaySnapshot = [this](const auto& matched) { return matchingDisplaySnapshot(matched); };
    context.persistDisplayCache = [this] { persistDisplayCache(); };
    app::recordProfile(context, fields_.saved, name, account);
}

bool ZudoRerazAccountController::holdsImportSession(const ZudoRerazAccount& account) const {
    return app::holdsImportSession(
        {
            .pendingImports = fields_.ledger.pendingImports,
            .pendingImportsLoaded = fields_.ledger.pendingImportsLoaded,
            .replacementFenced = hasReplacementOwnershipFence(account),
            .settled = [this](const auto& record) { return updateSettlementIsProven(record, {}, std::nullopt); },
        },
        account);
}

bool ZudoRerazAccountController::hasReplacementOwnershipFence(const ZudoRerazAccount& account) const {
    return app::hasReplacementOwnershipFence(dependencies_.preferences->object(kReplacementOperationKey), account);
}

bool ZudoRerazAccountController::hasUnknownRefreshAttempt(const ZudoRerazAccount& account) const {
    return app::hasUnknownRefreshAttempt(fields_.ledger.pendingImports, account);
}

void ZudoRerazAccountController::checkImportOwnership(const ZudoRerazAccount& account) {
    app::checkImportOwnership(
        {
            .savedAccounts = fields_.saved.accounts,
            .revokeLocalOwnedFamilies = [this](const auto& revoked) { revokeLocalOwnedFamilies({revoked}, {}); },
            .isDesktopDelegated = [this](const auto& saved) { return isDesktopDelegated(saved); },
        },
        account);
}

void ZudoRerazAccountController::preserveCurrentAccessLeases(const ZudoRerazAccount& account) {
    // A copy: persisting may change the records in memory.
    const auto records = fields_.ledger.pendingImports;
    const auto nondurable = fields_.ledger.nondurableImports;
    app::preserveCurrentAccessLeases(
        records, nondurable, account,
        [this](const auto& record) { return updateSettlementIsProven(record, {}, std::nullopt); },
        [this](const auto& record) { persistImport(record); });
}

void ZudoRerazAccountController::validateProtectedRelationships() {
    validateProtectedRelationships(std::nullopt, std::nullopt);
}

namespace {

LedgerRelationshipFacts relationshipFacts(std::string owner, std::string namespace_, UpdateSettlementProof settled,
                                          const std::shared_ptr<ZudoRerazImportStoring>& importStore) {
    return {
        .owner = std::move(owner),
        .namespace_ = std::move(namespace_),
        .settled = std::move(settled),
        .loadDurableRows = [importStore] { return importStore->load(); },
    };
}

} // namespace

void ZudoRerazAccountController::validateProtectedRelationships(
    const std::optional<std::map<platform::Uuid, ZudoRerazPendingImport>>& records,
    const std::optional<std::vector<ZudoRerazPendingImport>>& durableRows) {
    const auto& checked = records ? *records : fields_.ledger.pendingImports;
    const auto facts = relationshipFacts(
        replacementOwner(), updateNamespace(),
        [this, &checked](const auto& record) { return updateSettlementIsProven(record, {}, checked); },
        dependencies_.importStore);
    app::validateProtectedRelationships(facts, checked, durableRows);
}

bool ZudoRerazAccountController::correlationIsDurable(
    const ZudoRerazPendingImport& record, const std::optional<std::vector<ZudoRerazPendingImport>>& durableRows) {
    const auto facts = relationshipFacts(
        replacementOwner(), updateNamespace(),
        [this](const auto& checked) { return updateSettlementIsProven(checked, {}, std::nullopt); },
        dependencies_.importStore);
    return app::correlationIsDurable(facts, record, durableRows);
}

} // namespace tessory::app
