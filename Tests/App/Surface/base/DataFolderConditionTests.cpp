// The data folder that cannot be used, as the notes, the clipboard page and
// the accounts card name it: which folder (the home written "~"), why, and
// what cannot be kept, in both languages; and the check of the folder on disk.

#include "Surface/base/DataFolderCondition.hpp"

#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tessory::app {
namespace {

// Table test of homeAbbreviatedPath alone: it works on path values, and none of these rows needs
// to exist on disk.
TEST(DataFolderConditionTest, TheHomeIsWrittenAsATildeOnlyForAWholeLeadingFolder) {
    // A home can be missing in two ways, nullopt or an empty path, and both must leave the folder
    // as it is. An empty home is a prefix of every string, so a bare prefix match would turn
    // "/home/ada/x" into "~/home/ada/x".
    struct Row {
        const char* folder;
        std::optional<std::filesystem::path> home;
        const char* shown;
    };
    // The second row matters because std::filesystem::path sees an extra empty element at the end
    // of "/home/ada/", so comparing elements without allowing for it would miss the match. In the
    // "adam" row the first nine characters equal the home but the next one is "m", not a
    // separator; cutting there would give "~m/.local/share/x".
    const Row rows[] = {
        {"/home/ada/.local/share/tessory.mac.stable", "/home/ada", "~/.local/share/tessory.mac.stable"},
        {"/home/ada/.local/share/tessory.mac.stable", "/home/ada/", "~/.local/share/tessory.mac.stable"},
        {"/home/ada", "/home/ada", "~"},
        // Another folder that merely starts with the same letters.
        {"/home/adam/.local/share/x", "/home/ada", "/home/adam/.local/share/x"},
        {"/srv/data/tessory.mac.stable", "/home/ada", "/srv/data/tessory.mac.stable"},
        {"/home/ada/x", std::nullopt, "/home/ada/x"},
        {"/home/ada/x", "", "/home/ada/x"},
        // A home of "/" would make every path "~".
        {"/data/x", "/", "/data/x"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(homeAbbreviatedPath(row.folder, row.home), row.shown) << row.folder;
    }
}

TEST(DataFolderConditionTest, EachUseNamesTheFolderWhyAndWhatCannotBeKeptInBothLanguages) {
    // The condition is built by hand, with its shown form already filled in, so the wording is
    // tested without the disk or the home lookup.
    const UnusableDataFolder folder{"/home/ada/.local/share/tessory.mac.stable", platform::FolderProblem::otherOwner,
                                    "~/.local/share/tessory.mac.stable"};
    struct Row {
        DataFolderUse use;
        product::ProductLanguage language;
        const char* line;
    };
    // Whole sentences are compared, so punctuation counts too: the Chinese lines use full-width
    // colon, brackets and stop. Folder and reason stay the same throughout; only the use and the
    // language change.
    const Row rows[] = {
        {DataFolderUse::notes, product::ProductLanguage::english,
         "The data folder cannot be used: ~/.local/share/tessory.mac.stable (it belongs to another user). Notes "
         "cannot be read or saved."},
        {DataFolderUse::clipboard, product::ProductLanguage::english,
         "The data folder cannot be used: ~/.local/share/tessory.mac.stable (it belongs to another user). The "
         "clipboard history cannot be read or saved."},
        {DataFolderUse::accounts, product::ProductLanguage::english,
         "The data folder cannot be used: ~/.local/share/tessory.mac.stable (it belongs to another user). Saved "
         "accounts cannot be read or saved."},
        {DataFolderUse::notes, product::ProductLanguage::simplifiedChinese,
         "数据文件夹无法使用：~/.local/share/tessory.mac.stable（属于其他用户）。随手记无法读取或保存。"},
        {DataFolderUse::clipboard, product::ProductLanguage::simplifiedChinese,
         "数据文件夹无法使用：~/.local/share/tessory.mac.stable（属于其他用户）。剪贴板历史无法读取或保存。"},
        {DataFolderUse::accounts, product::ProductLanguage::simplifiedChinese,
         "数据文件夹无法使用：~/.local/share/tessory.mac.stable（属于其他用户）。已保存的账号无法读取或保存。"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(unusableDataFolderLine(folder, row.use, row.language), row.line);
    }
    // Each reason in English, and the full path where none is shown.
    EXPECT_EQ(unusableDataFolderLine({"/d", platform::FolderProblem::permission, ""}, DataFolderUse::notes,
                                     product::ProductLanguage::english),
              "The data folder cannot be used: /d (no permission to read and write it). Notes cannot be read or saved.");
    // The empty third field makes the line fall back to the folder itself, "/d".
    EXPECT_EQ(unusableDataFolderLine({"/d", platform::FolderProblem::notAFolder, ""}, DataFolderUse::notes,
                                     product::ProductLanguage::english),
              "The data folder cannot be used: /d (not a folder). Notes cannot be read or saved.");
}

TEST(DataFolderConditionTest, TheCheckLooksAtTheFolderAsItStandsAtEachCall) {
    tessory::testing::TemporaryDirectory home{"tessory-data-folder", tessory::testing::Backing::privateChain};
    const auto folder = home.path() / ".local" / "share" / "tessory.mac.stable";
    // Made once, before any part of the folder exists, and called three times below; a result
    // worked out here and kept would fail the later expectations.
    const auto check = dataFolderCheck(folder, home.path());
    EXPECT_EQ(check(), std::nullopt) << "missing: it is made when needed";
    // Only the parents are made: ofstream creates no directories, and the last name must stay free
    // for the plain file.
    std::filesystem::create_directories(folder.parent_path());
    { std::ofstream(folder) << "a file"; }
    const auto file = check();
    // Stops the test here on an empty optional, which the lines below would otherwise dereference.
    ASSERT_TRUE(file);
    EXPECT_EQ(file->problem, platform::FolderProblem::notAFolder);
    // The full path is kept beside the short one, which is for display.
    EXPECT_EQ(file->folder, folder);
    EXPECT_EQ(file->shown, "~/.local/share/tessory.mac.stable");
    // The file has to go first, as create_directory cannot make a folder where a plain file holds
    // the name.
    std::filesystem::remove(folder);
    std::filesystem::create_directory(folder);
    EXPECT_EQ(check(), std::nullopt) << "mended: no longer named";
}

} // namespace
} // namespace tessory::app
