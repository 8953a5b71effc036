#pragma once
// The result of a health reduction: overall state and freshness at one moment,
// the sources and provenances that reported and the distinct requirements,
// with a SHA-256 content digest over those seven payload fields.
//
// Self-checking: every snapshot that exists, built or decoded, has schema
// version 1, at most 7 sources and 5 provenances, each list in its fixed order
// without repeats (sources and provenances by raw-value text, requirements by
// priority then key), no executable requirement, and a digest equal to the one
// recomputed from its payload. Nothing is re-sorted or repaired on decoding.
// The payload digest is the SHA-256 of the payload's canonical JSON: sorted
// keys, times as milliseconds since 1970.
//
// Immutable value; any thread. Nothing here writes a snapshot anywhere.

#include "TessoryFoundation/records/FoundationDate.hpp"
#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryFoundation/health/FoundationOperationalHealthVocabulary.hpp"
#include "TessoryFoundation/health/FoundationRecoveryRequirement.hpp"
#include "TessoryFoundation/records/IntegrityMetadata.hpp"

#include <cstdint>
#include <vector>

namespace tessory::foundation {

class FoundationOperationalHealthSnapshot {
public:
    static constexpr std::int64_t kSchemaVersion = 1;
    static constexpr std::size_t kMaximumSourceKinds = 7;
    static constexpr std::size_t kMaximumProvenanceValues = 5;

    // Sorts the three lists (never deduplicates), computes the digest and runs
    // the check. Throws FoundationOperationalHealthError::corruptSnapshot (a
    // repeat, too many entries), or the digest's encoding error unchanged.
    FoundationOperationalHealthSnapshot(FoundationDate observedAt, FoundationOperationalHealthState state,
                                        FoundationOperationalFreshness freshness,
                                        std::vector<FoundationOperationalSourceKind> sourceKinds,
                                        std::vector<FoundationOperationalProvenance> provenance,
                                        std::vector<FoundationRecoveryRequirement> requirements);

    std::int64_t schemaVersion() const noexcept { return schemaVersion_; }
    FoundationDate observedAt() const noexcept { return observedAt_; }
    FoundationOperationalHealthState state() const noexcept { return state_; }
    FoundationOperationalFreshness freshness() const noexcept { return freshness_; }
    const std::vector<FoundationOperationalSourceKind>& sourceKinds() const noexcept { return sourceKinds_; }
    const std::vector<FoundationOperationalProvenance>& provenance() const noexcept { return provenance_; }
    const std::vector<FoundationRecoveryRequirement>& requirements() const noexcept { return requirements_; }
    const IntegrityMetadata& contentDigest() const noexcept { return contentDigest_; }

    friend bool operator==(const FoundationOperationalHealthSnapshot&,
                           const FoundationOperationalHealthSnapshot&) = default;

private:
    friend struct JsonCoding<FoundationOperationalHealthSnapshot>;
    FoundationOperationalHealthSnapshot(std::int64_t schemaVersion, FoundationDate observedAt,
                                        FoundationOperationalHealthState state,
                                        FoundationOperationalFreshness freshness,
                                        std::vector<FoundationOperationalSourceKind> sourceKinds,
                                        std::vector<FoundationOperationalProvenance> provenance,
                                        std::vector<FoundationRecoveryRequirement> requirements,
                                        IntegrityMetadata contentDigest);

    IntegrityMetadata payloadDigest() const;
    // Throws the first broken rule: migrationUnsupported, futureUnsupported,
    // corruptSnapshot, or the digest's encoding error.
    void check() const;

    std::int64_t schemaVersion_;
    FoundationDate observedAt_;
    FoundationOperationalHealthState state_;
    FoundationOperationalFreshness freshness_;
    std::vector<FoundationOperationalSourceKind> sourceKinds_;
    std::vector<FoundationOperationalProvenance> provenance_;
    std::vector<FoundationRecoveryRequirement> requirements_;
    IntegrityMetadata contentDigest_;
};

// {"schemaVersion", "observedAt", "state", "freshness", "sourceKinds",
//  "provenance", "requirements", "contentDigest"}, all required. Decoding reads
// them in that order (the first failing read is the error) and then runs the
// snapshot check.
template <>
struct JsonCoding<FoundationOperationalHealthSnapshot> {
    static nlohmann::json encode(const FoundationOperationalHealthSnapshot& snapshot);
    static FoundationOperationalHealthSnapshot decode(JsonValueReader reader);
};

} // namespace tessory::foundation

template <>
struct std::hash<tessory::foundation::FoundationOperationalHealthSnapshot> {
    std::size_t operator()(const tessory::foundation::FoundationOperationalHealthSnapshot& snapshot) const noexcept {
        using tessory::foundation::detail::combineHash;
        std::size_t seed = std::hash<std::int64_t>{}(snapshot.schemaVersion());
        combineHash(seed, std::hash<double>{}(tessory::foundation::millisecondsSince1970(snapshot.observedAt())));
        combineHash(seed, static_cast<std::size_t>(snapshot.state()));
        combineHash(seed, static_cast<std::size_t>(snapshot.freshness()));
        for (const auto kind : snapshot.sourceKinds()) combineHash(seed, static_cast<std::size_t>(kind));
        for (const auto value : snapshot.provenance()) combineHash(seed, static_cast<std::size_t>(value));
        for (const auto& requirement : snapshot.requirements()) {
            combineHash(seed, std::hash<tessory::foundation::FoundationRecoveryRequirement>{}(requirement));
        }
        combineHash(seed, std::hash<tessory::foundation::IntegrityMetadata>{}(snapshot.contentDigest()));
        return seed;
    }
};
