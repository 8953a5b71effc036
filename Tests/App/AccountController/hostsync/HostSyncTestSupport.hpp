#pragma once
// Records for the host-sync tests: the versions of one saved account as a
// chain of syncs changes its tokens, a committed host sync that starts the
// chain, and committed external syncs that continue it.

#include "App/CodexAccounts/ledger/LedgerTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"

#include <string>

namespace tessory::testing::hostsync {

using app::ZudoRerazAccount;
using app::ZudoRerazPendingImport;
using RecoveryMode = app::ZudoRerazRecovery430::Mode;
using RecoveryStage = app::ZudoRerazRecovery430::Stage;
using Phase = ZudoRerazPendingImport::Phase;

inline const std::string kDescriptor = "host-descriptor";

// The seat's account, bound to kNewBinding, with its `version`-th tokens.
inline ZudoRerazAccount accountVersion(int version) {
    auto account = ledger::proposedAccount();
    account.refreshToken = "rt_version_" + std::to_string(version);
    account.accessToken = "at_version_" + std::to_string(version);
    return account;
}

inline std::string dependencyDigest(const ZudoRerazPendingImport& record) {
    return app::ZudoRerazProtectedValue::digest(record);
}

inline void commit(ZudoRerazPendingImport& record) {
    auto& recovery = *record.recovery430;
    recovery.stage = RecoveryStage::committed;
    recovery.accessVerified = ledger::accessProof(recovery);
    recovery.accessVerified->operationID = record.id;
    recovery.committedAt = platform::SwiftDate{ledger::kPreparedAt + 20};
    record.phase = Phase::committed;
    record.received = recovery.proposed;
}

// A committed host sync from version `from` to `to`.
inline ZudoRerazPendingImport hostSync(int from, int to, int id = 0x600) {
    auto record = ledger::validRecoveryImport(RecoveryMode::hostSync);
    record.id = ledger::uuid(id);
    auto& recovery = *record.recovery430;
    recovery.expected = accountVersion(from);
    recovery.proposed = accountVersion(to);
    recovery.operation = {record.id, ledger::kNewBinding, recovery.expected.accountID, recovery.expected.userID};
    recovery.hostDescriptor = kDescriptor;
    record.candidate = recovery.expected;
    commit(record);
    return record;
}

// A committed external sync from version `from` to `to`, referencing `previous`.
inline ZudoRerazPendingImport externalSync(int from, int to, int id, const ZudoRerazPendingImport& previous) {
    auto record = ledger::validRecoveryImport(RecoveryMode::externalCurrentAccessSync);
    record.id = ledger::uuid(id);
    auto& recovery = *record.recovery430;
    recovery.expected = accountVersion(from);
    recovery.proposed = accountVersion(to);
    recovery.operation = {record.id, ledger::kNewBinding, recovery.expected.accountID, recovery.expected.userID};
    recovery.externalSyncWriteArmed = true;
    recovery.cachedCLISource->operationID = record.id;
    recovery.cachedCLISource->credentialDigest = recovery.proposed.localCredentialDigest();
    recovery.referencedRecords[previous.id.uuidString()] = dependencyDigest(previous);
    record.candidate = recovery.expected;
    commit(record);
    return record;
}

} // namespace tessory::testing::hostsync
