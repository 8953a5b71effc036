#include "AccountController/ownedrefresh/OwnedRefreshClassification.hpp"

#include "AccountController/importrecovery/AccountGrouping.hpp"
#include "AccountController/ownedrefresh/OwnedFamily.hpp"

#include "CodexAccounts/host/ChatGPTDesktopBridging.hpp"
#include "CodexAccounts/ledger/ZudoRerazImportStoring.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

using Stage = ZudoRerazRecovery430::Stage;
using Phase = ZudoRerazPendingImport::Phase;

constexpr std::size_t kMaximumRecords = 128;

[[noreturn]] void refusePending() { throw ZudoRerazError(ZudoRerazError::Case::desktopRefreshPending); }

bool sameOwnership(const ZudoRerazRecovery430& recovery, const OwnedClassificationContext& context) {
    return recovery.owner == context.owner && recovery.channel == context.owner &&
        recovery.namespace_ == context.namespace_;
}

bool settledRecord(const ZudoRerazPendingImport& record) {
    return record.phase == Phase::committed && !record.cancelled && record.poolRemovalRequested != true;
}

void checkRoot(const ZudoRerazPendingImport& root, const ZudoRerazAccount& account,
               const std::vector<ZudoRerazDeletionIntent>& deletions, bool allowRevokedReadback,
               const OwnedClassificationContext& context) {
    const auto& q = *root.recovery430;
    if (!root.supportedVersion() || !sameOwnership(q, context)) refusePending();
    if (!q.validates(root) || q.stage != Stage::committed || !settledRecord(root) || !q.hasConfirmedLocalRoot())
        refusePending();
    if (q.localRefreshRevokedAt && !allowRevokedReadback) refusePending();
    if (!q.revokedBindings.empty() || !q.removedBindings.empty()) refusePending();
    if (context.erasedImportIDs.contains(root.id) || context.erasedBindingIDs.contains(q.operation.targetBindingID))
        refusePending();
    if (q.proposed.accountID != account.accountID || q.proposed.userID != account.userID) refusePending();
    if (account.requiresGrantVerification != q.proposed.requiresGrantVerification) refusePending();
    if (account.desktopOwnershipBindingID || (context.isDesktopDelegated && context.isDesktopDelegated(account)))
        refusePending();
    const auto seat = account.seatID();
    if (std::any_of(deletions.begin(), deletions.end(),
                    [&](const ZudoRerazDeletionIntent& intent) { return intent.seatID() == seat; }))
        refusePending();
}

void checkLink(const ZudoRerazPendingImport& child, const ZudoRerazPendingImport& cursor,
               const ZudoRerazRecovery430& rootRecovery, const std::string& rootDigest, const ledger::TextMap& digests,
               const OwnedClassificationContext& context) {
    const auto& c = child.recovery430;
    if (!child.supportedVersion() || !c || !c->localOwnedRefreshSource || !c->validates(child)) refusePending();
    if (!c->revokedBindings.empty() || !c->removedBindings.empty() || !sameOwnership(*c, context)) refusePending();
    if (c->stage != Stage::committed || !settledRecord(child) || c->latestRefreshKnown != true ||
        !c->responseReceivedAt || !c->accessVerified)
        refusePending();
    if (c->operation.targetBindingID != rootRecovery.operation.targetBindingID) refusePending();
    const auto& t = *c->localOwnedRefreshSource;
    if (t.rootDigest != rootDigest || t.parentDigest != ownedDependencyDigest(cursor) || t.ancestorDigests != digests)
        refusePending();
    if (!cursor.recovery430 ||
        c->expected.localCredentialDigest() != cursor.recovery430->proposed.localCredentialDigest())
        refusePending();
}

} // namespace

bool freshOwnedOAuthIsEligible(const ZudoRerazAccount& fresh, const ZudoRerazAccount& previous,
                               const std::vector<ZudoRerazPendingImport>& records,
                               const std::vector<ZudoRerazAccount>& catalog) {
    if (fresh.refreshToken == previous.refreshToken || !fresh.queueBindingID) return false;
    if (aliasesAny(fresh, catalog)) return false;
    return std::none_of(records.begin(), records.end(),
                        [&](const ZudoRerazPendingImport& record) { return aliasesAny(fresh, ownedGroups(record)); });
}

bool hasActiveRetirementReference(const ZudoRerazAccount& account,
                                  const std::map<platform::Uuid, ZudoRerazPendingImport>& pendingImports,
                                  ChatGPTDesktopBridging& desktop) noexcept {
    try {
        const auto seat = account.seatID();
        for (const auto& [id, record] : pendingImports) {
            const auto& update = record.authorizationUpdate;
            if (!update || update->stage != ZudoRerazAuthorizationUpdate::Stage::committed) continue;
            if (update->next.seatID() != seat || update->next.queueBindingID != account.queueBindingID) continue;
            const auto& prior = update->source.priorReplacement;
            if (!prior) continue;
            if (!desktop.hasRecovery()) continue;
            try {
                desktop.ensureExclusiveHostMutation();
                const auto snapshot = desktop.replacementSnapshot();
                if (!snapshot || snapshot->operation == prior->operation) return true;
            } catch (...) {
                return true;
            }
        }
        return false;
    } catch (...) {
        // Unable to tell: a retirement may still be in flight.
        return true;
    }
}

