/*
 * Checks lease durations, builds lease requests, prints write authorizations and decides whether
 * two store accesses may run side by side. A request runs the duration check in its constructor,
 * so none can be constructed with a duration outside 1 to 300 seconds.
 */
#include "TessoryFoundation/StoreLeaseModel.hpp"

#include "TessoryFoundation/StoreCoordinationError.hpp"

#include <cmath>
#include <ostream>

namespace tessory::foundation {

void checkStoreLeaseDuration(FoundationSeconds duration) {
    // Both ends are allowed: 1.0 and 300.0 pass, 0.5 and 300.5 throw.
    const double seconds = duration.count();
    // The comparisons are false for NaN, so NaN is refused too.
    if (!std::isfinite(seconds) || !(seconds >= 1.0 && seconds <= 300.0)) {
        throw StoreCoordinationError(StoreCoordinationError::Case::invalidDuration);
    }
}

StoreLeaseRequest::StoreLeaseRequest(DomainID<StoreLeaseDomain> leaseID, DomainID<StoreOwnerDomain> ownerID,
                                     DomainID<StorageRootReferenceDomain> rootReferenceID, StoreAccessMode mode,
                                     FoundationDate requestedAt, FoundationSeconds duration)
    : leaseID_(std::move(leaseID)), ownerID_(std::move(ownerID)), rootReferenceID_(std::move(rootReferenceID)),
      mode_(mode), requestedAt_(requestedAt), duration_(duration) {
    checkStoreLeaseDuration(duration);
}

// The root is printed as the fixed word "opaque", so its identifier does not reach a log through
// this text or the stream operator.
std::string StoreWriteAuthorization::description() const {
    return "StoreWriteAuthorization(lease: " + leaseID_.rawValue() +
           ", root: opaque, generation: " + std::to_string(generation_) + ")";
}

std::ostream& operator<<(std::ostream& stream, const StoreWriteAuthorization& authorization) {
    return stream << authorization.description();
}

StoreSchedulingProjection StoreSchedulingProjection::evaluate(const DomainID<StorageRootReferenceDomain>& leftRoot,
                                                              StoreAccessMode leftMode,
                                                              const DomainID<StorageRootReferenceDomain>& rightRoot,
                                                              StoreAccessMode rightMode) {
    // Different roots do not conflict, whatever the modes. On one root two readOnlyHealth accesses
    // may overlap, but any other mode on either side serializes the pair.
    if (leftRoot != rightRoot ||
        (leftMode == StoreAccessMode::readOnlyHealth && rightMode == StoreAccessMode::readOnlyHealth)) {
        return {StoreSchedulingDisposition::parallelSafe, "different_root_or_read_only"};
    }
    return {StoreSchedulingDisposition::serializeSameStore, "same_root_writer_conflict"};
}

} // namespace tessory::foundation
