#include "AccountController/recoveryrecords/ProtectedRecords.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/ledger/ZudoRerazExpectedRecords.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/store/ZudoRerazAccountStore.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <algorithm>
#include <set>

namespace tessory::app {
namespace {

using Mode = ZudoRerazRecovery430::Mode;
using Stage = ZudoRerazRecovery430::Stage;
using Phase = ZudoRerazPendingImport::Phase;

[[noreturn]] void refuse() { throw ZudoRerazError(ZudoRerazError::Case::secureStorage); }

void require(bool holds) {
    if (!holds) refuse();
}

// The record encodes to exactly `bytes`; a record that cannot be written does not.
bool sameBytes(const ZudoRerazPendingImport& record, const std::string& bytes) noexcept {
    try {
        return record.canonicalBytes() == bytes;
    } catch (...) {
        return false;
    }
}

bool isMode(const ZudoRerazPendingImport& record, Mode mode) {
    return record.recovery430 && record.recovery430->mode == mode;
}

// The records of one inventory, by identifier, with each dependency digest
// computed once.
class RecordIndex {
public:
    RecordIndex(const OwnedGraphIdentity& identity, const std::vector<const ZudoRerazPendingImport*>& records)
        : identity_(identity) {
        require(records.size() <= kMaximumProtectedRecords);
        for (const auto* record : records) require(records_.emplace(record->id, record).second);
    }

    const ZudoRerazPendingImport* find(const platform::Uuid& id) const {
        const auto found = records_.find(id);
        return found == records_.end() ? nullptr : found->second;
    }

    // A record's own consistency, checked once per call: the chain walks
    // visit the same ancestors again and again.
    bool supported(const ZudoRerazPendingImport& record) {
        auto found = supported_.find(record.id);
        if (found == supported_.end()) found = supported_.emplace(record.id, record.supportedVersion()).first;
        return found->second;
    }

