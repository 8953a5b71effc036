// The instants an offer derives from its validity (China Standard Time at the
// day boundary, catalogue timestamps) and the comparison of terms.

#include "AIOffers/catalog/PublishedOfferCatalog.hpp"

#include "AIOffersTestSupport.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using Validity = PublishedOfferRecord::Validity;
using Precision = Validity::Precision;
using testing::offerInstant;

// Checks which instants an offer's validity yields, and which fields count when two records are
// compared for the same terms. describe turns an optional instant into text with milliseconds, or
// "none", so a table row can hold both expected instants as plain strings. The comparison test
// copies one decoded offer and changes a few fields at a time.
std::string describe(const std::optional<OfferInstant>& instant) {
    if (!instant) return "none";
    return platform::formatIso8601(instant->systemTime(), platform::Iso8601Fraction::milliseconds);
}

// A date with the exact zone name Asia/Shanghai covers that local day: review starts at its
// midnight, 16:00 UTC the day before, and the end comes 24 hours later. An instant has an end but
// no review start, and must be written in UTC with Z. Any other pairing in the table yields
// neither.
TEST(PublishedOfferRecordTests, DeadlinesGiveTheirReviewStartAndEnd) {
    struct Case {
        const char* name;
        Validity validity;
        // The text describe gives, so "none" stands for an absent instant.
        const char* reviewFrom;
        const char* endsAt;
    };
    const std::vector<Case> cases{
        {"date in Shanghai", {"2026-12-31", Precision::date, "Asia/Shanghai", {}}, "2026-12-30T16:00:00.000Z",
         "2026-12-31T16:00:00.000Z"},
        // The first day of a year and a leap day: the boundary falls on the day before in UTC.
        {"new year in Shanghai", {"2027-01-01", Precision::date, "Asia/Shanghai", {}}, "2026-12-31T16:00:00.000Z",
         "2027-01-01T16:00:00.000Z"},
        {"leap day in Shanghai", {"2028-02-29", Precision::date, "Asia/Shanghai", {}}, "2028-02-28T16:00:00.000Z",
         "2028-02-29T16:00:00.000Z"},
        {"date without a zone", {"2026-12-31", Precision::date, {}, {}}, "none", "none"},
        {"date in lower case zone", {"2026-12-31", Precision::date, "asia/shanghai", {}}, "none", "none"},
        {"date in another zone", {"2026-12-31", Precision::date, "America/New_York", {}}, "none", "none"},
        {"date with a time", {"2026-12-31T00:00:00", Precision::date, "Asia/Shanghai", {}}, "none", "none"},
        {"instant", {"2026-06-30T15:59:59Z", Precision::instant, "Asia/Shanghai", {}}, "none",
         "2026-06-30T15:59:59.000Z"},
        {"instant with a fraction", {"2026-06-30T15:59:59.500Z", Precision::instant, {}, {}}, "none",
         "2026-06-30T15:59:59.500Z"},
        {"instant with an offset", {"2026-06-30T23:59:59+08:00", Precision::instant, {}, {}}, "none", "none"},
        {"unresolved", {"end of year", Precision::unresolved, {}, {}}, "none", "none"},
        {"absent", {{}, {}, "Asia/Shanghai", {}}, "none", "none"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(describe(testCase.validity.startsDeadlineReviewAt()), testCase.reviewFrom) << testCase.name;
        EXPECT_EQ(describe(testCase.validity.endsAt()), testCase.endsAt) << testCase.name;
    }
}

// hasSameTerms is looser than ==: it passes over the verification and publication times, the
// content hash and the availability, so publishing an offer again after a check does not read as
// new terms.
TEST(PublishedOfferRecordTests, ReverificationKeepsTheTermsAndReorderedEvidenceDoesNot) {
    const auto base = testing::decodeDocument(testing::catalogJson()).offers[0];
    auto republished = base;
    republished.verifiedAt = offerInstant("2025-05-30T01:00:00Z");
    republished.publishedAt = offerInstant("2025-05-30T02:00:00Z");
    republished.contentHash = testing::contentHash('b');
    republished.availability = PublishedOfferRecord::Availability::deadlineReview;
    EXPECT_TRUE(republished.hasSameTerms(base));
    // Full equality still sees the four changed fields.
    EXPECT_FALSE(republished == base);

    auto reordered = base;
    // The same addresses in another order count as different terms, because evidence is compared
    // by position. The swap needs at least two addresses in the fixture.
    std::swap(reordered.evidenceUrls[0], reordered.evidenceUrls[1]);
    EXPECT_FALSE(reordered.hasSameTerms(base));

    auto noAmount = base;
    // An absent amount differs from a stated one, so dropping it is a change of terms.
    noAmount.quota.amount.reset();
    EXPECT_FALSE(noAmount.hasSameTerms(base));
}

} // namespace
} // namespace tessory::app
