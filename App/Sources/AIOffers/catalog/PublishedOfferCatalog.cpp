/*
 * Turns bytes into a catalogue, status or change set and, as a separate step, holds a catalogue to
 * its rules. decode parses strictly under a byte limit and passes the tree to the document's own
 * decoder, which checks shape but not limits, so validate has to run before anything relies on
 * them. validate settles the catalogue-wide rules first and indexes the sources by id, then hands
 * sources and offers to helpers that throw through require. matches compares two catalogues
 * without regard to the order of their offers.
 */
#include "AIOffers/catalog/PublishedOfferCatalog.hpp"

#include "AIOffers/catalog/PublishedOfferJson.hpp"
#include "AIOffers/routes/FreeOfferNotificationRoute.hpp"
#include "TessoryPlatform/http/UrlComponents.hpp"
#include "TessoryPlatform/json/StrictJsonReader.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace tessory::app {

using Catalog = PublishedOfferCatalog;
using Offer = PublishedOfferRecord;
using Source = PublishedOfferSource;

namespace {

// Counted in UTF-16 units, not bytes: a character above U+FFFF takes two, so 100 of them fill a
// title.
constexpr std::size_t kMaximumTitleUnits = 200;
constexpr std::size_t kMaximumRequirements = 10;
constexpr std::size_t kMaximumEvidenceUrls = 10;
constexpr std::size_t kMaximumUnresolvedDeadlineUnits = 80;
// Seven days: 7 × 86,400 seconds.
constexpr std::int64_t kMaximumTtlSeconds = 604'800;
// Used for its length alone: validateOffer cuts these 11 characters off an id to get the slug.
constexpr std::string_view kOpenRouterPrefix = "openrouter:";

void require(bool rule) {
    if (!rule) refuseOfferDocument();
}

// Inclusive, so equal instants pass; an offer may be published at the very instant of its
// catalogue.
bool notAfter(OfferInstant instant, OfferInstant limit) noexcept {
    return instant.secondsSinceReferenceDate <= limit.secondsSinceReferenceDate;
}

// The latest instant accepted as "now": a publisher's clock up to 60 seconds ahead of this one
// does not get its document refused.
OfferInstant skewed(OfferInstant now) noexcept { return offerInstantAdding(now, Catalog::kFutureSkewSeconds); }

// https, no user, password, port or query, and a host of the set.
template <class HostTest>
bool obeysUrlRule(std::string_view url, HostTest&& hostAllowed) {
    const auto parts = platform::UrlComponents::parse(url);
    if (!parts || parts->scheme != "https") return false;
    // The fragment is not looked at here; validateOffer refuses it separately where it matters.
    if (parts->user || parts->password || parts->port || parts->query) return false;
    // A URL without a host reaches the test as an empty string, so the test decides that case too.
    return hostAllowed(parts->host.value_or(std::string()));
}

// The path as the URL's reader gives it, with its escapes decoded.
bool percentDecodedPathIs(const platform::UrlComponents& url, const std::string& expected) {
    const auto decoded = platform::percentDecoded(url.path);
    return decoded && *decoded == expected;
}

// The evidence host has to be official for the source but need not appear in its allowedHosts,
// unlike the links of an offer. A source without lastVerifiedAt passes.
void validateSource(const Source& source, OfferInstant now) {
    require(source.ttlSeconds >= 1 && source.ttlSeconds <= kMaximumTtlSeconds);
    require(obeysUrlRule(source.evidenceUrl,
                         [&](const std::string& host) { return isOfficialHost(source.id, host); }));
    require(!source.lastVerifiedAt || notAfter(*source.lastVerifiedAt, skewed(now)));
}

void validateOffer(const Offer& offer, const Source* source, const Catalog& catalog) {
    // Has to come first: linkAllowed dereferences source below. The pointer is null when the offer
    // names a source that the catalogue does not list.
    require(source != nullptr);
    require(FreeOfferNotificationRoute::isValidOfferID(offer.id));
    const auto prefix = std::string(platform::toRaw(offer.sourceId)) + ":";
    // Ties the id to the source it names, so an offer cannot sit under another source's prefix.
    require(offer.id.starts_with(prefix));
    require(isValidOfferSourceKey(offer.activityId, offer.sourceId));
    require(!offer.modelId || isValidOfferSourceKey(*offer.modelId, offer.sourceId));
    require(!offer.quotaGroupId || isValidOfferSourceKey(*offer.quotaGroupId, offer.sourceId));
    require(!platform::trimWhitespaceAndNewlines(offer.title).empty());
    // Measured on the untrimmed title, so surrounding white space uses up units as well.
    require(utf16Length(offer.title) <= kMaximumTitleUnits);
    require(offer.eligibility.requirements.size() <= kMaximumRequirements);
    if (offer.quota.amount) {
        const double amount = *offer.quota.amount;
        // Zero is a valid amount, and so is a missing one; infinities, NaN and negative numbers
        // are refused.
        require(std::isfinite(amount) && !(amount < 0));
    }
    require(!offer.evidenceUrls.empty() && offer.evidenceUrls.size() <= kMaximumEvidenceUrls);
    const auto linkAllowed = [&](const std::string& host) {
        return isOfficialHost(offer.sourceId, host) &&
               std::find(source->allowedHosts.begin(), source->allowedHosts.end(), host) != source->allowedHosts.end();
    };
    require(obeysUrlRule(offer.officialUrl, linkAllowed));
    for (const auto& url : offer.evidenceUrls) require(obeysUrlRule(url, linkAllowed));
    // discoveredAt and verifiedAt are not ordered against each other, only against publishedAt. As
    // validate has already bounded the catalogue's own instant, none of these three can lie more
    // than 60 seconds after now.
    require(notAfter(offer.discoveredAt, offer.publishedAt));
    require(notAfter(offer.verifiedAt, offer.publishedAt));
    require(notAfter(offer.publishedAt, catalog.publishedAt));
    require(isValidContentHash(offer.contentHash));
    // Compares two truth values: either both fields say withdrawn or neither does.
    require((offer.listingStatus == Offer::ListingStatus::withdrawn) ==
            (offer.availability == Offer::Availability::withdrawn));
    require(isValidOfferDeadline(offer.validity));
    // Id, model and link must name the same slug. For the id "openrouter:a/b" the slug is "a/b",
    // so modelId must be "openrouter:model:a/b" and the decoded path of officialUrl "/a/b".
    if (offer.sourceId == PublishedOfferSourceID::openrouter) {
        const auto slug = offer.id.substr(kOpenRouterPrefix.size());
        require(offer.modelId == "openrouter:model:" + slug);
        // Parsed again because obeysUrlRule gives back a verdict only, not the parts.
        const auto url = platform::UrlComponents::parse(offer.officialUrl);
        require(url.has_value());
        require(percentDecodedPathIs(*url, "/" + slug));
        require(!url->fragment);
    }
}

} // namespace

