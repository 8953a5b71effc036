/*
 * Checks lease requests, decides whether two accesses to storage may overlap, and converts the
 * lease types to and from JSON. A request passes the duration check in its constructor, so one
 * built by a caller and one decoded from JSON meet the same limit. Leases and permits are rebuilt
 * through private constructors that the JSON coding reaches as a friend. The member names in each
 * encode and decode pair must stay identical, or stored values stop being readable.
 */
#include "TessoryFoundation/store/StoreLeaseModel.hpp"

#include "TessoryFoundation/store/StoreCoordinationError.hpp"

#include <cmath>
#include <ostream>

namespace tessory::foundation {

// Both limits are inclusive: 1.0 and 300.0 pass, 0.999 and 300.001 throw.
void checkStoreLeaseDuration(FoundationSeconds duration) {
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
    // Runs after the members are set; a throw here means no request object comes into existence,
    // so each existing request had a valid duration when built.
    checkStoreLeaseDuration(duration);
}

// The lease identifier appears in clear, while the root is replaced by a fixed word. Keep new
// fields out unless they may appear in logs.
std::string StoreWriteAuthorization::description() const {
    return "StoreWriteAuthorization(lease: " + leaseID_.rawValue() +
        ", root: opaque, generation: " + std::to_string(generation_) + ")";
}

// Streams the reduced description, so printing an authorization does not reveal its nonce.
std::ostream& operator<<(std::ostream& stream, const StoreWriteAuthorization& authorization) {
    return stream << authorization.description();
}

// The answer does not depend on which access is left or right. On one root, two readOnlyHealth
// accesses are parallelSafe, while writer with writer, or writer with readOnlyHealth, must be
// serialised. On different roots the modes do not matter.
StoreSchedulingProjection StoreSchedulingProjection::evaluate(const DomainID<StorageRootReferenceDomain>& leftRoot,
                                                              StoreAccessMode leftMode,
                                                              const DomainID<StorageRootReferenceDomain>& rightRoot,
                                                              StoreAccessMode rightMode) {
    if (leftRoot != rightRoot ||
        (leftMode == StoreAccessMode::readOnlyHealth && rightMode == StoreAccessMode::readOnlyHealth)) {
        // One reason code covers both ways of being parallel, so it does not tell whether the
        // roots differed or both sides only read.
        return {StoreSchedulingDisposition::parallelSafe, "different_root_or_read_only"};
    }
    return {StoreSchedulingDisposition::serializeSameStore, "same_root_writer_conflict"};
}

// The duration is written as a bare number of seconds, whereas the mode goes out as its raw text,
// such as "read_only_health".
nlohmann::json JsonCoding<StoreLeaseRequest>::encode(const StoreLeaseRequest& request) {
    return nlohmann::json{{"leaseID", encodeJson(request.leaseID())},
                          {"ownerID", encodeJson(request.ownerID())},
                          {"rootReferenceID", encodeJson(request.rootReferenceID())},
                          {"mode", encodeRawEnum(request.mode())},
                          {"requestedAt", encodeJson(request.requestedAt())},
                          {"duration", request.duration().count()}};
}

// Members are read one at a time into locals, so the order of these lines decides which problem is
// reported first when several are wrong.
StoreLeaseRequest JsonCoding<StoreLeaseRequest>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto leaseID = decodeMember<DomainID<StoreLeaseDomain>>(object, "leaseID");
    auto ownerID = decodeMember<DomainID<StoreOwnerDomain>>(object, "ownerID");
    auto rootReferenceID = decodeMember<DomainID<StorageRootReferenceDomain>>(object, "rootReferenceID");
    const auto mode = decodeRawEnum<StoreAccessMode>(object.required("mode"));
    const auto requestedAt = decodeMember<FoundationDate>(object, "requestedAt");
    // The number is not range-checked here; the constructor call below does that, so a stored 301
    // fails as it would for a direct caller.
    const FoundationSeconds duration(object.required("duration").readDouble());
    return StoreLeaseRequest(std::move(leaseID), std::move(ownerID), std::move(rootReferenceID), mode, requestedAt,
                             duration);
}

