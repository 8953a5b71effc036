// The offer model: its status over time (seed, OpenRouter and website
// offers, in China Standard Time at the day boundaries), and how each origin
// becomes an offer.

#include "AIOffers/model/PublishedFreeOffer.hpp"

#include "AIOffersTestSupport.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using Offer = PublishedFreeOffer;
using Status = Offer::Status;
using Availability = PublishedOfferRecord::Availability;
using testing::offerInstant;

TEST(PublishedFreeOfferTests, ProvidersHaveTheirRawValuesAndTitles) {
    // Raw values match by exact case. The lower-case spelling belongs to PublishedOfferSourceID,
    // so reading it as a Provider gives an empty optional.
    EXPECT_FALSE(platform::fromRaw<Offer::Provider>("openrouter"));
    EXPECT_EQ(platform::fromRaw<Offer::Provider>("openRouter"), Offer::Provider::openRouter);
    EXPECT_EQ(providerOf(PublishedOfferSourceID::openrouter), Offer::Provider::openRouter);
    EXPECT_EQ(providerOf(PublishedOfferSourceID::gemini), Offer::Provider::gemini);
    EXPECT_EQ(providerTitle(Offer::Provider::alibaba, false), "阿里云百炼");
    EXPECT_EQ(providerTitle(Offer::Provider::alibaba, true), "Alibaba Cloud Model Studio");
    // Walking the whole table means a source added later is checked here too. Provider and source
    // share one raw spelling except for OpenRouter, "openRouter" against "openrouter", which the
    // conditional below maps before comparing.
    for (const auto& [source, raw] : platform::RawValueTable<PublishedOfferSourceID>::entries) {
        (void)raw;
        const auto provider = providerOf(source);
        EXPECT_EQ(platform::toRaw(provider) == "openRouter" ? std::string_view("openrouter") : platform::toRaw(provider),
                  platform::toRaw(source));
    }
}

