// The facade's services that the refresh cycle and the desktop switch share:
// exact refresh-field recovery, the owned refresh binding, quota observation,
// the external-sync dependencies, the synced-host acknowledgement and the
// leased refresh test. The decisions and steps live in
// hostsync/; here they are handed the fields and services.

#include "AccountController/ZudoRerazAccountController.hpp"
#include "AccountController/core/DesktopFields.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/OperationFields.hpp"
#include "AccountController/core/PublicationFields.hpp"
#include "AccountController/core/SavedAccountFields.hpp"

#include "AccountController/core/RefreshDiagnosticMutation.hpp"
#include "AccountController/hostsync/ExternalSyncDependencies.hpp"
#include "AccountController/hostsync/HostRefreshField.hpp"
#include "AccountController/hostsync/OwnedRefreshBinding.hpp"
#include "AccountController/hostsync/SyncedHost.hpp"
#include "AccountController/importrecovery/AccountGrouping.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "CodexAccounts/transport/ZudoRerazTransporting.hpp"
#include "CodexAccounts/transport/ZudoRerazUsage.hpp"
#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"


namespace tessory::app {

namespace {

using Code = storage::DesktopSwitchError::Case;

} // namespace

platform::Task<std::optional<ZudoRerazAccount>> ZudoRerazAccountController::recoverExactHostRefreshField(
    ZudoRerazAccount account, storage::DesktopCurrentAccessAdmission admission,
    ChatGPTAuthorizationUpdateAdmission capture, platform::WallTime clickStartedAt, UptimeSeconds clickStartedUptime) {
    const std::weak_ptr<ZudoRerazAccountController> weak = weak_from_this();
    const auto updated = exactHostRefreshUpdate(account, admission, dependencies_.now());
    if (!updated) co_return std::nullopt;

    // The user's click authorises this work only while it is fresh.
    const auto checkClick = [&] {
        if (!clickIsFresh(dependencies_.now(), clickStartedAt, dependencies_.monotonicNow(), clickStartedUptime))
            throw storage::DesktopSwitchError(Code::expiredGrant);
    };
    co_await platform::checkCancellation();
    checkClick();

    const auto operationID = platform::Uuid::random();
    if (!hostSyncPreparationAllowed(fields_.ledger.pendingImports.size(), account, *updated))
        throw ZudoRerazError(ZudoRerazError::Case::secureStorage);
    auto record = hostSyncRecord({
        .operationID = operationID,
        .saved = account,
        .updated = *updated,
        .owner = replacementOwner(),
        .namespace_ = updateNamespace(),
        .source = capture.source,
        .descriptor = admission.descriptor,
        .preparedAt = dependencies_.now(),
        .referencedRecords = recoveryReferences430({account, *updated}, std::nullopt),
    });

    // The host still holds exactly the admitted login.
    const auto hostUnchanged = [&] {
        dependencies_.desktop->ensureExclusiveHostMutation();
        if (dependencies_.desktop->currentAccessHandoffAdmission(replacementOwner()) != admission)
            throw storage::DesktopSwitchError(Code::conflict);
    };

    fields_.ledger.activeImportIDs.insert(operationID);
    std::exception_ptr failure;
    try {
        persistRecovery430(record, nullptr);
        const auto transport = dependencies_.transport;
        auto work = platform::onWorker([transport, proposed = *updated](std::stop_token stop) {
            return transport->verifyCurrentAccess(proposed, stop);
        });
        const auto proof = co_await work;
        const auto self = weak.lock();
        if (!self) throw platform::CancellationError();
        co_await platform::checkCancellation();
        checkClick();
        validateRecovery430(record, capture, false);
        if (proof.account().loginGrant() != *admission.grant) throw storage::DesktopSwitchError(Code::conflict);
        hostUnchanged();
        recordAccess430(record, nullptr, std::nullopt);
        co_await platform::checkCancellation();
        checkClick();
        commitRecovery430(record, capture, nullptr);
        hostUnchanged();
        const auto saved = fields_.saved.accounts.find(account.seatID());
        if (saved == fields_.saved.accounts.end() || !ZudoRerazProtectedValue::same(saved->second, *updated))
            throw storage::DesktopSwitchError(Code::conflict);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The controller may be gone after the usage read; then there is no
        // record in memory left to preserve.
        if (const auto self = weak.lock()) {
            // The latest in-memory form: the recovery steps keep the
            // controller's copy current.
            const auto held = fields_.ledger.pendingImports.find(operationID);
            auto latest = held != fields_.ledger.pendingImports.end() ? held->second : record;
            try {
                preserveFailure430(latest, nullptr);
            } catch (...) {
                // The operation's own error is the one reported.
            }
            fields_.ledger.activeImportIDs.erase(operationID);
        }
        std::rethrow_exception(failure);
    }
    fields_.ledger.activeImportIDs.erase(operationID);
    co_return updated;
}

ZudoRerazAccount ZudoRerazAccountController::prepareOwnedRefreshBinding(const ZudoRerazAccount& account,
                                                                        RefreshDiagnosticMutation* diagnosticMutation,
                                                                        const std::function<bool()>& memoryIsCurrent,
                                                                        const std::function<bool()>& subjectIsCurrent) {
    OwnedRefreshBindingServices services{
        .desktop = *dependencies_.desktop,
        .store = *dependencies_.store,
        .updateNamespace = [this] { return updateNamespace(); },
        .protectedPendingRecords = [this] { return protectedPendingRecords(); },
        .primaryGroups = [](const auto& record) { return app::primaryGroups(record); },
        .isDesktopDelegated = [this](const auto& candidate) { return isDesktopDelegated(candidate); },
        .holdsImportSession = [this](const auto& candidate) { return holdsImportSession(candidate); },
        .hasActiveRetirementReference =
            [this](const auto& candidate) { return hasActiveRetirementReference(candidate); },
        .invalidateAccountCatalogReadiness = [this] { invalidateAccountCatalogReadiness(); },
        .memoryIsCurrent = memoryIsCurrent,
        .subjectIsCurrent = subjectIsCurrent,
        .beginEffect = {},
        .confirmEffect = {},
    };
    if (diagnosticMutation) {
        services.beginEffect = [diagnosticMutation](const auto& effect) { diagnosticMutation->pending.insert(effect); };
        services.confirmEffect = [diagnosticMutation](const auto& effect) { diagnosticMutation->confirm(effect); };
    }
    return app::prepareOwnedRefreshBinding(
        services, {fields_.publication, fields_.saved, fields_.ledger, fields_.operations, fields_.desktop}, account);
}

platform::Task<ZudoRerazQuotaObservation>
ZudoRerazAccountController::performQuotaObservation(ZudoRerazAccount account) {
    const auto transport = dependencies_.transport;
    // An account that must prove its grant, or one an import session holds,
    // is read as an access verification.
    if (account.requiresGrantVerification == true || holdsImportSession(account)) {
        auto work2 = platform::onWorker(
            [transport, account](std::stop_token stop) { return transport->verifyCurrentAccess(account, stop); });
        const auto proof = co_await work2;
        co_return ZudoRerazQuotaObservation(account, proof.usage());
    }
    auto work3 =
        platform::onWorker([transport, account](std::stop_token stop) { return transport->usage(account, stop); });
    auto usage = co_await work3;
    co_return ZudoRerazQuotaObservation(account, std::move(usage));
}

bool ZudoRerazAccountController::externalHostHistory(const ZudoRerazPendingImport& start,
                                                     const ZudoRerazAccount& target,
                                                     const std::vector<ZudoRerazPendingImport>& records) const {
    const auto owner = replacementOwner();
    const auto namespace_ = updateNamespace();
    const ExternalHistoryIdentity identity{owner, namespace_, fields_.ledger.erasedImportIDs,
                                           fields_.ledger.revoked430Operations,
                                           [](const auto& record) { return ownedDependencyDigest(record); }};
    return app::externalHostHistory(start, target, records, identity);
}

void ZudoRerazAccountController::qualifyExternalSyncDependencies(const ZudoRerazAccount& current,
                                                                 const ZudoRerazAccount& proposed,
                                                                 const std::optional<platform::Uuid>& excluding) {
    const ExternalSyncServices services{
        .desktop = *dependencies_.desktop,
        .importStore = *dependencies_.importStore,
        .store = *dependencies_.store,
        .owner = replacementOwner(),
        .namespace_ = updateNamespace(),
        .protectedPendingRecords = [this] { return protectedPendingRecords(); },
        .dependencyDigest = [](const auto& record) { return ownedDependencyDigest(record); },
        .updateSettlementIsProven =
            [this](const auto& record) { return updateSettlementIsProven(record, {}, std::nullopt); },
        .ownedAlias = [](const auto& candidate, const auto& of) { return app::ownedAlias(candidate, of); },
        .hasActiveRetirementReference = [this](const auto& account) { return hasActiveRetirementReference(account); },
        .committedCachedCLIHistory =
            [this](const auto& record, const auto& namespace_) {
                return committedCachedCLIHistory(record, namespace_);
            },
    };
    app::qualifyExternalSyncDependencies(services, {fields_.saved.accounts, fields_.ledger}, current, proposed,
                                         excluding);
}

void ZudoRerazAccountController::acknowledgeSyncedHost430(const ZudoRerazPendingImport& record,
                                                          const ZudoRerazAccount& account,
                                                          const storage::DesktopCurrentAccessAdmission& admission,
                                                          const storage::DesktopCurrentAccessSnapshot& snapshot,
                                                          platform::WallTime verifiedAt,
                                                          platform::WallTime validUntil) {
    const SyncedHostServices services{
        .desktop = *dependencies_.desktop,
        .store = *dependencies_.store,
        .owner = replacementOwner(),
        .namespace_ = updateNamespace(),
        .protectedPendingRecords = [this] { return protectedPendingRecords(); },
        .now = dependencies_.now,
        // Synchronous: the calling task tests its own cancellation around it.
        .isCancelled = [] { return false; },
    };
    acknowledgeSyncedHost(
        services, {fields_.publication.enabled, fields_.ledger, fields_.saved.accounts, fields_.publication.state},
        {record, account, admission, snapshot, verifiedAt, validUntil});
}

bool ZudoRerazAccountController::leasedGroupsContainingRefresh430(const std::string& refreshToken) const {
    return leasesRefreshToken(fields_.ledger.pendingImports, refreshToken, [this](const auto& record) {
        return updateSettlementIsProven(record, {}, std::nullopt);
    });
}

} // namespace tessory::app
