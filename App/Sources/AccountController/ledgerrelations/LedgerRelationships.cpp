#include "AccountController/ledgerrelations/LedgerRelationships.hpp"

#include "CodexAccounts/accounts/ZudoRerazProtectedValue.hpp"
#include "CodexAccounts/transport/ZudoRerazError.hpp"

#include <set>

namespace tessory::app {

namespace {

using Update = ZudoRerazAuthorizationUpdate;

[[noreturn]] void refuse() { throw ZudoRerazError(ZudoRerazError::Case::secureStorage); }

void require(bool condition) {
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
        require(seen.insert(previousID).second && seen.size() <= kMaximumRelatedRecords);
        const auto previous = records.find(previousID);
        require(previous != records.end() && previous->second.authorizationUpdate.has_value());
        const auto& previousUpdate = *previous->second.authorizationUpdate;
        require(linkUpdate.priorReceiptDigest.has_value());
        const auto digest = continuationDigest(previous->second);
        require(digest && *digest == *linkUpdate.priorReceiptDigest);
        require(previousUpdate.owner == update.owner && previousUpdate.namespace_ == update.namespace_);
        require(ZudoRerazProtectedValue::same(previousUpdate.old, update.old) &&
                ZudoRerazProtectedValue::same(previousUpdate.next, update.next));
        link = &previous->second;
    }
    if (update.settledBy) require(facts.settled(record));
}

void validateCorrelation(const LedgerRelationshipFacts& facts, const PendingImportMap& records,
                         const ZudoRerazPendingImport& record,
                         const std::optional<std::vector<ZudoRerazPendingImport>>& durableRows) {
    require(!record.authorizationUpdate);
    require(record.correlationUpdateIDs.has_value());
    const auto& ids = *record.correlationUpdateIDs;
    require(!ids.empty() && ids.size() <= kMaximumRelatedRecords);
    require(std::set<platform::Uuid>(ids.begin(), ids.end()).size() == ids.size());
    const auto seat = record.candidate.seatID();
    for (const auto& id : ids) {
        const auto settling = records.find(id);
        require(settling != records.end() && settling->second.authorizationUpdate.has_value());
        const auto& update = *settling->second.authorizationUpdate;
        require(update.owner == facts.owner && update.namespace_ == facts.namespace_ &&
                update.stage == Update::Stage::committed);
        require(update.next.seatID() == seat && update.next.queueBindingID == record.candidate.queueBindingID);
    }
    if (record.correlationPending != true) require(correlationIsDurable(facts, record, durableRows));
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
