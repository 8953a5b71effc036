/*
 * Defines the values that pass from an adapter to a reader: descriptors are gathered in a
 * declaration, observations carry the reported state, and the reducer joins both into a projection
 * by way of their shared integrationID. Each enum is followed by a table of its text spellings,
 * which must be declared before code that uses it, hence the repeated switch between the two
 * namespaces. The structs are open aggregates that can be filled without make, so code receiving
 * one cannot assume that make's rules hold. Default equality is part of the logic, because the
 * reducer uses it to find conflicts.
 */
#pragma once
// What an integration adapter tells of its integration: a declaration of its
// capabilities with their maturity, and a safe observation of compatibility,
// availability and health with the provenance and freshness of the evidence.
// IntegrationAdapterReducer folds one declaration and its observations into a
// display-safe projection. Read-only by construction: every plan says it will
// not execute, and a plan that claims it would is refused when read.
//
// Only the constructors establish the rules below; decoding stores what it
// reads (the nested values validate themselves). Pure immutable values.

#include "TessoryFoundation/records/DomainID.hpp"
#include "TessoryFoundation/records/FoundationDate.hpp"
#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <cstdint>
#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tessory::foundation {

// Separates the reasons for a refusal, so that callers can react differently to newer data
// (futureUnsupported), damaged data (corrupt) and no observation at all (unavailable).
enum class IntegrationAdapterErrorCase {
    invalidCapability,
    boundsExceeded,
    conflictingEvidence,
    identityMismatch,
    nonLiveAvailabilityClaim,
    executablePlanRejected,
    futureUnsupported,
    corrupt,
    unavailable,
};

} // namespace tessory::foundation

