// Every part of the program asks for the current user through one place, so
// that all of them agree on who it is (a forked child asks again there). This
// scan reads every source file of the program for a direct question to the
// system.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kRepository = fs::path(TESSORY_TEST_SOURCE_DIR) / ".." / "..";
// The one place that asks.
const fs::path kAsker = fs::path("Sources") / "TessoryPlatform" / "files" / "PosixFileRequirement.cpp";

TEST(CurrentUserScanTests, OnlyThePlatformAsksTheSystemForTheEffectiveUser) {
    const std::regex direct(R"(\bgeteuid\s*\()");
    std::vector<std::string> askers;
    std::size_t scanned = 0;
    for (const auto* root : {"Sources", "App/Sources"}) {
        for (const auto& entry : fs::recursive_directory_iterator(kRepository / root)) {
            const auto extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp" && extension != ".cc")) {
                continue;
            }
            const fs::path relative = fs::relative(entry.path(), kRepository);
            if (relative == kAsker) continue;
            ++scanned;
            std::ifstream stream(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << stream.rdbuf();
            if (std::regex_search(text.str(), direct)) askers.push_back(relative.string());
        }
    }
    EXPECT_GT(scanned, 100u);
    EXPECT_TRUE(askers.empty()) << "asks the system directly: " << ::testing::PrintToString(askers);
}

} // namespace
