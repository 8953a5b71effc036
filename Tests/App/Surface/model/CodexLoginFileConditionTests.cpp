// The Codex login file's form: a missing file is no login; one that is not a
// JSON object, is far too large or is not a regular file cannot be read; the
// watch reads again only when the file changed.

#include "Surface/model/CodexLoginFileCondition.hpp"

#include "TestSupport/SystemAccounts.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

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
    EXPECT_EQ(watch.problem(), CodexLoginFileProblem::damaged);
    writeFixtureFile(file, std::string(5 * 1024 * 1024, ' '));
    EXPECT_EQ(watch.condition(), unreadable) << "5 MB is not read at all";
    EXPECT_EQ(watch.problem(), CodexLoginFileProblem::tooLarge);
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    EXPECT_EQ(watch.condition(), unreadable);
    EXPECT_EQ(watch.problem(), CodexLoginFileProblem::notAFile);
    std::filesystem::remove(file);
    EXPECT_EQ(watch.condition(), absent);
    EXPECT_EQ(CodexLoginFileWatch(std::nullopt).condition(), absent);
}

// As an ordinary user (root reads a file of mode 000): a file of the user's
// own that its mode keeps from them, and another user's, are each said as such.
TEST(CodexLoginFileConditionTests, AFileTheUserMayNotReadSaysWhy) {
    const auto& account = tessory::testing::systemAccounts().privateGroup;
    TemporaryDirectory folder;
    ASSERT_EQ(::chown(folder.path().c_str(), account.uid, account.gid), 0);
    const auto own = folder.path() / "own.json";
    writeFixtureFile(own, "{}");
    ASSERT_EQ(::chown(own.c_str(), account.uid, account.gid), 0);
    ASSERT_EQ(::chmod(own.c_str(), 0), 0);
    const auto others = folder.path() / "others.json";
    writeFixtureFile(others, "{}");
    ASSERT_EQ(::chmod(others.c_str(), 0600), 0);
    const struct {
        std::filesystem::path file;
        CodexLoginFileProblem problem;
    } cases[] = {{own, CodexLoginFileProblem::noPermission}, {others, CodexLoginFileProblem::otherOwner}};
    for (const auto& c : cases) {
        std::string why;
        const auto outcome = tessory::testing::runAs(
            account,
            [&] {
                CodexLoginFileWatch watch(c.file);
                if (watch.condition() != unreadable) throw std::runtime_error("read");
                if (watch.problem() != c.problem) {
                    throw std::runtime_error("problem " + std::to_string(static_cast<int>(watch.problem())));
                }
            },
            &why);
        EXPECT_EQ(outcome, tessory::testing::CheckOutcome::accepted) << c.file << ": " << why;
    }
}

} // namespace
} // namespace tessory::app
