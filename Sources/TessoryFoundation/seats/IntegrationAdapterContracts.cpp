/*
 * Builds the values an integration reports about itself, folds them into one projection, and turns
 * those values into JSON and back. The make functions check their arguments and throw at the first
 * broken rule, whereas reduce checks only that the observations belong to the declaration and
 * agree with one another. The decode functions fill the structs directly instead of calling make,
 * so decoded data has passed none of make's checks until a caller runs them. Nothing is kept
 * between calls, so results depend on the arguments alone.
 */
#include "TessoryFoundation/seats/IntegrationAdapterContracts.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>

namespace tessory::foundation {

namespace {

using IntegrationAdapterContractsError = IntegrationAdapterError;
// Counts bytes, not characters: 40 letters of two bytes each come to 80 and are refused.
constexpr std::size_t kMaximumCapabilityIDBytes = 64;

// Version 1 is the one accepted value. Version 2 gives futureUnsupported, which lets a caller tell
// newer data from damaged data; 0 or a negative number gives corrupt.
void requireSchema(std::int64_t schemaVersion) {
    if (schemaVersion > 1) throw IntegrationAdapterContractsError(IntegrationAdapterContractsError::Case::futureUnsupported);
    if (schemaVersion < 1) throw IntegrationAdapterContractsError(IntegrationAdapterContractsError::Case::corrupt);
}

// Length and encoding are tested first, so the walk below sees only short, well-formed text. For
// example, "calendar.read" passes, while "calendar read" fails at the space.
bool isCapabilityID(std::string_view id) {
    if (id.empty() || id.size() > kMaximumCapabilityIDBytes || !platform::isValidUtf8(id)) return false;
    bool valid = true;
    // Each call overwrites valid, so the returned value matters: a false has to end the walk, or a
    // later good scalar would hide an earlier bad one.
    platform::forEachCodePoint(id, [&](char32_t scalar) {
        valid = platform::isAlphabetic(scalar) || platform::hasNumericType(scalar) || scalar == U'-' ||
            scalar == U'_' || scalar == U'.';
        return valid;
    });
    return valid;
}

// Decides which evidence may support a claim of being available. A provenance added to the enum
// later counts as not live until it is named here.
bool isLive(IntegrationEvidenceProvenance provenance) {
    return provenance == IntegrationEvidenceProvenance::liveAuthoritative ||
        provenance == IntegrationEvidenceProvenance::liveReadOnly;
}

} // namespace

IntegrationCapabilityDescriptor IntegrationCapabilityDescriptor::make(std::string id,
                                                                      IntegrationCapabilityMaturity maturity) {
    // The check has to come before the return, which moves the id away.
    if (!isCapabilityID(id)) throw IntegrationAdapterContractsError(IntegrationAdapterContractsError::Case::invalidCapability);
    return {std::move(id), maturity};
}

IntegrationAdapterDeclaration
IntegrationAdapterDeclaration::make(std::int64_t schemaVersion, DomainID<IntegrationDomain> integrationID,
                                    std::vector<IntegrationCapabilityDescriptor> capabilities) {
    requireSchema(schemaVersion);
    // Refusing long lists first also bounds the pairwise search below: 16 distinct entries need at
    // most 0 + 1 + ... + 15 = 120 comparisons.
    if (capabilities.size() > maximumCapabilities) throw IntegrationAdapterContractsError(IntegrationAdapterContractsError::Case::boundsExceeded);
    std::vector<IntegrationCapabilityDescriptor> kept;
    for (auto& descriptor : capabilities) {
        // Compares by canonical equivalence instead of bytes, so two encodings of the same text
        // count as one id. The spelling that came first is the one kept.
        const auto existing = std::find_if(kept.begin(), kept.end(), [&](const auto& candidate) {
            return platform::canonicallyEquivalent(candidate.id, descriptor.id);
        });
        // Given "sync" as preview twice, one entry remains. Given "sync" as preview and then as
        // planned, the call throws, so input order never decides which maturity wins.
        if (existing == kept.end()) {
            kept.push_back(std::move(descriptor));
        } else if (existing->maturity != descriptor.maturity) {
            throw IntegrationAdapterContractsError(IntegrationAdapterContractsError::Case::conflictingEvidence);
        }
    }
    // Equality of declarations compares the list position by position, so sorting makes {"b", "a"}
    // and {"a", "b"} yield equal declarations.
    std::stable_sort(kept.begin(), kept.end(), [](const auto& left, const auto& right) {
        return platform::toNFC(left.id) < platform::toNFC(right.id);
    });
    return {schemaVersion, std::move(integrationID), std::move(kept)};
}

IntegrationSafeObservation
IntegrationSafeObservation::make(std::int64_t schemaVersion, DomainID<IntegrationDomain> integrationID,
                                 std::optional<FoundationDate> observedAt, IntegrationEvidenceProvenance provenance,
                                 IntegrationObservationFreshness freshness, IntegrationCompatibilityState compatibility,
                                 IntegrationAvailabilityState availability, IntegrationHealthState health) {
    requireSchema(schemaVersion);
    // The reverse is allowed: a time may be present while freshness is unknown. This test runs
    // before the provenance test, so input that breaks both rules reports corrupt.
    if (!observedAt && freshness != IntegrationObservationFreshness::unknown) throw IntegrationAdapterContractsError(IntegrationAdapterContractsError::Case::corrupt);
    // Only the value available is restricted. A synthetic observation that says degraded passes,
    // while the same one saying available throws.
    if (!isLive(provenance) && availability == IntegrationAvailabilityState::available) {
        throw IntegrationAdapterContractsError(IntegrationAdapterContractsError::Case::nonLiveAvailabilityClaim);
    }
    return {schemaVersion, std::move(integrationID), observedAt, provenance, freshness, compatibility, availability,
            health};
}

// Accepts several observations only if they are identical, so there is no picking of the newest or
// best one. The schema versions are not checked again here.
IntegrationSafeProjection
IntegrationAdapterReducer::reduce(const IntegrationAdapterDeclaration& declaration,
                                  const std::vector<IntegrationSafeObservation>& observations) {
    if (observations.empty()) throw IntegrationAdapterContractsError(IntegrationAdapterContractsError::Case::unavailable);
    const IntegrationSafeObservation* kept = nullptr;
    for (const auto& observation : observations) {
        // Checks run in list order, so the first offending observation decides the error: a
        // conflict at the second entry is reported before a foreign identifier at the third.
        if (observation.integrationID != declaration.integrationID) throw IntegrationAdapterContractsError(IntegrationAdapterContractsError::Case::identityMismatch);
        // Compares whole observations, so two that differ in nothing but observedAt already
        // conflict.
        if (kept && !(*kept == observation)) throw IntegrationAdapterContractsError(IntegrationAdapterContractsError::Case::conflictingEvidence);
        // Comparing with the previous entry is enough, because equality carries along the list.
        // The pointer refers into the caller's vector and is not used after this call.
        kept = &observation;
    }
    // The values follow the field order of the projection, which differs from that of the
    // observation. The cast is needed because braces reject the narrowing from size_t. The
    // observation's time and schema version are dropped.
    return {declaration.integrationID,
            static_cast<std::int64_t>(declaration.capabilities.size()),
            kept->compatibility,
            kept->availability,
            kept->health,
            kept->freshness,
            kept->provenance,
            IntegrationMutationPlan(IntegrationMutationPlan::Disposition::unsupported)};
}

nlohmann::json JsonCoding<IntegrationCapabilityDescriptor>::encode(const IntegrationCapabilityDescriptor& descriptor) {
    return nlohmann::json{{"id", descriptor.id}, {"maturity", encodeRawEnum(descriptor.maturity)}};
}

// Does not apply the id rule, so an id that make would refuse can come out of here.
IntegrationCapabilityDescriptor JsonCoding<IntegrationCapabilityDescriptor>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto id = object.required("id").readString();
    const auto maturity = decodeRawEnum<IntegrationCapabilityMaturity>(object.required("maturity"));
    return {std::move(id), maturity};
}

