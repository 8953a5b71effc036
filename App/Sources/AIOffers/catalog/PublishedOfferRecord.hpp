#pragma once
// One free AI offer as the catalogue's publisher describes it, with the two
// instants derived from its validity and the comparison of terms that tells a
// changed offer from one that was only re-verified. An immutable value; its
// invariants are checked by the catalogue's validation, never repaired here.

#include "AIOffers/catalog/PublishedOfferInstant.hpp"
#include "AIOffers/catalog/PublishedOfferSourceID.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tessory::app {

struct PublishedOfferRecord {
    enum class Kind { limitedTime, newUser, ongoing };
    enum class Evidence { machineRead, reviewedPage, reviewRequired };
    enum class Action { officialGuide };
    enum class ListingStatus { listed, withdrawn };
    enum class Availability { listed, needsReview, withdrawn, deadlineReview, expired };

    struct Eligibility {
        enum class Status { unknown };
        Status status = Status::unknown;
        std::vector<std::string> requirements;
        friend bool operator==(const Eligibility&, const Eligibility&) = default;
    };

    struct Quota {
        std::optional<double> amount;
        std::string unit;
        std::string scope;
        friend bool operator==(const Quota&, const Quota&) = default;
    };

    struct Validity {
        enum class Precision { date, instant, unresolved };
        std::optional<std::string> deadline;
        std::optional<Precision> deadlinePrecision;
        std::optional<std::string> timeZone;
        std::optional<std::string> afterClaim;

        // Midnight at the start of a calendar-date deadline in China Standard
        // Time (only the zone "Asia/Shanghai" is understood); none otherwise.
        std::optional<OfferInstant> startsDeadlineReviewAt() const;
        // The end of that day, or the instant of an "instant" deadline.
        std::optional<OfferInstant> endsAt() const;

        friend bool operator==(const Validity&, const Validity&) = default;
    };

    std::string id;
    PublishedOfferSourceID sourceId = PublishedOfferSourceID::tencent;
    std::string activityId;
    std::optional<std::string> modelId;
    std::optional<std::string> quotaGroupId;
    std::string title;
    std::optional<Kind> kind;
    std::string regions;
    Eligibility eligibility;
    Quota quota;
    std::string terms;
    Validity validity;
    Evidence evidenceLevel = Evidence::machineRead;
    std::vector<std::string> evidenceUrls;
    std::string officialUrl;
    OfferInstant discoveredAt;
    OfferInstant verifiedAt;
    std::optional<OfferInstant> sourcePublishedAt;
    // The balance is always unknown: published as null, never anything else.
    Action action = Action::officialGuide;
    ListingStatus listingStatus = ListingStatus::listed;
    Availability availability = Availability::listed;
    std::string contentHash;
    OfferInstant publishedAt;

    // Throws the JSON reader's errors, and PublishedOfferCatalogFailure for a
    // "balance" other than null or a bad catalogue timestamp.
    static PublishedOfferRecord decode(platform::JsonValueReader value, OfferInstantForm form);
    nlohmann::ordered_json encoded() const;

    bool hasSameTerms(const PublishedOfferRecord& other) const;

    friend bool operator==(const PublishedOfferRecord&, const PublishedOfferRecord&) = default;
};

} // namespace tessory::app

namespace tessory::platform {
template <>
struct RawValueTable<app::PublishedOfferRecord::Kind> {
    using E = app::PublishedOfferRecord::Kind;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::limitedTime, "limited_time"},
        {E::newUser, "new_user"},
        {E::ongoing, "ongoing"},
    }};
};
template <>
struct RawValueTable<app::PublishedOfferRecord::Evidence> {
    using E = app::PublishedOfferRecord::Evidence;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::machineRead, "machine_read"},
        {E::reviewedPage, "official_page_reviewed"},
        {E::reviewRequired, "manual_review_required"},
    }};
};
template <>
struct RawValueTable<app::PublishedOfferRecord::Action> {
    using E = app::PublishedOfferRecord::Action;
    static constexpr std::array<std::pair<E, std::string_view>, 1> entries{{{E::officialGuide, "official_guide"}}};
};
template <>
struct RawValueTable<app::PublishedOfferRecord::ListingStatus> {
    using E = app::PublishedOfferRecord::ListingStatus;
    static constexpr std::array<std::pair<E, std::string_view>, 2> entries{{
        {E::listed, "listed"},
        {E::withdrawn, "withdrawn"},
    }};
};
template <>
struct RawValueTable<app::PublishedOfferRecord::Availability> {
    using E = app::PublishedOfferRecord::Availability;
    static constexpr std::array<std::pair<E, std::string_view>, 5> entries{{
        {E::listed, "listed"},
        {E::needsReview, "needs_review"},
        {E::withdrawn, "withdrawn"},
        {E::deadlineReview, "deadline_review"},
        {E::expired, "expired"},
    }};
};
template <>
struct RawValueTable<app::PublishedOfferRecord::Eligibility::Status> {
    using E = app::PublishedOfferRecord::Eligibility::Status;
    static constexpr std::array<std::pair<E, std::string_view>, 1> entries{{{E::unknown, "unknown"}}};
};
template <>
struct RawValueTable<app::PublishedOfferRecord::Validity::Precision> {
    using E = app::PublishedOfferRecord::Validity::Precision;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::date, "date"},
        {E::instant, "instant"},
        {E::unresolved, "unresolved"},
    }};
};
} // namespace tessory::platform
