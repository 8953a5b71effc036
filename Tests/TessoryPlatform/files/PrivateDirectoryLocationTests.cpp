// Whether an opened private folder is still the one its path leads to: the
// answer after each kind of change to the path, given once the folder has been
// opened and proven in place (so a remembered answer would be wrong).

#include "TessoryPlatform/files/PrivateDirectory.hpp"

#include "TessoryPlatform/files/PosixFileTestSupport.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>

namespace tessory::platform {
namespace {

namespace fs = std::filesystem;
using PrivateDirectoryLocationCode = PrivateDirectoryError::Case;

struct Paths {
    fs::path outer, inner, leaf;
};

struct Row {
    const char* name;
    std::function<void(const Paths&)> change;
    std::optional<PrivateDirectoryLocationCode> expected; // nothing: still in place
};

void makeFolder(const fs::path& path) {
    fs::create_directory(path);
    ASSERT_EQ(::chmod(path.c_str(), 0700), 0) << path;
}

const Row kRows[] = {
    {"unchanged", [](const Paths&) {}, std::nullopt},
    {"files come and go in the folder and its parent",
     [](const Paths& paths) {
         tessory::testing::writeFixtureFile(paths.leaf / "note", "x");
         tessory::testing::writeFixtureFile(paths.inner / "note", "x");
         fs::remove(paths.leaf / "note");
     },
     std::nullopt},
    {"an ancestor's mode changed", [](const Paths& paths) { ::chmod(paths.inner.c_str(), 0755); }, std::nullopt},
    {"the folder replaced by a new one",
     [](const Paths& paths) {
         fs::rename(paths.leaf, paths.inner / "old");
         makeFolder(paths.leaf);
     },
     PrivateDirectoryLocationCode::unsafePath},
    {"an ancestor moved and a link to it left in its place",
     [](const Paths& paths) {
         fs::rename(paths.outer, paths.outer.parent_path() / "moved");
         fs::create_directory_symlink("moved", paths.outer);
     },
     PrivateDirectoryLocationCode::unsafePath},
    // The path leads through another directory, but to this very folder.
    {"an ancestor replaced by a new one holding the folder's parent",
     [](const Paths& paths) {
         const auto moved = paths.outer.parent_path() / "moved";
         fs::rename(paths.outer, moved);
         makeFolder(paths.outer);
         fs::rename(moved / "inner", paths.inner);
     },
     std::nullopt},
    {"the folder moved away", [](const Paths& paths) { fs::rename(paths.leaf, paths.inner / "elsewhere"); },
     PrivateDirectoryLocationCode::unsafePath},
    {"the folder made group-writable", [](const Paths& paths) { ::chmod(paths.leaf.c_str(), 0770); }, PrivateDirectoryLocationCode::unsafePath},
    {"the folder made writable by others", [](const Paths& paths) { ::chmod(paths.leaf.c_str(), 0703); },
     PrivateDirectoryLocationCode::unsafePath},
    {"the folder given to another user", [](const Paths& paths) { testing::chownToForeignUser(paths.leaf); },
     PrivateDirectoryLocationCode::unsafePath},
};

TEST(PrivateDirectoryLocationTests, ProvesThePathStillLeadsToTheOpenedFolder) {
    for (const auto& row : kRows) {
        tessory::testing::TemporaryDirectory temporary;
        const Paths paths{temporary / "outer", temporary / "outer/inner", temporary / "outer/inner/leaf"};
        for (const auto& path : {paths.outer, paths.inner, paths.leaf}) makeFolder(path);

        const PrivateDirectory folder(paths.leaf, false);
        folder.verifyLocation(paths.leaf);
        row.change(paths);

        std::optional<PrivateDirectoryLocationCode> outcome;
        try {
            folder.verifyLocation(paths.leaf);
        } catch (const PrivateDirectoryError& error) {
            outcome = error.errorCase();
        }
        EXPECT_EQ(outcome, row.expected) << row.name;
        // The same path written another way is walked afresh, to the same answer.
        std::optional<PrivateDirectoryLocationCode> spelled;
        try {
            folder.verifyLocation(temporary.path().native() + "//outer/inner/leaf");
        } catch (const PrivateDirectoryError& error) {
            spelled = error.errorCase();
        }
        EXPECT_EQ(spelled, row.expected) << row.name << ", spelled with a double slash";
    }
}

} // namespace
} // namespace tessory::platform
