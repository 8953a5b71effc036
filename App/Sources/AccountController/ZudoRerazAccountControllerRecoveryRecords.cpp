// The facade's recovery records: the guarded writes of ledger records, the
// protected record set and owned catalog, the references a recovery pins, and
// the validation, access proof, commit and preservation of a recovery. The
// steps live in recoveryrecords/.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/core/CachedCLIImportFields.hpp"
#include "AccountController/core/DiscoveryFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"

#include "AccountController/importrecovery/AccountGrouping.hpp"
#include "AccountController/recoveryrecords/LedgerRecordWrites.hpp"
#include "AccountController/recoveryrecords/ProtectedRecords.hpp"
#include "AccountController/recoveryrecords/RecoveryCommit.hpp"
#include "AccountController/core/RefreshDiagnosticMutation.hpp"

namespace tessory::app {
namespace {

LedgerWriteScope ledgerWriteScope(ControllerDependencies& dependencies, ControllerFieldGroups& fields,
                                  std::string replacementOwner, std::string updateNamespace) {
    return {
        .importStore = *dependencies.importStore,
        .ledger = fields.ledger,
        .cachedFailureMaintenanceNeeded = fields.cachedCLIImport.cachedFailureMaintenanceNeeded,
        .replacementOwner = std::move(replacementOwner),
        .updateNamespace = std::move(updateNamespace),
        .primaryGroups = [](const ZudoRerazPendingImport& record) { return primaryGroups(record); },
    };
}

} // namespace

void ZudoRerazAccountController::persistImport(const ZudoRerazPendingImport& record,
                                               const std::function<void()>& onPublicationAttempt) {
    app::persistImport(ledgerWriteScope(dependencies_, fields_, replacementOwner(), updateNamespace()), record,
                       onPublicationAttempt);
}

void ZudoRerazAccountController::persistAndReadBack(const ZudoRerazPendingImport& record,
                                                    RefreshDiagnosticMutation* diagnosticMutation) {
    app::persistAndReadBack(ledgerWriteScope(dependencies_, fields_, replacementOwner(), updateNamespace()), record,
                            diagnosticMutation);
}

void ZudoRerazAccountController::persistRecovery430(ZudoRerazPendingImport& record,
                                                    RefreshDiagnosticMutation* diagnosticMutation) {
    app::persistRecovery430(ledgerWriteScope(dependencies_, fields_, replacementOwner(), updateNamespace()), record,
                            diagnosticMutation);
}

std::vector<ZudoRerazPendingImport> ZudoRerazAccountController::protectedPendingRecords() {
    const ProtectedRecordScope scope{
        .importStore = *dependencies_.importStore,
        .ledger = fields_.ledger,
        .cachedFailureRemovalInProgress = fields_.cachedCLIImport.cachedFailureRemoval.has_value(),
        .graph = {replacementOwner(), updateNamespace(),
                  [](const ZudoRerazPendingImport& record) { return ownedDependencyDigest(record); }},
    };
    return app::protectedPendingRecords(scope);
}

void ZudoRerazAccountController::validateLocalOwnedGraphInventory(const std::vector<ZudoRerazPendingImport>& records) {
    const OwnedGraphIdentity identity{replacementOwner(), updateNamespace(), [](const ZudoRerazPendingImport& record) {
                                          return ownedDependencyDigest(record);
                                      }};
    app::validateLocalOwnedGraphInventory(identity, records);
}

std::vector<ZudoRerazAccount> ZudoRerazAccountController::validatedOwnedCatalog(
    const std::optional<ZudoRerazAccount>& writtenGroup,
    const std::optional<std::vector<ZudoRerazAccount>>& recoveredSnapshot) {
    return app::validatedOwnedCatalog(*dependencies_.store, fields_.saved.accounts, writtenGroup, recoveredSnapshot);
}

std::map<std::string, std::string>
ZudoRerazAccountController::recoveryReferences430(const std::vector<ZudoRerazAccount>& accounts,
                                                  const std::optional<platform::Uuid>& excluding) {
    return recoveryReferences430(protectedPendingRecords(), accounts, excluding);
}

std::map<std::string, std::string>
ZudoRerazAccountController::recoveryReferences430(const std::vector<ZudoRerazPendingImport>& records,
                                                  const std::vector<ZudoRerazAccount>& accounts,
                                                  const std::optional<platform::Uuid>& excluding) {
    const RecoveryReferenceRules rules{
        .updateSettlementIsProven =
            [this](const ZudoRerazPendingImport& record) { return updateSettlementIsProven(record, {}, std::nullopt); },
        .dependencyDigest = [](const ZudoRerazPendingImport& record) { return ownedDependencyDigest(record); },
    };
    return app::recoveryReferences430(rules, records, accounts, excluding);
}

// ---- validation, access proof and commit ----

RecoveryCommitServices ZudoRerazAccountController::recoveryCommitServices(std::stop_token cancellation) {
    using Mode = ZudoRerazRecovery430::Mode;
    return {
        .store = *dependencies_.store,
        .now = [this] { return platform::SwiftDate::fromSystemTime(dependencies_.now()); },
        .isCancelled = [cancellation] { return cancellation.stop_requested(); },
        .runtimeScopeIsCurrent =
            dependencies_.runtimeScope ? dependencies_.runtimeScope->isCurrent : std::function<bool()>{},
        .replacementOwner = replacementOwner(),
        .updateNamespace = updateNamespace(),
        .recoveryReferences =
            [this](const std::vector<ZudoRerazAccount>& accounts, const platform::Uuid& excluding) {
                return recoveryReferences430(accounts, excluding);
            },
        .persistRecovery = [this](ZudoRerazPendingImport& record,
                                  RefreshDiagnosticMutation* mutation) { persistRecovery430(record, mutation); },
        .freshAdmission = [this] { return dependencies_.desktop->authorizationUpdateAdmission(replacementOwner()); },
        .validateLocalSource =
            [this](const ZudoRerazPendingImport& record, const AuthorizationAdmission& admission,
                   bool pointerMayBeWritten) {
                switch (record.recovery430->mode) {
                case Mode::externalCurrentAccessSync: validateExternalCurrentSync(record, pointerMayBeWritten); break;
                case Mode::cachedCLIImport: validateCachedCLIImport(record, pointerMayBeWritten); break;
                case Mode::localOwnedRefresh:
                    validateLocalOwnedRefresh(record, false, pointerMayBeWritten, std::nullopt);
                    break;
                default: validateRebindSource(record, admission); break;
                }
            },
        .localContextIsCurrent =
            [this](const ZudoRerazPendingImport& record) {
                const auto& contexts = fields_.cachedCLIImport;
                if (record.recovery430->mode == Mode::cachedCLIImport) {
                    const auto context = contexts.cachedCLIImportContexts.find(record.id);
                    return context != contexts.cachedCLIImportContexts.end() &&
                        fields_.discovery.discoveryAttempt == record.id &&
                        cachedCLIImportLifecycleIsCurrent(context->second);
                }
                const auto context = contexts.externalCurrentSyncContexts.find(record.id);
                return context != contexts.externalCurrentSyncContexts.end() &&
                    externalCurrentSyncMemoryIsCurrent(context->second);
            },
        .revokeLocalOwnedFamilies =
            [this](const std::vector<ZudoRerazAccount>& accounts) { revokeLocalOwnedFamilies(accounts, {}); },
        .finishRebindQueue =
            [this](ZudoRerazPendingImport& record, const AuthorizationAdmission& admission) {
                finishRebindQueue(record, admission, false);
            },
    };
}

RecoveryCommitFields ZudoRerazAccountController::recoveryCommitFields() {
    return {fields_.publication, fields_.updateGate, fields_.ledger, fields_.saved};
}

void ZudoRerazAccountController::validateRecovery430(
    const ZudoRerazPendingImport& record, const std::optional<ChatGPTAuthorizationUpdateAdmission>& admission,
    bool pointerMayBeWritten, std::stop_token cancellation) {
    const auto services = recoveryCommitServices(std::move(cancellation));
    RecoveryCommit(services, recoveryCommitFields()).validateRecovery430(record, admission, pointerMayBeWritten);
}

void ZudoRerazAccountController::recordAccess430(ZudoRerazPendingImport& record,
                                                 RefreshDiagnosticMutation* diagnosticMutation,
                                                 const std::optional<platform::SwiftDate>& verifiedAt) {
    const auto services = recoveryCommitServices({});
    RecoveryCommit(services, recoveryCommitFields()).recordAccess430(record, diagnosticMutation, verifiedAt);
}

void ZudoRerazAccountController::validateAccessTime430(const ZudoRerazPendingImport& record, bool handoff) {
    const auto services = recoveryCommitServices({});
    RecoveryCommit(services, recoveryCommitFields()).validateAccessTime430(record, handoff);
}

void ZudoRerazAccountController::commitRecovery430(ZudoRerazPendingImport& record,
                                                   const std::optional<ChatGPTAuthorizationUpdateAdmission>& admission,
                                                   RefreshDiagnosticMutation* diagnosticMutation,
                                                   std::stop_token cancellation) {
    const auto services = recoveryCommitServices(std::move(cancellation));
    RecoveryCommit(services, recoveryCommitFields()).commitRecovery430(record, admission, diagnosticMutation);
}

void ZudoRerazAccountController::preserveFailure430(ZudoRerazPendingImport& record,
                                                    RefreshDiagnosticMutation* diagnosticMutation,
                                                    std::stop_token cancellation) {
    const auto services = recoveryCommitServices(std::move(cancellation));
    RecoveryCommit(services, recoveryCommitFields()).preserveFailure430(record, diagnosticMutation);
}

} // namespace tessory::app
