// The fetch routine and the gathering of candidates against a local HTTPS
// server standing in for both feed hosts: body caps at exactly the limit and
// one byte past it, redirects, refused statuses, a stalled feed, cancellation,
// and which source's failure costs what.

#include "NewsDigest/network/WorkspaceNewsNetwork.hpp"

#include "App/NewsDigest/NewsDigestTestSupport.hpp"
#include "TessoryPlatform/runtime/Task.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using Source = WorkspaceNewsPreferences::Source;
using testing::FeedItem;
using testing::NewsServer;
using testing::rssDocument;
using testing::TestHttpReply;

constexpr const char* kNasaPath = "/news-release/feed/";
constexpr const char* kGuardianPath = "/uk/technology/rss";

// 2025-03-02 00:00:00 UTC; the fixtures' items are from the day before.
const platform::WallTime kNow{std::chrono::seconds(1'740'873'600)};

std::optional<WorkspaceNewsError> newsErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const WorkspaceNewsFailure& failure) {
        return failure.errorCase();
    }
    return std::nullopt;
}

// A feed document padded with a comment to exactly `size` bytes.
std::string paddedFeed(const std::vector<FeedItem>& items, std::size_t size) {
    auto document = rssDocument(items);
    const std::string open = "<!--", close = "-->";
    document += open + std::string(size - document.size() - open.size() - close.size(), 'p') + close;
    return document;
}

FeedItem item(const std::string& title, const std::string& link, const std::string& date) {
    FeedItem fixture;
    fixture.title = title;
    fixture.link = link;
    fixture.pubDate = date;
    return fixture;
}

TEST(WorkspaceNewsFetchTests, BodiesAreCappedOnTheDeclaredLengthAndWhileStreaming) {
    NewsServer fixture;
    const auto network = fixture.network();
    struct Case {
        const char* name;
        TestHttpReply reply;
        std::optional<WorkspaceNewsError> expected;
    };
    const std::size_t limit = WorkspaceNewsNetwork::kFeedBodyLimit;
    std::vector<Case> cases{
        {"exactly the limit, declared", TestHttpReply::generated(limit, true), std::nullopt},
        {"exactly the limit, streamed", TestHttpReply::generated(limit, false), std::nullopt},
        {"one byte more, declared", TestHttpReply::generated(limit + 1, true), WorkspaceNewsError::unavailable},
        {"one byte more, streamed", TestHttpReply::generated(limit + 1, false), WorkspaceNewsError::invalidResponse},
        {"endless", TestHttpReply::generated(TestHttpReply::kEndless, false), WorkspaceNewsError::invalidResponse},
        {"redirect", TestHttpReply::redirect(302, fixture.origin(testing::kNasaHost) + "/elsewhere"),
         WorkspaceNewsError::unavailable},
        {"not found", TestHttpReply::text(404, "missing"), WorkspaceNewsError::unavailable},
        {"server error", TestHttpReply::text(503, ""), WorkspaceNewsError::unavailable},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        auto& testCase = cases[index];
        const std::string path = "/case/" + std::to_string(index);
        fixture.server.on(path, testCase.reply);
        platform::HttpRequest request;
        request.url = fixture.origin(testing::kNasaHost) + path;
        platform::Bytes body;
        EXPECT_EQ(newsErrorOf([&] { body = network.request(request, nullptr, limit, {}); }), testCase.expected)
            << testCase.name;
        if (!testCase.expected) {
            EXPECT_EQ(body.size(), limit) << testCase.name;
        }
    }
    // The redirect was answered, never followed.
    for (const auto& request : fixture.server.requests()) EXPECT_NE(request.path, "/elsewhere");
}

TEST(WorkspaceNewsFetchTests, OnlyKeyedRequestsCarryTheBearerCredential) {
    NewsServer fixture;
    const auto network = fixture.network();
    fixture.server.on("/plain", TestHttpReply::text(200, "ok"));
    fixture.server.on("/keyed", TestHttpReply::text(200, "ok"));
    const platform::KeychainSecretBytes key(std::string_view("sk-proj-abcdefghijklmnopqrstuv"));
    platform::HttpRequest plain;
    plain.url = fixture.origin(testing::kNasaHost) + "/plain";
    network.request(plain, nullptr, 100, {});
    platform::HttpRequest keyed;
    keyed.url = fixture.origin(testing::kOpenAIHost) + "/keyed";
    network.request(keyed, &key, 100, {});
    const auto requests = fixture.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].header("Authorization"));
    EXPECT_FALSE(requests[0].header("Cookie"));
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer sk-proj-abcdefghijklmnopqrstuv");
}

TEST(WorkspaceNewsFetchTests, AStopRequestEndsAWaitingFetchAsACancellation) {
    NewsServer fixture;
    const auto network = fixture.network();
    fixture.server.on("/never", TestHttpReply::neverRespond());
    std::stop_source stop;
    std::thread stopper([&] {
        ASSERT_TRUE(fixture.server.waitForRequests(1));
        stop.request_stop();
    });
    platform::HttpRequest request;
    request.url = fixture.origin(testing::kNasaHost) + "/never";
    EXPECT_THROW(network.request(request, nullptr, 100, stop.get_token()), platform::CancellationError);
    stopper.join();
}

