/*
 * Reads a change set, applies it to a catalogue and derives the events between two catalogues.
 * applying has three outcomes: it throws when the change set breaks a rule, returns nothing when
 * the full catalogue must be read instead, and otherwise returns a new, validated catalogue,
 * leaving this one untouched. events then compares a later catalogue with an earlier one by offer
 * id and content hash; the change set's notificationIds can serve as its filter.
 */
#include "AIOffers/catalog/PublishedOfferCatalog.hpp"

#include "AIOffers/catalog/PublishedOfferJson.hpp"
#include "AIOffers/routes/FreeOfferNotificationRoute.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace tessory::app {

using Catalog = PublishedOfferCatalog;
using Offer = PublishedOfferRecord;

namespace {

// Applies to upserts and to removedIds separately, not to their sum.
constexpr std::size_t kMaximumChanges = 2'000;

void requireDelta(bool rule) {
    if (!rule) refuseOfferDocument();
}

// The set holds views, so key has to return a view into the element itself, not into a temporary.
template <class Range, class Key>
bool pairwiseDistinct(const Range& range, Key&& key) {
    std::unordered_set<std::string_view> seen;
    for (const auto& element : range) {
        if (!seen.insert(key(element)).second) return false;
    }
    return true;
}

} // namespace

PublishedOfferDelta PublishedOfferDelta::decode(platform::JsonValueReader value, OfferInstantForm form) {
    auto object = value.object();
    PublishedOfferDelta delta;
    delta.schemaVersion = object.required("schemaVersion").readInt64();
    delta.resetRequired = object.required("resetRequired").readBool();
    delta.revision = object.required("revision").readInt64();
    if (const auto from = object.optional("fromRevision")) delta.fromRevision = from->readInt64();
    if (const auto at = object.optional("publishedAt")) delta.publishedAt = readOfferInstant(*at, form);
    if (const auto sources = object.optional("sources")) {
        // Created before the loop so that an empty array still counts as present; applying refuses
        // a change set whose list is absent but accepts an empty one.
        delta.sources.emplace();
        sources->array().forEach(
            [&](platform::JsonValueReader source) { delta.sources->push_back(PublishedOfferSource::decode(source, form)); });
    }
    if (const auto upserts = object.optional("upserts")) {
        delta.upserts.emplace();
        upserts->array().forEach(
            [&](platform::JsonValueReader offer) { delta.upserts->push_back(Offer::decode(offer, form)); });
    }
    if (const auto removed = object.optional("removedIds")) delta.removedIds = offerjson::readTexts(*removed);
    if (const auto notify = object.optional("notificationIds")) delta.notificationIds = offerjson::readTexts(*notify);
    return delta;
}

