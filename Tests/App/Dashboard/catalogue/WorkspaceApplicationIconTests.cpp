// Finding an entry's icon file: precedence of the folders and sizes, the
// fallbacks, and names that are paths in disguise.

#include "Dashboard/catalogue/WorkspaceApplicationIcon.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;

// Makes a small tree of icon files on disk, then looks names up through one table, each row
// comparing the path returned with the file that should win or with nothing. The files whose path
// is not kept are those that must not be returned: a lower folder, a smaller size and a text file.
TEST(WorkspaceApplicationIconTests, FindsTheIconByPrecedenceAndRefusesDisguisedPaths) {
    testing::TemporaryDirectory directory{"tessory-icons"};
    // Paths compare by their text, so the root is resolved first; a temporary directory reached
    // through a link could otherwise give one file two spellings.
    const auto root = fs::canonical(directory.path());
    const auto touch = [&](const std::string& relative) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << "x";
        return root / relative;
    };
    const auto userLarge = touch("user/icons/hicolor/256x256/apps/editor.png");
    touch("system/icons/hicolor/256x256/apps/editor.png");
    const auto systemSmall = touch("system/icons/hicolor/48x48/apps/viewer.png");
    touch("system/icons/hicolor/16x16/apps/viewer.png");
    const auto scalable = touch("system/icons/hicolor/scalable/apps/drawing.svg");
    const auto pixmap = touch("pixmaps/legacy.xpm");
    const auto absolute = touch("elsewhere/own.png");
    touch("elsewhere/not-an-image.txt");
    fs::create_directories(root / "system/icons/hicolor/32x32/apps/folder.png"); // a folder, not a file
    // The order of the roots is the precedence: with editor.png at 256x256 under both, the one
    // under user wins because that root is listed first.
    const WorkspaceIconFolders folders{{root / "user", root / "system"}, root / "pixmaps"};

    struct Case {
        std::string icon;
        std::optional<fs::path> file;
    };
    const std::vector<Case> cases{
        {"editor", userLarge},
        {"viewer", systemSmall},
        {"drawing", scalable},
        {"legacy", pixmap},
        {absolute.string(), absolute},
        {(root / "elsewhere/not-an-image.txt").string(), std::nullopt},
        {"folder", std::nullopt},
        {"../elsewhere/own", std::nullopt},
        {".hidden", std::nullopt},
        {"", std::nullopt},
        {"missing", std::nullopt},
    };
    for (const auto& item : cases) EXPECT_EQ(workspaceApplicationIconFile(item.icon, folders), item.file) << item.icon;
}

} // namespace
} // namespace tessory::app