nlohmann::json JsonCoding<IntegrationAdapterDeclaration>::encode(const IntegrationAdapterDeclaration& declaration) {
    return nlohmann::json{{"schemaVersion", declaration.schemaVersion},
                          {"integrationID", encodeJson(declaration.integrationID)},
                          {"capabilities", encodeJson(declaration.capabilities)}};
}

// Order and repeats stay as read: a list holding one id twice keeps both entries, and reduce would
// then count 2.
IntegrationAdapterDeclaration JsonCoding<IntegrationAdapterDeclaration>::decode(JsonValueReader reader) {
    auto object = reader.object();
    const auto schemaVersion = object.required("schemaVersion").readInteger<std::int64_t>();
    auto integrationID = decodeMember<DomainID<IntegrationDomain>>(object, "integrationID");
    auto capabilities = decodeMember<std::vector<IntegrationCapabilityDescriptor>>(object, "capabilities");
    return {schemaVersion, std::move(integrationID), std::move(capabilities)};
}

nlohmann::json JsonCoding<IntegrationSafeObservation>::encode(const IntegrationSafeObservation& observation) {
    nlohmann::json object{{"schemaVersion", observation.schemaVersion},
                          {"integrationID", encodeJson(observation.integrationID)},
                          {"provenance", encodeRawEnum(observation.provenance)},
                          {"freshness", encodeRawEnum(observation.freshness)},
                          {"compatibility", encodeRawEnum(observation.compatibility)},
                          {"availability", encodeRawEnum(observation.availability)},
                          {"health", encodeRawEnum(observation.health)}};
    // Handled apart from the fixed members above because the time may be absent.
    encodeOptionalMember(object, "observedAt", observation.observedAt);
    return object;
}

