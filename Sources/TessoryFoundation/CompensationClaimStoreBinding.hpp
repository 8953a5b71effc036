#pragma once
// Which record of which storage root holds a compensation claim journal. The
// claim journal's own values and validator belong to the compensation
// subsystem; the record store handles them through its generic operations.

#include "TessoryFoundation/DomainID.hpp"

namespace tessory::foundation {

struct CompensationClaimStoreBinding {
    DomainID<StorageRootReferenceDomain> rootReferenceID;
    DomainID<RecordDomain> recordID;

    friend bool operator==(const CompensationClaimStoreBinding&, const CompensationClaimStoreBinding&) = default;
};

} // namespace tessory::foundation