std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    platform::forEachCodePoint(text, [&](char32_t scalar) {
        // Scalars above U+FFFF need a surrogate pair: "a" followed by U+1F600 is 5 bytes of UTF-8
        // but 3 units.
        units += scalar > 0xFFFF ? 2 : 1;
        return true;
    });
    return units;
}

bool isValidOfferSourceKey(std::string_view key, PublishedOfferSourceID source) noexcept {
    const auto raw = platform::toRaw(source);
    // Demands at least one character after the colon, and so also keeps the index raw.size() below
    // in range.
    if (key.size() <= raw.size() + 1 || key.size() > FreeOfferNotificationRoute::kMaximumIdBytes) return false;
    if (!key.starts_with(raw) || key[raw.size()] != ':') return false;
    // Runs over the whole key, prefix included. Colons and slashes may recur, which allows keys
    // such as "openrouter:model:a/b"; upper-case letters are refused.
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '/' || c == ':' ||
               c == '_';
    });
}

// Checks the form alone, 64 lower-case hexadecimal digits; the hash is not recomputed from the
// offer.
bool isValidContentHash(std::string_view hash) noexcept {
    return hash.size() == 64 &&
           std::all_of(hash.begin(), hash.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isValidOfferDeadline(const Offer::Validity& validity) {
    using Precision = Offer::Validity::Precision;
    // Without a precision there must be no deadline text either, since nothing would say how to
    // read it.
    if (!validity.deadlinePrecision) return !validity.deadline;
    switch (*validity.deadlinePrecision) {
    // The deadline is free text here, 1 to 80 UTF-16 units long, and a time zone beside it is
    // refused.
    case Precision::unresolved:
        if (!validity.deadline || validity.timeZone) return false;
        {
            const auto units = utf16Length(*validity.deadline);
            return units >= 1 && units <= kMaximumUnresolvedDeadlineUnits;
        }
    case Precision::instant: return validity.deadline && catalogueUtcDate(*validity.deadline);
    case Precision::date: {
        if (!validity.deadline || validity.deadline->size() != 10) return false;
        // Also enforces the time zone, because this gives nothing unless the zone is
        // "Asia/Shanghai".
        if (!validity.startsDeadlineReviewAt()) return false;
        platform::Iso8601ParseOptions options;
        options.fraction = platform::Iso8601ParseOptions::FractionRule::forbidden;
        options.allowOffset = true;
        // Midnight at UTC+08:00 falls on the previous UTC day: "2025-03-01" becomes
        // 2025-02-28T16:00Z. The eight hours added below bring it back to 2025-03-01 before the
        // texts are compared.
        const auto start = platform::parseIso8601(*validity.deadline + "T00:00:00+08:00", options);
        if (!start) return false;
        // The day again, written at UTC+08:00: a day that does not exist or a
        // date without leading zeros cannot give its own text back.
        const auto shifted = *start + std::chrono::hours(8);
        return platform::formatIso8601(shifted, platform::Iso8601Fraction::none).substr(0, 10) == *validity.deadline;
    }
    }
    return false;
}

template <class Document>
Document Catalog::decode(platform::ByteView body) {
    // Checked ahead of the parser so that an oversized body ends in PublishedOfferCatalogFailure
    // and not in a JSON error.
    if (body.size() > maxBodyBytes) refuseOfferDocument();
    platform::StrictJsonOptions options;
    options.maximumBytes = maxBodyBytes;
    const auto tree = platform::parseStrictJson(platform::asText(body), options);
    // In the catalogue the name decode belongs to this template, so its tree decoder is called
    // decodeValue; the other two documents have a decode of their own.
    if constexpr (std::is_same_v<Document, Catalog>) {
        return decodeValue(platform::JsonValueReader(tree), OfferInstantForm::catalogueTimestamp);
    } else {
        return Document::decode(platform::JsonValueReader(tree), OfferInstantForm::catalogueTimestamp);
    }
}

// The template's body is visible in this source file only, so a further document type needs its
// own instantiation here or its callers will not link.
template Catalog Catalog::decode<Catalog>(platform::ByteView);
template PublishedOfferStatus Catalog::decode<PublishedOfferStatus>(platform::ByteView);
template PublishedOfferDelta Catalog::decode<PublishedOfferDelta>(platform::ByteView);

// The form travels down to every instant, which lets one decoder serve timestamps and seconds
// alike.
Catalog Catalog::decodeValue(platform::JsonValueReader value, OfferInstantForm form) {
    auto object = value.object();
    Catalog catalog;
    catalog.schemaVersion = object.required("schemaVersion").readInt64();
    catalog.revision = object.required("revision").readInt64();
    catalog.publishedAt = readOfferInstant(object.required("publishedAt"), form);
    object.required("sources").array().forEach(
        [&](platform::JsonValueReader source) { catalog.sources.push_back(Source::decode(source, form)); });
    object.required("offers").array().forEach(
        [&](platform::JsonValueReader offer) { catalog.offers.push_back(Offer::decode(offer, form)); });
    return catalog;
}

// Instants are written as seconds, so the result reads back through decodeValue with
// referenceSeconds, not through decode, which expects timestamps.
nlohmann::ordered_json Catalog::encoded() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["schemaVersion"] = schemaVersion;
    out["revision"] = revision;
    out["publishedAt"] = offerInstantJson(publishedAt);
    auto sourcesJson = nlohmann::ordered_json::array();
    for (const auto& source : sources) sourcesJson.push_back(source.encoded());
    out["sources"] = std::move(sourcesJson);
    auto offersJson = nlohmann::ordered_json::array();
    for (const auto& offer : offers) offersJson.push_back(offer.encoded());
    out["offers"] = std::move(offersJson);
    return out;
}

// Returns null for an unlisted source. The pointer refers into sources and lasts only as long as
// that vector is left unchanged.
const Source* Catalog::source(SourceID id) const {
    for (const auto& candidate : sources) {
        if (candidate.id == id) return &candidate;
    }
    return nullptr;
}

void Catalog::validate(OfferInstant now) const {
    require(schemaVersion == 1);
    require(revision >= 1 && revision <= kMaximumRevision);
    require(notAfter(publishedAt, skewed(now)));
    std::unordered_map<SourceID, const Source*> byID;
    for (const auto& candidate : sources) {
        // emplace reports false for an id already present, which refuses a source listed twice.
        require(byID.emplace(candidate.id, &candidate).second);
    }
    // Walks the enumeration's table, not the document, so an original source that is absent from
    // the catalogue is noticed.
    for (const auto& [id, raw] : platform::RawValueTable<SourceID>::entries) {
        (void)raw;
        if (isOriginalSource(id)) require(byID.contains(id));
    }
    require(offers.size() <= kMaximumOffers);
    // The views point into the offers' own ids, which stay put for the length of this call.
    std::unordered_set<std::string_view> offerIDs;
    for (const auto& offer : offers) require(offerIDs.insert(offer.id).second);
    for (const auto& candidate : sources) validateSource(candidate, now);
    for (const auto& offer : offers) {
        const auto found = byID.find(offer.sourceId);
        validateOffer(offer, found == byID.end() ? nullptr : found->second, *this);
    }
}

namespace {

// Sorts pointers, so no offer is copied and the catalogue keeps its own order. Offers with equal
// ids stay in their original sequence.
std::vector<const Offer*> canonicalOrder(const std::vector<Offer>& offers) {
    std::vector<const Offer*> ordered;
    ordered.reserve(offers.size());
    for (const auto& offer : offers) ordered.push_back(&offer);
    std::stable_sort(ordered.begin(), ordered.end(), [](const Offer* left, const Offer* right) { return left->id < right->id; });
    return ordered;
}

} // namespace

// Offers listed as [b, a] match [a, b], whereas operator== calls them different. The order of the
// sources still counts, and the equal sizes checked first keep theirs[index] in range.
bool Catalog::matches(const Catalog& other) const {
    if (schemaVersion != other.schemaVersion || revision != other.revision || publishedAt != other.publishedAt ||
        sources != other.sources || offers.size() != other.offers.size()) {
        return false;
    }
    const auto mine = canonicalOrder(offers);
    const auto theirs = canonicalOrder(other.offers);
    for (std::size_t index = 0; index < mine.size(); ++index) {
        if (!(*mine[index] == *theirs[index])) return false;
    }
    return true;
}

} // namespace tessory::app
