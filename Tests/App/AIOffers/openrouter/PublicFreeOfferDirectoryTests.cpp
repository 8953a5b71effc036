// OpenRouter's directory fetch against a local HTTPS server under its name:
// revalidation and 304, the tag bound, refused redirects and MIME types, the
// 4 MiB cap, and the stored form of the snapshot.

#include "AIOffers/openrouter/PublicFreeOfferDirectory.hpp"

#include "reader/OfferReaderTestSupport.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using Json = nlohmann::json;
using testing::TestHttpReply;

// Serves both as the route on the test server and as the path in the requested URL, so the two
// cannot drift apart.
const std::string kPath = "/api/v1/models";

// Each entry carries zero prices and text output, so the parser keeps all of them provided the ids
// follow the free model rule and do not repeat.
std::string modelList(std::initializer_list<const char*> ids) {
    Json data = Json::array();
    for (const char* id : ids) {
        data.push_back({{"id", id},
                        {"name", std::string("Model ") + id},
                        {"pricing", {{"prompt", "0"}, {"completion", "0"}}},
                        {"architecture", {{"output_modalities", {"text"}}}}});
    }
    return Json{{"data", data}}.dump();
}

TestHttpReply jsonReply(const std::string& body, const char* type = "application/json; charset=utf-8") {
    return TestHttpReply::text(200, body).withHeader("Content-Type", type);
}

