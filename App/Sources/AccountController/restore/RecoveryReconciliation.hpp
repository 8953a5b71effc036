#pragma once
// The pass over the ledger at start that refuses records of another owner or
// namespace and confirms the recoveries whose effect already reached the
// saved-account store.
//
// Guarantees: every record carrying an authorization update or a recovery is
// validated first (ZudoRerazError secureStorage, which stops the pass; commits
// made before stay stored). A recovery is committed only while its commit is
// open and the saved account of its seat equals its proposed account byte for
// byte, with the mode's further proof; anything that cannot be proven leaves
// the record as it is. Authorization updates are never advanced here.
//
// Main thread only, synchronous. The checks and the write of recovery records
// are the recovery group's; this pass reaches them through the hooks.

#include "AccountController/restore/RestoreDecisions.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace tessory::app {

using OptionalAdmission = std::optional<ChatGPTAuthorizationUpdateAdmission>;

struct RecoveryReconciliationHooks {
    // The references a recovery of these accounts must pin, without `excluding`.
    std::function<ledger::TextMap(const std::vector<ZudoRerazAccount>& accounts,
                                  const std::optional<platform::Uuid>& excluding)>
        recoveryReferences;
    // A fresh desktop admission for this owner's channel; throws when none can be had.
    std::function<ChatGPTAuthorizationUpdateAdmission()> admission;
    // Each throws when the record may not be committed.
    std::function<void(const ZudoRerazPendingImport&, const OptionalAdmission&)> validateRebindSource;
    std::function<void(ZudoRerazPendingImport&, const OptionalAdmission&, bool readOnly)> finishRebindQueue;
    std::function<void(const ZudoRerazPendingImport&, bool allowRevokedReadback, bool pointerMayBeWritten,
                       const std::optional<std::vector<ZudoRerazAccount>>& recoveredSnapshot)>
        validateLocalOwnedRefresh;
    // The guarded write of a record carrying a recovery.
    std::function<void(ZudoRerazPendingImport&)> persistRecovery430;
    std::function<platform::WallTime()> now;
};

// Walks `records` (a copy of the ledger in memory) in identifier order.
void reconcileRecoveries(const std::map<platform::Uuid, ZudoRerazPendingImport>& records,
                         const std::set<platform::Uuid>& revoked430Operations,
                         const std::vector<ZudoRerazAccount>& saved, const LedgerOwnership& ownership,
                         const RecoveryReconciliationHooks& hooks);

} // namespace tessory::app
