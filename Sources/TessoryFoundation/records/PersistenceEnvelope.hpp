#pragma once
// One stored record: the payload wrapped with its identifier, revision, times,
// versions, provenance and the SHA-256 of the payload's canonical JSON.
//
// Construction checks, in order: revision not 0, createdAt not after updatedAt
// (NaN times are refused), schema major 1, persistence format 1. It does not
// compare the digest with the payload: FoundationIntegrity::validate does.
// Immutable value; safe to share between threads when Payload is.

#include "TessoryFoundation/records/DomainID.hpp"
#include "TessoryFoundation/records/FoundationDate.hpp"
#include "TessoryFoundation/records/FoundationVersions.hpp"
#include "TessoryFoundation/records/IntegrityMetadata.hpp"
#include "TessoryFoundation/records/RecordProvenance.hpp"

#include <cstdint>
#include <functional>
#include <utility>

namespace tessory::foundation {

// The envelope members other than the payload, checked together.
struct EnvelopeHeaderFields {
    DomainID<RecordDomain> recordID;
    std::uint64_t revision;
    FoundationDate createdAt;
    FoundationDate updatedAt;
    RecordProvenance provenance;
    IntegrityMetadata integrity;
    FoundationSchemaVersion schemaVersion;
    std::int64_t persistenceFormatVersion;

    // Throws FoundationValidationError in the envelope's check order.
    void validate() const;

    friend bool operator==(const EnvelopeHeaderFields&, const EnvelopeHeaderFields&) = default;
};

template <class Payload>
class PersistenceEnvelope {
public:
    using PayloadType = Payload;

    // Throws FoundationValidationError (invalidRevision, invalidTimestampOrder,
    // unsupportedSchemaVersion, unsupportedPersistenceVersion).
    PersistenceEnvelope(DomainID<RecordDomain> recordID, std::uint64_t revision, FoundationDate createdAt,
                        FoundationDate updatedAt, RecordProvenance provenance, IntegrityMetadata integrity,
                        Payload payload, FoundationSchemaVersion schemaVersion = FoundationVersions::schema,
                        std::int64_t persistenceFormatVersion = FoundationVersions::persistenceFormat)
        : header_{std::move(recordID),
                  revision,
                  createdAt,
                  updatedAt,
                  std::move(provenance),
                  std::move(integrity),
                  schemaVersion,
                  persistenceFormatVersion},
          payload_(std::move(payload)) {
        header_.validate();
    }

    PersistenceEnvelope(EnvelopeHeaderFields header, Payload payload)
        : header_(std::move(header)), payload_(std::move(payload)) {
        header_.validate();
    }

    const FoundationSchemaVersion& schemaVersion() const noexcept { return header_.schemaVersion; }
    std::int64_t persistenceFormatVersion() const noexcept { return header_.persistenceFormatVersion; }
    const DomainID<RecordDomain>& recordID() const noexcept { return header_.recordID; }
    std::uint64_t revision() const noexcept { return header_.revision; }
    FoundationDate createdAt() const noexcept { return header_.createdAt; }
    FoundationDate updatedAt() const noexcept { return header_.updatedAt; }
    const RecordProvenance& provenance() const noexcept { return header_.provenance; }
    const IntegrityMetadata& integrity() const noexcept { return header_.integrity; }
    const Payload& payload() const noexcept { return payload_; }
    const EnvelopeHeaderFields& header() const noexcept { return header_; }

    friend bool operator==(const PersistenceEnvelope&, const PersistenceEnvelope&) = default;

private:
    EnvelopeHeaderFields header_;
    Payload payload_;
};

} // namespace tessory::foundation
