// Applying change sets to the fixture catalogue (revision 7), and the events
// between two catalogues.

#include "AIOffers/catalog/PublishedOfferCatalog.hpp"

#include "AIOffersTestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::app {
namespace {

using Json = nlohmann::json;
using testing::catalogJson;
using testing::decodeDocument;
using testing::deltaJson;
using testing::kOfferNow;
using testing::offerJson;

// Applies change sets to a decoded catalogue and sorts each result into one of four outcomes, then
// checks the events between two catalogues. applyDelta folds a returned catalogue, an empty
// optional and a thrown failure into one Applied value, so a table case can state what it expects
// in a word. Each table case bends a fresh copy of the fixture JSON, so cases depend neither on
// each other nor on their order. In the event tests the later catalogue is asked and the earlier
// one is passed in; revision, content hash, listing, availability and the given ids decide what
// comes back.
enum class Applied { next, unchanged, none, invalid };

const char* toString(Applied applied) {
    switch (applied) {
    case Applied::next: return "next";
    case Applied::unchanged: return "unchanged";
    case Applied::none: return "none";
    case Applied::invalid: return "invalid";
    }
    // Reached only by a value outside the four enumerators, since each of those returns above.
    return "?";
}

// Decoding happens inside the try, so a change set refused while it is read and one refused while
// it is applied both count as invalid. An exception of an unrelated type still escapes and fails
// the test.
Applied applyDelta(const PublishedOfferCatalog& current, const Json& delta, std::optional<PublishedOfferCatalog>* out = nullptr) {
    try {
        auto next = current.applying(decodeDocument<PublishedOfferDelta>(delta), kOfferNow);
        // Written before the checks below, so a result of none empties *out, while a thrown
        // failure leaves it as it was.
        if (out) *out = next;
        if (!next) return Applied::none;
        // The whole catalogues are compared, not just their revisions: a change set that repeats
        // revision 7 with the same contents returns a catalogue equal to the current one.
        return *next == current ? Applied::unchanged : Applied::next;
    } catch (const PublishedOfferCatalogFailure&) {
        return Applied::invalid;
    }
}

// Separates a change set that does not fit the current catalogue (none) from one that contradicts
// itself or the schema (invalid). Removing an absent id is none, for instance, while removing and
// upserting one id is invalid.
TEST(PublishedOfferDeltaTests, ChangeSetsApplyFitOrAreRefused) {
    auto currentJson = catalogJson();
    // Appended last, after the fixture's own sources; the case on an unlisted source removes this
    // entry again by its position.
    currentJson["sources"].push_back(testing::sourceJson("kimi"));
    const auto current = decodeDocument(currentJson);
    struct Case {
        const char* name;
        // Receives a complete change set and alters only what the case is about; a reset case
        // replaces the whole document.
        std::function<void(Json&)> bend;
        Applied expected;
    };
    const std::vector<Case> cases{
        {"an upsert", [](Json& d) { d["upserts"] = {offerJson("second")}; }, Applied::next},
        {"reset, nothing else",
         [](Json& d) { d = {{"schemaVersion", 1}, {"resetRequired", true}, {"revision", 9}}; }, Applied::none},
        {"reset of schema 2",
         [](Json& d) { d = {{"schemaVersion", 2}, {"resetRequired", true}, {"revision", 9}}; }, Applied::invalid},
        {"revision 0", [](Json& d) { d["revision"] = 0; }, Applied::invalid},
        {"from one below", [](Json& d) { d["fromRevision"] = 6; }, Applied::invalid},
        {"no from", [](Json& d) { d.erase("fromRevision"); }, Applied::invalid},
        {"no sources", [](Json& d) { d.erase("sources"); }, Applied::invalid},
        {"same revision, same contents",
         [](Json& d) { d["revision"] = 7; d["publishedAt"] = "2025-05-31T00:00:00Z"; }, Applied::unchanged},
        {"same revision, other publication", [](Json& d) { d["revision"] = 7; }, Applied::none},
        {"same revision, one upsert",
         [](Json& d) {
             // Revision and publication time both equal the current catalogue's, yet the contents
             // would differ. That contradiction is invalid, while the same revision with another
             // publication time is just none.
             d["revision"] = 7;
             d["publishedAt"] = "2025-05-31T00:00:00Z";
             d["upserts"] = {offerJson("second")};
         },
         Applied::invalid},
        {"published a second before the current", [](Json& d) { d["publishedAt"] = "2025-05-30T23:59:59Z"; },
         Applied::none},
        {"removing what is not there", [](Json& d) { d["removedIds"] = {"tencent:absent"}; }, Applied::none},
        {"removing and upserting one id",
         [](Json& d) { d["removedIds"] = {"tencent:second"}; d["upserts"] = {offerJson("second")}; }, Applied::invalid},
        {"removing a bad id", [](Json& d) { d["removedIds"] = {"tencent:a//b"}; }, Applied::invalid},
        {"removing an id twice",
         [](Json& d) { d["removedIds"] = {"tencent:tokenhub-trial", "tencent:tokenhub-trial"}; }, Applied::invalid},
        {"upserting an id twice", [](Json& d) { d["upserts"] = {offerJson("x"), offerJson("x")}; }, Applied::invalid},
        {"notifying an id twice",
         [](Json& d) { d["upserts"] = {offerJson("x"), offerJson("y")}; d["notificationIds"] = {"tencent:x", "tencent:x"}; },
         Applied::invalid},
        {"notifying an id not upserted",
         [](Json& d) { d["upserts"] = {offerJson("x")}; d["notificationIds"] = {"tencent:y"}; }, Applied::invalid},
        {"upsert whose source the change set does not list",
         [](Json& d) {
             // The current catalogue lists kimi; the change set does not.
             d["sources"].erase(6);
             // Id, source, activity and addresses all move to kimi together, so the offer agrees
             // with itself and what it lacks is an entry in the change set's own source list.
             // Being listed in the current catalogue does not make up for that.
             auto kimi = offerJson();
             kimi["id"] = "kimi:trial";
             kimi["sourceId"] = "kimi";
             kimi["activityId"] = "kimi:trial";
             kimi.erase("modelId");
             kimi["evidenceUrls"] = {"https://platform.moonshot.cn/docs"};
             kimi["officialUrl"] = "https://platform.moonshot.cn/console";
             d["upserts"] = {kimi};
         },
         Applied::invalid},
    };
    for (const auto& testCase : cases) {
        auto json = deltaJson();
        // The change set carries the current source list, kimi included, so sources differ only
        // where a case changes them. The erase by index 6 above also relies on this copy.
        json["sources"] = currentJson["sources"];
        testCase.bend(json);
        // Comparing the names rather than the enumerators makes a failure print words such as
        // "none" and "invalid".
        EXPECT_STREQ(toString(applyDelta(current, json)), toString(testCase.expected)) << testCase.name;
    }
}

// Starts from m and c, adds z and a and removes m: the result is a, c, z, so neither the stored
// order nor the upsert order survives. The second half checks the limit on the number of offers.
TEST(PublishedOfferDeltaTests, ResultsComeInIdOrderAndAreValidatedWhole) {
    auto json = catalogJson();
    json["offers"] = {offerJson("m"), offerJson("c")};
    const auto current = decodeDocument(json);
    auto delta = deltaJson();
    delta["upserts"] = {offerJson("z"), offerJson("a")};
    delta["removedIds"] = {"tencent:m"};
    std::optional<PublishedOfferCatalog> next;
    // An assertion that stops the test, because next is dereferenced below and is empty for any
    // outcome without a catalogue.
    ASSERT_EQ(applyDelta(current, delta, &next), Applied::next);
    std::vector<std::string> ids;
    for (const auto& offer : next->offers) ids.push_back(offer.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"tencent:a", "tencent:c", "tencent:z"}));
    EXPECT_EQ(next->revision, 8);

    // 1,999 held and 2 new make 2,001: refused at the final validation, while
    // 2,000 upserts alone pass the count rule.
    json["offers"] = Json::array();
    for (int index = 0; index < 1'999; ++index) json["offers"].push_back(offerJson("h" + std::to_string(index)));
    const auto full = decodeDocument(json);
    // Starts over from the fixture: the removal of tencent:m would name an offer that full does
    // not hold, and that alone gives none.
    delta = deltaJson();
    delta["upserts"] = {offerJson("n1"), offerJson("n2")};
    EXPECT_EQ(applyDelta(full, delta), Applied::invalid);
    delta["upserts"] = Json::array();
    // Ids u0 to u2000, one more than the 2,000 upserts the count rule lets through.
    for (int index = 0; index < 2'001; ++index) delta["upserts"].push_back(offerJson("u" + std::to_string(index)));
    EXPECT_EQ(applyDelta(current, delta), Applied::invalid);
}

// An event needs a changed content hash as well as a visible change. The kind then follows from
// the listing before and after, and from whether the later availability is one worth announcing:
// deadline_review still announces changed terms, needs_review and expired do not.
TEST(PublishedOfferDeltaTests, EventsFollowListingAvailabilityAndTerms) {
    using Kind = PublishedOfferEvent::Kind;
    struct Case {
        const char* name;
        std::optional<Json> before; // none: the offer is new
        std::function<void(Json&)> after;
        // Empty when the pair of catalogues must give no event.
        std::optional<Kind> expected;
    };
    // Applied by the cases that must get past the hash comparison. The case that withdraws an
    // offer without it gives no event, although the listing did change.
    const auto changedHash = [](Json& o) { o["contentHash"] = testing::contentHash('b'); };
    const std::vector<Case> cases{
        {"new and listed", std::nullopt, [](Json&) {}, Kind::added},
        {"new and under review", std::nullopt, [](Json& o) { o["availability"] = "needs_review"; }, std::nullopt},
        {"same hash, withdrawn", offerJson(),
         [](Json& o) { o["listingStatus"] = "withdrawn"; o["availability"] = "withdrawn"; }, std::nullopt},
        {"listed to withdrawn", offerJson(),
         [&](Json& o) { changedHash(o); o["listingStatus"] = "withdrawn"; o["availability"] = "withdrawn"; },
         Kind::withdrawn},
        {"withdrawn to listed",
         [] {
             // The lambda is called on the spot, so the case holds a finished withdrawn offer as
             // its earlier state.
             auto o = offerJson();
             o["listingStatus"] = "withdrawn";
             o["availability"] = "withdrawn";
             return o;
         }(),
         changedHash, Kind::restored},
        {"withdrawn to listed under review",
         [] {
             auto o = offerJson();
             o["listingStatus"] = "withdrawn";
             o["availability"] = "withdrawn";
             return o;
         }(),
         [&](Json& o) { changedHash(o); o["availability"] = "needs_review"; }, std::nullopt},
        {"terms changed in deadline review", offerJson(),
         [&](Json& o) { changedHash(o); o["terms"] = "New terms"; o["availability"] = "deadline_review"; },
         Kind::changed},
        {"terms changed, expired", offerJson(),
         [&](Json& o) { changedHash(o); o["terms"] = "New terms"; o["availability"] = "expired"; }, std::nullopt},
        {"only re-verified", offerJson(),
         [&](Json& o) { changedHash(o); o["verifiedAt"] = "2025-05-30T00:00:00Z"; }, std::nullopt},
    };
    for (const auto& testCase : cases) {
        auto earlierJson = catalogJson();
        earlierJson["offers"] = testCase.before ? Json{*testCase.before} : Json::array();
        auto laterJson = catalogJson();
        // One above the fixture's revision 7; two catalogues of the same revision give no events,
        // whatever their offers.
        laterJson["revision"] = 8;
        auto offer = offerJson();
        testCase.after(offer);
        laterJson["offers"] = {offer};
        const auto earlier = decodeDocument(earlierJson);
        const auto later = decodeDocument(laterJson);
        // An absent id list means no narrowing. It is not the same as an empty list, which lets
        // nothing through.
        const auto events = later.events(earlier, std::nullopt);
        ASSERT_LE(events.size(), 1U) << testCase.name;
        if (testCase.expected) {
            ASSERT_EQ(events.size(), 1U) << testCase.name;
            EXPECT_EQ(events[0].kind, *testCase.expected) << testCase.name;
            // The event carries the offer as the later catalogue has it, also for a withdrawal.
            EXPECT_EQ(events[0].offer, later.offers[0]) << testCase.name;
        } else {
            EXPECT_TRUE(events.empty()) << testCase.name;
        }
        // The same revision gives nothing at all, and so does an empty list.
        EXPECT_TRUE(later.events(later, std::nullopt).empty());
        EXPECT_TRUE(later.events(earlier, std::vector<std::string>{}).empty()) << testCase.name;
    }
}

// The id list acts as a filter and not as an order. The later catalogue holds c, a, b and the list
// names b, c and gone: a is dropped, gone matches nothing and is ignored, and c comes before b as
// in the catalogue.
TEST(PublishedOfferDeltaTests, NotificationIdsNarrowTheEventsAndKeepTheNewerOrder) {
    auto earlierJson = catalogJson();
    earlierJson["offers"] = Json::array();
    auto laterJson = catalogJson();
    // Two above the earlier revision 7: events do not need neighbouring revisions.
    laterJson["revision"] = 9;
    laterJson["offers"] = {offerJson("c"), offerJson("a"), offerJson("b")};
    const auto earlier = decodeDocument(earlierJson);
    const auto later = decodeDocument(laterJson);
    std::vector<std::string> ids;
    for (const auto& event : later.events(earlier, std::vector<std::string>{"tencent:b", "tencent:c", "tencent:gone"})) {
        ids.push_back(event.offer.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"tencent:c", "tencent:b"}));
    EXPECT_EQ(later.events(earlier, std::nullopt).size(), 3U);
}

} // namespace
} // namespace tessory::app
