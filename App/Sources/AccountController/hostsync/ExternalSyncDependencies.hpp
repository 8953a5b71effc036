#pragma once
// Whether a saved account may be replaced by the login held outside this
// application (an external current-access sync) without disturbing any
// durable record that still depends on the account's grant; whether a record
// that touches the account is only an earlier link of the account's own chain
// of host and external syncs; and which access-handoff record belongs to a
// launched current-access snapshot.
//
// Guarantees: nothing here writes. The qualification throws
// ZudoRerazError(desktopRefreshPending) for a dependency,
// ZudoRerazError(secureStorage) for more than 128 records, a store that
// disagrees with memory or another saved account aliasing the grant; errors of
// the stores and the services pass unchanged. The history walk answers false
// for every mismatch and throws only a dependency digest's error; it visits
// each record once.
//
// Main thread only; nothing here suspends.

#include "AccountController/core/ControllerRecords.hpp"
#include "AccountController/core/ImportLedgerFields.hpp"
#include "AccountController/core/HostSyncRecords.hpp"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessory::app {

class ChatGPTDesktopBridging;
class ZudoRerazAccountStoring;
class ZudoRerazImportStoring;

// Whose records count as ours, and which were withdrawn.
struct ExternalHistoryIdentity {
    const std::string& owner;
    const std::string& namespace_;
    const std::set<platform::Uuid>& erasedImportIDs;
    const std::set<platform::Uuid>& revoked430Operations;
    // The digest under which other records reference a record.
    std::function<std::string(const ZudoRerazPendingImport&)> dependencyDigest;
};

// Whether `start` is a committed host sync (or an active access hand-off) of
// `target`'s binding from which a chain of committed external syncs, each
// referencing the one before by its dependency digest, reaches exactly
// `target`.
bool externalHostHistory(const ZudoRerazPendingImport& start, const ZudoRerazAccount& target,
                         const std::vector<ZudoRerazPendingImport>& records, const ExternalHistoryIdentity& identity);

struct ExternalSyncServices {
    ChatGPTDesktopBridging& desktop;
    ZudoRerazImportStoring& importStore;
    ZudoRerazAccountStoring& store;
    std::string owner;
    std::string namespace_;
    std::function<std::vector<ZudoRerazPendingImport>()> protectedPendingRecords;
    std::function<std::string(const ZudoRerazPendingImport&)> dependencyDigest;
    // Whether a record's authorization update is proven settled.
    std::function<bool(const ZudoRerazPendingImport&)> updateSettlementIsProven;
    // Whether `candidate` is an owned alias of `of`.
    std::function<bool(const ZudoRerazAccount& candidate, const ZudoRerazAccount& of)> ownedAlias;
    std::function<bool(const ZudoRerazAccount&)> hasActiveRetirementReference;
    std::function<bool(const ZudoRerazPendingImport&, const std::string& namespace_)> committedCachedCLIHistory;
};

struct ExternalSyncFields {
    const std::map<SeatID, ZudoRerazAccount>& accounts;
    const ImportLedgerFields& ledger;
};

// The saved accounts a pending record holds: only the old account of a
// proven-settled authorization update, otherwise its leased groups.
std::vector<ZudoRerazAccount> leasedAccounts(const ZudoRerazPendingImport& record, bool updateSettlementProven);

void qualifyExternalSyncDependencies(const ExternalSyncServices& services, const ExternalSyncFields& fields,
                                     const ZudoRerazAccount& current, const ZudoRerazAccount& proposed,
                                     const std::optional<platform::Uuid>& excluding);

} // namespace tessory::app