namespace tessory::platform {

// Lies in the platform namespace because a specialization has to be declared in a namespace
// enclosing its primary template.
template <>
struct RawValueTable<foundation::IntegrationAdapterErrorCase> {
    // The size must match the number of rows. With a larger size the leftover rows would be filled
    // with the first enumerator and an empty text; with a smaller one the code does not compile.
    static constexpr std::array<std::pair<foundation::IntegrationAdapterErrorCase, std::string_view>, 9> entries{{
        {foundation::IntegrationAdapterErrorCase::invalidCapability, "invalidCapability"},
        {foundation::IntegrationAdapterErrorCase::boundsExceeded, "boundsExceeded"},
        {foundation::IntegrationAdapterErrorCase::conflictingEvidence, "conflictingEvidence"},
        {foundation::IntegrationAdapterErrorCase::identityMismatch, "identityMismatch"},
        {foundation::IntegrationAdapterErrorCase::nonLiveAvailabilityClaim, "nonLiveAvailabilityClaim"},
        {foundation::IntegrationAdapterErrorCase::executablePlanRejected, "executablePlanRejected"},
        {foundation::IntegrationAdapterErrorCase::futureUnsupported, "futureUnsupported"},
        {foundation::IntegrationAdapterErrorCase::corrupt, "corrupt"},
        {foundation::IntegrationAdapterErrorCase::unavailable, "unavailable"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

// Inherits the base constructors, so an error is built straight from a Case, as in
// IntegrationAdapterError(Case::corrupt).
class IntegrationAdapterError : public platform::CaseError<IntegrationAdapterErrorCase> {
public:
    using Case = IntegrationAdapterErrorCase;
    using CaseError::CaseError;
};

// Belongs to a single capability, unlike the availability state below, which describes the whole
// integration. One id may carry only one maturity within a declaration built by make.
enum class IntegrationCapabilityMaturity { available, preview, planned, deferred, unsupported };
// The two live values are the only ones with which make accepts an availability of available.
enum class IntegrationEvidenceProvenance { liveAuthoritative, liveReadOnly, packageLocal, synthetic, unavailable };
// The value unknown is the only one that make accepts without an observation time.
enum class IntegrationObservationFreshness { fresh, stale, unknown };
enum class IntegrationCompatibilityState { compatible, degraded, unavailable, futureUnsupported, unknown };
// Shares words such as degraded and unavailable with the enums around it, but they are separate
// scoped types, so passing one in place of another does not compile.
enum class IntegrationAvailabilityState { available, degraded, unavailable, deferred, unknown };
enum class IntegrationHealthState { healthy, degraded, unavailable, futureUnsupported, unknown };

} // namespace tessory::foundation

namespace tessory::platform {

// A new enumerator needs a row here and a larger array size; the compiler does not notice a
// missing row.
template <>
struct RawValueTable<foundation::IntegrationCapabilityMaturity> {
    static constexpr std::array<std::pair<foundation::IntegrationCapabilityMaturity, std::string_view>, 5> entries{{
        {foundation::IntegrationCapabilityMaturity::available, "available"},
        {foundation::IntegrationCapabilityMaturity::preview, "preview"},
        {foundation::IntegrationCapabilityMaturity::planned, "planned"},
        {foundation::IntegrationCapabilityMaturity::deferred, "deferred"},
        {foundation::IntegrationCapabilityMaturity::unsupported, "unsupported"},
    }};
};
template <>
struct RawValueTable<foundation::IntegrationEvidenceProvenance> {
    // These texts are written with underscores, unlike the enumerator names and unlike the error
    // table above. They are the stored form, so changing one breaks the reading of JSON already
    // written.
    static constexpr std::array<std::pair<foundation::IntegrationEvidenceProvenance, std::string_view>, 5> entries{{
        {foundation::IntegrationEvidenceProvenance::liveAuthoritative, "live_authoritative"},
        {foundation::IntegrationEvidenceProvenance::liveReadOnly, "live_read_only"},
        {foundation::IntegrationEvidenceProvenance::packageLocal, "package_local"},
        {foundation::IntegrationEvidenceProvenance::synthetic, "synthetic"},
        {foundation::IntegrationEvidenceProvenance::unavailable, "unavailable"},
    }};
};
template <>
struct RawValueTable<foundation::IntegrationObservationFreshness> {
    static constexpr std::array<std::pair<foundation::IntegrationObservationFreshness, std::string_view>, 3> entries{{
        {foundation::IntegrationObservationFreshness::fresh, "fresh"},
        {foundation::IntegrationObservationFreshness::stale, "stale"},
        {foundation::IntegrationObservationFreshness::unknown, "unknown"},
    }};
};
template <>
struct RawValueTable<foundation::IntegrationCompatibilityState> {
    // Here futureUnsupported is spelled "future_unsupported", while the error case of the same
    // name keeps its camel case text.
    static constexpr std::array<std::pair<foundation::IntegrationCompatibilityState, std::string_view>, 5> entries{{
        {foundation::IntegrationCompatibilityState::compatible, "compatible"},
        {foundation::IntegrationCompatibilityState::degraded, "degraded"},
        {foundation::IntegrationCompatibilityState::unavailable, "unavailable"},
        {foundation::IntegrationCompatibilityState::futureUnsupported, "future_unsupported"},
        {foundation::IntegrationCompatibilityState::unknown, "unknown"},
    }};
};
template <>
struct RawValueTable<foundation::IntegrationAvailabilityState> {
    static constexpr std::array<std::pair<foundation::IntegrationAvailabilityState, std::string_view>, 5> entries{{
        {foundation::IntegrationAvailabilityState::available, "available"},
        {foundation::IntegrationAvailabilityState::degraded, "degraded"},
        {foundation::IntegrationAvailabilityState::unavailable, "unavailable"},
        {foundation::IntegrationAvailabilityState::deferred, "deferred"},
        {foundation::IntegrationAvailabilityState::unknown, "unknown"},
    }};
};
template <>
struct RawValueTable<foundation::IntegrationHealthState> {
    // Uses the same spelling for futureUnsupported as the compatibility table, but the two tables
    // are independent, so a change in one does not reach the other.
    static constexpr std::array<std::pair<foundation::IntegrationHealthState, std::string_view>, 5> entries{{
        {foundation::IntegrationHealthState::healthy, "healthy"},
        {foundation::IntegrationHealthState::degraded, "degraded"},
        {foundation::IntegrationHealthState::unavailable, "unavailable"},
        {foundation::IntegrationHealthState::futureUnsupported, "future_unsupported"},
        {foundation::IntegrationHealthState::unknown, "unknown"},
    }};
};

} // namespace tessory::platform

namespace tessory::foundation {

// One capability and how far along it is. It becomes part of a declaration, where make merges
// entries that repeat it.
struct IntegrationCapabilityDescriptor {
    std::string id;
    IntegrationCapabilityMaturity maturity;

    // The id must be 1 to 64 UTF-8 bytes of alphabetic or numeric scalars,
    // "-", "_" or "."; kept unchanged. Throws invalidCapability.
    static IntegrationCapabilityDescriptor make(std::string id, IntegrationCapabilityMaturity maturity);

    // Compares ids byte for byte. This is stricter than the merge in the declaration, which treats
    // canonically equivalent ids as the same.
    friend bool operator==(const IntegrationCapabilityDescriptor&, const IntegrationCapabilityDescriptor&) = default;
};

// The fixed side of the report: what the integration can do, as opposed to its state at some
// moment.
struct IntegrationAdapterDeclaration {
    // A static member takes no part in brace initialization, so a braced list for this struct
    // starts with schemaVersion.
    static constexpr std::size_t maximumCapabilities = 16;

    std::int64_t schemaVersion;
    // Every observation given to the reducer together with this declaration must carry the same
    // identifier.
    DomainID<IntegrationDomain> integrationID;
    // Sorted by NFC form and without repeats when built by make, but in any order and possibly
    // with repeats when decoded or filled by hand.
    std::vector<IntegrationCapabilityDescriptor> capabilities;

    // Throws futureUnsupported / corrupt (schema), boundsExceeded (over 16,
    // counted before repeats merge), conflictingEvidence (one id, two maturities).
    static IntegrationAdapterDeclaration make(std::int64_t schemaVersion, DomainID<IntegrationDomain> integrationID,
                                              std::vector<IntegrationCapabilityDescriptor> capabilities);

    // Depends on the order of the list, so a decoded declaration can differ from one built by make
    // out of the same entries.
    friend bool operator==(const IntegrationAdapterDeclaration&, const IntegrationAdapterDeclaration&) = default;
};

// The changing side of the report. Its rules tie fields together: freshness needs a time, and
// being available needs live provenance.
struct IntegrationSafeObservation {
    std::int64_t schemaVersion;
    DomainID<IntegrationDomain> integrationID;
    // Empty when no time is known; make then demands that freshness be unknown.
    std::optional<FoundationDate> observedAt;
    IntegrationEvidenceProvenance provenance;
    IntegrationObservationFreshness freshness;
    IntegrationCompatibilityState compatibility;
    // May say degraded, unavailable, deferred or unknown with any provenance; the live rule
    // applies to available alone.
    IntegrationAvailabilityState availability;
    IntegrationHealthState health;

    // Throws futureUnsupported / corrupt (schema), corrupt (a freshness other
    // than unknown without a time), nonLiveAvailabilityClaim.
    static IntegrationSafeObservation make(std::int64_t schemaVersion, DomainID<IntegrationDomain> integrationID,
                                           std::optional<FoundationDate> observedAt,
                                           IntegrationEvidenceProvenance provenance,
                                           IntegrationObservationFreshness freshness,
                                           IntegrationCompatibilityState compatibility,
                                           IntegrationAvailabilityState availability, IntegrationHealthState health);

    // The reducer relies on this to detect conflicts, so a field added to the struct also becomes
    // a new way for two observations to disagree.
    friend bool operator==(const IntegrationSafeObservation&, const IntegrationSafeObservation&) = default;
};

// Describes a change without being able to carry it out. The disposition is its whole state, and
// there is no setter or flag that could turn execution on.
class IntegrationMutationPlan {
public:
    // The reducer produces unsupported in every case; deferred can enter through the constructor
    // or through decoding.
    enum class Disposition { unsupported, deferred };

    explicit IntegrationMutationPlan(Disposition disposition) noexcept : disposition_(disposition) {}
    Disposition disposition() const noexcept { return disposition_; }
    // A constant instead of a stored flag, so no constructed or decoded plan can answer true.
    bool willExecute() const noexcept { return false; }

    friend bool operator==(const IntegrationMutationPlan&, const IntegrationMutationPlan&) = default;

private:
    Disposition disposition_;
};

} // namespace tessory::foundation

namespace tessory::platform {

template <>
struct RawValueTable<foundation::IntegrationMutationPlan::Disposition> {
    static constexpr std::array<std::pair<foundation::IntegrationMutationPlan::Disposition, std::string_view>, 2>
        entries{{
            {foundation::IntegrationMutationPlan::Disposition::unsupported, "unsupported"},
            {foundation::IntegrationMutationPlan::Disposition::deferred, "deferred"},
        }};
};

} // namespace tessory::platform

namespace tessory::foundation {

// The result of the reducer, made to stand without its inputs: it holds a count in place of the
// capability list and copies of the observed states. Since the plan has no default constructor, a
// projection has to be given its plan when it is created.
struct IntegrationSafeProjection {
    DomainID<IntegrationDomain> integrationID;
    // Number of descriptors held by the declaration, whatever their maturity: one available and
    // two planned give 3.
    std::int64_t capabilityCount;
    IntegrationCompatibilityState compatibility;
    IntegrationAvailabilityState availability;
    IntegrationHealthState health;
    // Freshness and provenance travel with the states, so a reader can still tell stale or
    // synthetic evidence from live evidence after the observation itself is gone.
    IntegrationObservationFreshness freshness;
    IntegrationEvidenceProvenance provenance;
    IntegrationMutationPlan mutationPlan;

    friend bool operator==(const IntegrationSafeProjection&, const IntegrationSafeProjection&) = default;
};

// An integration adapter: its declaration and its current observation.
class FoundationIntegrationAdapter {
public:
    // Virtual, so that an adapter can be destroyed through a pointer to this base.
    virtual ~FoundationIntegrationAdapter() = default;
    // Returns a reference, so an implementation has to keep the declaration stored and cannot
    // build it as a temporary. observe returns a new value and is not const, which leaves an
    // implementation free to update itself.
    virtual const IntegrationAdapterDeclaration& declaration() const = 0;
    // Throws IntegrationAdapterError.
    virtual IntegrationSafeObservation observe() = 0;
};

namespace IntegrationAdapterReducer {

// Throws unavailable (no observation), identityMismatch, conflictingEvidence.
IntegrationSafeProjection reduce(const IntegrationAdapterDeclaration& declaration,
                                 const std::vector<IntegrationSafeObservation>& observations);

} // namespace IntegrationAdapterReducer

// The specializations are declared here so that other sources which encode or decode these types
// use them, and not the primary template.
template <>
struct JsonCoding<IntegrationCapabilityDescriptor> {
    static nlohmann::json encode(const IntegrationCapabilityDescriptor& descriptor);
    static IntegrationCapabilityDescriptor decode(JsonValueReader reader);
};
template <>
struct JsonCoding<IntegrationAdapterDeclaration> {
    static nlohmann::json encode(const IntegrationAdapterDeclaration& declaration);
    static IntegrationAdapterDeclaration decode(JsonValueReader reader);
};
// Reading and writing work on the enum texts from the tables above, so a new state needs its table
// row before it can be stored.
template <>
struct JsonCoding<IntegrationSafeObservation> {
    static nlohmann::json encode(const IntegrationSafeObservation& observation);
    static IntegrationSafeObservation decode(JsonValueReader reader);
};
template <>
struct JsonCoding<IntegrationMutationPlan> {
    static nlohmann::json encode(const IntegrationMutationPlan& plan);
    // Throws IntegrationAdapterError::executablePlanRejected for "willExecute" true.
    static IntegrationMutationPlan decode(JsonValueReader reader);
};
// Relies on the plan's coding above for its mutationPlan member, including the refusal that
// decoding can throw.
template <>
struct JsonCoding<IntegrationSafeProjection> {
    static nlohmann::json encode(const IntegrationSafeProjection& projection);
    static IntegrationSafeProjection decode(JsonValueReader reader);
};

} // namespace tessory::foundation
