#include "AccountController/switching/HandoffRetirement.hpp"

#include <algorithm>

namespace tessory::app {

namespace {

bool referencesRecord(const ZudoRerazPendingImport& record, const platform::Uuid& id) {
    return record.recovery430 && record.recovery430->referencedRecords.contains(id.uuidString());
}

bool referencesAnyOf(const ZudoRerazPendingImport& record, const std::set<platform::Uuid>& ids) {
    return std::any_of(ids.begin(), ids.end(), [&](const platform::Uuid& id) { return referencesRecord(record, id); });
}

// Drops from `retiring` every record some record outside history still
// depends on. True when anything was dropped.
bool keepDependedOn(const std::vector<ZudoRerazPendingImport>& records, const std::vector<ZudoRerazAccount>& saved,
                    const std::set<platform::Uuid>& history, std::set<platform::Uuid>& retiring) {
    bool dropped = false;
    for (const auto& candidate : records) {
        if (!retiring.contains(candidate.id)) continue;
        const bool needed = std::any_of(records.begin(), records.end(), [&](const ZudoRerazPendingImport& other) {
            return other.id != candidate.id && !history.contains(other.id) && receiptDependsOn(other, candidate, saved);
        });
        if (needed) dropped = retiring.erase(candidate.id) > 0 || dropped;
    }
    return dropped;
}

// A survivor whose references must be rewritten but whose digest another
// survivor pins keeps what it references. True when anything was dropped.
bool keepReferencedByPinned(const std::vector<ZudoRerazPendingImport>& records,
                            const std::set<platform::Uuid>& history, std::set<platform::Uuid>& retiring) {
    bool dropped = false;
    for (const auto& survivor : records) {
        if (retiring.contains(survivor.id) || !history.contains(survivor.id)) continue;
        if (!referencesAnyOf(survivor, retiring)) continue;
        const bool pinned = std::any_of(records.begin(), records.end(), [&](const ZudoRerazPendingImport& other) {
            return other.id != survivor.id && !retiring.contains(other.id) && referencesRecord(other, survivor.id);
        });
        if (!pinned) continue;
        for (const auto& [text, digest] : survivor.recovery430->referencedRecords) {
            if (const auto id = platform::Uuid::parse(text)) dropped = retiring.erase(*id) > 0 || dropped;
        }
    }
    return dropped;
}

} // namespace

bool finishedHandoff(const ZudoRerazPendingImport& record, const LedgerOwnership& ownership) {
    using Mode = ZudoRerazRecovery430::Mode;
    using Stage = ZudoRerazRecovery430::Stage;
    if (!record.recovery430 || record.authorizationUpdate || record.correlationPending == true ||
        record.correlationUpdateIDs)
        return false;
    const auto& recovery = *record.recovery430;
    return record.version == 4 && recovery.mode == Mode::accessHandoff && recovery.stage == Stage::active &&
        !record.cancelled && record.poolRemovalRequested != true && ledgerRecordAdmissible(record, ownership) &&
        recovery.validates(record);
}

HandoffRetirement handoffRetirement(const std::vector<ZudoRerazPendingImport>& records,
                                    const std::vector<ZudoRerazAccount>& saved, const HandoffRetirementFacts& facts) {
    std::set<platform::Uuid> identifiers;
    for (const auto& record : records)
        if (!identifiers.insert(record.id).second) return {};

    std::set<platform::Uuid> history;
    for (const auto& record : records)
        if ((record.id == facts.kept || !facts.busy.contains(record.id)) && finishedHandoff(record, facts.ownership))
            history.insert(record.id);
    std::set<platform::Uuid> retiring = history;
    retiring.erase(facts.kept);
    // Each round only drops records, so this ends.
    for (bool dropped = true; dropped && !retiring.empty();) {
        dropped = keepDependedOn(records, saved, history, retiring);
        if (keepReferencedByPinned(records, history, retiring)) dropped = true;
    }

    HandoffRetirement retirement;
    for (const auto& record : records) {
        if (retiring.contains(record.id)) {
            retirement.retired.push_back(record.id);
        } else if (history.contains(record.id) && referencesAnyOf(record, retiring)) {
            auto rewritten = record;
            for (const auto& id : retiring) rewritten.recovery430->referencedRecords.erase(id.uuidString());
            retirement.rewritten.push_back(std::move(rewritten));
        }
    }
    return retirement;
}

} // namespace tessory::app
