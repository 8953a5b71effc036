// What the application's own save window makes of a name and a place: a new
// file in the shown folder, or why not (no name, a path, a taken name, which
// the export must not overwrite); the folders it lists; where it opens.

#include "Surface/settings/FileSaveWindow.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace tessory::app {
namespace {

TEST(FileSaveRulesTests, ANameIsANewFileInTheFolderOrSaysWhyNot) {
    const tessory::testing::TemporaryDirectory folder("tessory-save-rules");
    std::ofstream(folder.path() / "taken.zip") << "x";
    std::filesystem::create_directory(folder.path() / "Reports");
    std::filesystem::create_symlink(folder.path() / "nowhere", folder.path() / "dangling.zip");
    const struct {
        const char* name;
        const char* problem; // empty: saved to folder/name
    } rows[] = {
        {"export.zip", ""},
        {"Tessory Diagnostics (1).zip", ""},
        {"", "请输入文件名。"},
        {"   ", "请输入文件名。"},
        {".", "文件名不能包含“/”，也不能是“.”或“..”。"},
        {"..", "文件名不能包含“/”，也不能是“.”或“..”。"},
        {"../escape.zip", "文件名不能包含“/”，也不能是“.”或“..”。"},
        {"Reports/inner.zip", "文件名不能包含“/”，也不能是“.”或“..”。"},
        {"taken.zip", "此位置已有同名项目，请换一个文件名。"},
        {"Reports", "此位置已有同名项目，请换一个文件名。"},
        {"dangling.zip", "此位置已有同名项目，请换一个文件名。"},
    };
    for (const auto& row : rows) {
        const auto choice = FileSaveRules::choose(folder.path(), row.name);
        EXPECT_EQ(choice.problem, row.problem) << row.name;
        if (*row.problem) {
            EXPECT_FALSE(choice.destination) << row.name;
        } else {
            EXPECT_EQ(choice.destination, folder.path() / row.name) << row.name;
        }
    }
}

TEST(FileSaveRulesTests, ListsVisibleFoldersInOrderAndOpensOnTheNearestFolder) {
    const tessory::testing::TemporaryDirectory folder("tessory-save-rules");
    for (const char* name : {"b", "A", ".hidden", "c"}) std::filesystem::create_directory(folder.path() / name);
    std::ofstream(folder.path() / "file.zip") << "x";
    EXPECT_EQ(FileSaveRules::folders(folder.path()), (std::vector<std::string>{"A", "b", "c"}));
    EXPECT_TRUE(FileSaveRules::folders(folder.path() / "missing").empty());
    EXPECT_EQ(FileSaveRules::startFolder(folder.path() / "b"), folder.path() / "b");
    EXPECT_EQ(FileSaveRules::startFolder(folder.path() / "missing" / "deeper"), folder.path());
    EXPECT_EQ(FileSaveRules::startFolder(folder.path() / "file.zip"), folder.path());
    EXPECT_EQ(FileSaveRules::startFolder(""), std::filesystem::path("/"));
}

} // namespace
} // namespace tessory::app
