// The catalogue's strict decoding and its complete validation: each rule is
// bent once on an otherwise valid catalogue, at the boundary where a rule
// stops holding, and the whole catalogue must be refused with the one failure.

#include "AIOffers/catalog/PublishedOfferCatalog.hpp"

#include "AIOffersTestSupport.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::app {
namespace {

using testing::catalogJson;
using testing::decodeDocument;
using testing::kOfferNow;
using testing::offerJson;
using testing::sourceJson;
using Json = nlohmann::json;

enum class Outcome { valid, invalid, decodeRefused, jsonError };

const char* toString(Outcome outcome) {
    switch (outcome) {
    case Outcome::valid: return "valid";
    case Outcome::invalid: return "invalid";
    case Outcome::decodeRefused: return "decodeRefused";
    case Outcome::jsonError: return "jsonError";
    }
    return "?";
}

Outcome judge(const Json& json) {
    PublishedOfferCatalog catalog;
    try {
        catalog = decodeDocument(json);
    } catch (const PublishedOfferCatalogFailure&) {
        return Outcome::decodeRefused;
    } catch (const platform::JsonReadError&) {
        return Outcome::jsonError;
    }
    try {
        catalog.validate(kOfferNow);
    } catch (const PublishedOfferCatalogFailure&) {
        return Outcome::invalid;
    }
    return Outcome::valid;
}

struct Case {
    const char* name;
    std::function<void(Json&)> bend;
    Outcome expected;
};

Json& offer0(Json& catalog) { return catalog["offers"][0]; }

std::string repeated(std::size_t count, const char* unit) {
    std::string text;
    for (std::size_t index = 0; index < count; ++index) text += unit;
    return text;
}

TEST(PublishedOfferCatalogValidationTests, EachRuleRefusesTheWholeCatalogueAtItsBoundary) {
    const std::vector<Case> cases{
        {"the fixture", [](Json&) {}, Outcome::valid},
        {"no offers", [](Json& c) { c["offers"] = Json::array(); }, Outcome::valid},
        {"schema 2", [](Json& c) { c["schemaVersion"] = 2; }, Outcome::invalid},
        {"revision 1", [](Json& c) { c["revision"] = 1; }, Outcome::valid},
        {"revision 10^15 - 1", [](Json& c) { c["revision"] = 999'999'999'999'999LL; }, Outcome::valid},
        {"revision 0", [](Json& c) { c["revision"] = 0; }, Outcome::invalid},
        {"revision 10^15", [](Json& c) { c["revision"] = 1'000'000'000'000'000LL; }, Outcome::invalid},
        {"published now + 60 s", [](Json& c) { c["publishedAt"] = "2025-06-01T00:01:00Z"; }, Outcome::valid},
        {"published 1 ms later", [](Json& c) { c["publishedAt"] = "2025-06-01T00:01:00.001Z"; }, Outcome::invalid},
        {"gemini missing", [](Json& c) { c["sources"].erase(5); }, Outcome::invalid},
        {"six plus kimi", [](Json& c) { c["sources"].push_back(sourceJson("kimi")); }, Outcome::valid},
        {"gemini twice", [](Json& c) { c["sources"].push_back(sourceJson("gemini")); }, Outcome::invalid},
        {"two offers with one id", [](Json& c) { c["offers"].push_back(offerJson()); }, Outcome::invalid},
        {"ttl 604800", [](Json& c) { c["sources"][0]["ttlSeconds"] = 604'800; }, Outcome::valid},
        {"ttl 604801", [](Json& c) { c["sources"][0]["ttlSeconds"] = 604'801; }, Outcome::invalid},
        {"ttl 0", [](Json& c) { c["sources"][0]["ttlSeconds"] = 0; }, Outcome::invalid},
        {"evidence port 443", [](Json& c) { c["sources"][0]["evidenceUrl"] = "https://cloud.tencent.com:443/e"; },
         Outcome::invalid},
        {"evidence query", [](Json& c) { c["sources"][0]["evidenceUrl"] = "https://cloud.tencent.com/e?x=1"; },
         Outcome::invalid},
        {"evidence http", [](Json& c) { c["sources"][0]["evidenceUrl"] = "http://cloud.tencent.com/e"; },
         Outcome::invalid},
        {"evidence fragment", [](Json& c) { c["sources"][0]["evidenceUrl"] = "https://cloud.tencent.com/e#part"; },
         Outcome::valid},
        {"evidence on a sub-domain", [](Json& c) { c["sources"][0]["evidenceUrl"] = "https://x.cloud.tencent.com/e"; },
         Outcome::invalid},
        {"evidence host upper case", [](Json& c) { c["sources"][0]["evidenceUrl"] = "https://Cloud.tencent.com/e"; },
         Outcome::invalid},
        {"source verified now + 59 s", [](Json& c) { c["sources"][0]["lastVerifiedAt"] = "2025-06-01T00:00:59Z"; },
         Outcome::valid},
        {"source verified now + 61 s", [](Json& c) { c["sources"][0]["lastVerifiedAt"] = "2025-06-01T00:01:01Z"; },
         Outcome::invalid},
        {"offer of an unlisted source",
         [](Json& c) {
             offer0(c)["id"] = "kimi:trial";
             offer0(c)["sourceId"] = "kimi";
             offer0(c)["activityId"] = "kimi:trial";
             offer0(c).erase("modelId");
         },
         Outcome::invalid},
        {"offer id not a route", [](Json& c) { offer0(c)["id"] = "tencent:a//b"; }, Outcome::invalid},
        {"offer id of another source", [](Json& c) { offer0(c)["id"] = "alibaba:trial"; }, Outcome::invalid},
        {"source key of 160 bytes",
         [](Json& c) { offer0(c)["activityId"] = "tencent:" + std::string(152, 'a'); }, Outcome::valid},
        {"source key of 161 bytes",
         [](Json& c) { offer0(c)["activityId"] = "tencent:" + std::string(153, 'a'); }, Outcome::invalid},
        {"source key with nothing after the colon", [](Json& c) { offer0(c)["activityId"] = "tencent:"; },
         Outcome::invalid},
        {"source key upper case", [](Json& c) { offer0(c)["activityId"] = "tencent:Act-1"; }, Outcome::invalid},
        {"source key of every character", [](Json& c) { offer0(c)["activityId"] = "tencent:act_1/a.b-c:d"; },
         Outcome::valid},
        {"source key of another source", [](Json& c) { offer0(c)["quotaGroupId"] = "alibaba:act_1"; },
         Outcome::invalid},
        {"title of 200 units", [](Json& c) { offer0(c)["title"] = std::string(200, 't'); }, Outcome::valid},
        {"title of 201 units", [](Json& c) { offer0(c)["title"] = std::string(201, 't'); }, Outcome::invalid},
        // Each emoji is two UTF-16 units: 100 pass, 100 and one letter do not.
        {"title of 100 emoji", [](Json& c) { offer0(c)["title"] = repeated(100, "\xF0\x9F\x8E\x81"); }, Outcome::valid},
        {"title of 100 emoji and a letter",
         [](Json& c) { offer0(c)["title"] = repeated(100, "\xF0\x9F\x8E\x81") + "a"; }, Outcome::invalid},
        {"title of spaces and line breaks", [](Json& c) { offer0(c)["title"] = " \n\t "; }, Outcome::invalid},
        {"eleven requirements",
         [](Json& c) { offer0(c)["eligibility"]["requirements"] = Json(std::vector<std::string>(11, "r")); },
         Outcome::invalid},
        {"amount -0.0", [](Json& c) { offer0(c)["quota"]["amount"] = -0.0; }, Outcome::valid},
        {"amount -0.01", [](Json& c) { offer0(c)["quota"]["amount"] = -0.01; }, Outcome::invalid},
        {"no evidence", [](Json& c) { offer0(c)["evidenceUrls"] = Json::array(); }, Outcome::invalid},
        {"eleven evidence addresses",
         [](Json& c) { offer0(c)["evidenceUrls"] = Json(std::vector<std::string>(11, "https://cloud.tencent.com/d")); },
         Outcome::invalid},
        {"link to an official host the source does not allow",
         [](Json& c) { offer0(c)["officialUrl"] = "https://console.cloud.tencent.com/tokenhub"; }, Outcome::invalid},
        {"link with port 443", [](Json& c) { offer0(c)["officialUrl"] = "https://cloud.tencent.com:443/p"; },
         Outcome::invalid},
        {"evidence with a query", [](Json& c) { offer0(c)["evidenceUrls"][1] = "https://cloud.tencent.com/d?a"; },
         Outcome::invalid},
        {"discovered after its publication", [](Json& c) { offer0(c)["discoveredAt"] = "2025-05-30T00:00:01Z"; },
         Outcome::invalid},
        {"offer published after the catalogue", [](Json& c) { offer0(c)["publishedAt"] = "2025-05-31T00:00:01Z"; },
         Outcome::invalid},
        {"hash upper case", [](Json& c) { offer0(c)["contentHash"] = std::string(64, 'A'); }, Outcome::invalid},
        {"hash of 63", [](Json& c) { offer0(c)["contentHash"] = std::string(63, 'a'); }, Outcome::invalid},
        {"hash of 65", [](Json& c) { offer0(c)["contentHash"] = std::string(65, 'a'); }, Outcome::invalid},
        {"withdrawn listing, expired availability",
         [](Json& c) { offer0(c)["listingStatus"] = "withdrawn"; offer0(c)["availability"] = "expired"; },
         Outcome::invalid},
        {"listed, withdrawn availability", [](Json& c) { offer0(c)["availability"] = "withdrawn"; }, Outcome::invalid},
        {"withdrawn both", [](Json& c) { offer0(c)["listingStatus"] = "withdrawn"; offer0(c)["availability"] = "withdrawn"; },
         Outcome::valid},
        {"date deadline without leading zeros", [](Json& c) { offer0(c)["validity"]["deadline"] = "2025-6-1"; },
         Outcome::invalid},
        {"date deadline on the thirtieth of February",
         [](Json& c) { offer0(c)["validity"]["deadline"] = "2025-02-30"; }, Outcome::invalid},
        {"date deadline without a zone", [](Json& c) { offer0(c)["validity"].erase("timeZone"); }, Outcome::invalid},
        {"date deadline in another zone", [](Json& c) { offer0(c)["validity"]["timeZone"] = "asia/shanghai"; },
         Outcome::invalid},
        {"no precision, a deadline", [](Json& c) { offer0(c)["validity"].erase("deadlinePrecision"); },
         Outcome::invalid},
        {"unresolved of 80 units",
         [](Json& c) { offer0(c)["validity"] = {{"deadline", std::string(80, 'd')}, {"deadlinePrecision", "unresolved"}}; },
         Outcome::valid},
        {"unresolved of 81 units",
         [](Json& c) { offer0(c)["validity"] = {{"deadline", std::string(81, 'd')}, {"deadlinePrecision", "unresolved"}}; },
         Outcome::invalid},
        {"unresolved with a zone",
         [](Json& c) {
             offer0(c)["validity"] = {{"deadline", "soon"}, {"deadlinePrecision", "unresolved"}, {"timeZone", "UTC"}};
         },
         Outcome::invalid},
        {"instant deadline",
         [](Json& c) { offer0(c)["validity"] = {{"deadline", "2025-06-30T15:59:59Z"}, {"deadlinePrecision", "instant"}}; },
         Outcome::valid},
        {"instant deadline with an offset",
         [](Json& c) {
             offer0(c)["validity"] = {{"deadline", "2025-06-30T23:59:59+08:00"}, {"deadlinePrecision", "instant"}};
         },
         Outcome::invalid},
        {"openrouter offer", [](Json& c) { c["offers"] = {testing::openRouterOfferJson()}; }, Outcome::valid},
        {"openrouter offer with a fragment",
         [](Json& c) {
             c["offers"] = {testing::openRouterOfferJson()};
             offer0(c)["officialUrl"] = "https://openrouter.ai/vendor/model:free#top";
         },
         Outcome::invalid},
        {"openrouter offer with another model",
         [](Json& c) {
             c["offers"] = {testing::openRouterOfferJson()};
             offer0(c)["modelId"] = "openrouter:model:vendor/other:free";
         },
         Outcome::invalid},
        {"openrouter offer on another page",
         [](Json& c) {
             c["offers"] = {testing::openRouterOfferJson()};
             offer0(c)["officialUrl"] = "https://openrouter.ai/models";
         },
         Outcome::invalid},
    };
    for (const auto& testCase : cases) {
        auto json = catalogJson();
        testCase.bend(json);
        EXPECT_EQ(toString(judge(json)), std::string(toString(testCase.expected))) << testCase.name;
    }
}

TEST(PublishedOfferCatalogValidationTests, OfferCountIsBoundedAtTwoThousand) {
    for (const std::size_t count : {2'000U, 2'001U}) {
        auto json = catalogJson();
        json["offers"] = Json::array();
        for (std::size_t index = 0; index < count; ++index) json["offers"].push_back(offerJson("o" + std::to_string(index)));
        EXPECT_EQ(judge(json), count == 2'000 ? Outcome::valid : Outcome::invalid) << count;
    }
}

TEST(PublishedOfferCatalogValidationTests, DecodingRefusesBadTimestampsBalancesAndTextsAtTheReader) {
    const std::vector<Case> cases{
        {"fraction", [](Json& c) { c["publishedAt"] = "2025-05-31T03:04:05.250Z"; }, Outcome::valid},
        // The clock's earliest years: read, then refused by the offers' order.
        {"the year 1700", [](Json& c) { c["publishedAt"] = "1700-01-01T00:00:00Z"; }, Outcome::invalid},
        {"a deadline in 1700",
         [](Json& c) { offer0(c)["validity"]["deadline"] = "1700-01-01"; offer0(c)["discoveredAt"] = "1700-01-01T00:00:00Z"; },
         Outcome::valid},
        {"offset", [](Json& c) { c["publishedAt"] = "2025-01-02T03:04:05+00:00"; }, Outcome::decodeRefused},
        {"space for T", [](Json& c) { c["publishedAt"] = "2025-01-02 03:04:05Z"; }, Outcome::decodeRefused},
        {"lower-case z", [](Json& c) { c["publishedAt"] = "2025-01-02T03:04:05z"; }, Outcome::decodeRefused},
        {"33 bytes ending in Z", [](Json& c) { c["publishedAt"] = "2025-01-02T03:04:05.000000000000Z"; },
         Outcome::decodeRefused},
        {"a number", [](Json& c) { c["publishedAt"] = 762'000'000; }, Outcome::jsonError},
        {"bad timestamp inside an offer", [](Json& c) { offer0(c)["verifiedAt"] = "yesterday"; }, Outcome::decodeRefused},
        {"balance missing", [](Json& c) { offer0(c).erase("balance"); }, Outcome::jsonError},
        {"balance a number", [](Json& c) { offer0(c)["balance"] = 0; }, Outcome::decodeRefused},
        {"balance a text", [](Json& c) { offer0(c)["balance"] = "unknown"; }, Outcome::decodeRefused},
        {"balance an object", [](Json& c) { offer0(c)["balance"] = Json::object(); }, Outcome::decodeRefused},
        {"kind unknown", [](Json& c) { offer0(c)["kind"] = "limitedTime"; }, Outcome::jsonError},
        {"kind null", [](Json& c) { offer0(c)["kind"] = nullptr; }, Outcome::valid},
        {"action other", [](Json& c) { offer0(c)["action"] = "claim"; }, Outcome::jsonError},
        {"eligibility known", [](Json& c) { offer0(c)["eligibility"]["status"] = "eligible"; }, Outcome::jsonError},
        {"evidence level by case name", [](Json& c) { offer0(c)["evidenceLevel"] = "reviewed_page"; },
         Outcome::jsonError},
        {"no amount", [](Json& c) { offer0(c)["quota"].erase("amount"); }, Outcome::valid},
        {"amount 0", [](Json& c) { offer0(c)["quota"]["amount"] = 0; }, Outcome::valid},
        {"source id Tencent", [](Json& c) { c["sources"][0]["id"] = "Tencent"; }, Outcome::jsonError},
        {"source id with a space", [](Json& c) { c["sources"][0]["id"] = "tencent "; }, Outcome::jsonError},
        {"mode by case name", [](Json& c) { c["sources"][0]["mode"] = "reviewedPage"; }, Outcome::jsonError},
        {"health other", [](Json& c) { c["sources"][0]["health"] = "ok"; }, Outcome::jsonError},
        {"review status null", [](Json& c) { c["sources"][0]["reviewStatus"] = nullptr; }, Outcome::valid},
        {"evidence not a URL", [](Json& c) { c["sources"][0]["evidenceUrl"] = "not a url"; }, Outcome::jsonError},
        {"required name null", [](Json& c) { c["sources"][0]["name"] = nullptr; }, Outcome::jsonError},
    };
    for (const auto& testCase : cases) {
        auto json = catalogJson();
        testCase.bend(json);
        EXPECT_EQ(toString(judge(json)), std::string(toString(testCase.expected))) << testCase.name;
    }
}

TEST(PublishedOfferCatalogValidationTests, BodiesAreDecodedUpToFourMebibytes) {
    const auto text = catalogJson().dump();
    for (const std::size_t size : {PublishedOfferCatalog::maxBodyBytes, PublishedOfferCatalog::maxBodyBytes + 1}) {
        auto padded = text + std::string(size - text.size(), ' ');
        bool refused = false;
        try {
            PublishedOfferCatalog::decode<PublishedOfferCatalog>(platform::asBytes(padded));
        } catch (const PublishedOfferCatalogFailure&) {
            refused = true;
        }
        EXPECT_EQ(refused, size > PublishedOfferCatalog::maxBodyBytes) << size;
    }
}

TEST(PublishedOfferCatalogValidationTests, MatchingIgnoresOfferOrderWhereEqualityDoesNot) {
    auto json = catalogJson();
    json["offers"] = {offerJson("b"), offerJson("a")};
    const auto published = decodeDocument(json);
    auto reordered = published;
    std::swap(reordered.offers[0], reordered.offers[1]);
    EXPECT_TRUE(published.matches(reordered));
    EXPECT_FALSE(published == reordered);
    reordered.offers[0].title = "Another";
    EXPECT_FALSE(published.matches(reordered));
}

TEST(PublishedOfferCatalogValidationTests, AbsentOptionalsAreLeftOutWhenEncoded) {
    auto json = catalogJson();
    for (const char* key : {"modelId", "quotaGroupId", "kind", "sourcePublishedAt"}) offer0(json).erase(key);
    json["sources"][0].erase("reviewStatus");
    const auto catalog = decodeDocument(json);
    const auto& offer = catalog.offers[0];
    EXPECT_FALSE(offer.modelId || offer.quotaGroupId || offer.kind || offer.sourcePublishedAt);
    const auto encoded = catalog.encoded();
    for (const char* key : {"modelId", "quotaGroupId", "kind", "sourcePublishedAt"}) {
        EXPECT_FALSE(encoded["offers"][0].contains(key)) << key;
    }
    EXPECT_TRUE(encoded["offers"][0]["balance"].is_null());
    EXPECT_FALSE(encoded["sources"][0].contains("reviewStatus"));
    // The snapshot's form reads back equal.
    const auto again =
        PublishedOfferCatalog::decodeValue(platform::JsonValueReader(nlohmann::json::parse(encoded.dump())),
                                           OfferInstantForm::referenceSeconds);
    EXPECT_EQ(again, catalog);
}

} // namespace
} // namespace tessory::app
