/*
 * Builds evidence and records from their parts, and carries them and whole snapshots to and from
 * JSON. Decoding runs inward from a document entry point through readRecord and readEvidence, and
 * ends in the same make functions that direct callers use, so the acceptance rule and the default
 * host condition apply on both paths. The caller's `now` is handed down unchanged, so one decode
 * judges all its evidence at one moment. The toJson functions write the keys that the readers look
 * up, so a key changed on one side must change on the other.
 */
#include "CollaborationCore/integrations/LocalIntegrationSnapshot.hpp"

#include "CollaborationCore/json/CollaborationJsonFields.hpp"

#include <nlohmann/json.hpp>

namespace tessory::collaboration {

using namespace jsonfields;
using Provenance = IntegrationAIEvidenceProvenance;

namespace {

// Checks time, confidence, freshness and provenance in turn, and the first mismatch refuses the
// whole evidence. With the 300 second window and `now` at second 1000, an observation at 700 is
// still young and one at 699 is not.
bool accepted(IntegrationAIAvailability availability, Provenance provenance, IntegrationAIEvidenceConfidence confidence,
              IntegrationAIEvidenceFreshness freshness, const std::optional<platform::SystemTime>& observedAt,
              platform::SystemTime now) {
    // Must come first, since the age check below dereferences the time. An observation made
    // exactly at `now` passes.
    if (!observedAt || *observedAt > now) return false;
    if (confidence == IntegrationAIEvidenceConfidence::none) return false;
    // Compared against the window's start: the difference of two far-apart
    // times does not fit the clock's nanoseconds, and would wrap to young.
    const bool young = *observedAt >= now - IntegrationAIAvailabilityEvidence::freshInterval;
    // The claimed freshness has to equal the computed one, so a claim of notObserved is refused at
    // any age. Old evidence that calls itself stale gets through: at an age of 301 seconds, stale
    // is accepted and fresh is not.
    if (freshness != (young ? IntegrationAIEvidenceFreshness::fresh : IntegrationAIEvidenceFreshness::stale)) {
        return false;
    }
    // Only service evidence may say available or unavailable, and it has to say one of them. Local
    // identity evidence and fixtures say nothing about the service, so they pass only with
    // unknown.
    switch (provenance) {
    case Provenance::notObserved: return false;
    case Provenance::trustedServiceAvailabilityEvidence: return availability != IntegrationAIAvailability::unknown;
    case Provenance::trustedLocalIdentityEvidence:
    case Provenance::syntheticFixture: return availability == IntegrationAIAvailability::unknown;
    }
    // Reached only by a value outside the named enumerators, which is refused too.
    return false;
}

std::optional<platform::SystemTime> optionalDate(JsonObjectReader& object, std::string_view key) {
    const auto value = object.optional(key);
    if (!value) return std::nullopt;
    return value->readIso8601({.fraction = platform::Iso8601ParseOptions::FractionRule::optional, .allowOffset = true});
}

// Values that read well but fail the acceptance rule raise no error here; make turns them into
// notObserved. Evidence marked fresh and observed at 12:00:00 is kept when decoded at 12:05:00 and
// lost at 12:05:01.
IntegrationAIAvailabilityEvidence readEvidence(JsonValueReader value, platform::SystemTime now) {
    auto object = value.object();
    const auto availability = enumeration<IntegrationAIAvailability>(object, "availability");
    const auto provenance = enumeration<Provenance>(object, "provenance");
    const auto confidence = enumeration<IntegrationAIEvidenceConfidence>(object, "confidence");
    const auto freshness = enumeration<IntegrationAIEvidenceFreshness>(object, "freshness");
    return IntegrationAIAvailabilityEvidence::make(availability, provenance, confidence, freshness,
                                                   optionalDate(object, "observedAt"), now);
}

// A braced list is evaluated left to right, so the fields are read in the order written, which
// must also be the member order of the struct.
LocalIntegrationCapability readCapability(JsonValueReader value) {
    auto object = value.object();
    return {text(object, "id"), text(object, "displayName"),
            enumeration<IntegrationCapabilityMaturity>(object, "maturity")};
}

// The fields are read into locals first because the order in which function arguments are
// evaluated is not fixed. Host condition, evidence and capabilities may be missing; each then gets
// a default instead of failing the record.
LocalIntegrationRecord readRecord(JsonValueReader value, platform::SystemTime now) {
    auto object = value.object();
    auto id = text(object, "id");
    auto displayName = text(object, "displayName");
    const auto availability = enumeration<LocalIntegrationAvailability>(object, "availability");
    std::optional<LocalIntegrationHostCondition> hostCondition;
    // Left empty when the key is absent, so that make can derive the condition from the
    // availability.
    if (object.optional("hostCondition")) hostCondition = enumeration<LocalIntegrationHostCondition>(object, "hostCondition");
    auto displayVersion = text(object, "displayVersion");
    auto displayBuild = text(object, "displayBuild");
    auto sourceLabel = text(object, "sourceLabel");
    const auto evidence = object.optional("aiAvailabilityEvidence");
    std::vector<LocalIntegrationCapability> capabilities;
    if (object.optional("capabilities")) capabilities = list<LocalIntegrationCapability>(object, "capabilities", readCapability);
    return LocalIntegrationRecord::make(std::move(id), std::move(displayName), availability, hostCondition,
                                        std::move(displayVersion), std::move(displayBuild), std::move(sourceLabel),
                                        evidence ? readEvidence(*evidence, now)
                                                 : IntegrationAIAvailabilityEvidence::notObserved(),
                                        std::move(capabilities));
}

} // namespace

// The default member values are the not-observed state. The local static is built once, even under
// concurrent first calls, and lives until the program ends, so the returned reference stays valid.
const IntegrationAIAvailabilityEvidence& IntegrationAIAvailabilityEvidence::notObserved() {
    static const IntegrationAIAvailabilityEvidence evidence;
    return evidence;
}

// The constructor is private, so evidence other than notObserved comes only from here or from a
// copy. The judgement is made once: an object kept in memory stays marked fresh however old it
// grows.
IntegrationAIAvailabilityEvidence IntegrationAIAvailabilityEvidence::make(
    IntegrationAIAvailability availability, Provenance provenance, IntegrationAIEvidenceConfidence confidence,
    IntegrationAIEvidenceFreshness freshness, std::optional<platform::SystemTime> observedAt, platform::SystemTime now) {
    if (!accepted(availability, provenance, confidence, freshness, observedAt, now)) return notObserved();
    IntegrationAIAvailabilityEvidence evidence;
    evidence.availability_ = availability;
    evidence.provenance_ = provenance;
    evidence.confidence_ = confidence;
    evidence.freshness_ = freshness;
    evidence.observedAt_ = observedAt;
    return evidence;
}

LocalIntegrationHostCondition LocalIntegrationRecord::defaultHostCondition(LocalIntegrationAvailability availability) noexcept {
    return availability == LocalIntegrationAvailability::unavailable ? LocalIntegrationHostCondition::notInstalled
                                                                     : LocalIntegrationHostCondition::installed;
}

// A host condition that is given wins over the availability: unavailable with incompatible stays
// incompatible, while unavailable with none becomes notInstalled. No clock is needed, as the
// evidence was judged when it was made.
LocalIntegrationRecord LocalIntegrationRecord::make(std::string id, std::string displayName,
                                                    LocalIntegrationAvailability availability,
                                                    std::optional<LocalIntegrationHostCondition> hostCondition,
                                                    std::string displayVersion, std::string displayBuild,
                                                    std::string sourceLabel, IntegrationAIAvailabilityEvidence evidence,
                                                    std::vector<LocalIntegrationCapability> capabilities) {
    // Filled by position, so this order must follow the member declarations. Swapping two of the
    // neighbouring strings would still compile.
    return {std::move(id),
            std::move(displayName),
            availability,
            hostCondition.value_or(defaultHostCondition(availability)),
            std::move(displayVersion),
            std::move(displayBuild),
            std::move(sourceLabel),
            std::move(evidence),
            std::move(capabilities)};
}

LocalIntegrationSnapshot LocalIntegrationSnapshot::empty() { return {{}, std::nullopt, "来源未知"}; }

// Writes the freshness as stored, without judging it again. The notObserved value has no date, so
// reading it back fails the acceptance rule and yields the same value.
nlohmann::json toJson(const IntegrationAIAvailabilityEvidence& evidence) {
    nlohmann::json object = {{"availability", raw(evidence.availability())},
                             {"provenance", raw(evidence.provenance())},
                             {"confidence", raw(evidence.confidence())},
                             {"freshness", raw(evidence.freshness())}};
    if (evidence.observedAt()) object["observedAt"] = isoDateTime(*evidence.observedAt());
    return object;
}

nlohmann::json toJson(const LocalIntegrationRecord& record) {
    // Created as an array explicitly, because a default JSON value is null and a record without
    // capabilities should write an empty list.
    nlohmann::json capabilities = nlohmann::json::array();
    for (const auto& capability : record.capabilities) {
        capabilities.push_back(
            {{"id", capability.id}, {"displayName", capability.displayName}, {"maturity", raw(capability.maturity)}});
    }
    // The host condition is written even when it came from the default, so reading the record back
    // does not depend on the default rule.
    return {{"id", record.id},
            {"displayName", record.displayName},
            {"availability", raw(record.availability)},
            {"hostCondition", raw(record.hostCondition)},
            {"displayVersion", record.displayVersion},
            {"displayBuild", record.displayBuild},
            {"sourceLabel", record.sourceLabel},
            {"aiAvailabilityEvidence", toJson(record.aiAvailabilityEvidence)},
            {"capabilities", std::move(capabilities)}};
}

nlohmann::json toJson(const LocalIntegrationSnapshot& snapshot) {
    nlohmann::json records = nlohmann::json::array();
    for (const auto& record : snapshot.records) records.push_back(toJson(record));
    nlohmann::json object = {{"records", std::move(records)}, {"sourceLabel", snapshot.sourceLabel}};
    if (snapshot.checkedAt) object["checkedAt"] = isoDateTime(*snapshot.checkedAt);
    return object;
}

IntegrationAIAvailabilityEvidence decodeAIAvailabilityEvidence(std::string_view document, platform::SystemTime now) {
    return decodeDocument<CollaborationRecordError>(document, "AI availability evidence",
                                                    [now](JsonValueReader value) { return readEvidence(value, now); });
}

LocalIntegrationRecord decodeLocalIntegrationRecord(std::string_view document, platform::SystemTime now) {
    return decodeDocument<CollaborationRecordError>(document, "local integration record",
                                                    [now](JsonValueReader value) { return readRecord(value, now); });
}

// Identifiers are not checked for duplicates here, and `checkedAt` is taken as written, without
// comparing it to `now`.
LocalIntegrationSnapshot decodeLocalIntegrationSnapshot(std::string_view document, platform::SystemTime now) {
    return decodeDocument<CollaborationRecordError>(document, "local integration snapshot", [now](JsonValueReader value) {
        auto object = value.object();
        LocalIntegrationSnapshot snapshot;
        snapshot.records = list<LocalIntegrationRecord>(
            object, "records", [now](JsonValueReader record) { return readRecord(record, now); });
        snapshot.checkedAt = optionalDate(object, "checkedAt");
        snapshot.sourceLabel = text(object, "sourceLabel");
        return snapshot;
    });
}

} // namespace tessory::collaboration
