// The foundation ledger kept as one record of the store.

#include "TessoryFoundation/store/FoundationLedgerSnapshot.hpp"
#include "TessoryFoundation/store/LocalFilePersistenceStore.hpp"

namespace tessory::foundation {

void LocalFilePersistenceStore::saveLedger(const FoundationLedgerSnapshot& snapshot,
                                           const DomainID<RecordDomain>& recordID, std::uint64_t revision,
                                           std::optional<std::uint64_t> expectedRevision, FoundationDate createdAt,
                                           FoundationDate updatedAt) {
    (void)snapshot.replay();
    saveSealed(recordID, revision, createdAt, updatedAt, "ledger-snapshot", snapshot, expectedRevision);
}

DurableReadOutcome<FoundationLedgerSnapshot>
LocalFilePersistenceStore::loadLedger(const DomainID<RecordDomain>& recordID) {
    auto outcome = load<FoundationLedgerSnapshot>(recordID);
    if (const auto* envelope = outcome.loaded()) (void)envelope->payload().replay();
    return outcome;
}

} // namespace tessory::foundation