    const std::string& digest(const ZudoRerazPendingImport& record) {
        auto found = digests_.find(record.id);
        if (found == digests_.end()) found = digests_.emplace(record.id, identity_.dependencyDigest(record)).first;
        return found->second;
    }

private:
    const OwnedGraphIdentity& identity_;
    std::map<platform::Uuid, const ZudoRerazPendingImport*> records_;
    std::map<platform::Uuid, std::string> digests_;
    std::map<platform::Uuid, bool> supported_;
};

// One member of the chain above a refresh record: committed, of the same
// owner, namespace and binding.
void requireCommittedAncestor(RecordIndex& index, const ZudoRerazPendingImport* node, const ZudoRerazRecovery430& child,
                              const platform::Uuid& bindingID) {
    require(node && node->recovery430 && index.supported(*node));
    const auto& recovery = *node->recovery430;
    require(recovery.owner == child.owner && recovery.namespace_ == child.namespace_ &&
            recovery.stage == Stage::committed && node->phase == Phase::committed &&
            recovery.operation.targetBindingID == bindingID);
}

void validateRefreshRecord(RecordIndex& index, std::set<std::string>& edges, const ZudoRerazPendingImport& record) {
    const auto& recovery = *record.recovery430;
    require(recovery.localOwnedRefreshSource.has_value());
    const auto& source = *recovery.localOwnedRefreshSource;
    const auto* root = index.find(source.rootID);
    require(root && index.supported(*root) && isMode(*root, Mode::localOAuthOwnedRebind));
    require(source.rootDigest == index.digest(*root) &&
            root->recovery430->operation.targetBindingID == source.bindingID &&
            source.ancestorDigests == recovery.referencedRecords);
    if (!recovery.isUndispatchedTerminal(record)) {
        require(edges.insert(source.rootID.uuidString() + ":" + source.parentID.uuidString()).second);
    }

    auto cursor = source.parentID;
    std::set<platform::Uuid> visited{record.id};
    ledger::TextMap digests;
    while (visited.size() <= kMaximumProtectedRecords) {
        require(visited.insert(cursor).second);
        const auto* node = index.find(cursor);
        requireCommittedAncestor(index, node, recovery, source.bindingID);
        const auto& digest = index.digest(*node);
        digests[cursor.uuidString()] = digest;
        const auto& nodeRecovery = *node->recovery430;
        if (cursor == source.parentID) {
            require(source.parentDigest == digest &&
                    recovery.expected.localCredentialDigest() == nodeRecovery.proposed.localCredentialDigest() &&
                    recovery.expected.requiresGrantVerification == nodeRecovery.proposed.requiresGrantVerification &&
                    !recovery.expected.desktopOwnershipBindingID);
        }
        if (cursor == source.rootID) {
            require(nodeRecovery.mode == Mode::localOAuthOwnedRebind && nodeRecovery.hasConfirmedLocalRoot() &&
                    digests == source.ancestorDigests);
            return;
        }
        require(nodeRecovery.mode == Mode::localOwnedRefresh && nodeRecovery.localOwnedRefreshSource &&
                nodeRecovery.localOwnedRefreshSource->rootID == source.rootID &&
                nodeRecovery.latestRefreshKnown == true);
        cursor = nodeRecovery.localOwnedRefreshSource->parentID;
    }
    refuse();
}

template <class Accounts>
std::map<SeatID, const ZudoRerazAccount*> bySeat(const Accounts& accounts) {
    std::map<SeatID, const ZudoRerazAccount*> seats;
    for (const auto& account : accounts) require(seats.emplace(account.seatID(), &account).second);
    return seats;
}

} // namespace

void validateLocalOwnedGraphInventory(const OwnedGraphIdentity& identity,
                                      const std::vector<ZudoRerazPendingImport>& records) {
    std::vector<const ZudoRerazPendingImport*> pointers;
    pointers.reserve(records.size());
    for (const auto& record : records) pointers.push_back(&record);
    validateLocalOwnedGraphInventory(identity, pointers);
}

void validateLocalOwnedGraphInventory(const OwnedGraphIdentity& identity,
                                      const std::vector<const ZudoRerazPendingImport*>& records) {
    RecordIndex index(identity, records);
    std::set<platform::Uuid> ownedBindings;
    std::set<std::string> edges;
    for (const auto* pointer : records) {
        const auto& record = *pointer;
        if (!isMode(record, Mode::localOAuthOwnedRebind) && !isMode(record, Mode::localOwnedRefresh)) continue;
        const auto& recovery = *record.recovery430;
        require(index.supported(record) && recovery.owner == identity.replacementOwner &&
                recovery.channel == identity.replacementOwner && recovery.namespace_ == identity.updateNamespace);
        if (recovery.mode == Mode::localOAuthOwnedRebind) {
            require(ownedBindings.insert(recovery.operation.targetBindingID).second);
        } else {
            validateRefreshRecord(index, edges, record);
        }
    }
}

namespace {

// The stored records, each proven equal to memory's record of its identifier:
// memory's record with the bytes it was proven by, in store order.
std::vector<ZudoRerazRecordBytes> proveStored(const ProtectedRecordScope& scope,
                                              const std::vector<ZudoRerazStoredRecord>& stored) {
    const auto& memory = scope.ledger.pendingImports;
    const auto& expected = *scope.memoryBytes;
    require(!scope.cachedFailureRemovalInProgress && scope.ledger.nondurableImports.empty());
    require(stored.size() == memory.size());
    std::set<platform::Uuid> seen;
    std::vector<ZudoRerazRecordBytes> records;
    records.reserve(stored.size());
    std::vector<const ZudoRerazPendingImport*> graph;
    graph.reserve(stored.size());
    for (const auto& loaded : stored) {
        const auto& record = loaded.record();
        require(seen.insert(record.id).second);
        const auto remembered = memory.find(record.id);
        require(remembered != memory.end());
        const auto* entry = expected.find(record.id);
        // Memory's record of this identifier with its bytes, or no bytes to compare with.
        require(entry && entry->record == &remembered->second);
        require(loaded.expected == entry || sameBytes(record, entry->bytes));
        records.push_back({&remembered->second, &entry->bytes});
        graph.push_back(&remembered->second);
    }
    validateLocalOwnedGraphInventory(scope.graph, graph);
    return records;
}

} // namespace

std::vector<ZudoRerazRecordBytes> protectedPendingRecordBytes(const ProtectedRecordScope& scope) {
    // A stored record with exactly memory's bytes is neither decoded nor written again.
    return proveStored(scope, loadExpecting(scope.importStore, *scope.memoryBytes));
}

std::vector<ZudoRerazPendingImport> protectedPendingRecords(const ProtectedRecordScope& scope) {
    std::optional<ZudoRerazExpectedRecords> written;
    auto withBytes = scope;
    if (!withBytes.memoryBytes) withBytes.memoryBytes = &written.emplace(scope.ledger.pendingImports);
    auto stored = loadExpecting(scope.importStore, *withBytes.memoryBytes);
    proveStored(withBytes, stored);
    // What was decoded is handed on; what was read as memory's bytes is memory's copy.
    std::vector<ZudoRerazPendingImport> records;
    records.reserve(stored.size());
    for (auto& loaded : stored) records.push_back(std::move(loaded).take());
    return records;
}

std::vector<ZudoRerazAccount>
validatedOwnedCatalog(ZudoRerazAccountStoring& store, const std::map<SeatID, ZudoRerazAccount>& accounts,
                      const std::optional<ZudoRerazAccount>& writtenGroup,
                      const std::optional<std::vector<ZudoRerazAccount>>& recoveredSnapshot) {
    auto loaded = store.load();
    require(loaded.unreadableItems.empty());
    std::map<SeatID, const ZudoRerazAccount*> reference;
    if (recoveredSnapshot) {
        reference = bySeat(*recoveredSnapshot);
    } else {
        for (const auto& [seat, account] : accounts) reference.emplace(seat, &account);
    }
    require(loaded.accounts.size() == reference.size());
    const auto stored = bySeat(loaded.accounts);
    const auto writtenSeat = writtenGroup ? std::optional(writtenGroup->seatID()) : std::nullopt;
    for (const auto& [seat, account] : stored) {
        const auto twin = reference.find(seat);
        require(twin != reference.end());
        if (ZudoRerazProtectedValue::same(*account, *twin->second)) continue;
        require(writtenSeat == seat && ZudoRerazProtectedValue::same(*account, *writtenGroup));
    }
    return std::move(loaded.accounts);
}

std::map<std::string, std::string> recoveryReferences430(const RecoveryReferenceRules& rules,
                                                         const std::vector<ZudoRerazPendingImport>& records,
                                                         const std::vector<ZudoRerazAccount>& accounts,
                                                         const std::optional<platform::Uuid>& excluding) {
    std::set<SeatID> seats;
    std::set<std::string> refreshTokens;
    for (const auto& account : accounts) {
        seats.insert(account.seatID());
        refreshTokens.insert(account.refreshToken);
    }
    std::map<std::string, std::string> references;
    for (const auto& record : records) {
        if (excluding == record.id) continue;
        const auto groups = record.authorizationUpdate && rules.updateSettlementIsProven(record)
            ? std::vector<ZudoRerazAccount>{record.authorizationUpdate->old}
            : record.leasedGroups();
        const bool refers = std::any_of(groups.begin(), groups.end(), [&](const ZudoRerazAccount& group) {
            return seats.contains(group.seatID()) || refreshTokens.contains(group.refreshToken);
        });
        if (refers) references.emplace(record.id.uuidString(), rules.dependencyDigest(record));
    }
    return references;
}

} // namespace tessory::app
