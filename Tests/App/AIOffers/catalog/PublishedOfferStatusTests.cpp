// The status document's validation and lookup.

#include "AIOffers/catalog/PublishedOfferCatalog.hpp"

#include "AIOffersTestSupport.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::app {
namespace {

using Json = nlohmann::json;
using testing::kOfferNow;
using testing::statusJson;

// Feeds altered status documents through decoding and validation, and checks lookup by provider
// and the round trip through the encoded form. valid decodes and validates against the fixed
// instant kOfferNow and turns a PublishedOfferCatalogFailure into false; an unrelated exception is
// not swallowed and fails the test. The table cases bend a fresh fixture each, while the last test
// decodes directly because it needs the status object and the reader's own error.
bool valid(const Json& json) {
    try {
        testing::decodeDocument<PublishedOfferStatus>(json).validate(kOfferNow);
    } catch (const PublishedOfferCatalogFailure&) {
        return false;
    }
    return true;
}

// Time limits are checked on both sides. Now is 2025-06-01 00:00:00 UTC, so a document observed at
// 00:01:00 passes and one a millisecond later does not. A source may in turn lie up to 60 s after
// the document's own 23:00:00, but its last success may not be later than its own observation.
TEST(PublishedOfferStatusTests, RulesHoldAtTheirBoundaries) {
    struct Case {
        const char* name;
        std::function<void(Json&)> bend;
        bool valid;
    };
    // A failed check without a last success, which is a valid entry by itself; the cases vary only
    // its key and time.
    const auto observation = [](const char* at) { return Json{{"at", at}, {"failed", true}}; };
    const std::vector<Case> cases{
        {"the fixture", [](Json&) {}, true},
        {"no sources", [](Json& s) { s["sources"] = Json::object(); }, true},
        {"schema 2", [](Json& s) { s["schemaVersion"] = 2; }, false},
        {"observed now + 60 s", [](Json& s) { s["observedAt"] = "2025-06-01T00:01:00Z"; }, true},
        {"observed 1 ms later", [](Json& s) { s["observedAt"] = "2025-06-01T00:01:00.001Z"; }, false},
        {"at observed + 60 s", [&](Json& s) { s["sources"]["gemini"] = observation("2025-05-31T23:01:00Z"); }, true},
        {"at observed + 61 s", [&](Json& s) { s["sources"]["gemini"] = observation("2025-05-31T23:01:01Z"); }, false},
        {"success at its observation",
         [](Json& s) { s["sources"]["tencent"]["lastSuccessAt"] = "2025-05-31T23:00:00Z"; }, true},
        {"success 1 s after its observation",
         [](Json& s) { s["sources"]["tencent"]["lastSuccessAt"] = "2025-05-31T23:00:01Z"; }, false},
        {"key in other letter case", [&](Json& s) { s["sources"]["Tencent"] = observation("2025-05-31T22:00:00Z"); },
         false},
        {"key naming no provider", [&](Json& s) { s["sources"]["acme"] = observation("2025-05-31T22:00:00Z"); }, false},
        {"fifteen sources",
         [&](Json& s) {
             for (const auto& [id, raw] : platform::RawValueTable<PublishedOfferSourceID>::entries) {
                 (void)id;
                 // Writing by key replaces the fixture's own entries instead of adding to them, so
                 // the count ends at exactly fifteen.
                 s["sources"][std::string(raw)] = observation("2025-05-31T22:00:00Z");
             }
         },
         true},
    };
    for (const auto& testCase : cases) {
        auto json = statusJson();
        testCase.bend(json);
        EXPECT_EQ(valid(json), testCase.valid) << testCase.name;
    }
}

TEST(PublishedOfferStatusTests, SixteenEntriesAreRefusedEvenWhenEachIsSound) {
    // Only fifteen providers exist, so a sixteenth key is a duplicate the
    // reader refuses, or an unknown one validation refuses.
    auto json = statusJson();
    json["sources"]["x"] = {{"at", "2025-05-31T22:00:00Z"}, {"failed", false}};
    for (const auto& [id, raw] : platform::RawValueTable<PublishedOfferSourceID>::entries) {
        (void)id;
        json["sources"][std::string(raw)] = {{"at", "2025-05-31T22:00:00Z"}, {"failed", false}};
    }
    // Fifteen providers and x make 16. The assertion also shows that the fixture has no key
    // outside the provider table, which would raise the count.
    ASSERT_EQ(json["sources"].size(), 16U);
    EXPECT_FALSE(valid(json));
}

// Lookup returns a pointer that is null for a provider the document does not list, and a missing
// last success stays missing when encoded.
TEST(PublishedOfferStatusTests, LookupAndOptionalSuccessRoundTrip) {
    auto json = statusJson();
    json["sources"]["gemini"] = {{"at", "2025-05-31T22:00:00Z"}, {"failed", true}};
    const auto status = testing::decodeDocument<PublishedOfferStatus>(json);
    // Stops the test on null, as the next lines dereference the result.
    ASSERT_NE(status[PublishedOfferSourceID::gemini], nullptr);
    EXPECT_TRUE(status[PublishedOfferSourceID::gemini]->failed);
    EXPECT_FALSE(status[PublishedOfferSourceID::gemini]->lastSuccessAt);
    EXPECT_EQ(status[PublishedOfferSourceID::alibaba], nullptr);
    const auto encoded = status.encoded();
    EXPECT_FALSE(encoded["sources"]["gemini"].contains("lastSuccessAt"));
    // The encoded form holds its instants in another form than the fixture's date strings, so
    // decoding must be told referenceSeconds to get an equal status back.
    EXPECT_EQ(PublishedOfferStatus::decode(platform::JsonValueReader(Json::parse(encoded.dump())),
                                           OfferInstantForm::referenceSeconds),
              status);

    // Unlike lastSuccessAt, failed is required: without it reading itself throws, before any
    // validation runs.
    json["sources"]["gemini"].erase("failed");
    EXPECT_THROW(testing::decodeDocument<PublishedOfferStatus>(json), platform::JsonReadError);
}

} // namespace
} // namespace tessory::app
