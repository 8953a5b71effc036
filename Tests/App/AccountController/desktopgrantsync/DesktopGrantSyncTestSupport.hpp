#pragma once
// One delegated account as the desktop grant synchronisation sees it: the
// saved account, the access-handoff record that put it into the desktop
// application, the host's admission holding a login, and the handoff's
// launched snapshot.

#include "App/AccountController/support/SavedAccountFixtures.hpp"
#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"

#include <chrono>
#include <string>

namespace tessory::testing::desktopgrantsync {

using app::ZudoRerazAccount;
using app::ZudoRerazPendingImport;
using RecoveryMode = app::ZudoRerazRecovery430::Mode;
using RecoveryStage = app::ZudoRerazRecovery430::Stage;
using SnapshotStage = storage::DesktopCurrentAccessSnapshot::Stage;

inline const std::string kDescriptor = "desktop-descriptor";
inline const std::string kTargetDigest = std::string(64, 'd');
inline const platform::Uuid kBinding = ledger::uuid(0x7b1);
inline const platform::Uuid kHandoffID = ledger::uuid(0x7a0);

// Saved account `number`, bound to kBinding.
inline ZudoRerazAccount delegatedAccount(int number = 1) {
    auto account = savedAccount(number);
    account.queueBindingID = kBinding;
    return account;
}

// The same seat with the tokens the desktop application refreshed on its own.
inline ZudoRerazAccount desktopRefreshed(int number = 1, int rotation = 1) {
    auto account = rotatedAccount(number, rotation);
    account.queueBindingID = kBinding;
    return account;
}

// The active access handoff whose result is `account`.
inline ZudoRerazPendingImport handoffRecord(const ZudoRerazAccount& account, platform::Uuid id = kHandoffID) {
    auto record = ledger::validRecoveryImport(RecoveryMode::accessHandoff);
    record.id = id;
    auto& recovery = *record.recovery430;
    recovery.expected = account;
    recovery.proposed = account;
    recovery.operation = {id, account.queueBindingID.value_or(platform::Uuid()), account.accountID, account.userID};
    recovery.stage = RecoveryStage::active;
    recovery.hostDescriptor = kDescriptor;
    recovery.hostTargetAuthDigest = kTargetDigest;
    recovery.accessVerified = ledger::accessProof(recovery);
    recovery.accessVerified->operationID = id;
    record.candidate = account;
    return record;
}

// The host's state holding `login`, in the configuration of ledger::updateSource().
inline storage::DesktopCurrentAccessAdmission admissionHolding(const ZudoRerazAccount& login) {
    storage::DesktopCurrentAccessAdmission admission;
    admission.source = ledger::updateSource();
    admission.descriptor = kDescriptor;
    admission.instances = {{4242, platform::WallTime(std::chrono::seconds(1'700'000'000)), "/opt/desktop.app"},
                           {4343, platform::WallTime(std::chrono::seconds(1'700'000'100)), "/opt/desktop2.app"}};
    admission.grant = login.loginGrant();
    if (login.sourceLastRefreshAt)
        admission.lastRefreshAt =
            std::chrono::time_point_cast<platform::WallTime::duration>(login.sourceLastRefreshAt->systemTime());
    return admission;
}

inline storage::DesktopCurrentAccessSnapshot launchedSnapshot(const ZudoRerazPendingImport& handoff) {
    return {handoff.recovery430->operation, SnapshotStage::launched, kTargetDigest, kDescriptor};
}

} // namespace tessory::testing::desktopgrantsync
