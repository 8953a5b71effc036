#pragma once
// The recovery side of a rebind: the durable record of a rebind that works on
// the application's own stores (a local rebind, plain or as a new owned
// grant), the source checks every step of a rebind repeats before it acts,
// the references a rebind record pins, and the proof that an authorization
// update was settled by a later record.
//
// Guarantees:
// - Everything here only reads; nothing writes a store, a field or a default.
// - Refusals: ZudoRerazError(cancelled) for a stale source, a controller that
//   may not act now or a recorded deletion; ZudoRerazError(secureStorage) for a
//   full ledger, an inconsistent record, or another record on the same
//   account that is still in flight; DesktopSwitchError(conflict) when the
//   desktop side moved since a targeted rebind was admitted. Errors of the
//   stores and of the desktop bridge pass through unchanged.
// - updateSettlementIsProven never throws: anything missing or unequal is false.
//
// Main thread only; nothing here suspends. A LocalRebindRecovery is made for
// one call and holds references to the controller's fields for that call.

#include "AccountController/gate/OperationGate.hpp"
#include "CodexAccounts/accounts/ZudoRerazAccount.hpp"
#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/ledger/ZudoRerazPendingImport.hpp"

#include "TessoryPlatform/base/JsonDate.hpp"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessory::app {

class ZudoRerazImportStoring;

// The chain of settlements is followed at most this deep.
inline constexpr std::size_t kMaximumSettlementDepth = 16;

// Whether the authorization update of `record` was settled by the record its
// `settledBy` names (looked up in `records`): a committed, uncancelled
// continuation of exactly this record with the same owner, channel,
// namespace, old and next accounts, or one whose own settlement is proven.
bool updateSettlementIsProven(const ZudoRerazPendingImport& record, const std::set<platform::Uuid>& visited,
                              const std::map<platform::Uuid, ZudoRerazPendingImport>& records) noexcept;

struct RebindRecoveryServices {
    std::string owner;
    std::string namespace_;
    platform::SwiftDate now;
    // The gate's facts as the record was begun; refused again at each step.
    GateFacts gate;
    const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports;
    const std::set<platform::Uuid>& nondurableImports;
    ChatGPTDesktopBridging& desktop;
    ZudoRerazImportStoring& importStore;
    std::function<std::vector<ZudoRerazPendingImport>()> protectedPendingRecords;
    std::function<ledger::TextMap(const std::vector<ZudoRerazAccount>&, const std::optional<platform::Uuid>&)>
        recoveryReferences430;
    std::function<bool(const ZudoRerazAccount& fresh, const ZudoRerazAccount& previous)> freshOwnedOAuthIsEligible;
    std::function<bool(const ZudoRerazRecovery430& previous, const ZudoRerazRecovery430& next)>
        validRecoveryTransition430;
};

class LocalRebindRecovery {
public:
    explicit LocalRebindRecovery(const RebindRecoveryServices& services) : services_(services) {}

    // The unsaved record of a local rebind of `expected` to `proposed`.
    ZudoRerazPendingImport makeLocalRebindRecovery(const ZudoRerazAccount& expected, const ZudoRerazAccount& proposed,
                                                   const ZudoRerazLocalRebindSource& source) const;
    // Returns when a local rebind of `expected` from `source` may proceed.
    void validateLocalRebindSource(const ZudoRerazLocalRebindSource& source, const ZudoRerazAccount& expected,
                                   const std::optional<ZudoRerazPendingImport>& recovery) const;
    // Returns when the record's rebind source, targeted or local, still holds.
    void validateRebindSource(const ZudoRerazPendingImport& record,
                              const std::optional<ChatGPTAuthorizationUpdateAdmission>& admission) const;
    // The references the record's recovery must carry; accepts a store that
    // lags memory only for a committed rebind whose queue change is confirmed.
    ledger::TextMap rebindRecoveryReferences(const ZudoRerazPendingImport& record) const;

private:
    const RebindRecoveryServices& services_;
};

} // namespace tessory::app
