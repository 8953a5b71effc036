#pragma once
// The first-version consent ledger (two flat lists of requests and receipts)
// and its one-way transform into a version 1 ledger of chained events.
// The transform is pure and deterministic; it throws ConsentMigrationError only.

#include "TessoryFoundation/consent/DurableStorageConsentLedger.hpp"
#include "TessoryFoundation/records/PersistenceEnvelope.hpp"

#include "TessoryPlatform/base/Bytes.hpp"

namespace tessory::foundation {

struct DurableConsentLedgerV0Snapshot {
    std::int64_t schemaVersion = 0;
    DomainID<StorageRootReferenceDomain> rootReferenceID;
    std::vector<StorageConsentRequest> requests;
    std::vector<StorageConsentReceipt> receipts;

    friend bool operator==(const DurableConsentLedgerV0Snapshot&, const DurableConsentLedgerV0Snapshot&) = default;
};

template <>
struct JsonCoding<DurableConsentLedgerV0Snapshot> {
    static nlohmann::json encode(const DurableConsentLedgerV0Snapshot& snapshot);
    static DurableConsentLedgerV0Snapshot decode(JsonValueReader reader);
};

namespace DurableConsentV0ToV1Migrator {

// Checks the graph, merges requests and receipts into one order (each request
// before its receipts, earliest first) and appends them as events to a fresh
// ledger. Throws notV0, wrongRoot or invalidConsentGraph; a receipt
// identifier shared by receipts of two requests is invalidConsentGraph.
DurableStorageConsentLedger transform(const DurableConsentLedgerV0Snapshot& snapshot);

} // namespace DurableConsentV0ToV1Migrator

// What the store hands a migration's caller: the decoded first-version record
// and the exact bytes it was decoded from.
struct ConsentV0MigrationSource {
    PersistenceEnvelope<DurableConsentLedgerV0Snapshot> envelope;
    platform::Bytes bytes;
};

struct DurableConsentMigrationExecutionResult {
    DurableStorageConsentLedger ledger;
    DurableConsentMigrationReceipt receipt;
    std::uint64_t sourceRevision;
    std::uint64_t targetRevision;
};

} // namespace tessory::foundation