IntegrationSafeObservation JsonCoding<IntegrationSafeObservation>::decode(JsonValueReader reader) {
    auto object = reader.object();
    const auto schemaVersion = object.required("schemaVersion").readInteger<std::int64_t>();
    auto integrationID = decodeMember<DomainID<IntegrationDomain>>(object, "integrationID");
    // A missing time is accepted here whatever the freshness says, since the rule tying the two
    // together lives in make.
    const auto observedAt = decodeOptionalMember<FoundationDate>(object, "observedAt");
    const auto provenance = decodeRawEnum<IntegrationEvidenceProvenance>(object.required("provenance"));
    const auto freshness = decodeRawEnum<IntegrationObservationFreshness>(object.required("freshness"));
    const auto compatibility = decodeRawEnum<IntegrationCompatibilityState>(object.required("compatibility"));
    const auto availability = decodeRawEnum<IntegrationAvailabilityState>(object.required("availability"));
    const auto health = decodeRawEnum<IntegrationHealthState>(object.required("health"));
    return {schemaVersion, std::move(integrationID), observedAt, provenance, freshness, compatibility, availability,
            health};
}

// Writes willExecute although it is constant, because decode requires the member.
nlohmann::json JsonCoding<IntegrationMutationPlan>::encode(const IntegrationMutationPlan& plan) {
    return nlohmann::json{{"disposition", encodeRawEnum(plan.disposition())}, {"willExecute", plan.willExecute()}};
}

IntegrationMutationPlan JsonCoding<IntegrationMutationPlan>::decode(JsonValueReader reader) {
    auto object = reader.object();
    const auto disposition = decodeRawEnum<IntegrationMutationPlan::Disposition>(object.required("disposition"));
    // The disposition has already been read, so an unknown disposition fails before this check.
    // The flag is then discarded, since the plan has no field for it.
    if (object.required("willExecute").readBool()) throw IntegrationAdapterContractsError(IntegrationAdapterContractsError::Case::executablePlanRejected);
    return IntegrationMutationPlan(disposition);
}

nlohmann::json JsonCoding<IntegrationSafeProjection>::encode(const IntegrationSafeProjection& projection) {
    return nlohmann::json{{"integrationID", encodeJson(projection.integrationID)},
                          {"capabilityCount", projection.capabilityCount},
                          {"compatibility", encodeRawEnum(projection.compatibility)},
                          {"availability", encodeRawEnum(projection.availability)},
                          {"health", encodeRawEnum(projection.health)},
                          {"freshness", encodeRawEnum(projection.freshness)},
                          {"provenance", encodeRawEnum(projection.provenance)},
                          {"mutationPlan", encodeJson(projection.mutationPlan)}};
}

// The count is taken as read and cannot be compared with a declaration here. The nested plan goes
// through its own decoder, so a plan claiming to execute makes the whole projection fail.
IntegrationSafeProjection JsonCoding<IntegrationSafeProjection>::decode(JsonValueReader reader) {
    auto object = reader.object();
    auto integrationID = decodeMember<DomainID<IntegrationDomain>>(object, "integrationID");
    const auto count = object.required("capabilityCount").readInteger<std::int64_t>();
    const auto compatibility = decodeRawEnum<IntegrationCompatibilityState>(object.required("compatibility"));
    const auto availability = decodeRawEnum<IntegrationAvailabilityState>(object.required("availability"));
    const auto health = decodeRawEnum<IntegrationHealthState>(object.required("health"));
    const auto freshness = decodeRawEnum<IntegrationObservationFreshness>(object.required("freshness"));
    const auto provenance = decodeRawEnum<IntegrationEvidenceProvenance>(object.required("provenance"));
    auto plan = decodeMember<IntegrationMutationPlan>(object, "mutationPlan");
    return {std::move(integrationID), count, compatibility, availability, health, freshness, provenance, plan};
}

} // namespace tessory::foundation