TEST(WorkspaceNewsFetchTests, TheFeedLimitIsExactAndAStalledOrOversizedFeedSkipsOnlyItsSource) {
    const std::vector<FeedItem> nasaItems{item("Nasa one", "https://www.nasa.gov/1", "Sat, 01 Mar 2025 10:00:00 +0000")};
    const std::vector<FeedItem> guardianItems{
        item("Guardian one", "https://www.theguardian.com/1", "Sat, 01 Mar 2025 11:00:00 +0000")};
    const std::size_t limit = WorkspaceNewsNetwork::kFeedBodyLimit;
    struct Case {
        const char* name;
        TestHttpReply nasa;
        std::vector<std::string> titles;
    };
    std::vector<Case> cases{
        {"exactly the limit", TestHttpReply::text(200, paddedFeed(nasaItems, limit)), {"Guardian one", "Nasa one"}},
        {"one byte more", TestHttpReply::text(200, paddedFeed(nasaItems, limit + 1)), {"Guardian one"}},
        {"one byte more, undeclared",
         [&] {
             auto reply = TestHttpReply::text(200, paddedFeed(nasaItems, limit + 1));
             reply.declareContentLength = false;
             return reply;
         }(),
         {"Guardian one"}},
        {"stalled", TestHttpReply::text(200, rssDocument(nasaItems)).stallingAfter(40), {"Guardian one"}},
        {"not XML", TestHttpReply::text(200, "<html><body>"), {"Guardian one"}},
        {"redirected", TestHttpReply::redirect(301, "https://www.nasa.gov/moved"), {"Guardian one"}},
    };
    for (auto& testCase : cases) {
        NewsServer fixture;
        auto endpoints = fixture.endpoints();
        // A stalled feed ends on the time-out between bytes; short here so the
        // test does not wait the application's twelve seconds.
        endpoints.requestTimeout = 300ms;
        endpoints.resourceTimeout = 2s;
        const WorkspaceNewsNetwork network(fixture.client(), endpoints);
        fixture.server.on(kNasaPath, testCase.nasa);
        fixture.server.on(kGuardianPath, TestHttpReply::text(200, rssDocument(guardianItems)));
        std::vector<std::string> titles;
        for (const auto& article : network.candidates(WorkspaceNewsPreferences{}, kNow, {})) {
            titles.push_back(article.title);
        }
        EXPECT_EQ(titles, testCase.titles) << testCase.name;
    }
}

TEST(WorkspaceNewsFetchTests, GatheringVisitsTheChosenSourcesInOrderAndFailsAsAWhole) {
    NewsServer fixture;
    const auto network = fixture.network();
    // No source: nothing is fetched.
    WorkspaceNewsPreferences none;
    none.sources.clear();
    EXPECT_EQ(newsErrorOf([&] { network.candidates(none, kNow, {}); }), WorkspaceNewsError::noArticles);
    EXPECT_TRUE(fixture.server.requests().empty());

    // Both unreachable (unscripted paths answer 404).
    EXPECT_EQ(newsErrorOf([&] { network.candidates(WorkspaceNewsPreferences{}, kNow, {}); }),
              WorkspaceNewsError::unavailable);
    auto requests = fixture.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, kNasaPath);
    EXPECT_EQ(requests[1].path, kGuardianPath);
    EXPECT_FALSE(requests[0].header("Authorization"));

    // Read, but nothing recent.
    fixture.server.on(kNasaPath, TestHttpReply::text(200, rssDocument({item("Old", "https://www.nasa.gov/o",
                                                                             "Sat, 01 Feb 2025 10:00:00 +0000")})));
    WorkspaceNewsPreferences nasaOnly;
    nasaOnly.sources = {Source::nasa};
    EXPECT_EQ(newsErrorOf([&] { network.candidates(nasaOnly, kNow, {}); }), WorkspaceNewsError::noArticles);
    EXPECT_EQ(fixture.server.requests().back().path, kNasaPath);

    // A stop requested before a source is visited ends the gathering.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(network.candidates(nasaOnly, kNow, stop.get_token()), platform::CancellationError);
}

WorkspaceNewsArticle article(const std::string& title, Source source, double secondsBeforeNow,
                             const std::string& url) {
    return {title, source, platform::swiftDate(kNow - std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                          std::chrono::duration<double>(secondsBeforeNow))),
            url, ""};
}

TEST(WorkspaceNewsFetchTests, CandidatesAreNewestFirstWithinTheWindowAndUnique) {
    const std::vector<WorkspaceNewsArticle> gathered{
        article("Exactly a week", Source::nasa, 604'800, "https://n/week"),
        article("Week and a second", Source::nasa, 604'801, "https://n/older"),
        article("59 minutes ahead", Source::nasa, -59 * 60, "https://n/ahead59"),
        article("61 minutes ahead", Source::nasa, -61 * 60, "https://n/ahead61"),
        article("Same link newer", Source::nasa, 100, "https://n/same"),
        article("Same link older", Source::nasa, 200, "https://n/same"),
        article("Tie first", Source::nasa, 300, "https://n/tie"),
        article("Tie second", Source::nasa, 300, "https://n/tie"),
        article("Moon Landing", Source::nasa, 400, "https://n/moon"),
        article("moon landing", Source::guardian, 400, "https://g/moon"),
    };
    std::vector<std::string> titles;
    for (const auto& kept : WorkspaceNewsNetwork::selectCandidates(gathered, kNow)) titles.push_back(kept.title);
    const std::vector<std::string> expected{"59 minutes ahead", "Same link newer", "Tie first", "Moon Landing",
                                            "Exactly a week"};
    EXPECT_EQ(titles, expected);

    std::vector<WorkspaceNewsArticle> many;
    for (int index = 0; index < 20; ++index) {
        many.push_back(article("Item " + std::to_string(index), Source::guardian, index, "https://g/" + std::to_string(index)));
    }
    const auto kept = WorkspaceNewsNetwork::selectCandidates(many, kNow);
    ASSERT_EQ(kept.size(), 16u);
    EXPECT_EQ(kept.front().title, "Item 0");
    EXPECT_EQ(kept.back().title, "Item 15");
}

} // namespace
} // namespace tessory::app
