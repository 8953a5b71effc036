#pragma once
// Whether the records of the import ledger point at one another soundly:
// authorization updates that continue earlier ones (a chain of at most 16
// records, each naming the digest of the one it continues), and imports that
// wait for the authorization updates settling them.
//
// Every refusal is ZudoRerazError(secureStorage): the caller must not trust
// the ledger now and keeps every record. Nothing here changes a record.
//
// Main thread only; nothing here suspends.

#include "AccountController/ledgerrelations/GrantLeases.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

// The most records a continuation chain and a correlation list may name.
inline constexpr std::size_t kMaximumRelatedRecords = 16;

struct LedgerRelationshipFacts {
    std::string owner;
    std::string namespace_;
    // Whether a record's authorization update is proven settled, against the
    // records being validated.
    UpdateSettlementProof settled;
    // The durable rows when none were given (the import store's load()).
    std::function<std::vector<ZudoRerazPendingImport>()> loadDurableRows;
};

// Throws ZudoRerazError(secureStorage) at the first broken relationship;
// the durable rows' load errors pass through.
void validateProtectedRelationships(const LedgerRelationshipFacts& facts, const PendingImportMap& records,
                                    const std::optional<std::vector<ZudoRerazPendingImport>>& durableRows);

// Every authorization update `record` waits for is durably committed by this
// installation and qualifies exactly this record's candidate, received login
// and replacement. The durable rows' load errors pass through.
bool correlationIsDurable(const LedgerRelationshipFacts& facts, const ZudoRerazPendingImport& record,
                          const std::optional<std::vector<ZudoRerazPendingImport>>& durableRows);

} // namespace tessory::app
