// The test main gives each test a home folder of its own, though a suite's
// tests share one process: what one test leaves in the home is no other's.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The home of the test of this suite that ran before, which left a file there.
fs::path earlierHome;

void expectAnEmptyHomeOfItsOwn() {
    const fs::path home = std::getenv("HOME");
    ASSERT_TRUE(fs::is_directory(home)) << home;
    EXPECT_TRUE(fs::is_empty(home)) << home;
    EXPECT_EQ(fs::path(std::getenv("XDG_CONFIG_HOME")), home / ".config");
    EXPECT_EQ(fs::path(std::getenv("XDG_DATA_HOME")), home / ".local/share");
    if (!earlierHome.empty()) {
        EXPECT_NE(home, earlierHome);
        EXPECT_FALSE(fs::exists(earlierHome)) << "the earlier test's home was left behind";
    }
    std::ofstream(home / "left-by-a-test") << "state";
    earlierHome = home;
}

TEST(TestHomeTests, ATestStartsInAnEmptyHome) { expectAnEmptyHomeOfItsOwn(); }

TEST(TestHomeTests, TheNextTestStartsInAnotherOneAndTheEarlierIsGone) { expectAnEmptyHomeOfItsOwn(); }

} // namespace
