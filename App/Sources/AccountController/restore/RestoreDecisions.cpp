#include "AccountController/restore/RestoreDecisions.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

using Mode = ZudoRerazRecovery430::Mode;
using Stage = ZudoRerazRecovery430::Stage;

bool isTrue(const std::optional<bool>& flag) { return flag.value_or(false); }

bool namesOwnership(const std::string& owner, const std::string& channel, const std::string& namespace_,
                    const LedgerOwnership& ownership) {
    return owner == ownership.owner && channel == ownership.owner && namespace_ == ownership.namespace_;
}

bool isCommittedUpdateOrRebind(const ZudoRerazRecovery430& recovery) {
    return (recovery.mode == Mode::currentAccessUpdate || recovery.mode == Mode::targetedOAuthRebind ||
            recovery.mode == Mode::localOAuthRebind) &&
        recovery.stage == Stage::committed;
}

} // namespace

bool ledgerRecordAdmissible(const ZudoRerazPendingImport& record, const LedgerOwnership& ownership) {
    if (!record.supportedVersion()) return false;
    if (record.replacement && !record.replacement->validates(record, ownership.owner)) return false;
    if (const auto& recovery = record.recovery430;
        recovery && !namesOwnership(recovery->owner, recovery->channel, recovery->namespace_, ownership)) {
        return false;
    }
    if (const auto& update = record.authorizationUpdate;
        update && !namesOwnership(update->owner, update->channel, update->namespace_, ownership)) {
        return false;
    }
    return true;
}

std::optional<std::map<platform::Uuid, ZudoRerazPendingImport>>
admittedLedger(const std::vector<ZudoRerazPendingImport>& records, const LedgerOwnership& ownership) {
    std::map<platform::Uuid, ZudoRerazPendingImport> admitted;
    for (const auto& record : records) {
        if (!ledgerRecordAdmissible(record, ownership)) return std::nullopt;
        if (!admitted.emplace(record.id, record).second) return std::nullopt;
    }
    return admitted;
}

bool holdsCachedCLIImport(const std::map<platform::Uuid, ZudoRerazPendingImport>& records) {
    return std::any_of(records.begin(), records.end(), [](const auto& entry) {
        const auto& record = entry.second;
        return record.recovery430 &&
            (record.recovery430->mode == Mode::cachedCLIImport ||
             record.recovery430->mode == Mode::externalCurrentAccessSync) &&
            record.rejection && record.rejection->statusCode == 403;
    });
}

bool deletionIntentsAdmissible(const std::vector<ZudoRerazDeletionIntent>& intents, const LedgerOwnership& ownership) {
    return std::all_of(intents.begin(), intents.end(), [&](const ZudoRerazDeletionIntent& intent) {
        return intent.valid() && intent.owner == ownership.owner && intent.namespace_ == ownership.namespace_;
    });
}

std::map<SeatID, ZudoRerazAccount> accountsBySeat(const std::vector<ZudoRerazAccount>& loaded) {
    std::map<SeatID, ZudoRerazAccount> accounts;
    for (const auto& account : loaded) accounts.insert_or_assign(account.seatID(), account);
    return accounts;
}

std::optional<std::optional<SeatID>> restoredSelection(const std::optional<SeatID>& selected,
                                                       const std::map<SeatID, ZudoRerazAccount>& accounts,
                                                       std::size_t loadedCount) {
    if (selected && accounts.contains(*selected)) return std::nullopt;
    if (loadedCount == 1 && accounts.size() == 1) return std::optional<SeatID>(accounts.begin()->first);
    return std::optional<SeatID>();
}

boundary::CodexAccountFacts restoredFacts(const std::optional<boundary::CodexAccountFacts>& cached,
                                          const boundary::CodexAccountFacts& identity,
                                          const std::optional<MembershipObservation>& membership) {
    auto facts = identity;
    if (cached) {
        facts = *cached;
        facts.quotaIsStale = true;
    }
    if (membership) {
        facts.membership = membership->plan;
        facts.membershipObservedAt = platform::SwiftDate::fromSystemTime(
            std::chrono::time_point_cast<platform::SystemTime::duration>(membership->observedAt));
    }
    return facts;
}

bool recoveryCommitOpen(const ZudoRerazPendingImport& record) {
    if (!record.recovery430) return false;
    const auto stage = record.recovery430->stage;
    return (stage == Stage::commitIntent || stage == Stage::commitUnknown) && !record.cancelled &&
        !isTrue(record.poolRemovalRequested);
}

bool isLegacyRemovalReceipt(const ZudoRerazPendingImport& record) {
    return (record.version == 1 || record.version == 2) && isTrue(record.poolRemovalRequested) &&
        record.removedPoolBindingID && !record.authorizationUpdate && !record.recovery430 &&
        !record.correlationPending && !record.correlationUpdateIDs;
}

bool receiptDependsOn(const ZudoRerazPendingImport& other, const ZudoRerazPendingImport& receipt,
                      const std::vector<ZudoRerazAccount>& saved) {
    const auto& id = receipt.id;
    if (other.correlationUpdateIDs &&
        std::find(other.correlationUpdateIDs->begin(), other.correlationUpdateIDs->end(), id) !=
            other.correlationUpdateIDs->end()) {
        return true;
    }
    if (const auto& update = other.authorizationUpdate) {
        using UpdateStage = ZudoRerazAuthorizationUpdate::Stage;
        if (update->continuationOf == id || update->settledBy == id) return true;
        if (update->source.priorReplacement && update->source.priorReplacement->operation.id == id) return true;
        if (std::any_of(update->qualifications.begin(), update->qualifications.end(),
                        [&](const auto& edge) { return edge.receiptID == id; })) {
            return true;
        }
        if (update->stage != UpdateStage::committed && update->stage != UpdateStage::aborted) return true;
    }
    if (const auto& recovery = other.recovery430; recovery && recovery->referencedRecords.contains(id.uuidString())) {
        const bool settled = isCommittedUpdateOrRebind(*recovery) && !other.cancelled &&
            std::any_of(saved.begin(), saved.end(), [&](const ZudoRerazAccount& account) {
                                 return ZudoRerazProtectedValue::same(account, recovery->proposed);
                             });
        if (!settled) return true;
    }
    return false;
}

bool protectsReceiptRefresh(const ZudoRerazPendingImport& other, const ZudoRerazAccount& account,
                            const LedgerOwnership& ownership) {
    const auto& recovery = other.recovery430;
    return recovery && isCommittedUpdateOrRebind(*recovery) && !other.cancelled &&
        !isTrue(other.poolRemovalRequested) && recovery->validates(other) && recovery->owner == ownership.owner &&
        recovery->namespace_ == ownership.namespace_ && ZudoRerazProtectedValue::same(recovery->proposed, account) &&
        recovery->protectsTessoryRefresh();
}

} // namespace tessory::app
