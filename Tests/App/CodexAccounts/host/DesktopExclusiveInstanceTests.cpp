// Where the desktop-host lock lives: never in a folder another user can write,
// where creating the name first would block every switch of this user.

#include "CodexAccounts/host/DesktopExclusiveInstance.hpp"

#include "TessoryAppStorageRuntime/vocabulary/DesktopSwitchError.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace tessory::app {
namespace {

using tessory::testing::TemporaryDirectory;

platform::UserFolderEnvironment foldersIn(const TemporaryDirectory& directory) {
    return {.home = (directory / "home").string(), .xdgDataHome = (directory / "data").string(), .xdgConfigHome = {}};
}

mode_t folderMode(const std::filesystem::path& folder) {
    struct stat status {};
    EXPECT_EQ(::lstat(folder.c_str(), &status), 0) << folder;
    EXPECT_EQ(status.st_uid, ::geteuid());
    return status.st_mode & 07777;
}

TEST(DesktopExclusiveInstanceTests, TheLockLivesInAFolderOnlyThisUserCanWrite) {
    TemporaryDirectory directory;
    const auto folders = foldersIn(directory);
    const auto fallback = directory / "data" / "tessory-desktop-host" / "tessory.mac.desktop-host.lock";

    std::filesystem::create_directory(directory / "runtime");
    ::chmod((directory / "runtime").c_str(), 0700);
    std::filesystem::create_directory(directory / "shared");
    ::chmod((directory / "shared").c_str(), 01777);
    struct Case {
        const char* name;
        std::optional<std::string> runtime;
        std::filesystem::path expected;
    };
    for (const auto& testCase : {
             Case{"private runtime folder", (directory / "runtime").string(),
                  directory / "runtime" / "tessory.mac.desktop-host.lock"},
             Case{"no runtime folder", std::nullopt, fallback},
             Case{"empty", std::string(), fallback},
             Case{"relative", std::string("runtime"), fallback},
             Case{"a folder others can write", (directory / "shared").string(), fallback},
             Case{"missing", (directory / "gone").string(), fallback},
         }) {
        const auto lockFile = DesktopExclusiveInstance::lockFileFor(testCase.runtime, folders);
        EXPECT_EQ(lockFile, testCase.expected) << testCase.name;
        EXPECT_EQ(folderMode(lockFile.parent_path()) & 077, 0u) << testCase.name;
        DesktopExclusiveInstance instance(lockFile);
        EXPECT_NO_THROW(instance.ensureExclusive()) << testCase.name;
    }
    EXPECT_EQ(folderMode(fallback.parent_path()), 0700u);

    // An existing fallback folder opened to others is not used: the instance reads as busy.
    ::chmod(fallback.parent_path().c_str(), 0777);
    const auto refused = DesktopExclusiveInstance::lockFileFor(std::nullopt, folders);
    EXPECT_TRUE(refused.empty());
    DesktopExclusiveInstance instance(refused);
    EXPECT_THROW(instance.ensureExclusive(), storage::DesktopSwitchError);
}

// The final, stable and development editions compete (also two copies of
// one); a preview edition competes with none: while it runs any of them
// changes the login, and it is refused only while one of them runs.
TEST(DesktopExclusiveInstanceTests, OnlyTheFinalStableAndDevelopmentEditionsCompete) {
    TemporaryDirectory directory("tessory-exclusive-editions");
    const auto lockFile = directory / "host.lock";
    for (const char* edition : {"tessory.mac", "tessory.mac.stable", "tessory.mac.dev2"})
        EXPECT_TRUE(DesktopExclusiveInstance::isCompetingEdition(edition)) << edition;
    for (const char* edition : {"tessory.mac.preview", "tessory.mac.stable.e2e", "tessory.macx", "Tessory.mac", ""})
        EXPECT_FALSE(DesktopExclusiveInstance::isCompetingEdition(edition)) << edition;

    DesktopExclusiveInstance preview(lockFile, "tessory.mac.preview");
    EXPECT_NO_THROW(preview.ensureExclusive()) << "no competitor runs";
    DesktopExclusiveInstance stable(lockFile, "tessory.mac.stable");
    EXPECT_NO_THROW(stable.ensureExclusive()) << "the preview is no competitor";
    EXPECT_THROW(preview.ensureExclusive(), storage::DesktopSwitchError) << "the stable edition runs";
    DesktopExclusiveInstance development(lockFile, "tessory.mac.dev2");
    EXPECT_THROW(development.ensureExclusive(), storage::DesktopSwitchError) << "two competing editions";
    DesktopExclusiveInstance secondStable(lockFile, "tessory.mac.stable");
    EXPECT_THROW(secondStable.ensureExclusive(), storage::DesktopSwitchError) << "a second copy";
    EXPECT_NO_THROW(stable.ensureExclusive()) << "the holder keeps it";
}

} // namespace
} // namespace tessory::app
