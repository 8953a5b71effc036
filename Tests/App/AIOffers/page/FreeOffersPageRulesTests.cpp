// The free offers page's rules: search and filters, the selected row, which
// offer the detail shows, its links, and the directory status line.

#include "AIOffers/page/FreeOffersPageRules.hpp"

#include "AIOffersTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tessory::app {
namespace {

using namespace FreeOffersPageRules;
using Provider = PublishedFreeOffer::Provider;
using State = WorkspaceFreeOffers::SourceCheck::State;

// Before the first seed offer's deadline; it ends 2026-12-31 16:00 UTC.
const OfferInstant kOpen = testing::offerInstant("2026-11-22T00:00:00Z");
// More than a day past the first seed offer's end, so that offer counts as ended here.
const OfferInstant kEnded = testing::offerInstant("2027-01-02T00:00:00Z");

Filters with(const std::function<void(Filters&)>& set) {
    Filters filters;
    set(filters);
    return filters;
}

// checkedAt is the time of the catalog the page is showing. directoryCheckedAt matters when a
// website is configured but has not delivered yet, and the status line falls back to OpenRouter's
// time.
DirectoryFacts facts(bool website, std::optional<OfferInstant> checkedAt, bool failed, bool thisRun,
                     std::optional<OfferInstant> directoryCheckedAt = std::nullopt) {
    DirectoryFacts out;
    out.websiteConfigured = website;
    out.checkedAt = checkedAt;
    out.refreshFailed = failed;
    out.refreshedThisRun = thisRun;
    out.directoryCheckedAt = directoryCheckedAt;
    return out;
}

// Reduces the returned pointers to ids, so a failed comparison prints readable names instead of
// addresses.
std::vector<std::string> ids(const std::vector<const PublishedFreeOffer*>& offers) {
    std::vector<std::string> out;
    for (const auto* offer : offers) out.push_back(offer->id);
    return out;
}

TEST(FreeOffersPageRulesTests, SearchAndFiltersKeepTheStoreOrder) {
    auto offers = PublishedFreeOffer::seed();
    // Added last and before any call, because visibleOffers returns pointers and a later push_back
    // could move the offers. Its place at the end is also why it closes the expected lists below.
    offers.push_back(*PublishedFreeOffer::fromCatalog({"vendor/model:free", "Vendor Model"}, kOpen));
    struct Case {
        const char* name;
        Filters filters;
        bool english;
        std::vector<std::string> expected;
    };
    // A search of nothing but white space must equal no search, so that case takes its expected
    // list from a call with default filters. Display texts are searched in the shown language
    // alone, which is why the Chinese word finds nothing in English, while ids are searched in
    // both. Filters combine: of the two Alibaba offers, just the Singapore one also passes the
    // prepayment filter.
    const std::vector<Case> cases{
        {"spaces only", with([](Filters& f) { f.search = " \n "; }), true, ids(visibleOffers(offers, {}, {}, {}, true, kOpen))},
        {"Chinese title in English", with([](Filters& f) { f.search = "百炼"; }), true, {}},
        {"Chinese title in Chinese", with([](Filters& f) { f.search = "百炼"; }), false,
         {"alibaba:beijing-first-activation", "alibaba:singapore-first-activation"}},
        {"provider in lower case", with([](Filters& f) { f.search = "openrouter"; }), true, {"openrouter:vendor/model:free"}},
        {"id in any language", with([](Filters& f) { f.search = "ark-safe"; }), false, {"volcengine:ark-safe-inference"}},
        {"one provider", with([](Filters& f) { f.provider = Provider::alibaba; }), true,
         {"alibaba:beijing-first-activation", "alibaba:singapore-first-activation"}},
        {"no identity check", with([](Filters& f) { f.noIdentity = true; }), true,
         {"tencent:tokenhub-trial", "alibaba:singapore-first-activation", "gemini:developer-api-free-tier",
          "openrouter:vendor/model:free"}},
        {"no prepayment", with([](Filters& f) { f.noPrepayment = true; f.provider = Provider::alibaba; }), true,
         {"alibaba:singapore-first-activation"}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(ids(visibleOffers(offers, {}, testCase.filters, {}, testCase.english, kOpen)), testCase.expected)
            << testCase.name;
    }
    // The second argument holds the followed ids. It narrows the list when onlyFollowed is set;
    // the cases above pass it empty without losing offers.
    EXPECT_EQ(ids(visibleOffers(offers, {"gemini:developer-api-free-tier"}, with([](Filters& f) { f.onlyFollowed = true; }), {}, true, kOpen)),
              std::vector<std::string>{"gemini:developer-api-free-tier"});
}

TEST(FreeOffersPageRulesTests, AnEndedOfferStaysVisibleOnlyWhileAnAlertNamesIt) {
    const auto offers = PublishedFreeOffer::seed();
    const auto ended = ids(visibleOffers(offers, {}, {}, {}, true, kEnded));
    // With default filters an ended offer is left out, although it is still in the store.
    EXPECT_EQ(std::count(ended.begin(), ended.end(), "tencent:tokenhub-trial"), 0);
    // The id named by an alert overrides that for its own offer. This one is the first in the
    // store, so it comes back at the front.
    const auto named = visibleOffers(offers, {}, {}, std::string("tencent:tokenhub-trial"), true, kEnded);
    EXPECT_EQ(ids(named).front(), "tencent:tokenhub-trial");
    // The filters used on arrival from an alert let ended offers through, so all six seed offers
    // show even though no alert id is passed here.
    EXPECT_EQ(ids(visibleOffers(offers, {}, routedFilters(), {}, true, kEnded)).size(), 6U);
}

TEST(FreeOffersPageRulesTests, TheDetailShowsTheChosenTheFirstOrNothing) {
    const auto offers = PublishedFreeOffer::seed();
    // Only the Gemini offer is visible, which makes it the first one, and any other id is one that
    // the filters hide.
    const auto visible = visibleOffers(offers, {}, with([](Filters& f) { f.provider = Provider::gemini; }), {}, true, kOpen);
    // With nothing chosen, the first visible row counts as selected, and the detail below agrees
    // with it.
    EXPECT_EQ(selectedID(visible, std::nullopt), "gemini:developer-api-free-tier");
    EXPECT_EQ(detailOffer(offers, visible, std::nullopt, std::nullopt).offer->id, "gemini:developer-api-free-tier");
    // Chosen but filtered out: nothing, and no notification mode.
    const auto hidden = detailOffer(offers, visible, std::string("tencent:tokenhub-trial"), std::nullopt);
    EXPECT_EQ(hidden.offer, nullptr);
    EXPECT_FALSE(hidden.notificationMode);
    // From an alert: the whole store, or nothing for an id no offer carries.
    const auto routed = detailOffer(offers, visible, std::string("tencent:tokenhub-trial"), std::string("tencent:tokenhub-trial"));
    EXPECT_EQ(routed.offer->id, "tencent:tokenhub-trial");
    EXPECT_TRUE(routed.notificationMode);
    const auto gone = detailOffer(offers, visible, std::string("tencent:gone"), std::string("tencent:gone"));
    EXPECT_EQ(gone.offer, nullptr);
    EXPECT_TRUE(gone.notificationMode);
    // An empty list has no first row to fall back on, so there is no selection.
    EXPECT_FALSE(selectedID({}, std::nullopt));
}

TEST(FreeOffersPageRulesTests, LinksFollowWhetherTheOfferIsOpen) {
    const auto seed = PublishedFreeOffer::seed();
    const auto identifiers = [](const std::vector<Link>& shown) {
        std::vector<std::string> out;
        // The usage link has no identifier of its own, so the test gives it a name to make it
        // visible in the lists.
        for (const auto& link : shown) out.push_back(link.identifier.empty() ? "usage" : link.identifier);
        return out;
    };
    // The Beijing offer's rules page is its official page.
    EXPECT_EQ(identifiers(links(seed[1], kOpen, true)),
              (std::vector<std::string>{"tessory.ai.offers.official-action", "usage"}));
    // Here the rules page and the official page differ, so the evidence link appears between the
    // other two.
    EXPECT_EQ(identifiers(links(seed[0], kOpen, true)),
              (std::vector<std::string>{"tessory.ai.offers.official-action", "tessory.ai.offers.evidence", "usage"}));
    // Once the offer has ended, the official action goes, but the rules and usage links stay so
    // that the terms can still be read.
    EXPECT_EQ(identifiers(links(seed[0], kEnded, true)), (std::vector<std::string>{"tessory.ai.offers.evidence", "usage"}));
    // After the end the evidence link moves up to index 0, so this label belongs to it.
    EXPECT_EQ(links(seed[0], kEnded, false)[0].label, "查看官方规则");
}

TEST(FreeOffersPageRulesTests, TheDirectoryLineSaysWhereOffersComeFromAndHowFresh) {
    const auto time = testing::offerInstant("2026-11-22T00:00:00Z");
    // Always returns "T", so the expected lines depend on neither time zone nor locale and show
    // just where a time is inserted.
    const FormatTime format = [](OfferInstant) { return std::string("T"); };
    // Named locals, because the cases below hold pointers to these two lists.
    const std::vector<WorkspaceFreeOffers::SourceCheck> fine{{Provider::tencent, State::current, time}};
    const std::vector<WorkspaceFreeOffers::SourceCheck> stale{{Provider::tencent, State::stale, time}};
    struct Case {
        DirectoryFacts facts;
        const std::vector<WorkspaceFreeOffers::SourceCheck>* checks;
        const char* english;
    };
    // The first four run without a website and report on OpenRouter alone; the rest have one. A
    // website with no time yet uses OpenRouter's if there is one. With a time, a failed refresh
    // says the cache is shown, and success depends on refreshedThisRun: the same time reads "Last
    // synced" when it is set and "Cached · pending check" when it is not. A stale source changes
    // the synced line only.
    const std::vector<Case> cases{
        {facts(false, {}, false, false), &fine, "Catalog not synced"},
        {facts(false, {}, true, false), &fine, "Catalog refresh failed"},
        {facts(false, time, false, false), &fine, "OpenRouter checked · T"},
        {facts(false, time, true, false), &fine, "Refresh failed · viewing cache · T"},
        {facts(true, {}, false, false), &fine, "Website catalog not synced"},
        {facts(true, {}, true, false), &fine, "Website catalog sync failed"},
        {facts(true, {}, false, false, time), &fine, "OpenRouter fallback · T"},
        {facts(true, {}, true, false, time), &fine,
         "Website sync failed · OpenRouter fallback · T"},
        {facts(true, time, true, false), &fine, "Sync failed · viewing cache · T"},
        {facts(true, time, false, true), &fine, "Last synced · T"},
        {facts(true, time, false, true), &stale,
         "Synced · some sources need review · T"},
        {facts(true, time, false, false), &fine, "Cached · pending check · T"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(directoryStatus(testCase.facts, *testCase.checks, true, format), testCase.english);
    }
    // An empty list of checks counts as nothing to review, so the plain synced line appears.
    EXPECT_EQ(directoryStatus(facts(true, time, false, true), {}, false, format),
              "最近同步 · T");
    EXPECT_EQ(sourceSummary(fine[0], true, format), "Tencent Cloud TokenHub · Verification current · Evidence time T");
    // A source never checked has no evidence time, and that part is dropped along with its
    // separator.
    EXPECT_EQ(sourceSummary({Provider::gemini, State::notChecked, std::nullopt}, false, format), "Gemini · 尚未核验");
}

// 552 wide sets the list beside the detail, 551 stacks them; stacked, the
// list is 0.4 of the height up to 126; a divider 1 thick lies between.
TEST(FreeOffersPageRulesTests, TheBodySplitsSideBySideFrom552AndStacksTheListAtMost126High) {
    struct Case {
        double width;
        double height;
        bool sideBySide;
        double listWidth;
        double listHeight;
    };
    // At 552 the list gets 552 - 340 - 1 = 211, and each further point of width goes to the list
    // until it reaches 278 at 619; beyond that the detail takes the rest. Stacked, 0.4 of 300 is
    // 120 and 0.4 of 315 is exactly 126, while a height of 400 would give 160 and is cut to 126.
    const std::vector<Case> cases{
        {552, 400, true, 211, 400},  {553, 400, true, 212, 400}, {619, 300, true, 278, 300},
        {1000, 300, true, 278, 300}, {551, 400, false, 551, 126}, {551, 315, false, 551, 126},
        {551, 300, false, 551, 120}, {400, 200, false, 400, 80},  {320, 0, false, 320, 0},
    };
    for (const auto& c : cases) {
        const auto layout = bodyLayout(c.width, c.height);
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(layout.sideBySide, c.sideBySide);
        EXPECT_DOUBLE_EQ(layout.listWidth, c.listWidth);
        EXPECT_DOUBLE_EQ(layout.listHeight, c.listHeight);
        if (c.sideBySide) {
            EXPECT_DOUBLE_EQ(layout.dividerX, c.listWidth);
            EXPECT_DOUBLE_EQ(layout.dividerWidth, 1);
            EXPECT_DOUBLE_EQ(layout.dividerHeight, c.height);
            EXPECT_DOUBLE_EQ(layout.detailX, c.listWidth + 1);
            // The smallest case meets this exactly, with 552 - 211 - 1 = 340.
            EXPECT_GE(layout.detailWidth, 340);
            // The three parts must fill the width with no gap or overlap.
            EXPECT_DOUBLE_EQ(layout.detailX + layout.detailWidth, c.width);
            EXPECT_DOUBLE_EQ(layout.detailHeight, c.height);
        } else {
            EXPECT_DOUBLE_EQ(layout.dividerY, c.listHeight);
            EXPECT_DOUBLE_EQ(layout.dividerHeight, 1);
            EXPECT_DOUBLE_EQ(layout.dividerWidth, c.width);
            EXPECT_DOUBLE_EQ(layout.detailY, c.listHeight + 1);
            EXPECT_DOUBLE_EQ(layout.detailWidth, c.width);
            // At height 0 the divider would leave the detail at -1, so its height stops at zero.
            EXPECT_DOUBLE_EQ(layout.detailHeight, std::max(c.height - c.listHeight - 1, 0.0));
        }
    }
}

// Dragged, the list takes the width asked for between its 198 and 350, while
// the detail keeps its 340; stacked, the drag does not count.
TEST(FreeOffersPageRulesTests, ADraggedListKeepsBetween198And350AndLeavesTheDetail340) {
    struct Case {
        double width;
        double dragged;
        double listWidth;
    };
    // A dragged list may pass the 278 that holds without a drag. At 700 the detail would allow 700
    // - 341 = 359, so the limit of 350 decides; at 650 it allows 309, and that decides. 691 is the
    // narrowest width at which the full 350 fits, since 350 + 1 + 340 = 691. Negative and huge
    // requests end at the nearest limit.
    const std::vector<Case> cases{
        {1000, 300, 300}, {1000, 350, 350}, {1000, 420, 350}, {1000, 198, 198}, {1000, 120, 198},
        {1000, -40, 198}, {700, 400, 350},  {650, 400, 309},  {552, 300, 211},  {552, 100, 198},
        {691, 1e9, 350},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " dragged to " << c.dragged);
        // The height of 400 plays no part here, because every width is at least 552 and the body
        // is split side by side.
        const auto layout = bodyLayout(c.width, 400, c.dragged);
        EXPECT_TRUE(layout.sideBySide);
        EXPECT_DOUBLE_EQ(layout.listWidth, c.listWidth);
        EXPECT_DOUBLE_EQ(layout.dividerX, c.listWidth);
        EXPECT_DOUBLE_EQ(layout.detailX + layout.detailWidth, c.width);
        EXPECT_GE(layout.detailWidth, 340);
    }
    // NaN counts as no drag at all. Every ordered comparison with NaN is false, so a plain clamp
    // would let it through into the widths.
    EXPECT_EQ(bodyLayout(1000, 400, std::nan("")), bodyLayout(1000, 400));
    // 500 is below 552, so the body is stacked and the requested width has no effect on any field.
    EXPECT_EQ(bodyLayout(500, 300, 320), bodyLayout(500, 300));
}

} // namespace
} // namespace tessory::app
