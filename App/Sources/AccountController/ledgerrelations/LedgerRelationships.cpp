#include "AccountController/ledgerrelations/LedgerRelationships.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <set>

namespace tessory::app {

namespace {

using Update = ZudoRerazAuthorizationUpdate;

[[noreturn]] void refuse() { throw ZudoRerazError(ZudoRerazError::Case::secureStorage); }

void requireLedgerRelationships(bool condition) {
    if (!condition) refuse();
}

// The digest a continuing update names: its predecessor's, taken with the
// predecessor's settlement cleared (a settlement is written after the
// continuation was made).
std::optional<std::string> continuationDigest(ZudoRerazPendingImport predecessor) {
    predecessor.authorizationUpdate->settledBy.reset();
    try {
        return predecessor.digest();
    } catch (...) {
        return std::nullopt;
    }
}

void validateContinuationChain(const LedgerRelationshipFacts& facts, const PendingImportMap& records,
                               const ZudoRerazPendingImport& record) {
    const auto& update = *record.authorizationUpdate;
    std::set<platform::Uuid> seen{record.id};
    const ZudoRerazPendingImport* link = &record;
    while (link->authorizationUpdate->continuationOf) {
        const auto& linkUpdate = *link->authorizationUpdate;
        const auto previousID = *linkUpdate.continuationOf;
        requireLedgerRelationships(seen.insert(previousID).second && seen.size() <= kMaximumRelatedRecords);
        const auto previous = records.find(previousID);
        requireLedgerRelationships(previous != records.end() && previous->second.authorizationUpdate.has_value());
        const auto& previousUpdate = *previous->second.authorizationUpdate;
        requireLedgerRelationships(linkUpdate.priorReceiptDigest.has_value());
        const auto digest = continuationDigest(previous->second);
        requireLedgerRelationships(digest && *digest == *linkUpdate.priorReceiptDigest);
        requireLedgerRelationships(previousUpdate.owner == update.owner && previousUpdate.namespace_ == update.namespace_);
        requireLedgerRelationships(ZudoRerazProtectedValue::same(previousUpdate.old, update.old) &&
                ZudoRerazProtectedValue::same(previousUpdate.next, update.next));
        link = &previous->second;
    }
    if (update.settledBy) requireLedgerRelationships(facts.settled(record));
}

void validateCorrelation(const LedgerRelationshipFacts& facts, const PendingImportMap& records,
                         const ZudoRerazPendingImport& record,
                         const std::optional<std::vector<ZudoRerazPendingImport>>& durableRows) {
    requireLedgerRelationships(!record.authorizationUpdate);
    requireLedgerRelationships(record.correlationUpdateIDs.has_value());
    const auto& ids = *record.correlationUpdateIDs;
    requireLedgerRelationships(!ids.empty() && ids.size() <= kMaximumRelatedRecords);
    requireLedgerRelationships(std::set<platform::Uuid>(ids.begin(), ids.end()).size() == ids.size());
    const auto seat = record.candidate.seatID();
    for (const auto& id : ids) {
        const auto settling = records.find(id);
        requireLedgerRelationships(settling != records.end() && settling->second.authorizationUpdate.has_value());
        const auto& update = *settling->second.authorizationUpdate;
        requireLedgerRelationships(update.owner == facts.owner && update.namespace_ == facts.namespace_ &&
                update.stage == Update::Stage::committed);
        requireLedgerRelationships(update.next.seatID() == seat && update.next.queueBindingID == record.candidate.queueBindingID);
    }
    if (record.correlationPending != true) requireLedgerRelationships(correlationIsDurable(facts, record, durableRows));
}

} // namespace

void validateProtectedRelationships(const LedgerRelationshipFacts& facts, const PendingImportMap& records,
                                    const std::optional<std::vector<ZudoRerazPendingImport>>& durableRows) {
    // Rows loaded once, for every correlation that needs them.
    std::optional<std::vector<ZudoRerazPendingImport>> rows = durableRows;
    for (const auto& [id, record] : records) {
        try {
            if (record.authorizationUpdate) validateContinuationChain(facts, records, record);
            if (record.correlationPending == true || record.correlationUpdateIDs) {
                if (!rows && record.correlationPending != true) rows = facts.loadDurableRows();
                validateCorrelation(facts, records, record, rows);
            }
        } catch (const ZudoRerazError&) {
            throw;
        } catch (const platform::CanonicalJsonError&) {
            // A seat that cannot be computed is a broken relationship too.
            refuse();
        }
    }
}

bool correlationIsDurable(const LedgerRelationshipFacts& facts, const ZudoRerazPendingImport& record,
                          const std::optional<std::vector<ZudoRerazPendingImport>>& durableRows) {
    if (!record.correlationUpdateIDs || record.correlationUpdateIDs->empty() || !record.received) return false;
    const auto rows = durableRows ? *durableRows : facts.loadDurableRows();
    std::optional<std::string> receivedDigest;
    try {
        receivedDigest = record.received->localCredentialDigest();
    } catch (...) {
        return false;
    }
    const std::optional<storage::DesktopReplacementOperation> replacement =
        record.replacement ? std::optional(record.replacement->operation) : std::nullopt;
    for (const auto& id : *record.correlationUpdateIDs) {
        const ZudoRerazPendingImport* durable = nullptr;
        for (const auto& row : rows)
            if (row.id == id) {
                durable = &row;
                break;
            }
        if (!durable || !durable->authorizationUpdate) return false;
        const auto& update = *durable->authorizationUpdate;
        if (!update.validates(*durable) || update.stage != Update::Stage::committed || update.owner != facts.owner ||
            update.namespace_ != facts.namespace_)
            return false;
        const Update::QualificationEdge* edge = nullptr;
        for (const auto& candidate : update.qualifications)
            if (candidate.receiptID == record.id) {
                edge = &candidate;
                break;
            }
        if (!edge) return false;
        if (!ZudoRerazProtectedValue::same(edge->candidate, record.candidate) ||
            !ZudoRerazProtectedValue::same(edge->received, *record.received))
            return false;
        if (edge->operation != replacement) return false;
        if (edge->owner != facts.owner || edge->channel != facts.owner) return false;
        if (edge->grantDigest != *receivedDigest) return false;
    }
    return true;
}

} // namespace tessory::app