std::optional<ZudoRerazLocalOwnedRefreshSource>
classifiedLocalOwnedSource(const ZudoRerazAccount& account, const std::vector<ZudoRerazPendingImport>& records,
                           const std::vector<ZudoRerazAccount>& catalog,
                           const std::vector<ZudoRerazDeletionIntent>& deletions,
                           const std::optional<platform::Uuid>& excluding, bool allowRevokedReadback,
                           const OwnedClassificationContext& context) {
    if (!account.queueBindingID) return std::nullopt;
    const ZudoRerazPendingImport* root = nullptr;
    for (const auto& record : records) {
        if (!isOwnedRoot(record) || record.recovery430->operation.targetBindingID != *account.queueBindingID) continue;
        if (root) refusePending();
        root = &record;
    }
    if (!root) return std::nullopt;
    checkRoot(*root, account, deletions, allowRevokedReadback, context);
    const auto& q = *root->recovery430;

    const auto family = familyMembers(records, *root);
    const auto rootDigest = ownedDependencyDigest(*root);
    std::set<platform::Uuid> visited{root->id};
    ledger::TextMap digests{{root->id.uuidString(), rootDigest}};
    const ZudoRerazPendingImport* cursor = root;
    while (true) {
        const ZudoRerazPendingImport* child = nullptr;
        for (const auto* member : family) {
            const auto& source = *member->recovery430->localOwnedRefreshSource;
            if (source.parentID != cursor->id || member->recovery430->isUndispatchedTerminal(*member)) continue;
            if (child) refusePending();
            child = member;
        }
        if (!child || (excluding && child->id == *excluding)) break;
        if (visited.size() > kMaximumRecords - 1 || visited.contains(child->id)) refusePending();
        checkLink(*child, *cursor, q, rootDigest, digests, context);
        visited.insert(child->id);
        digests[child->id.uuidString()] = ownedDependencyDigest(*child);
        cursor = child;
    }
    const auto& leaf = *cursor;

    std::set<platform::Uuid> members{root->id};
    std::set<platform::Uuid> accounted = visited;
    for (const auto* member : family) {
        members.insert(member->id);
        if (member->recovery430->isUndispatchedTerminal(*member)) accounted.insert(member->id);
    }
    if (excluding) accounted.insert(*excluding);
    if (members != accounted) refusePending();

    const auto credential = account.localCredentialDigest();
    if (!leaf.recovery430 || leaf.recovery430->proposed.localCredentialDigest() != credential) refusePending();

    std::vector<ZudoRerazAccount> accounts{q.proposed};
    for (const auto* member : family) {
        const auto& recovery = *member->recovery430;
        accounts.push_back(recovery.expected);
        accounts.push_back(recovery.proposed);
        if (recovery.retainedHostGroup) accounts.push_back(*recovery.retainedHostGroup);
    }
    if (aliasesAny(q.expected, accounts)) refusePending();
    for (const auto& record : records) {
        if (members.contains(record.id)) continue;
        if (anyAliases(ownedGroups(record), accounts)) refusePending();
    }
    const auto seat = account.seatID();
    for (const auto& saved : catalog) {
        if (saved.seatID() != seat && aliasesAny(saved, accounts)) refusePending();
    }

    ZudoRerazLocalOwnedRefreshSource source;
    source.owner = context.owner;
    source.channel = context.owner;
    source.namespace_ = context.namespace_;
    source.rootID = root->id;
    source.rootDigest = rootDigest;
    source.parentID = leaf.id;
    source.parentDigest = ownedDependencyDigest(leaf);
    source.bindingID = q.operation.targetBindingID;
    source.expectedCredentialDigest = credential;
    source.ancestorDigests = std::move(digests);
    return source;
}

std::optional<ZudoRerazLocalOwnedRefreshSource>
localOwnedRefreshSource(const OwnedSourceReads& reads, const OwnedClassificationContext& context,
                        const ZudoRerazAccount& account, const std::optional<platform::Uuid>& excluding,
                        bool allowRevokedReadback, const std::optional<ZudoRerazAccount>& written,
                        const std::optional<std::vector<ZudoRerazAccount>>& snapshot) {
    const auto records = reads.protectedPendingRecords();
    if (records.size() > kMaximumRecords) throw ZudoRerazError(ZudoRerazError::Case::secureStorage);
    const bool served =
        account.queueBindingID &&
        std::any_of(records.begin(), records.end(), [&](const ZudoRerazPendingImport& record) {
            return isOwnedRoot(record) && record.recovery430->operation.targetBindingID == *account.queueBindingID;
        });
    if (!served) return std::nullopt;
    const auto catalog = reads.validatedOwnedCatalog(written, snapshot);
    if (reads.hasActiveRetirementReference(account) || reads.desktop.hasRecovery()) refusePending();
    reads.desktop.ensureExclusiveHostMutation();
    // A rotation adds a record; with no exclusion there must be room for it.
    if (!excluding && records.size() == kMaximumRecords) refusePending();
    const auto deletions = reads.importStore.deletionIntents();
    return classifiedLocalOwnedSource(account, records, catalog, deletions, excluding, allowRevokedReadback, context);
}

} // namespace tessory::app
