// The summarising request and the strict check of its answer: the request's
// exact members and schema, the reading of the answer envelope, and every
// rule that refuses a selection (an extra, missing or fifth entry among them).

#include "NewsDigest/network/WorkspaceNewsNetwork.hpp"

#include "App/NewsDigest/NewsDigestTestSupport.hpp"
#include "TessoryPlatform/json/JsonReadError.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using Source = WorkspaceNewsPreferences::Source;
using testing::responsesAnswer;
using testing::selection;
using testing::TestHttpReply;
using Json = nlohmann::json;

std::vector<WorkspaceNewsArticle> candidates(std::size_t count) {
    std::vector<WorkspaceNewsArticle> articles;
    for (std::size_t index = 0; index < count; ++index) {
        articles.push_back({"Title " + std::to_string(index), index % 2 ? Source::guardian : Source::nasa,
                            platform::SwiftDate::fromUnixSeconds(1'740'817'800.75 - static_cast<double>(index)),
                            "https://www.nasa.gov/" + std::to_string(index), "Text " + std::to_string(index)});
    }
    return articles;
}

enum class Outcome { accepted, invalidResponse, noArticles, decodingFailure };

Outcome outcomeOf(const std::string& body, std::size_t candidateCount = 3) {
    try {
        WorkspaceNewsNetwork::summaries(platform::asBytes(body), candidates(candidateCount));
        return Outcome::accepted;
    } catch (const WorkspaceNewsFailure& failure) {
        if (failure.errorCase() == WorkspaceNewsError::noArticles) return Outcome::noArticles;
        EXPECT_EQ(failure.errorCase(), WorkspaceNewsError::invalidResponse);
        return Outcome::invalidResponse;
    } catch (const platform::JsonReadError&) {
        return Outcome::decodingFailure;
    }
}

TEST(WorkspaceNewsSummariesTests, TheRequestHoldsExactlyItsMembersAndTheStrictSchema) {
    WorkspaceNewsPreferences preferences;
    preferences.topic = "space";
    preferences.region = "EU";
    preferences.language = "en";
    const auto body = Json::parse(WorkspaceNewsNetwork::summaryRequestBody(candidates(2), preferences));
    EXPECT_EQ(body.size(), 7u);
    EXPECT_EQ(body["model"], "gpt-5-mini");
    EXPECT_EQ(body["store"], false);
    EXPECT_EQ(body["max_output_tokens"], 1300);
    EXPECT_EQ(body["reasoning"], (Json{{"effort", "minimal"}}));
    EXPECT_EQ(body["instructions"].get<std::string>().size(), 384u);
    const auto& format = body["text"]["format"];
    EXPECT_EQ(body["text"].size(), 1u);
    EXPECT_EQ(format["type"], "json_schema");
    EXPECT_EQ(format["name"], "daily_news");
    EXPECT_EQ(format["strict"], true);
    const auto& schema = format["schema"];
    EXPECT_EQ(schema["additionalProperties"], false);
    EXPECT_EQ(schema["required"], Json::array({"items"}));
    const auto& entry = schema["properties"]["items"]["items"];
    EXPECT_EQ(entry["additionalProperties"], false);
    EXPECT_EQ(entry["required"], Json::array({"index", "summary"}));
    EXPECT_EQ(entry["properties"]["index"], (Json{{"type", "integer"}}));
    EXPECT_EQ(entry["properties"]["summary"], (Json{{"type", "string"}}));

    // The input is compact JSON text with sorted members and no URL.
    const auto inputText = body["input"].get<std::string>();
    EXPECT_EQ(inputText.find("https"), std::string::npos);
    EXPECT_EQ(Json::parse(inputText).dump(), inputText); // compact, members sorted
    const auto input = Json::parse(inputText);
    EXPECT_EQ(input["topic"], "space");
    EXPECT_EQ(input["region"], "EU");
    EXPECT_EQ(input["language"], "en");
    ASSERT_EQ(input["items"].size(), 2u);
    EXPECT_EQ(input["items"][1],
              (Json{{"index", 1}, {"publishedAt", "2025-03-01T08:29:59Z"}, {"publisher", "The Guardian"},
                    {"text", "Text 1"}, {"title", "Title 1"}}));
    EXPECT_EQ(input["items"][0]["publishedAt"], "2025-03-01T08:30:00Z"); // the fraction is dropped
    EXPECT_EQ(input["items"][0]["publisher"], "NASA");
    EXPECT_LT(inputText.find("\"items\""), inputText.find("\"language\""));
    EXPECT_LT(inputText.find("\"index\""), inputText.find("\"publishedAt\""));
}

TEST(WorkspaceNewsSummariesTests, AnswersAreCheckedStrictly) {
    const auto answer = [](const std::string& text) { return responsesAnswer(text); };
    const Json fiveEntries{{"items", Json::array({{{"index", 0}, {"summary", "a"}}, {{"index", 1}, {"summary", "b"}},
                                                  {{"index", 2}, {"summary", "c"}}, {{"index", 3}, {"summary", "d"}},
                                                  {{"index", 4}, {"summary", "e"}}})}};
    struct Case {
        const char* name;
        std::string body;
        Outcome expected;
        std::size_t candidateCount = 3;
    };
    const std::vector<Case> cases{
        {"two entries", answer(selection({{2, "two"}, {0, "zero"}})), Outcome::accepted},
        {"four entries", answer(selection({{0, "a"}, {1, "b"}, {2, "c"}, {3, "d"}})), Outcome::accepted, 5},
        {"a fifth entry", answer(fiveEntries.dump()), Outcome::invalidResponse, 6},
        {"empty selection", answer(selection({})), Outcome::noArticles},
        {"index equal to the count", answer(selection({{3, "x"}})), Outcome::invalidResponse},
        {"negative index", answer(selection({{-1, "x"}})), Outcome::invalidResponse},
        {"repeated index", answer(selection({{1, "x"}, {1, "y"}})), Outcome::invalidResponse},
        {"blank summary", answer(selection({{0, " \n\t "}})), Outcome::invalidResponse},
        {"incomplete status", responsesAnswer(selection({{0, "x"}}), "incomplete"), Outcome::invalidResponse},
        {"an extra key in an entry", answer(R"({"items":[{"index":0,"summary":"x","url":"https://e"}]})"),
         Outcome::accepted},
        {"an extra key in the envelope", R"({"status":"complete","usage":{},"output":[{"type":"message","content":[{"type":"output_text","text":"{\"items\":[{\"index\":0,\"summary\":\"s\"}]}"}]}]})",
         Outcome::accepted},
        {"a missing summary", answer(R"({"items":[{"index":0}]})"), Outcome::decodingFailure},
        {"a missing index", answer(R"({"items":[{"summary":"x"}]})"), Outcome::decodingFailure},
        {"a missing items", answer(R"({})"), Outcome::decodingFailure},
        {"index as text", answer(R"({"items":[{"index":"0","summary":"x"}]})"), Outcome::decodingFailure},
        {"index as a fraction", answer(R"({"items":[{"index":0.5,"summary":"x"}]})"), Outcome::decodingFailure},
        {"a missing status", R"({"output":[]})", Outcome::decodingFailure},
        {"a missing output", R"({"status":"complete"})", Outcome::decodingFailure},
        {"an output without type", R"({"status":"complete","output":[{"content":[]}]})", Outcome::decodingFailure},
        {"no message", R"({"status":"complete","output":[{"type":"reasoning"}]})", Outcome::invalidResponse},
        {"message without text",
         R"({"status":"complete","output":[{"type":"message","content":[{"type":"output_text"}]}]})",
         Outcome::invalidResponse},
        {"selection not JSON", answer("Here are your items"), Outcome::decodingFailure},
        {"duplicate member", R"({"status":"complete","status":"complete","output":[]})", Outcome::decodingFailure},
        {"body not JSON", "<html>", Outcome::decodingFailure},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(outcomeOf(testCase.body, testCase.candidateCount), testCase.expected) << testCase.name;
    }
}

