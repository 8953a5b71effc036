#pragma once
// One provider source of the offer catalogue: how the publisher watches it,
// how long an observation stays fresh, which hosts its offers may link to,
// and how healthy and reviewed it is. An immutable value; its rules are
// checked by the catalogue's validation, not here.

#include "AIOffers/catalog/PublishedOfferInstant.hpp"
#include "AIOffers/catalog/PublishedOfferSourceID.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

struct PublishedOfferSource {
    enum class Mode { reviewedPage, publicJSON };
    enum class Health { fresh, stale, unavailable };
    enum class ReviewStatus { offerVerified, monitoringOnly, reviewRequired, fetchFailed };

    PublishedOfferSourceID id = PublishedOfferSourceID::tencent;
    std::string name;
    Mode mode = Mode::reviewedPage;
    std::int64_t ttlSeconds = 0;
    std::vector<std::string> allowedHosts;
    std::string evidenceUrl;
    std::string coverage;
    Health health = Health::fresh;
    std::optional<OfferInstant> lastVerifiedAt;
    std::optional<ReviewStatus> reviewStatus;

    // Throws the JSON reader's errors (a missing key, a wrong type, an unknown
    // enumeration text, a text that is no URL) and PublishedOfferCatalogFailure
    // for a bad catalogue timestamp.
    static PublishedOfferSource decode(platform::JsonValueReader value, OfferInstantForm form);
    // The keys in declaration order; absent optionals left out.
    nlohmann::ordered_json encoded() const;

    friend bool operator==(const PublishedOfferSource&, const PublishedOfferSource&) = default;
};

} // namespace tessory::app

namespace tessory::platform {
template <>
struct RawValueTable<app::PublishedOfferSource::Mode> {
    using E = app::PublishedOfferSource::Mode;
    static constexpr std::array<std::pair<E, std::string_view>, 2> entries{{
        {E::reviewedPage, "reviewed_page"},
        {E::publicJSON, "public_json"},
    }};
};
template <>
struct RawValueTable<app::PublishedOfferSource::Health> {
    using E = app::PublishedOfferSource::Health;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::fresh, "fresh"},
        {E::stale, "stale"},
        {E::unavailable, "unavailable"},
    }};
};
template <>
struct RawValueTable<app::PublishedOfferSource::ReviewStatus> {
    using E = app::PublishedOfferSource::ReviewStatus;
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{{
        {E::offerVerified, "offer_verified"},
        {E::monitoringOnly, "monitoring_only"},
        {E::reviewRequired, "review_required"},
        {E::fetchFailed, "fetch_failed"},
    }};
};
} // namespace tessory::platform
