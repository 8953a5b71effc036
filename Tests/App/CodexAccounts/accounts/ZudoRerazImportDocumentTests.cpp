#include "App/CodexAccounts/CodexAccountsTestSupport.hpp"
#include "CodexAccounts/accounts/ZudoRerazImportDocument.hpp"
#include "CodexAccounts/accounts/ZudoRerazJSONImportError.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace tessory::app {
namespace {

using Case = ZudoRerazJSONImportErrorCase;
using Kind = ZudoRerazCredentialKind;
using testing::TestLogin;
using Json = nlohmann::json;

const platform::WallTime kImportDocumentNow{std::chrono::seconds(1'750'000'000)};

TestLogin loginNumber(int index) {
    TestLogin login;
    login.accountID = "acct-" + std::to_string(index);
    login.refreshToken = "rt_" + std::to_string(index) + "_0123456789abcdef";
    return login;
}

std::string batchOf(int count) {
    Json list = Json::array();
    for (int index = 0; index < count; ++index) list.push_back(loginNumber(index).authFile());
    return list.dump();
}

// Pads a text to exactly `size` bytes with white space after the JSON.
std::string paddedTo(std::string text, std::size_t size) {
    text.resize(size, ' ');
    return text;
}

std::string unsupportedText() { return std::string(ZudoRerazJSONImportError(Case::unsupported).message()); }

struct Outcome {
    std::optional<Case> thrown;
    std::size_t rows = 0;
    std::size_t candidates = 0;
};

Outcome outcomeOf(const std::string& text) {
    Outcome outcome;
    try {
        const auto rows = ZudoRerazImportDocument::parse(text, kImportDocumentNow);
        outcome.rows = rows.size();
        for (const auto& row : rows) {
            EXPECT_NE(row.candidate.has_value(), row.error.has_value());
            outcome.candidates += row.candidate ? 1 : 0;
        }
    } catch (const ZudoRerazJSONImportError& error) {
        outcome.thrown = error.errorCase();
    }
    return outcome;
}

TEST(ZudoRerazImportDocumentTests, PastedTextTable) {
    const TestLogin login;
    const std::string file = login.authFile().dump(2);
    std::string crlf;
    for (const char character : file) {
        if (character == '\n') crlf += '\r';
        crlf += character;
    }
    std::string nbsp;
    for (const char character : login.authFile().dump(2)) {
        if (character == ' ' && !nbsp.empty() && (nbsp.back() == '\n' || nbsp.ends_with("\u00A0"))) {
            nbsp += "\u00A0";
        } else {
            nbsp += character;
        }
    }
    Json four = login.authFile();
    for (int level = 0; level < 4; ++level) four = Json{{"auth", four}};
    const Json five = Json{{"auth", four}};
    const std::string big = Json::array({login.authFile()}).dump();

    struct Row {
        const char* name;
        std::string text;
        Outcome expected;
    };
    const Row rows[] = {
        {"plain file", file, {std::nullopt, 1, 1}},
        {"byte-order mark", "\xEF\xBB\xBF" + file, {std::nullopt, 1, 1}},
        {"fenced", "```json\n" + file + "\n```", {std::nullopt, 1, 1}},
        {"fenced without language, CRLF", "```\r\n" + crlf + "\r\n```", {std::nullopt, 1, 1}},
        {"fence not closed", "```json\n" + file, {Case::invalidJSON, 0, 0}},
        {"CRLF line ends", crlf, {std::nullopt, 1, 1}},
        {"no-break space indentation", nbsp, {std::nullopt, 1, 1}},
        {"duplicate names written with escapes", R"({"tokens":{},"tok\u0065ns":{}})", {Case::duplicateKey, 0, 0}},
        {"trailing characters", file + "x", {Case::invalidJSON, 0, 0}},
        {"18 nested lists", std::string(18, '[') + std::string(18, ']'), {Case::tooDeep, 0, 0}},
        {"four wrapper levels", four.dump(), {std::nullopt, 1, 1}},
        {"five wrapper levels", five.dump(), {std::nullopt, 1, 0}},
        {"empty list", "[]", {Case::tooMany, 0, 0}},
        {"32 logins", batchOf(32), {std::nullopt, 32, 32}},
        {"33 logins", batchOf(33), {Case::tooMany, 0, 0}},
        {"1 MiB", paddedTo(batchOf(2), 1'048'576), {std::nullopt, 2, 2}},
        {"1 MiB and a byte", paddedTo(batchOf(2), 1'048'577), {Case::tooLarge, 0, 0}},
        {"one item over 256 KiB", paddedTo(big, 262'145), {Case::tooLarge, 0, 0}},
        {"one item of 256 KiB", paddedTo(big, 262'144), {std::nullopt, 1, 1}},
        {"accounts wrapper splits",
         Json{{"accounts", Json::array({loginNumber(1).authFile(), loginNumber(2).authFile()})}}.dump(),
         {std::nullopt, 2, 2}},
        {"nested accounts wrapper splits",
         Json{{"data", {{"accounts", Json::array({loginNumber(1).authFile(), loginNumber(2).authFile()})}}}}.dump(),
         {std::nullopt, 2, 2}},
        {"a wrapped list of 33",
         Json{{"data", Json(std::vector<Json>(33, Json::object()))}}.dump(),
         {Case::tooMany, 0, 0}},
    };
    for (const auto& row : rows) {
        const auto outcome = outcomeOf(row.text);
        EXPECT_EQ(outcome.thrown, row.expected.thrown) << row.name;
        EXPECT_EQ(outcome.rows, row.expected.rows) << row.name;
        EXPECT_EQ(outcome.candidates, row.expected.candidates) << row.name;
    }
}

TEST(ZudoRerazImportDocumentTests, KindsAndRowTexts) {
    const TestLogin login;
    auto withKey = login.authFile();
    withKey["OPENAI_API_KEY"] = "sk-test";
    auto capitalMode = login.authFile();
    capitalMode["auth_mode"] = "ChatGPT";
    auto nestedKey = login.authFile();
    nestedKey["tokens"]["auth"] = {{"api_key", "k"}};
    const Json both = Json{{"auth", login.authFile()}, {"data", login.authFile()}};

    struct Row {
        const char* name;
        Json item;
        Kind kind;
        bool candidate;
    };
    const Row rows[] = {
        {"credential file", login.authFile(), Kind::chatGPT, true},
        {"with an API key", withKey, Kind::mixed, false},
        {"auth_mode in capitals", capitalMode, Kind::chatGPT, false},
        {"API key nested under the tokens", nestedKey, Kind::mixed, false},
        {"two wrapper keys", both, Kind::chatGPT, false},
        {"an API key only", Json{{"api_key", "k"}}, Kind::apiKey, false},
        {"unknown mode", Json{{"auth_mode", "other"}, {"access_token", "a"}}, Kind::unknown, false},
    };
    for (const auto& row : rows) {
        const auto parsed = ZudoRerazImportDocument::parse(row.item.dump(), kImportDocumentNow);
        ASSERT_EQ(parsed.size(), 1u) << row.name;
        EXPECT_EQ(parsed[0].kind, row.kind) << row.name;
        EXPECT_EQ(parsed[0].candidate.has_value(), row.candidate) << row.name;
        EXPECT_EQ(parsed[0].ordinal, 1);
    }
    EXPECT_EQ(ZudoRerazImportDocument::parse(withKey.dump(), kImportDocumentNow)[0].error, unsupportedText());
    EXPECT_EQ(ZudoRerazImportDocument::parse(both.dump(), kImportDocumentNow)[0].error, unsupportedText());

    std::ostringstream printed;
    printed << ZudoRerazImportDocument::parse(login.authFile().dump(), kImportDocumentNow)[0];
    EXPECT_EQ(printed.str(), "ZudoRerazImportRow(credentials: redacted)");
}

TEST(ZudoRerazImportDocumentTests, DuplicatesWithinTheBatch) {
    const TestLogin login;
    const auto same = ZudoRerazImportDocument::parse(Json::array({login.authFile(), login.authFile()}).dump(), kImportDocumentNow);
    ASSERT_EQ(same.size(), 2u);
    EXPECT_TRUE(same[0].candidate);
    EXPECT_EQ(same[1].error, std::string(ZudoRerazImportDocument::kMergedText));
    EXPECT_EQ(same[1].ordinal, 2);

    TestLogin rotated = login;
    rotated.expiry += 60;
    const auto conflict =
        ZudoRerazImportDocument::parse(Json::array({login.authFile(), rotated.authFile()}).dump(), kImportDocumentNow);
    for (const auto& row : conflict) {
        EXPECT_FALSE(row.candidate);
        EXPECT_EQ(row.error, std::string(ZudoRerazImportDocument::kConflictText));
    }
}

} // namespace
} // namespace tessory::app