TEST(WorkspaceNewsSummariesTests, TheAnswerIsReadFromTheFirstOutputTextOfTheMessages) {
    const std::string body = Json{
        {"status", "complete"},
        {"output",
         {{{"type", "function_call"}, {"content", {{{"type", "output_text"}, {"text", selection({{1, "wrong"}})}}}}},
          {{"type", "message"},
           {"content",
            {{{"type", "refusal"}, {"refusal", "no"}},
             {{"type", "output_text"}, {"text", selection({{2, "  Two, trimmed.\n"}, {0, "Zero."}})}},
             {{"type", "output_text"}, {"text", selection({{1, "later"}})}}}}}}},
    }.dump();
    const auto chosen = WorkspaceNewsNetwork::summaries(platform::asBytes(body), candidates(3));
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].url, candidates(3)[2].url);
    EXPECT_EQ(chosen[0].summary, "Two, trimmed.");
    EXPECT_EQ(chosen[0].title, "Title 2");
    EXPECT_EQ(chosen[1].summary, "Zero.");
}

TEST(WorkspaceNewsSummariesTests, ALongSummaryKeepsItsFirst350CharactersAfterTrimming) {
    std::string summary = "   ";
    for (int index = 0; index < 400; ++index) summary += "\u00e9";
    const auto chosen =
        WorkspaceNewsNetwork::summaries(platform::asBytes(responsesAnswer(selection({{0, summary}}))), candidates(1));
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(platform::characterCount(chosen[0].summary), 350u);
    EXPECT_TRUE(chosen[0].summary.starts_with("\u00e9"));
}

