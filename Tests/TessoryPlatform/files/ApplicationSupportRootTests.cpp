// Where the Application Support and configuration roots lie, and how the
// Application Support root is created.

#include "TessoryPlatform/files/ApplicationSupportRoot.hpp"

#include "TestSupport/SystemAccounts.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::platform {
namespace {

using tessory::testing::TemporaryDirectory;

// Uses lstat, so a link would show its own mode and not its destination's. The mask drops the file
// type and keeps the permission, set-id and sticky bits. If lstat fails, the test is marked failed
// and the zeroed struct gives 0.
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
    // Both variables get the same value, so an absolute one gives equal roots and the columns
    // differ just where the defaults apply. An empty or relative value counts as unset, and a
    // trailing slash is dropped.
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
    // An unset, an empty and a relative home are treated alike: no default can be built from them,
    // and the call throws rather than return a relative root.
    for (const auto& home : std::vector<std::optional<std::string>>{std::nullopt, "", "relative"}) {
        try {
            applicationSupportRoot({home, std::nullopt, std::nullopt});
            ADD_FAILURE() << "expected homeUnavailable";
        } catch (const ApplicationSupportError& error) {
            EXPECT_EQ(error.errorCase(), ApplicationSupportError::Case::homeUnavailable);
        }
    }
    // The home is needed for the default alone, so an absolute data folder works without one.
    EXPECT_EQ(applicationSupportRoot({std::nullopt, "/explicit", std::nullopt}), "/explicit");
}

TEST(ApplicationSupportRootTests, CreatesAMissingRootPrivatelyAndKeepsAnExistingOnesMode) {
    TemporaryDirectory home;
    const UserFolderEnvironment environment{home.path().string(), std::nullopt, std::nullopt};
    // A strict umask such as 077 would turn a folder made with 0777 into 0700 and hide the
    // mistake. The umask belongs to the whole process, so it is put back before the checks, which
    // may end early.
    const mode_t previous = ::umask(0);
    const auto root = prepareApplicationSupportRoot(environment);
    ::umask(previous);
    EXPECT_EQ(root, home.path() / ".local/share");
    EXPECT_EQ(modeOfApplicationSupportRoot(root), 0700u);
    // The folder made on the way to the root must be private too, not just the last one.
    EXPECT_EQ(modeOfApplicationSupportRoot(home.path() / ".local"), 0700u);

    ::chmod(root.c_str(), 0755);
    // The second call finds the root in place, returns the same path and must not reset 0755 to
    // 0700.
    EXPECT_EQ(prepareApplicationSupportRoot(environment), root);
    EXPECT_EQ(modeOfApplicationSupportRoot(root), 0755u) << "the user's own folder keeps the mode the user gave it";
}

TEST(ApplicationSupportRootTests, RefusesALinkOrAFileAtTheRoot) {
    TemporaryDirectory folder;
    // A real, usable folder stands behind the link, so following the link would succeed and the
    // test would notice.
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
            // The message must not reveal where the folder lies.
            EXPECT_EQ(std::string(error.what()).find(folder.path().string()), std::string::npos);
        }
    }
}

// As an ordinary user: a data folder of another user's, one whose mode keeps
// the user out and a file in its place are each unusable, with why; a
// missing one and the user's own are not.
TEST(ApplicationSupportRootTests, AnUnusableDataFolderSaysWhy) {
    const auto& account = tessory::testing::systemAccounts().privateGroup;
    TemporaryDirectory home;
    // Giving files to another account needs privilege on Linux, so the test process must hold it.
    // The parent goes to the account as well, so that a problem reported below comes from the
    // folder under test and not from the way to it.
    ASSERT_EQ(::chown(home.path().c_str(), account.uid, account.gid), 0);
    const auto make = [&](const char* name, mode_t mode, bool own) {
        const auto path = home.path() / name;
        std::filesystem::create_directory(path);
        if (own) EXPECT_EQ(::chown(path.c_str(), account.uid, account.gid), 0);
        // The mode is set by chmod after creation, because the umask could narrow one given at
        // creation. Without "own" the folder stays with the user who runs the test.
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    };
    const auto file = home.path() / "file";
    std::ofstream(file) << "";
    ASSERT_EQ(::chown(file.c_str(), account.uid, account.gid), 0);
    // No problem means usable. "closed" belongs to the account and can be listed and entered, but
    // 0500 lacks the write bit, which is enough for a permission problem.
    const struct {
        std::filesystem::path folder;
        std::optional<FolderProblem> problem;
    } cases[] = {
        {make("own", 0700, true), std::nullopt},
        {home.path() / "missing", std::nullopt},
        {make("others", 0700, false), FolderProblem::otherOwner},
        {make("closed", 0500, true), FolderProblem::permission},
        {file, FolderProblem::notAFolder},
    };
    for (const auto& c : cases) {
        std::string why;
        const auto outcome = tessory::testing::runAs(
            account,
            [&] {
                // A wrong answer leaves the check as an exception, and a plain return must come
                // back as accepted.
                if (unusableFolder(c.folder) != c.problem) throw std::runtime_error("another answer");
            },
            &why);
        EXPECT_EQ(outcome, tessory::testing::CheckOutcome::accepted) << c.folder << ": " << why;
    }
}

} // namespace
} // namespace tessory::platform
