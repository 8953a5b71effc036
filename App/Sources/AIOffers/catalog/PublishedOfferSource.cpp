/*
 * Converts one catalogue source between its JSON object and the value type. decode reads the
 * object key by key and encoded writes the same keys back, so a field added to one belongs in the
 * other too.
 */
#include "AIOffers/catalog/PublishedOfferSource.hpp"

#include "AIOffers/catalog/PublishedOfferJson.hpp"

namespace tessory::app {

using namespace offerjson;

PublishedOfferSource PublishedOfferSource::decode(platform::JsonValueReader value, OfferInstantForm form) {
    auto object = value.object();
    PublishedOfferSource source;
    source.id = readCase<PublishedOfferSourceID>(object.required("id"));
    source.name = object.required("name").readString();
    source.mode = readCase<Mode>(object.required("mode"));
    source.ttlSeconds = object.required("ttlSeconds").readInt64();
    source.allowedHosts = readTexts(object.required("allowedHosts"));
    source.evidenceUrl = readUrl(object.required("evidenceUrl"));
    source.coverage = object.required("coverage").readString();
    source.health = readCase<Health>(object.required("health"));
    // Only these two keys may be missing; their fields then stay empty.
    if (const auto at = object.optional("lastVerifiedAt")) source.lastVerifiedAt = readOfferInstant(*at, form);
    if (const auto review = object.optional("reviewStatus")) source.reviewStatus = readCase<ReviewStatus>(*review);
    return source;
}

// ordered_json keeps insertion order, so the order of these assignments is the key order of the
// output.
nlohmann::ordered_json PublishedOfferSource::encoded() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = std::string(platform::toRaw(id));
    out["name"] = name;
    out["mode"] = std::string(platform::toRaw(mode));
    out["ttlSeconds"] = ttlSeconds;
    out["allowedHosts"] = allowedHosts;
    out["evidenceUrl"] = evidenceUrl;
    out["coverage"] = coverage;
    out["health"] = std::string(platform::toRaw(health));
    // An empty optional writes no key at all rather than null, matching the optional reads in
    // decode.
    if (lastVerifiedAt) out["lastVerifiedAt"] = offerInstantJson(*lastVerifiedAt);
    if (reviewStatus) out["reviewStatus"] = std::string(platform::toRaw(*reviewStatus));
    return out;
}

} // namespace tessory::app