struct DirectoryTest : ::testing::Test {
    testing::OfferServer fixture;
    // Time stands still unless a test advances it, which lets checkedAt be compared for exact
    // equality.
    platform::ManualClock clock{platform::WallTime(std::chrono::seconds(1'750'000'000))};

    // Builds a new directory on each call. Nothing can be remembered from an earlier fetch, so a
    // conditional request gets its tag from the snapshot passed in and from nowhere else.
    PublicFreeOfferDirectory directory() const {
        return PublicFreeOfferDirectory(fixture.client(), fixture.origin(testing::kOpenRouterApiHost) + kPath);
    }
};

// True only for a DirectoryError. Any other exception passes through and fails the test, so a JSON
// error cannot be mistaken for a refusal.
bool refused(const std::function<void()>& call) {
    try {
        call();
    } catch (const OpenRouterFreeModel::DirectoryError&) {
        return true;
    }
    return false;
}

TEST_F(DirectoryTest, A304RenewsThePreviousModelsWithTheTimeOfTheAnswer) {
    fixture.server.on(kPath, jsonReply(modelList({"b/x:free", "a/y:free"})).withHeader("ETag", "\"v1\""));
    // Answers 304 only when the request carries this exact tag, so the second fetch gets it by
    // sending back what the first one stored.
    fixture.server.onHeader(kPath, "If-None-Match", "\"v1\"", TestHttpReply::text(304, ""));
    const auto first = directory().fetch(std::nullopt, clock, {});
    ASSERT_EQ(first.models.size(), 2U);
    EXPECT_EQ(first.models[0].id, "a/y:free");
    EXPECT_EQ(first.etag, "\"v1\"");
    // Without this step the renewed time would equal the first one, and a snapshot returned
    // unchanged would pass.
    clock.advance(std::chrono::seconds(90));
    const auto second = directory().fetch(first, clock, {});
    EXPECT_EQ(second.models, first.models);
    EXPECT_EQ(second.etag, first.etag);
    EXPECT_EQ(second.checkedAt, platform::swiftDate(clock.wallNow()));
    EXPECT_EQ(fixture.server.requests().back().header("If-None-Match"), "\"v1\"");
}

// The real client, with the clock moved on once each answer's head has
// been seen: a body read at a later time than its head.
class HeadThenLaterHttpClient final : public platform::HttpClient {
public:
    HeadThenLaterHttpClient(std::shared_ptr<platform::HttpClient> inner, platform::ManualClock& clock)
        : inner_(std::move(inner)), clock_(clock) {}
    platform::HttpResponse perform(const platform::HttpRequest& request, std::stop_token stop) override {
        auto timed = request;
        // Wraps the request's own limit callback. That callback runs first and the clock moves
        // afterwards, so a time read inside it is the time of the head, while one read after
        // perform returns is 90 seconds late. The lambda captures by reference, which holds
        // because the inner client is called before this function returns.
        timed.bodyLimitForResponse = [&](int status, const platform::HttpHeaders& headers) {
            // A request without a callback keeps its plain maximum, so wrapping it does not alter
            // the body limit.
            auto limit = request.bodyLimitForResponse ? request.bodyLimitForResponse(status, headers)
                                                      : std::optional<std::size_t>(request.maximumBodyBytes);
            clock_.advance(std::chrono::seconds(90));
            return limit;
        };
        return inner_->perform(timed, stop);
    }

private:
    std::shared_ptr<platform::HttpClient> inner_;
    platform::ManualClock& clock_;
};

TEST_F(DirectoryTest, AnAnswerIsTimedAtItsHeadAndA304RenewsAnyHeldSnapshot) {
    const std::vector<OpenRouterFreeModel> held{{"a/y:free", "Y"}};
    struct Case {
        const char* name;
        // Two levels tell three situations apart: no snapshot held, a snapshot without a tag, and
        // a snapshot with one.
        std::optional<std::optional<std::string>> previousTag; // outer: a snapshot is held
        TestHttpReply reply;
        bool renewed; // the held models came back; else the answer's own
        std::optional<std::string> sentTag;
    };
    // A typed empty optional fills the outer level with an empty inner one, meaning a snapshot
    // without a tag, while std::nullopt leaves the outer level empty, meaning no snapshot. A held
    // snapshot is renewed by a 304 even when no tag was sent.
    const std::vector<Case> cases{
        {"a 304 after the held tag went out", std::optional<std::string>("\"v1\""), TestHttpReply::text(304, ""), true,
         "\"v1\""},
        {"a 304 to a held snapshot whose tag is too long to send", std::optional<std::string>(std::string(257, 't')),
         TestHttpReply::text(304, ""), true, std::nullopt},
        {"a 304 to a held snapshot without a tag", std::optional<std::string>(), TestHttpReply::text(304, ""), true,
         std::nullopt},
        {"a full answer", std::nullopt, jsonReply(modelList({"b/x:free"})), false, std::nullopt},
    };
    for (const auto& testCase : cases) {
        testing::OfferServer server;
        server.server.on(kPath, testCase.reply);
        const PublicFreeOfferDirectory directory(std::make_shared<HeadThenLaterHttpClient>(server.client(), clock),
                                                 server.origin(testing::kOpenRouterApiHost) + kPath);
        std::optional<PublicFreeOfferSnapshot> previous;
        // The held time is left at its default, so a correct checkedAt can only come from the
        // answer.
        if (testCase.previousTag) previous = PublicFreeOfferSnapshot{held, {}, *testCase.previousTag};
        // Read before each fetch, because the cases share one clock and every answer moves it on
        // by another 90 seconds.
        const auto headAt = platform::swiftDate(clock.wallNow());
        const auto answer = directory.fetch(previous, clock, {});
        EXPECT_EQ(answer.checkedAt, headAt) << testCase.name;
        EXPECT_EQ(answer.models == held, testCase.renewed) << testCase.name;
        // Renewal keeps the held tag as it is, even the one of 257 bytes that was too long to
        // send.
        if (testCase.renewed) EXPECT_EQ(answer.etag, previous->etag) << testCase.name;
        // Exactly one request: a 304 that nobody asked for by tag is not followed by a second,
        // unconditional fetch. It is also fatal because the next check reads element 0.
        ASSERT_EQ(server.server.requests().size(), 1U) << testCase.name;
        EXPECT_EQ(server.server.requests()[0].header("If-None-Match"), testCase.sentTag) << testCase.name;
    }
}

TEST_F(DirectoryTest, OnlyAPrintableTagOfAtMost256BytesIsSentOrKept) {
    struct Case {
        std::string tag;
        bool kept;
    };
    // The limit is inclusive, with 256 bytes kept and 257 not. A control byte or bytes outside
    // ASCII rule the tag out, while an empty tag is a valid one.
    const std::vector<Case> cases{{std::string(256, 't'), true}, {std::string(257, 't'), false},
                                  {"a\x01tag", false},          {"caf\xC3\xA9", false},
                                  {"", true}};
    for (const auto& testCase : cases) {
        EXPECT_EQ(PublicFreeOfferDirectory::boundedETag(testCase.tag).has_value(), testCase.kept) << testCase.tag;
    }
    // The long tag is tested in both directions: held, it must not go out, and received with a
    // full answer, it must not be stored.
    PublicFreeOfferSnapshot previous{{{"a/y:free", "Y"}}, {}, std::string(257, 't')};
    fixture.server.on(kPath, jsonReply(modelList({"a/y:free"})).withHeader("ETag", std::string(257, 't')));
    const auto answer = directory().fetch(previous, clock, {});
    EXPECT_FALSE(fixture.server.requests().back().header("If-None-Match"));
    EXPECT_FALSE(answer.etag);

    // An empty tag is still a tag. The header is sent with an empty value, which differs from the
    // absent header checked above.
    previous.etag = "";
    directory().fetch(previous, clock, {});
    EXPECT_EQ(fixture.server.requests().back().header("If-None-Match"), "");
}

TEST_F(DirectoryTest, AnswersOtherThanAJsonListUpToTheCapAreRefused) {
    const auto list = modelList({"a/y:free"});
    // Pads with spaces, which JSON allows after the value, so a size case cannot fail for its
    // content.
    const auto padded = [&](std::size_t size) { return list + std::string(size - list.size(), ' '); };
    const std::size_t cap = OpenRouterFreeModel::kMaximumBodyBytes;
    struct Case {
        const char* name;
        TestHttpReply reply;
        bool accepted;
    };
    auto streamed = jsonReply(padded(cap + 1));
    // Without a Content-Length the size is not known from the head, so the cap has to hold while
    // the body is being read.
    streamed.declareContentLength = false;
    // The body is a good list in every 200 case and in the 500 one, so each refusal there comes
    // from the size, the type or the status. Parameters after application/json are ignored, but
    // text/json and a missing type are refused. A 304 with no snapshot held has nothing to renew.
    std::vector<Case> cases{
        {"exactly the cap", jsonReply(padded(cap)), true},
        {"one byte more, declared", jsonReply(padded(cap + 1)), false},
        {"one byte more, streamed", streamed, false},
        {"JSON with a charset", jsonReply(list), true},
        {"text/json", jsonReply(list, "text/json"), false},
        {"no content type", TestHttpReply::text(200, list), false},
        {"301", TestHttpReply::redirect(301, fixture.origin(testing::kOpenRouterApiHost) + "/elsewhere"), false},
        {"302", TestHttpReply::redirect(302, fixture.origin(testing::kOpenRouterApiHost) + "/elsewhere"), false},
        {"a 304 without a previous snapshot", TestHttpReply::text(304, ""), false},
        {"500", TestHttpReply::text(500, list), false},
    };
    for (auto& testCase : cases) {
        // A new server for each case starts the request count at zero.
        testing::OfferServer server;
        server.server.on(kPath, testCase.reply);
        server.server.on("/elsewhere", jsonReply(list));
        const PublicFreeOfferDirectory directory(server.client(), server.origin(testing::kOpenRouterApiHost) + kPath);
        EXPECT_EQ(!refused([&] { directory.fetch(std::nullopt, clock, {}); }), testCase.accepted) << testCase.name;
        // One request in every case, refused or not: neither a redirect nor a server error leads
        // to another request to this server.
        EXPECT_EQ(server.server.requests().size(), 1U) << testCase.name;
    }
}

TEST_F(DirectoryTest, AListTheParserRefusesFailsWithItsError) {
    // The entry has no pricing and would be dropped by the filter, yet its numeric name still
    // fails the document. The types are therefore checked before the filter counts, and fetch
    // passes the parser's error on unchanged.
    fixture.server.on(kPath, jsonReply(R"({"data":[{"id":"a/y:free","name":5}]})"));
    EXPECT_THROW(directory().fetch(std::nullopt, clock, {}), platform::JsonReadError);
    testing::OfferServer empty;
    empty.server.on(kPath, jsonReply(R"({"data":[]})"));
    const PublicFreeOfferDirectory emptyDirectory(empty.client(), empty.origin(testing::kOpenRouterApiHost) + kPath);
    EXPECT_TRUE(refused([&] { emptyDirectory.fetch(std::nullopt, clock, {}); }));
}

TEST(PublicFreeOfferSnapshotTests, TheStoredFormKeepsModelsTimeAndOptionalTag) {
    // The time has a fraction of a quarter second, which binary floating point holds exactly, so
    // both the text and the value read back can be compared for equality.
    PublicFreeOfferSnapshot snapshot{{{"a/y:free", "Y"}, {"b/x:free", "X"}}, platform::SwiftDate{770'000'000.25}, {}};
    // Slashes are written escaped, and an absent tag leaves its key out instead of writing null.
    EXPECT_EQ(snapshot.encoded(),
              R"({"models":[{"id":"a\/y:free","name":"Y"},{"id":"b\/x:free","name":"X"}],"checkedAt":770000000.25})");
    EXPECT_EQ(PublicFreeOfferSnapshot::decoded(platform::asBytes(snapshot.encoded())), snapshot);
    snapshot.etag = "\"v2\"";
    EXPECT_EQ(PublicFreeOfferSnapshot::decoded(platform::asBytes(snapshot.encoded())), snapshot);
    // A stored model must have its name. The fallback to the id belongs to reading OpenRouter's
    // own list, not to reading back a snapshot.
    EXPECT_THROW(PublicFreeOfferSnapshot::decoded(platform::asBytes(R"({"models":[{"id":"a/y:free"}],"checkedAt":1})")),
                 platform::JsonReadError);
}

} // namespace
} // namespace tessory::app
