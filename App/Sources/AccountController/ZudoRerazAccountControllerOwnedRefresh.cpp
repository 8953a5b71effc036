// The facade's owned refresh grants and the command line's login taken over:
// the rotation record and its validation, revocation, the shared-path and
// unlink guards, eligibility, the retirement guard, classification, and the
// freshness and validation of cached command-line imports and external syncs.
// The steps live in ownedrefresh/ and cachedimport/.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/core/CLIObservationFields.hpp"
#include "AccountController/core/CachedCLIImportFields.hpp"
#include "AccountController/core/DiscoveryFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"
#include "AccountController/core/UpdateGateFields.hpp"

#include "AccountController/cachedimport/CachedImportValidation.hpp"
#include "AccountController/ownedrefresh/OwnedRefreshClassification.hpp"
#include "AccountController/ownedrefresh/OwnedRefreshRecovery.hpp"

#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

namespace tessory::app {

namespace {

platform::SwiftDate swiftNow(const std::function<platform::WallTime()>& now) { return platform::swiftDate(now()); }

} // namespace

OwnedClassificationContext ZudoRerazAccountController::ownedClassificationContext() const {
    return {
        .owner = replacementOwner(),
        .namespace_ = updateNamespace(),
        .erasedImportIDs = fields_.ledger.erasedImportIDs,
        .erasedBindingIDs = fields_.ledger.erasedBindingIDs,
        .isDesktopDelegated = [this](const ZudoRerazAccount& account) { return isDesktopDelegated(account); },
    };
}

OwnedRefreshServices ZudoRerazAccountController::ownedRefreshServices() {
    return {
        .owner = replacementOwner(),
        .namespace_ = updateNamespace(),
        .now = swiftNow(dependencies_.now),
        .localOwnedRefreshSource =
            [this](const ZudoRerazAccount& account, const std::optional<platform::Uuid>& excluding, bool revoked,
                   const std::optional<ZudoRerazAccount>& written,
                   const std::optional<std::vector<ZudoRerazAccount>>& snapshot) {
                return localOwnedRefreshSource(account, excluding, revoked, written, snapshot);
            },
        .protectedPendingRecords = [this] { return protectedPendingRecords(); },
        .validatedOwnedCatalog =
            [this](const std::optional<ZudoRerazAccount>& written,
                   const std::optional<std::vector<ZudoRerazAccount>>& snapshot) {
                return validatedOwnedCatalog(written, snapshot);
            },
    };
}

ZudoRerazPendingImport
ZudoRerazAccountController::makeLocalOwnedRefreshRecovery(const ZudoRerazAccount& account,
                                                          const ZudoRerazLocalOwnedRefreshSource& source) {
    return app::makeLocalOwnedRefreshRecovery(ownedRefreshServices(), fields_.ledger.pendingImports.size(), account,
                                              source);
}

void ZudoRerazAccountController::validateLocalOwnedRefresh(
    const ZudoRerazPendingImport& record, bool allowRevokedReadback, bool pointerMayBeWritten,
    const std::optional<std::vector<ZudoRerazAccount>>& recoveredSnapshot) {
    app::validateLocalOwnedRefresh(ownedRefreshServices(), record, allowRevokedReadback, pointerMayBeWritten,
                                   recoveredSnapshot);
}

void ZudoRerazAccountController::revokeLocalOwnedFamilies(const std::vector<ZudoRerazAccount>& accounts,
                                                          const std::vector<storage::DesktopLoginGrant>& hostGrants) {
    const OwnedRevocationServices services{
        .now = swiftNow(dependencies_.now),
        .protectedPendingRecords = [this] { return protectedPendingRecords(); },
        .persistRecovery430 = [this](ZudoRerazPendingImport& record) { persistRecovery430(record, nullptr); },
        .loadImportStore = [this] { return dependencies_.importStore->load(); },
    };
    app::revokeLocalOwnedFamilies(services, fields_.ledger.pendingImports, accounts, hostGrants);
}

void ZudoRerazAccountController::assertNoLocalOwnedLegacyUse(const std::vector<ZudoRerazAccount>& accounts) {
    app::assertNoLocalOwnedLegacyUse(protectedPendingRecords(), accounts);
}

void ZudoRerazAccountController::protectLocalOwnedUnlink(const platform::Uuid& recordID) {
    app::protectLocalOwnedUnlink(protectedPendingRecords(), recordID);
}

bool ZudoRerazAccountController::freshOwnedOAuthIsEligible(const ZudoRerazAccount& fresh,
                                                           const ZudoRerazAccount& previous) {
    const auto records = protectedPendingRecords();
    const auto catalog = validatedOwnedCatalog(std::nullopt, std::nullopt);
    return app::freshOwnedOAuthIsEligible(fresh, previous, records, catalog);
}

bool ZudoRerazAccountController::hasActiveRetirementReference(const ZudoRerazAccount& account) const {
    return app::hasActiveRetirementReference(account, fields_.ledger.pendingImports, *dependencies_.desktop);
}

std::optional<ZudoRerazLocalOwnedRefreshSource> ZudoRerazAccountController::localOwnedRefreshSource(
    const ZudoRerazAccount& account, const std::optional<platform::Uuid>& excluding, bool allowRevokedReadback,
    const std::optional<ZudoRerazAccount>& allowingWrittenGroup,
    const std::optional<std::vector<ZudoRerazAccount>>& recoveredSnapshot) {
    const OwnedSourceReads reads{
        .protectedPendingRecords = [this] { return protectedPendingRecords(); },
        .validatedOwnedCatalog =
            [this](const std::optional<ZudoRerazAccount>& written,
                   const std::optional<std::vector<ZudoRerazAccount>>& snapshot) {
                return validatedOwnedCatalog(written, snapshot);
            },
        .hasActiveRetirementReference =
            [this](const ZudoRerazAccount& subject) { return hasActiveRetirementReference(subject); },
        .desktop = *dependencies_.desktop,
        .importStore = *dependencies_.importStore,
    };
    return app::localOwnedRefreshSource(reads, ownedClassificationContext(), account, excluding, allowRevokedReadback,
                                        allowingWrittenGroup, recoveredSnapshot);
}

std::optional<ZudoRerazLocalOwnedRefreshSource> ZudoRerazAccountController::classifiedLocalOwnedSource(
    const ZudoRerazAccount& account, const std::vector<ZudoRerazPendingImport>& records,
    const std::vector<ZudoRerazAccount>& catalog, const std::vector<ZudoRerazDeletionIntent>& deletions,
    const std::optional<platform::Uuid>& excluding, bool allowRevokedReadback) const {
    return app::classifiedLocalOwnedSource(account, records, catalog, deletions, excluding, allowRevokedReadback,
                                           ownedClassificationContext());
}

CLILoginFreshnessFacts ZudoRerazAccountController::cliLoginFreshnessFacts() const {
    const auto& state = fields_.publication.state;
    const auto& ledger = fields_.ledger;
    const auto& operations = fields_.operations;
    const auto& observation = fields_.cliObservation;
    return {
        .enabled = fields_.publication.enabled,
        .currentObservationEnabled = observation.currentObservationEnabled,
        .restored = fields_.saved.restored,
        .loaded = state.loaded,
        .updateInstallationLocked = fields_.updateGate.updateInstallationLocked,
        .importFormPresented = ledger.importFormPresented,
        .configurationSelectionPresented = ledger.configurationSelectionPresented,
        .deletionInProgress = ledger.deletionInProgress,
        .importCancellationRequested = ledger.importCancellationRequested,
        .cachedCLIImportHeld = fields_.cachedCLIImport.cachedCLIImportHeld,
        .desktopTask = operations.desktopTask.has_value(),
        .authTask = operations.authTask.has_value(),
        .refreshTask = operations.refreshTask.has_value(),
        .discoveryTask = operations.discoveryTask.has_value(),
        .desktopHostIsRunning = state.desktopHostIsRunning == true,
        .refreshGeneration = operations.refreshGeneration,
        .updateNamespace = updateNamespace(),
        .cliMetadataNamespace = observation.cliMetadataNamespace,
        .cliMetadataEpoch = observation.cliMetadataEpoch,
        .officialCLIAccount = state.officialCLIAccount,
        .now = swiftNow(dependencies_.now),
        .accountEpochs = fields_.saved.accountEpochs,
    };
}

bool ZudoRerazAccountController::cachedCLIImportLifecycleIsCurrent(const CachedCLIImportContext& context) const {
    return app::cachedCLIImportLifecycleIsCurrent(cliLoginFreshnessFacts(), context);
}

bool ZudoRerazAccountController::externalCurrentSyncMemoryIsCurrent(const ExternalCurrentSyncContext& context) const {
    return app::externalCurrentSyncMemoryIsCurrent(cliLoginFreshnessFacts(), context);
}

namespace {

CLILoginValidationServices cliLoginValidationServices(const ControllerDependencies& dependencies,
                                                      const ControllerFieldGroups& fields) {
    return {
        .desktop = *dependencies.desktop,
        .importStore = *dependencies.importStore,
        .preferences = *dependencies.preferences,
        .cachedCLIImportContexts = fields.cachedCLIImport.cachedCLIImportContexts,
        .externalCurrentSyncContexts = fields.cachedCLIImport.externalCurrentSyncContexts,
        .discoveryAttempt = fields.discovery.discoveryAttempt,
        .accounts = fields.saved.accounts,
        .cliMetadataReader = dependencies.cliMetadataReader.get(),
    };
}

} // namespace

void ZudoRerazAccountController::validateCachedCLIImport(const ZudoRerazPendingImport& record,
                                                         bool pointerMayBeWritten) {
    auto services = cliLoginValidationServices(dependencies_, fields_);
    services.cachedCLIImportLifecycleIsCurrent = [this](const CachedCLIImportContext& context) {
        return cachedCLIImportLifecycleIsCurrent(context);
    };
    app::validateCachedCLIImport(services, record, pointerMayBeWritten);
}

void ZudoRerazAccountController::validateExternalCurrentSync(const ZudoRerazPendingImport& record,
                                                             bool pointerMayBeWritten) {
    auto services = cliLoginValidationServices(dependencies_, fields_);
    services.externalCurrentSyncMemoryIsCurrent = [this](const ExternalCurrentSyncContext& context) {
        return externalCurrentSyncMemoryIsCurrent(context);
    };
    services.hasActiveRetirementReference = [this](const ZudoRerazAccount& account) {
        return hasActiveRetirementReference(account);
    };
    services.qualifyExternalSyncDependencies =
        [this](const ZudoRerazAccount& expected, const ZudoRerazAccount& proposed, const platform::Uuid& excluding) {
            qualifyExternalSyncDependencies(expected, proposed, excluding);
        };
    app::validateExternalCurrentSync(services, record, pointerMayBeWritten);
}

} // namespace tessory::app
