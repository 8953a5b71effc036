/*
 * Gives the root and record identifiers value equality and a matching hash, so the pair can serve
 * as the key of an unordered container.
 */
#pragma once
// Which record of which storage root holds a compensation claim journal.
// Its description never shows either identifier.

#include "TessoryFoundation/records/DomainID.hpp"

#include <ostream>
#include <string>

namespace tessory::foundation {

struct CompensationClaimStoreBinding {
    DomainID<StorageRootReferenceDomain> rootReferenceID;
    DomainID<RecordDomain> recordID;

    std::string description() const { return "CompensationClaimStoreBinding(root: opaque, record: opaque)"; }
    friend std::ostream& operator<<(std::ostream& stream, const CompensationClaimStoreBinding& binding) {
        return stream << binding.description();
    }

    friend bool operator==(const CompensationClaimStoreBinding&, const CompensationClaimStoreBinding&) = default;
};

} // namespace tessory::foundation

template <>
struct std::hash<tessory::foundation::CompensationClaimStoreBinding> {
    // Multiplying the root's hash by 31 before adding makes the order of the two fields count, so
    // swapping their strings normally gives another value. Overflow simply wraps, as the
    // arithmetic is unsigned.
    std::size_t operator()(const tessory::foundation::CompensationClaimStoreBinding& binding) const noexcept {
        return std::hash<std::string>{}(binding.rootReferenceID.rawValue()) * 31u +
            std::hash<std::string>{}(binding.recordID.rawValue());
    }
};