TEST(WorkspaceNewsSummariesTests, TheEndpointGetsTheKeyAndTheBodyAndTheModelCheckAcceptsAny2xx) {
    testing::NewsServer fixture;
    const auto network = fixture.network();
    fixture.server.on("/v1/responses", TestHttpReply::text(200, responsesAnswer(selection({{0, "Zero."}}))));
    // Then an answer one byte over the cap, refused while it streams.
    fixture.server.on("/v1/responses", TestHttpReply::generated(WorkspaceNewsNetwork::kSummaryBodyLimit + 1, false));
    const platform::KeychainSecretBytes key(std::string_view("sk-proj-0123456789abcdefghij"));
    const auto chosen = network.summarize(candidates(2), WorkspaceNewsPreferences{}, key, {});
    ASSERT_EQ(chosen.size(), 1u);
    auto requests = fixture.server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-proj-0123456789abcdefghij");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].body, WorkspaceNewsNetwork::summaryRequestBody(candidates(2), WorkspaceNewsPreferences{}));

    try {
        network.summarize(candidates(2), WorkspaceNewsPreferences{}, key, {});
        ADD_FAILURE() << "an oversized answer was accepted";
    } catch (const WorkspaceNewsFailure& failure) {
        EXPECT_EQ(failure.errorCase(), WorkspaceNewsError::invalidResponse);
    }

    fixture.server.on("/v1/models/gpt-5-mini", TestHttpReply::text(200, std::string(63'999, 'm')));
    fixture.server.on("/v1/models/gpt-5-mini", TestHttpReply::text(401, R"({"error":"invalid key"})"));
    EXPECT_NO_THROW(network.checkModel(key, {}));
    try {
        network.checkModel(key, {});
        ADD_FAILURE() << "a refused key passed the check";
    } catch (const WorkspaceNewsFailure& failure) {
        EXPECT_EQ(failure.errorCase(), WorkspaceNewsError::unavailable);
    }
    requests = fixture.server.requests();
    EXPECT_EQ(requests.back().method, "GET");
    EXPECT_EQ(requests.back().path, "/v1/models/gpt-5-mini");
}

} // namespace
} // namespace tessory::app