TEST(PublishedFreeOfferTests, TheFirstSeedOfferMovesThroughItsStatusesAtShanghaiMidnights) {
    // Plain auto copies the element, so the offer does not depend on how long the list from seed()
    // lives.
    const auto tokenhub = Offer::seed()[0];
    // Verified 2026-11-21 00:00 at UTC+8, which is 2026-11-20 16:00 UTC.
    const auto verified = offerInstant("2026-11-20T16:00:00Z");
    EXPECT_EQ(tokenhub.verifiedAt, verified);
    // Each pair sits on an edge. 604,800 seconds are seven days: at exactly that age the offer is
    // still listed, one second later its terms need a recheck. 2026-12-30 16:00 UTC is midnight at
    // the start of 31 December at UTC+8, when the deadline day begins. It lasts through its last
    // millisecond, and 24 hours after it began, at 1 January 00:00 in Shanghai, the offer has
    // ended.
    const std::vector<std::pair<OfferInstant, Status>> cases{
        {offerInstantAdding(verified, 604'800), Status::listed},
        {offerInstantAdding(verified, 604'801), Status::recheckTerms},
        {offerInstant("2026-12-30T15:59:59Z"), Status::recheckTerms},
        {offerInstant("2026-12-30T16:00:00Z"), Status::verifyDeadline},
        {offerInstant("2026-12-31T15:59:59.999Z"), Status::verifyDeadline},
        {offerInstant("2026-12-31T16:00:00Z"), Status::ended},
    };
    for (const auto& [now, expected] : cases) {
        // Milliseconds are printed because one case differs from the next whole second by a single
        // millisecond.
        EXPECT_EQ(tokenhub.status(now), expected) << platform::formatIso8601(now.systemTime(), platform::Iso8601Fraction::milliseconds);
    }
}

TEST(PublishedFreeOfferTests, WebsiteAvailabilityDecidesBeforeDatesAndEvidence) {
    const auto now = offerInstant("2026-06-01T00:00:00Z");
    // This becomes verifiedAt for each case, 31 days before now. The case with a future expiry is
    // still listed, so a website offer goes stale by its evidence expiry and not by the seven-day
    // age that applies to the seed offer.
    const auto past = offerInstant("2026-05-01T00:00:00Z");
    const auto future = offerInstant("2026-07-01T00:00:00Z");
    struct Case {
        const char* name;
        std::function<void(Offer&)> shape;
        Status expected;
    };
    // The combined cases fix the precedence. Withdrawn wins over a past end and the review flag,
    // and expired wins over the flag. Under deadlineReview the flag turns the status into
    // recheckTerms, while a reached end turns it into ended. Both instants count as reached when
    // they equal now: evidence expiring at now is no longer listed, and endsAt equal to now has
    // ended. A future reviewFrom does not postpone needsReview.
    const std::vector<Case> cases{
        {"withdrawn, ended and flagged",
         [&](Offer& o) { o.websiteAvailability = Availability::withdrawn; o.endsAt = past; o.websiteEvidenceRequiresReview = true; },
         Status::removed},
        {"expired, flagged", [&](Offer& o) { o.websiteAvailability = Availability::expired; o.websiteEvidenceRequiresReview = true; },
         Status::ended},
        {"listed without expiry", [&](Offer& o) { o.websiteAvailability = Availability::listed; }, Status::recheckTerms},
        {"listed with a future expiry",
         [&](Offer& o) { o.websiteAvailability = Availability::listed; o.websiteEvidenceExpiresAt = future; }, Status::listed},
        {"listed at its expiry",
         [&](Offer& o) { o.websiteAvailability = Availability::listed; o.websiteEvidenceExpiresAt = now; },
         Status::recheckTerms},
        {"needs review, future review",
         [&](Offer& o) { o.websiteAvailability = Availability::needsReview; o.reviewFrom = future; }, Status::recheckTerms},
        {"deadline review", [&](Offer& o) { o.websiteAvailability = Availability::deadlineReview; }, Status::verifyDeadline},
        {"deadline review, flagged",
         [&](Offer& o) { o.websiteAvailability = Availability::deadlineReview; o.websiteEvidenceRequiresReview = true; },
         Status::recheckTerms},
        {"deadline review, ended", [&](Offer& o) { o.websiteAvailability = Availability::deadlineReview; o.endsAt = now; },
         Status::ended},
    };
    for (const auto& testCase : cases) {
        // A fresh offer for each case keeps fields set by one shape from leaking into the next.
        Offer offer;
        offer.verifiedAt = past;
        testCase.shape(offer);
        EXPECT_EQ(offer.status(now), testCase.expected) << testCase.name;
    }
}

TEST(PublishedFreeOfferTests, OpenRouterModelsBecomeOffersThatGoStaleAfterADay) {
    const auto checked = offerInstant("2026-06-01T00:00:00Z");
    // Without the ":free" suffix the model is not a free one, and fromCatalog returns an empty
    // optional instead of an offer.
    EXPECT_FALSE(Offer::fromCatalog({"vendor/model", "Foo"}, checked));
    const auto offer = *Offer::fromCatalog({"vendor/model:free", "Foo"}, checked);
    // The prefix keeps OpenRouter ids apart from those of other origins. The model id follows
    // unchanged, so the result holds two colons and must not be split at the last one.
    EXPECT_EQ(offer.id, "openrouter:vendor/model:free");
    EXPECT_EQ(offer.title, (Offer::Copy{"Foo", "Foo"}));
    EXPECT_EQ(offer.guideURL, "https://openrouter.ai/vendor/model:free");
    EXPECT_TRUE(offer.noPrepaymentDocumented);
    EXPECT_FALSE(offer.tracksClaim());
    // 86,400 seconds are one day, and the limit is inclusive: the status changes at 86,401. Seed
    // offers get seven days instead.
    EXPECT_EQ(offer.status(offerInstantAdding(checked, 86'400)), Status::listed);
    EXPECT_EQ(offer.status(offerInstantAdding(checked, 86'401)), Status::recheckTerms);
}

TEST(PublishedFreeOfferTests, WebsiteOffersTakeTheirTextsLinksAndFlags) {
    auto json = testing::catalogJson();
    auto bare = testing::offerJson("bare");
    bare["quota"].erase("amount");
    // An explicit empty array is needed, since assigning empty braces to a JSON value would make
    // it null.
    bare["eligibility"]["requirements"] = nlohmann::json::array();
    bare["validity"] = nlohmann::json::object();
    // One string in braces becomes an array of one element, so this offer has a first evidence
    // link but no second one to serve as its usage link.
    bare["evidenceUrls"] = {"https://cloud.tencent.com/only"};
    auto three = testing::offerJson("three");
    three["evidenceUrls"].push_back("https://cloud.tencent.com/third");
    three["eligibility"]["requirements"] = {"A", "B"};
    auto alibaba = testing::offerJson("x");
    // Id, source, activity and links change together so that the entry describes one provider
    // throughout when the catalog is validated below.
    alibaba["id"] = "alibaba:x";
    alibaba["sourceId"] = "alibaba";
    alibaba["activityId"] = "alibaba:x";
    alibaba.erase("modelId");
    alibaba["evidenceUrls"] = {"https://help.aliyun.com/a"};
    alibaba["officialUrl"] = "https://help.aliyun.com/b";
    // The order here fixes the indexes used below: 0 is bare, 1 is three, 2 is Alibaba and 3 is
    // OpenRouter.
    json["offers"] = {bare, three, alibaba, testing::openRouterOfferJson()};
    LocalPublishedOfferReader::Snapshot snapshot;
    snapshot.catalog = testing::decodeDocument(json);
    snapshot.catalog.validate(testing::kOfferNow);
    snapshot.status = testing::decodeDocument<PublishedOfferStatus>(testing::statusJson());
    const auto offers = Offer::fromWebsite(snapshot, "en_US");
    // Fatal on a mismatch, because the checks below index up to offers[3].
    ASSERT_EQ(offers.size(), 4U);

    EXPECT_EQ(offers[0].benefit, (Offer::Copy{"额度待核 · language models", "Allowance unverified · language models"}));
    // The separator is written even when there are no requirements, so the text ends in " · ".
    // With A and B, as in the next offer, they are joined by the same separator.
    EXPECT_EQ(offers[0].eligibility, (Offer::Copy{"账号资格待核 · ", "Account eligibility unverified · "}));
    EXPECT_EQ(offers[0].validity, (Offer::Copy{"未公布截止时间", "No published deadline"}));
    EXPECT_FALSE(offers[0].usageURL);

    EXPECT_EQ(offers[1].benefit.en, "1,000,000 tokens · language models");
    EXPECT_EQ(offers[1].eligibility.en, "Account eligibility unverified · A · B");
    EXPECT_EQ(offers[1].validity.zh, "2025-12-31 · Asia/Shanghai");
    EXPECT_EQ(offers[1].sourceURL, "https://cloud.tencent.com/document/1");
    // The second evidence URL becomes the usage link. The third one added above does not displace
    // it.
    EXPECT_EQ(offers[1].usageURL, "https://cloud.tencent.com/document/2");
    // The published date 2025-12-31 is read as a whole day in Asia/Shanghai. Review starts at its
    // midnight, 2025-12-30 16:00 UTC, and the offer ends 24 hours later, so the last day still
    // counts in full.
    EXPECT_EQ(offers[1].reviewFrom, offerInstant("2025-12-30T16:00:00Z"));
    EXPECT_EQ(offers[1].endsAt, offerInstant("2025-12-31T16:00:00Z"));
    EXPECT_EQ(offers[1].websiteEvidenceExpiresAt, offerInstant("2025-06-01T22:00:00Z"));
    // One check for two flags: the expression is false only when both are false.
    EXPECT_FALSE(offers[1].noPrepaymentDocumented || offers[1].identityCheckRequired);

    EXPECT_TRUE(offers[2].identityCheckRequired);
    EXPECT_FALSE(offers[2].noPrepaymentDocumented);
    EXPECT_TRUE(offers[3].noPrepaymentDocumented);
    EXPECT_FALSE(offers[3].identityCheckRequired);
}

TEST(PublishedFreeOfferTests, TheSeedHoldsSixOffersAndTracksClaimsOfThree) {
    const auto seed = Offer::seed();
    std::vector<std::string> ids;
    std::vector<std::string> tracked;
    for (const auto& offer : seed) {
        ids.push_back(offer.id);
        if (offer.tracksClaim()) tracked.push_back(offer.id);
        EXPECT_FALSE(offer.steps.empty()) << offer.id;
    }
    // The order matters as well as the content, because other tests address seed offers by index,
    // such as seed()[0] for the Tencent trial.
    EXPECT_EQ(ids, (std::vector<std::string>{"tencent:tokenhub-trial", "alibaba:beijing-first-activation",
                                             "alibaba:singapore-first-activation", "volcengine:ark-safe-inference",
                                             "siliconflow:china-free-models", "gemini:developer-api-free-tier"}));
    EXPECT_EQ(tracked, (std::vector<std::string>{"tencent:tokenhub-trial", "alibaba:beijing-first-activation",
                                                 "alibaba:singapore-first-activation"}));
    // Equal addresses make the page show a single link for both, which the link test of the page
    // rules relies on for this offer.
    EXPECT_EQ(seed[1].sourceURL, seed[1].guideURL);
}

} // namespace
} // namespace tessory::app
