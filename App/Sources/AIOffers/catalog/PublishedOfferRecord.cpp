/*
 * Maps one offer between JSON and its record and works out when its deadline begins and ends.
 * decode checks presence, type, enumeration texts and that URLs parse; lengths, hosts and the
 * links between fields are left to the catalogue's validate. encoded writes the same keys with
 * instants as seconds, so its output is read back with referenceSeconds. hasSameTerms is the
 * comparison by which the catalogue's events tell a real change from a mere new hash.
 */
#include "AIOffers/catalog/PublishedOfferRecord.hpp"

#include "AIOffers/catalog/PublishedOfferFailure.hpp"
#include "AIOffers/catalog/PublishedOfferJson.hpp"

namespace tessory::app {

using namespace offerjson;
using Record = PublishedOfferRecord;

namespace {

std::optional<std::string> optionalText(platform::JsonObjectReader& object, std::string_view key) {
    if (const auto value = object.optional(key)) return value->readString();
    return std::nullopt;
}

// Only the key may be absent: a text outside the enumeration still fails, and is not treated as
// missing.
template <platform::RawValued Enum>
std::optional<Enum> optionalCase(platform::JsonObjectReader& object, std::string_view key) {
    if (const auto value = object.optional(key)) return readCase<Enum>(*value);
    return std::nullopt;
}

template <platform::RawValued Enum>
std::string raw(Enum value) {
    return std::string(platform::toRaw(value));
}

constexpr double kDaySeconds = 86'400;

} // namespace

// Gives the first moment of the deadline's day in Shanghai: "2025-03-01" yields 2025-02-28T16:00Z.
// Comparing an empty optional with a value is unequal, so a missing precision or zone ends in
// nothing as well.
std::optional<OfferInstant> Record::Validity::startsDeadlineReviewAt() const {
    if (deadlinePrecision != Precision::date) return std::nullopt;
    if (timeZone != "Asia/Shanghai") return std::nullopt;
    if (!deadline) return std::nullopt;
    platform::Iso8601ParseOptions options;
    options.fraction = platform::Iso8601ParseOptions::FractionRule::forbidden;
    options.allowOffset = true;
    // The fixed offset can stand for the zone because Shanghai keeps UTC+08:00 all year, without
    // daylight saving. Text that does not form a timestamp once the time is appended gives
    // nothing.
    const auto parsed = platform::parseIso8601(*deadline + "T00:00:00+08:00", options);
    if (!parsed) return std::nullopt;
    return platform::SwiftDate::fromSystemTime(*parsed);
}

// A date deadline includes its whole day, so it ends 24 hours after the start: "2025-03-01" ends
// at 2025-03-01T16:00Z, the next midnight in Shanghai. An instant deadline ends at exactly that
// instant.
std::optional<OfferInstant> Record::Validity::endsAt() const {
    if (deadlinePrecision == Precision::date) {
        const auto start = startsDeadlineReviewAt();
        if (!start) return std::nullopt;
        return offerInstantAdding(*start, kDaySeconds);
    }
    if (deadlinePrecision == Precision::instant) {
        if (!deadline) return std::nullopt;
        return catalogueUtcDate(*deadline);
    }
    // An unresolved deadline, or none at all, has no computable end.
    return std::nullopt;
}

// Throws at the first field that does not fit, so no half-filled offer gets out. Empty texts and
// lists pass here.
Record Record::decode(platform::JsonValueReader value, OfferInstantForm form) {
    auto object = value.object();
    Record offer;
    offer.id = object.required("id").readString();
    offer.sourceId = readCase<PublishedOfferSourceID>(object.required("sourceId"));
    offer.activityId = object.required("activityId").readString();
    offer.modelId = optionalText(object, "modelId");
    offer.quotaGroupId = optionalText(object, "quotaGroupId");
    offer.title = object.required("title").readString();
    offer.kind = optionalCase<Kind>(object, "kind");
    offer.regions = object.required("regions").readString();
    {
        auto eligibility = object.required("eligibility").object();
        offer.eligibility.status = readCase<Eligibility::Status>(eligibility.required("status"));
        offer.eligibility.requirements = readTexts(eligibility.required("requirements"));
    }
    {
        auto quota = object.required("quota").object();
        // A missing amount stays empty and is thus kept apart from an amount of zero.
        if (const auto amount = quota.optional("amount")) offer.quota.amount = amount->readDouble();
        offer.quota.unit = quota.required("unit").readString();
        offer.quota.scope = quota.required("scope").readString();
    }
    offer.terms = object.required("terms").readString();
    {
        auto validity = object.required("validity").object();
        offer.validity.deadline = optionalText(validity, "deadline");
        offer.validity.deadlinePrecision = optionalCase<Validity::Precision>(validity, "deadlinePrecision");
        offer.validity.timeZone = optionalText(validity, "timeZone");
        offer.validity.afterClaim = optionalText(validity, "afterClaim");
    }
    offer.evidenceLevel = readCase<Evidence>(object.required("evidenceLevel"));
    {
        const auto urls = object.required("evidenceUrls").array();
        // readUrl asks only that the text parses and keeps it as written; the https and host rules
        // are applied in validateOffer.
        urls.forEach([&](platform::JsonValueReader url) { offer.evidenceUrls.push_back(readUrl(url)); });
    }
    offer.officialUrl = readUrl(object.required("officialUrl"));
    offer.discoveredAt = readOfferInstant(object.required("discoveredAt"), form);
    offer.verifiedAt = readOfferInstant(object.required("verifiedAt"), form);
    // May be absent, unlike the other instants of an offer, and stays empty then.
    if (const auto at = object.optional("sourcePublishedAt")) offer.sourcePublishedAt = readOfferInstant(*at, form);
    // The key must be there and hold null. Any other value is refused as
    // PublishedOfferCatalogFailure, not as a JSON type error.
    if (!object.required("balance").isNull()) refuseOfferDocument();
    offer.action = readCase<Action>(object.required("action"));
    offer.listingStatus = readCase<ListingStatus>(object.required("listingStatus"));
    offer.availability = readCase<Availability>(object.required("availability"));
    offer.contentHash = object.required("contentHash").readString();
    offer.publishedAt = readOfferInstant(object.required("publishedAt"), form);
    return offer;
}

// Optional fields that are empty are left out, not written as null, so decoding finds them absent
// and restores an equal record.
nlohmann::ordered_json Record::encoded() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = id;
    out["sourceId"] = raw(sourceId);
    out["activityId"] = activityId;
    if (modelId) out["modelId"] = *modelId;
    if (quotaGroupId) out["quotaGroupId"] = *quotaGroupId;
    out["title"] = title;
    if (kind) out["kind"] = raw(*kind);
    out["regions"] = regions;
    nlohmann::ordered_json eligibilityJson = nlohmann::ordered_json::object();
    eligibilityJson["status"] = raw(eligibility.status);
    eligibilityJson["requirements"] = eligibility.requirements;
    out["eligibility"] = std::move(eligibilityJson);
    nlohmann::ordered_json quotaJson = nlohmann::ordered_json::object();
    if (quota.amount) quotaJson["amount"] = *quota.amount;
    quotaJson["unit"] = quota.unit;
    quotaJson["scope"] = quota.scope;
    out["quota"] = std::move(quotaJson);
    out["terms"] = terms;
    // Written even when all four members are empty, because decode requires the validity object
    // itself.
    nlohmann::ordered_json validityJson = nlohmann::ordered_json::object();
    if (validity.deadline) validityJson["deadline"] = *validity.deadline;
    if (validity.deadlinePrecision) validityJson["deadlinePrecision"] = raw(*validity.deadlinePrecision);
    if (validity.timeZone) validityJson["timeZone"] = *validity.timeZone;
    if (validity.afterClaim) validityJson["afterClaim"] = *validity.afterClaim;
    out["validity"] = std::move(validityJson);
    out["evidenceLevel"] = raw(evidenceLevel);
    out["evidenceUrls"] = evidenceUrls;
    out["officialUrl"] = officialUrl;
    out["discoveredAt"] = offerInstantJson(discoveredAt);
    out["verifiedAt"] = offerInstantJson(verifiedAt);
    if (sourcePublishedAt) out["sourcePublishedAt"] = offerInstantJson(*sourcePublishedAt);
    // decode demands this key with a null value; without it the output could not be read back.
    out["balance"] = nullptr;
    out["action"] = raw(action);
    out["listingStatus"] = raw(listingStatus);
    out["availability"] = raw(availability);
    out["contentHash"] = contentHash;
    out["publishedAt"] = offerInstantJson(publishedAt);
    return out;
}

// Leaves out id, source, instants, action, listing status, availability and hash, so a difference
// in those alone is no change of terms. A new field whose changes should be reported as events has
// to be added here. Lists are compared in order, so the same evidence URLs in another order count
// as different terms.
bool Record::hasSameTerms(const Record& other) const {
    return activityId == other.activityId && modelId == other.modelId && quotaGroupId == other.quotaGroupId &&
           title == other.title && kind == other.kind && regions == other.regions &&
           eligibility == other.eligibility && quota == other.quota && terms == other.terms &&
           validity == other.validity && evidenceLevel == other.evidenceLevel &&
           evidenceUrls == other.evidenceUrls && officialUrl == other.officialUrl;
}

} // namespace tessory::app
