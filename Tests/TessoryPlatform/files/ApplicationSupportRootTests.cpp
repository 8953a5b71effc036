// Where the Application Support and configuration roots lie, and how the
// Application Support root is created.

#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tessory::platform {
namespace {

using tessory::testing::TemporaryDirectory;

mode_t modeOfApplicationSupportRoot(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

TEST(ApplicationSupportRootTests, FollowsTheXdgRulesForBothRoots) {
    struct Case {
        std::optional<std::string> xdg;
        std::string expectedData;
        std::string expectedConfig;
    };
    const std::vector<Case> cases{
        {"/data/custom", "/data/custom", "/data/custom"},
        {"/data/custom/", "/data/custom", "/data/custom"},
        {std::nullopt, "/home/user/.local/share", "/home/user/.config"},
        {"", "/home/user/.local/share", "/home/user/.config"},
        {"relative/path", "/home/user/.local/share", "/home/user/.config"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.xdg.value_or("(unset)"));
        const UserFolderEnvironment environment{"/home/user", testCase.xdg, testCase.xdg};
        EXPECT_EQ(applicationSupportRoot(environment), testCase.expectedData);
        EXPECT_EQ(userConfigurationRoot(environment), testCase.expectedConfig);
    }
}

TEST(ApplicationSupportRootTests, WithoutAnAbsoluteHomeThereIsNoDefaultRoot) {
    for (const auto& home : std::vector<std::optional<std::string>>{std::nullopt, "", "relative"}) {
        try {
            applicationSupportRoot({home, std::nullopt, std::nullopt});
            ADD_FAILURE() << "expected homeUnavailable";
        } catch (const ApplicationSupportError& error) {
            EXPECT_EQ(error.errorCase(), ApplicationSupportError::Case::homeUnavailable);
        }
    }
    EXPECT_EQ(applicationSupportRoot({std::nullopt, "/explicit", std::nullopt}), "/explicit");
}

TEST(ApplicationSupportRootTests, CreatesAMissingRootPrivatelyAndKeepsAnExistingOnesMode) {
    TemporaryDirectory home;
    const UserFolderEnvironment environment{home.path().string(), std::nullopt, std::nullopt};
    const mode_t previous = ::umask(0);
    const auto root = prepareApplicationSupportRoot(environment);
    ::umask(previous);
    EXPECT_EQ(root, home.path() / ".local/share");
    EXPECT_EQ(modeOfApplicationSupportRoot(root), 0700u);
    EXPECT_EQ(modeOfApplicationSupportRoot(home.path() / ".local"), 0700u);

    ::chmod(root.c_str(), 0755);
    EXPECT_EQ(prepareApplicationSupportRoot(environment), root);
    EXPECT_EQ(modeOfApplicationSupportRoot(root), 0755u) << "the user's own folder keeps the mode the user gave it";
}

TEST(ApplicationSupportRootTests, RefusesALinkOrAFileAtTheRoot) {
    TemporaryDirectory folder;
    const auto elsewhere = folder / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, folder / "linked");
    tessory::testing::writeFixtureFile(folder / "file", "x");
    for (const auto* name : {"linked", "file"}) {
        SCOPED_TRACE(name);
        const UserFolderEnvironment environment{std::nullopt, (folder / name).string(), std::nullopt};
        try {
            prepareApplicationSupportRoot(environment);
            ADD_FAILURE() << "expected rootUnusable";
        } catch (const ApplicationSupportError& error) {
            EXPECT_EQ(error.errorCase(), ApplicationSupportError::Case::rootUnusable);
            EXPECT_EQ(std::string(error.what()).find(folder.path().string()), std::string::npos);
        }
    }
}

} // namespace
} // namespace tessory::platform
