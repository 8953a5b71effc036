#include "AccountController/hostsync/SyncedHost.hpp"

#include "AccountController/hostsync/ExternalSyncDependencies.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace tessory::app {

namespace {

using Mode = ZudoRerazRecovery430::Mode;
using Stage = ZudoRerazRecovery430::Stage;

[[noreturn]] void cancelled() { throw ZudoRerazError(ZudoRerazError::Case::cancelled); }
void require(bool condition) {
    if (!condition) cancelled();
}

} // namespace

void acknowledgeSyncedHost(const SyncedHostServices& services, SyncedHostFields fields,
                           const SyncedHostAcknowledgement& acknowledgement) {
    const auto& [record, account, admission, snapshot, verifiedAt, validUntil] = acknowledgement;
    const auto& ledger = fields.ledger;

    // 1 to 7: the record, its recovery and the saved account agree.
    require(!(services.isCancelled && services.isCancelled()) && fields.enabled && !ledger.importCancellationRequested);
    require(!record.cancelled && record.poolRemovalRequested != true && !ledger.erasedImportIDs.contains(record.id) &&
            !ledger.revoked430Operations.contains(record.id));
    require(record.recovery430 && record.recovery430->source && record.recovery430->validates(record));
    const auto& recovery = *record.recovery430;
    require(recovery.owner == services.owner && recovery.namespace_ == services.namespace_);
    require(recovery.hostDescriptor == admission.descriptor);
    const auto& operation = snapshot.operation;
    require(recovery.operation.targetBindingID == operation.targetBindingID &&
            recovery.operation.accountID == operation.accountID && recovery.operation.userID == operation.userID);
    require(recovery.source->rootDevice == admission.source.rootDevice &&
            recovery.source->rootInode == admission.source.rootInode &&
            recovery.source->configurationGeneration == admission.source.configurationGeneration);
    require((recovery.mode == Mode::accessHandoff && recovery.stage == Stage::active) ||
            (recovery.mode == Mode::hostSync && recovery.stage == Stage::committed));
    const auto seat = account.seatID();
    const auto held = fields.accounts.find(seat);
    require(ZudoRerazProtectedValue::same(recovery.proposed, account) && held != fields.accounts.end() &&
            ZudoRerazProtectedValue::same(held->second, account));

    // 8, 9: the store and the durable record agree too.
    const auto stored = services.store.load().accounts;
    const auto storedAccount = std::find_if(
        stored.begin(), stored.end(), [&](const ZudoRerazAccount& candidate) { return candidate.seatID() == seat; });
    require(storedAccount != stored.end() && ZudoRerazProtectedValue::same(*storedAccount, account));
    const auto durable = services.protectedPendingRecords();
    require(std::any_of(durable.begin(), durable.end(), [&](const auto& candidate) {
        return candidate.id == record.id && sameRecord(candidate, record);
    }));

    // 10, 11: the host is as admitted, and the proof is still valid.
    services.desktop.ensureExclusiveHostMutation();
    require(services.desktop.currentAccessHandoffAdmission(services.owner) == admission);
    const auto now = services.now();
    require(now >= verifiedAt && now < validUntil);

    // 12, 13.
    const storage::DesktopCurrentAccessAcknowledgement verification{
        .snapshot = snapshot,
        .operation = recovery.operation,
        .source = admission.source,
        .descriptor = admission.descriptor,
        .grantDigest = account.loginGrant().replacementDigest(),
        .verifiedAt = verifiedAt,
        .validUntil = validUntil,
    };
    services.desktop.ensureExclusiveHostMutation();
    services.desktop.acknowledgeCurrentAccess(snapshot, verification);
    fields.state.desktopRecoveryAvailable = services.desktop.hasRecovery();
}

bool leasesRefreshToken(const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports,
                        const std::string& refreshToken,
                        const std::function<bool(const ZudoRerazPendingImport&)>& updateSettlementIsProven) {
    for (const auto& [id, record] : pendingImports)
        for (const auto& account : leasedAccounts(record, updateSettlementIsProven(record)))
            if (account.refreshToken.size() == refreshToken.size() &&
                std::memcmp(account.refreshToken.data(), refreshToken.data(), refreshToken.size()) == 0)
                return true;
    return false;
}

} // namespace tessory::app
