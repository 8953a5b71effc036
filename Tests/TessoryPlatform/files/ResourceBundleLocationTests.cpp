// Where a resource bundle is looked for beside an executable: the
// installation's share folder, the build tree's up to four further
// ancestors, then the executable's own folder; the first that exists wins.

#include "TessoryPlatform/files/ResourceBundleLocation.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tessory::platform {
namespace {

namespace fs = std::filesystem;

TEST(ResourceBundleLocationTests, CandidatesRunFromTheInstallationUpToFourFurtherAncestorsThenTheOwnFolder) {
    EXPECT_EQ(resourceBundleCandidates("/a/b/c/d/e/f/bin/tessory", "Kit"),
              (std::vector<fs::path>{"/a/b/c/d/e/f/share/tessory/Kit.bundle", "/a/b/c/d/e/share/tessory/Kit.bundle",
                                     "/a/b/c/d/share/tessory/Kit.bundle", "/a/b/c/share/tessory/Kit.bundle",
                                     "/a/b/share/tessory/Kit.bundle", "/a/b/c/d/e/f/bin/Kit.bundle"}));
    // Near the root the walk stops at "/".
    EXPECT_EQ(resourceBundleCandidates("/bin/tessory", "Kit"),
              (std::vector<fs::path>{"/share/tessory/Kit.bundle", "/bin/Kit.bundle"}));
}

TEST(ResourceBundleLocationTests, TheFirstExistingFolderWinsAndAFileOrAMissingFolderIsPassedOver) {
    tessory::testing::TemporaryDirectory folder{"bundle-location"};
    const auto executable = folder / "build/App/Sources/Application/tessory";
    fs::create_directories(executable.parent_path());
    EXPECT_EQ(findResourceBundle(executable, "Kit"), std::nullopt);
    fs::create_directories(executable.parent_path() / "Kit.bundle");
    EXPECT_EQ(findResourceBundle(executable, "Kit"), executable.parent_path() / "Kit.bundle");
    fs::create_directories(folder / "build/share/tessory/Kit.bundle");
    EXPECT_EQ(findResourceBundle(executable, "Kit"), folder / "build/share/tessory/Kit.bundle");
    // A file of that name is no bundle; the search goes on past it.
    fs::create_directories(folder / "build/App/Sources/share/tessory");
    std::ofstream(folder / "build/App/Sources/share/tessory/Kit.bundle") << "x";
    EXPECT_EQ(findResourceBundle(executable, "Kit"), folder / "build/share/tessory/Kit.bundle");
    // Five folders up is past the search.
    const auto deep = folder / "x/1/2/3/4/5/bin/tessory";
    fs::create_directories(folder / "x/share/tessory/Kit.bundle");
    EXPECT_EQ(findResourceBundle(deep, "Kit"), std::nullopt);
    ASSERT_TRUE(runningExecutable());
    EXPECT_TRUE(runningExecutable()->is_absolute());
}

} // namespace
} // namespace tessory::platform
