// The Codex login file's form: a missing file is no login; one that is not a
// JSON object, is far too large or is not a regular file cannot be read; the
// watch reads again only when the file changed.

#include "Surface/accounts/CodexLoginFileCondition.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using enum CodexLoginFileCondition;
using tessory::testing::TemporaryDirectory;
using tessory::testing::writeFixtureFile;

TEST(CodexLoginFileConditionTests, OnlyAJsonObjectWithinTheBoundReads) {
    const std::string padded = "{\"a\":\"" + std::string(CodexLoginFileWatch::kMaximumBytes - 8, 'x') + "\"}";
    const struct {
        const char* name;
        std::string bytes;
        CodexLoginFileCondition condition;
    } cases[] = {
        {"an object", R"({"OPENAI_API_KEY":null,"tokens":{}})", readable},
        {"cut in half", R"({"OPENAI_API_KEY":null,"tok)", unreadable},
        {"empty", "", unreadable},
        {"an array", "[]", unreadable},
        {"random bytes", std::string("\x89PNG\r\n\x1a\n\0\0", 10), unreadable},
        {"an object of exactly 1 MiB", padded, readable},
        {"one byte more", padded + " ", unreadable},
    };
    ASSERT_EQ(padded.size(), CodexLoginFileWatch::kMaximumBytes);
    for (const auto& c : cases) EXPECT_EQ(codexLoginFileCondition(c.bytes), c.condition) << c.name;
}

TEST(CodexLoginFileConditionTests, TheWatchFollowsTheFile) {
    TemporaryDirectory folder;
    const auto file = folder.path() / "auth.json";
    CodexLoginFileWatch watch(file);
    EXPECT_EQ(watch.condition(), absent);
    writeFixtureFile(file, "{}");
    EXPECT_EQ(watch.condition(), readable);
    writeFixtureFile(file, "{\"cut");
    EXPECT_EQ(watch.condition(), unreadable);
    writeFixtureFile(file, std::string(5 * 1024 * 1024, ' '));
    EXPECT_EQ(watch.condition(), unreadable) << "5 MB is not read at all";
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    EXPECT_EQ(watch.condition(), unreadable);
    std::filesystem::remove(file);
    EXPECT_EQ(watch.condition(), absent);
    EXPECT_EQ(CodexLoginFileWatch(std::nullopt).condition(), absent);
}

} // namespace
} // namespace tessory::app