std::optional<Catalog> Catalog::applying(const Delta& delta, OfferInstant now) const {
    // Stands before the reset check, so even a change set that only asks for a reset needs a valid
    // schema and revision.
    requireDelta(delta.schemaVersion == 1 && delta.revision >= 1 && delta.revision <= kMaximumRevision);
    // Leaves before the other fields are looked at; a reset may therefore omit them.
    if (delta.resetRequired) return std::nullopt;
    // An absent fromRevision compares unequal to the number and is refused, as is one for another
    // revision.
    requireDelta(delta.fromRevision == revision && delta.revision >= revision);
    requireDelta(delta.publishedAt && delta.sources && delta.upserts && delta.removedIds);
    const auto& upserts = *delta.upserts;
    const auto& removed = *delta.removedIds;
    requireDelta(upserts.size() <= kMaximumChanges && removed.size() <= kMaximumChanges);
    // The return type is spelled out because a deduced one would be std::string, and the set would
    // keep views of destroyed copies.
    requireDelta(pairwiseDistinct(upserts, [](const Offer& offer) -> std::string_view { return offer.id; }));
    requireDelta(pairwiseDistinct(removed, [](const std::string& id) -> std::string_view { return id; }));
    std::unordered_set<std::string_view> upsertIDs;
    for (const auto& offer : upserts) upsertIDs.insert(offer.id);
    // An id may be removed or upserted, not both; otherwise the result would hang on the order of
    // the two steps below.
    for (const auto& id : removed) requireDelta(!upsertIDs.contains(id));
    if (delta.notificationIds) {
        const auto& notify = *delta.notificationIds;
        requireDelta(notify.size() <= upserts.size());
        requireDelta(pairwiseDistinct(notify, [](const std::string& id) -> std::string_view { return id; }));
        // Notifications can name only offers that this change set carries.
        for (const auto& id : notify) requireDelta(upsertIDs.contains(id));
    }
    // Removed ids belong to no offer that validate would see, so their form is checked here.
    for (const auto& id : removed) {
        requireDelta(FreeOfferNotificationRoute::make(FreeOfferNotificationRoute::category, id).has_value());
    }

    // Holds the new header and sources with the upserts alone. Validating it before the fit is
    // judged makes a broken offer throw even where the change set would otherwise just return
    // nothing.
    Catalog probe{schemaVersion, delta.revision, *delta.publishedAt, *delta.sources, upserts};
    probe.validate(now);

    // The same revision may not carry changes. If date and sources agree too, this catalogue is
    // already current; if they differ, two versions share one number and the full catalogue is
    // needed.
    if (delta.revision == revision) {
        requireDelta(upserts.empty() && removed.empty());
        if (*delta.publishedAt == publishedAt && *delta.sources == sources) return *this;
        return std::nullopt;
    }
    if (delta.publishedAt->secondsSinceReferenceDate < publishedAt.secondsSinceReferenceDate) return std::nullopt;
    // Ordered by id: the result comes out in canonical order.
    std::map<std::string, Offer> byID;
    for (const auto& offer : offers) byID.insert_or_assign(offer.id, offer);
    for (const auto& id : removed) {
        // Removing an id that is not held shows that the two sides have diverged, so no partial
        // result is built.
        if (byID.erase(id) == 0) return std::nullopt;
    }
    // Replaces the whole offer; fields are not merged with the held one.
    for (const auto& offer : upserts) byID.insert_or_assign(offer.id, offer);
    Catalog result{schemaVersion, delta.revision, *delta.publishedAt, *delta.sources, {}};
    result.offers.reserve(byID.size());
    for (auto& [id, offer] : byID) result.offers.push_back(std::move(offer));
    // The probe did not cover the offers carried over: they must still fit the new sources, and
    // the total must stay in bounds. With 1,999 offers held, two new ones give 2,001 and are
    // refused.
    result.validate(now);
    return result;
}

std::vector<PublishedOfferEvent> Catalog::events(const Catalog& earlier,
                                                 const std::optional<std::vector<std::string>>& notificationIDs) const {
    using Kind = PublishedOfferEvent::Kind;
    std::vector<PublishedOfferEvent> found;
    // An equal or older revision yields no events, whatever the contents.
    if (earlier.revision >= revision) return found;
    std::unordered_set<std::string_view> considered;
    if (notificationIDs) {
        // An empty list silences all events, while an absent list lets all offers be considered.
        if (notificationIDs->empty()) return found;
        for (const auto& id : *notificationIDs) considered.insert(id);
    }
    std::unordered_map<std::string_view, const Offer*> previous;
    for (const auto& offer : earlier.offers) previous.emplace(offer.id, &offer);
    for (const auto& offer : offers) {
        if (notificationIDs && !considered.contains(offer.id)) continue;
        const auto match = previous.find(offer.id);
        if (match == previous.end()) {
            // An offer that first appears in any other state, such as expired, is passed over
            // without an event.
            if (offer.availability == Offer::Availability::listed) found.push_back({Kind::added, offer});
            continue;
        }
        const Offer& before = *match->second;
        // The hash decides whether an offer changed at all; with equal hashes the other fields are
        // not compared.
        if (before.contentHash == offer.contentHash) continue;
        // Both withdrawal checks must precede hasSameTerms, which ignores the listing status and
        // would drop a withdrawal or return whose terms are unchanged.
        if (offer.listingStatus == Offer::ListingStatus::withdrawn) {
            if (before.listingStatus == Offer::ListingStatus::listed) found.push_back({Kind::withdrawn, offer});
            continue;
        }
        if (before.listingStatus == Offer::ListingStatus::withdrawn) {
            if (offer.availability == Offer::Availability::listed) found.push_back({Kind::restored, offer});
            continue;
        }
        // A new hash over equal terms is no event, nor is a change to an offer that is now expired
        // or needs review.
        if (offer.hasSameTerms(before) || offer.availability == Offer::Availability::expired ||
            offer.availability == Offer::Availability::needsReview) {
            continue;
        }
        found.push_back({Kind::changed, offer});
    }
    return found;
}

} // namespace tessory::app
