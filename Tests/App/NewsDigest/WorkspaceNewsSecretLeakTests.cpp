// Runs every failure path of the digest with a recognisable key and scans all
// it produced (error texts, printed statuses, the standard streams and the
// defaults on disk) for the key. The key may reach the keychain and the
// Authorization header of the model's requests, and nothing else.

#include "App/NewsDigest/NewsDigestTestSupport.hpp"
#include "App/NewsDigest/controller/DailyNewsFixture.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using testing::TestHttpReply;

constexpr std::string_view kKey = "sk-proj-LEAKCHECKleakcheck0123456789";
// A text that contains the key but fails the form check.
constexpr std::string_view kMalformed = "sk-proj-LEAKCHECKleakcheck0123456789 trailing words";

std::string everyFileBelow(const std::filesystem::path& root) {
    std::string contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream stream(entry.path(), std::ios::binary);
        contents += std::string(std::istreambuf_iterator<char>(stream), {});
    }
    return contents;
}

std::string errorText(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

TEST(WorkspaceNewsSecretLeakTests, NoFailurePathShowsTheKey) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    std::string produced;

    // The network's failures with the key in hand.
    testing::NewsServer fixture;
    auto endpoints = fixture.endpoints();
    endpoints.keyedRequestTimeout = 300ms;
    const WorkspaceNewsNetwork network(fixture.client(), endpoints);
    const platform::KeychainSecretBytes key(kKey);
    const std::vector<TestHttpReply> answers{
        TestHttpReply::text(401, R"({"error":{"message":"Incorrect API key provided: sk-proj-LEAK***"}})"),
        TestHttpReply::text(500, "server error"),
        TestHttpReply::redirect(307, "https://elsewhere.example/v1/responses"),
        TestHttpReply::generated(WorkspaceNewsNetwork::kSummaryBodyLimit + 1, true),
        TestHttpReply::generated(WorkspaceNewsNetwork::kSummaryBodyLimit + 1, false),
        TestHttpReply::text(200, "not json"),
        TestHttpReply::text(200, testing::responsesAnswer("{}", "failed")),
        TestHttpReply::text(200, testing::responsesAnswer(testing::selection({{9, "x"}}))),
        TestHttpReply::text(200, "{}").stallingAfter(1),
        TestHttpReply::closeWithoutResponse(),
    };
    for (const auto& answer : answers) fixture.server.on("/v1/responses", answer);
    for (const auto& answer : answers) fixture.server.on("/v1/models/gpt-5-mini", answer);
    const std::vector<WorkspaceNewsArticle> candidates{
        {"T", WorkspaceNewsPreferences::Source::nasa, platform::SwiftDate{762'000'000}, "https://www.nasa.gov/a", "d"}};
    for (std::size_t index = 0; index < answers.size(); ++index) {
        produced += errorText([&] { network.summarize(candidates, WorkspaceNewsPreferences{}, key, {}); }) + "\n";
        produced += errorText([&] { network.checkModel(key, {}); }) + "\n";
    }
    // A server nobody listens on.
    auto closed = endpoints;
    closed.openAIOrigin = "https://127.0.0.1:1";
    const WorkspaceNewsNetwork unreachable(fixture.client(), closed);
    produced += errorText([&] { unreachable.checkModel(key, {}); }) + "\n";

    // The controller's paths: a malformed key, keychain refusals, failed
    // refreshes and checks, each status printed as the views name it.
    testing::DailyNewsFixture news;
    news.http->status = 401;
    const auto record = [&] {
        produced += std::string(platform::toRaw(news.news->status())) + " " +
                    std::string(platform::toRaw(news.news->connectionStatus())) + "\n";
    };
    produced += errorText([&] { WorkspaceNewsKeychain(news.keychain).save(kMalformed); }) + "\n";
    news.news->saveKey(kMalformed);
    record();
    news.news->saveKey(kKey);
    news.keychain.failOperation(platform::KeychainOperation::update, platform::KeychainStatus::ioFailure);
    produced += errorText([&] { WorkspaceNewsKeychain(news.keychain).save(kKey); }) + "\n";
    news.news->saveKey(kKey);
    record();
    news.keychain.failOperation(platform::KeychainOperation::update, std::nullopt);
    news.summaries = [](std::vector<WorkspaceNewsArticle>) -> std::vector<WorkspaceNewsArticle> {
        throw WorkspaceNewsFailure(WorkspaceNewsError::invalidResponse);
    };
    news.refresh();
    record();
    news.run(news.news->checkConnection());
    record();
    news.keychain.failOperation(platform::KeychainOperation::copyMatching, platform::KeychainStatus::authFailed);
    produced += errorText([&] { WorkspaceNewsKeychain(news.keychain).load(); }) + "\n";
    news.news->checkKeyPresence();
    news.at(2h);
    news.refresh();
    record();

    produced += ::testing::internal::GetCapturedStdout();
    produced += ::testing::internal::GetCapturedStderr();
    produced += everyFileBelow(news.folder.path());

    EXPECT_EQ(produced.find("LEAKCHECK"), std::string::npos) << produced;
    // The scan saw the failures it was meant to see.
    EXPECT_NE(produced.find("WorkspaceNewsError.unavailable"), std::string::npos);
    EXPECT_NE(produced.find("WorkspaceNewsError.invalidKey"), std::string::npos);
    EXPECT_NE(produced.find("WorkspaceNewsError.storage"), std::string::npos);
    EXPECT_NE(produced.find("workspace.daily-news.last-api-attempt.v1"), std::string::npos);
    // The key did reach the one place it belongs.
    bool sentAsBearer = false;
    for (const auto& request : fixture.server.requests()) {
        sentAsBearer = sentAsBearer || request.header("Authorization") == "Bearer " + std::string(kKey);
    }
    EXPECT_TRUE(sentAsBearer);
}

} // namespace
} // namespace tessory::app