// Writes the lease's own fields only; the write authorization granted beside it is a separate
// value and is not part of this form.
nlohmann::json JsonCoding<StoreWriterLease>::encode(const StoreWriterLease& lease) {
    return nlohmann::json{{"leaseID", encodeJson(lease.leaseID())},
                          {"ownerID", encodeJson(lease.ownerID())},
                          {"rootReferenceID", encodeJson(lease.rootReferenceID())},
                          {"acquiredAt", encodeJson(lease.acquiredAt())},
                          {"expiresAt", encodeJson(lease.expiresAt())},
                          {"generation", lease.generation()},
                          {"state", encodeRawEnum(lease.state())}};
}

// Restores the lease as it was recorded, including its state and generation. Nothing here compares
// expiresAt with the present, so a decoded lease says what was granted and not whether it still
// holds.
StoreWriterLease JsonCoding<StoreWriterLease>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto leaseID = decodeMember<DomainID<StoreLeaseDomain>>(object, "leaseID");
    auto ownerID = decodeMember<DomainID<StoreOwnerDomain>>(object, "ownerID");
    auto rootReferenceID = decodeMember<DomainID<StorageRootReferenceDomain>>(object, "rootReferenceID");
    const auto acquiredAt = decodeMember<FoundationDate>(object, "acquiredAt");
    const auto expiresAt = decodeMember<FoundationDate>(object, "expiresAt");
    // Read as an unsigned 64-bit integer and not as a double, which could not hold each value
    // above 2^53 exactly.
    const auto generation = object.required("generation").readUInt64();
    const auto state = decodeRawEnum<StoreLeaseState>(object.required("state"));
    return StoreWriterLease(std::move(leaseID), std::move(ownerID), std::move(rootReferenceID), acquiredAt, expiresAt,
                            generation, state);
}

nlohmann::json JsonCoding<StoreReadPermit>::encode(const StoreReadPermit& permit) {
    return nlohmann::json{{"permitID", encodeJson(permit.permitID())},
                          {"ownerID", encodeJson(permit.ownerID())},
                          {"rootReferenceID", encodeJson(permit.rootReferenceID())},
                          {"issuedAt", encodeJson(permit.issuedAt())},
                          {"expiresAt", encodeJson(permit.expiresAt())}};
}

// As with the lease, the dates are taken as stored and no expiry is judged here.
StoreReadPermit JsonCoding<StoreReadPermit>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto permitID = decodeMember<DomainID<StoreReadPermitDomain>>(object, "permitID");
    auto ownerID = decodeMember<DomainID<StoreOwnerDomain>>(object, "ownerID");
    auto rootReferenceID = decodeMember<DomainID<StorageRootReferenceDomain>>(object, "rootReferenceID");
    const auto issuedAt = decodeMember<FoundationDate>(object, "issuedAt");
    const auto expiresAt = decodeMember<FoundationDate>(object, "expiresAt");
    return StoreReadPermit(std::move(permitID), std::move(ownerID), std::move(rootReferenceID), issuedAt, expiresAt);
}

nlohmann::json JsonCoding<StoreSchedulingProjection>::encode(const StoreSchedulingProjection& projection) {
    return nlohmann::json{{"disposition", encodeRawEnum(projection.disposition)},
                          {"reasonCode", projection.reasonCode}};
}

// The stored pair is returned as it is; evaluate is not run again, and the reason code may be any
// string.
StoreSchedulingProjection JsonCoding<StoreSchedulingProjection>::decode(JsonValueReader reader) {
    auto object = reader.object();
    const auto disposition = decodeRawEnum<StoreSchedulingDisposition>(object.required("disposition"));
    return {disposition, object.required("reasonCode").readString()};
}

} // namespace tessory::foundation
