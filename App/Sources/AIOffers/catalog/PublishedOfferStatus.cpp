/*
 * Reads, writes, checks and queries the status document that records when each source was last
 * observed. decode checks only the JSON shape, so validate has to run before the contents are
 * relied on. Sources stay keyed by their raw text throughout, and the lookup by identifier
 * converts to that text.
 */
#include "AIOffers/catalog/PublishedOfferCatalog.hpp"

namespace tessory::app {

namespace {

constexpr std::size_t kMaximumObservedSources = 15;

void requireStatus(bool rule) {
    if (!rule) refuseOfferDocument();
}

// Inclusive: an instant equal to the limit passes.
bool notAfterStatus(OfferInstant instant, OfferInstant limit) noexcept {
    return instant.secondsSinceReferenceDate <= limit.secondsSinceReferenceDate;
}

} // namespace

PublishedOfferStatus PublishedOfferStatus::decode(platform::JsonValueReader value, OfferInstantForm form) {
    auto object = value.object();
    PublishedOfferStatus status;
    status.schemaVersion = object.required("schemaVersion").readInt64();
    status.observedAt = readOfferInstant(object.required("observedAt"), form);
    object.required("sources").object().forEachMember([&](const std::string& key, platform::JsonValueReader entry) {
        auto fields = entry.object();
        Observation observation;
        observation.at = readOfferInstant(fields.required("at"), form);
        if (const auto success = fields.optional("lastSuccessAt")) {
            observation.lastSuccessAt = readOfferInstant(*success, form);
        }
        observation.failed = fields.required("failed").readBool();
        // emplace never overwrites, so the first observation stored under a key stays.
        status.sources.emplace(key, observation);
    });
    return status;
}

nlohmann::ordered_json PublishedOfferStatus::encoded() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["schemaVersion"] = schemaVersion;
    out["observedAt"] = offerInstantJson(observedAt);
    auto entries = nlohmann::ordered_json::object();
    for (const auto& [key, observation] : sources) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["at"] = offerInstantJson(observation.at);
        if (observation.lastSuccessAt) entry["lastSuccessAt"] = offerInstantJson(*observation.lastSuccessAt);
        entry["failed"] = observation.failed;
        entries[key] = std::move(entry);
    }
    out["sources"] = std::move(entries);
    return out;
}

// Stops at the first broken rule. now is passed in, so the outcome depends only on the document
// and that instant.
void PublishedOfferStatus::validate(OfferInstant now) const {
    requireStatus(schemaVersion == 1);
    requireStatus(notAfterStatus(observedAt, offerInstantAdding(now, PublishedOfferCatalog::kFutureSkewSeconds)));
    requireStatus(sources.size() <= kMaximumObservedSources);
    // Observations are measured against the document's own observedAt, not against now. With a
    // skew of s, observedAt may lie s after now and a single observation s after that.
    const auto latestObservation = offerInstantAdding(observedAt, PublishedOfferCatalog::kFutureSkewSeconds);
    for (const auto& [key, observation] : sources) {
        // decode accepts any key, so this is where an unknown source name gets the document
        // refused.
        requireStatus(platform::fromRaw<PublishedOfferSourceID>(key).has_value());
        requireStatus(notAfterStatus(observation.at, latestObservation));
        // No skew is allowed here, because both instants belong to the same observation; equal
        // instants mean the observation itself succeeded.
        requireStatus(!observation.lastSuccessAt || notAfterStatus(*observation.lastSuccessAt, observation.at));
    }
}

// Returns null for a source without an observation. The pointer refers into sources, so it must
// not outlive this status or the entry.
const PublishedOfferStatus::Observation* PublishedOfferStatus::operator[](PublishedOfferSourceID source) const {
    const auto found = sources.find(std::string(platform::toRaw(source)));
    return found == sources.end() ? nullptr : &found->second;
}

} // namespace tessory::app
