// Each library's folders stand in the order docs/ARCHITECTURE.md draws: an
// include that goes up or across it fails here, naming the file and the line.

#include "FolderOrder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tessory::boundary::folderscan {
namespace {

namespace fs = std::filesystem;

// The root is two steps above TESSORY_TEST_SOURCE_DIR. A trailing slash in that macro would use up
// one of the steps.
fs::path folderOrderRepositoryRoot() { return fs::path(TESSORY_TEST_SOURCE_DIR).parent_path().parent_path(); }

// A file that cannot be opened reads as an empty string, not as an error. For the architecture
// page that means no orders, which the repository test then refuses.
std::string folderOrderRead(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

constexpr std::string_view kPlantedPage = R"(Text before the drawing.
```folders
Sources/Lib: base < json | text < files
```
)";

// Each row runs one source file through the check and expects either nothing or exactly one
// finding, compared as full text, so a change to the wording of a finding must be made here too.
TEST(FolderOrderTests, AnIncludeUpOrAcrossTheOrderIsNamedWithItsLine) {
    const auto orders = readFolderOrders(kPlantedPage);
    ASSERT_TRUE(orders.unreadable.empty());
    // Matches the planted order folder for folder; otherwise findings about the drawing would mix
    // with those about includes.
    const std::map<std::string, std::vector<std::string>> folders = {{"Sources/Lib", {"base", "files", "json", "text"}}};
    const struct {
        const char* name;
        const char* path;
        const char* contents;
        const char* finding; // empty: none
    } cases[] = {
        {"down the order", "Sources/Lib/files/A.cpp", "#include \"Lib/json/J.hpp\"\n#include \"Lib/base/B.hpp\"\n", ""},
        {"its own folder", "Sources/Lib/json/J.cpp", "#include \"Lib/json/J.hpp\"\n", ""},
        {"another library's folder of the same name", "Sources/Lib/base/B.cpp", "#include \"Other/files/F.hpp\"\n", ""},
        {"up the order", "Sources/Lib/base/B.cpp", "// base\n#include \"Lib/files/F.hpp\"\n",
         "Sources/Lib/base/B.cpp:2: base includes files, which stands above it in Lib's folder order: #include "
         "\"Lib/files/F.hpp\""},
        {"across a level", "Sources/Lib/json/J.hpp", "#pragma once\n#include \"Lib/text/T.hpp\"\n",
         "Sources/Lib/json/J.hpp:2: json includes text, which stands beside it in Lib's folder order: #include "
         "\"Lib/text/T.hpp\""},
        {"the short form", "Sources/Lib/json/J.cpp", "  #  include <files/F.hpp>\n",
         "Sources/Lib/json/J.cpp:1: json includes files, which stands above it in Lib's folder order: #  include "
         "<files/F.hpp>"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto findings = folderOrderFindings({{row.path, row.contents}}, orders, folders);
        if (*row.finding == 0) {
            // The streamed message is evaluated only when the expectation fails, so front() is not
            // called on an empty vector.
            EXPECT_TRUE(findings.empty()) << findings.front();
        } else {
            EXPECT_EQ(findings, std::vector<std::string>{row.finding});
        }
    }
}

TEST(FolderOrderTests, AnOrderMustNameEachFolderOnceAndNoOther) {
    // Four outcomes in one page: the first line parses but repeats base and names ghost, "not an
    // order" has no colon, the second Sources/Lib line ends in an empty level, and Sources/After
    // stands behind the closing fence and is not read. Because the second Sources/Lib line is
    // unreadable, it does not count as a library drawn twice.
    const auto orders = readFolderOrders("```folders\nSources/Lib: base < json | base < ghost\nSources/None: a\n"
                                         "not an order\nSources/Lib: base < \n```\nSources/After: a < b\n");
    EXPECT_EQ(orders.unreadable, (std::vector<std::string>{"not an order", "Sources/Lib: base <"}));
    const std::map<std::string, std::vector<std::string>> folders = {{"Sources/Lib", {"base", "json", "text"}}};
    const auto findings = folderOrderFindings({}, orders, folders);
    // The sequence is part of the expectation: repeats come up while levels are numbered, then
    // folders missing from the order, then names without a folder, and only then the next library.
    EXPECT_EQ(findings, (std::vector<std::string>{"Sources/Lib: base stands twice in its order",
                                                  "Sources/Lib: its folder text is not in its order",
                                                  "Sources/Lib: its order names ghost, which it does not have",
                                                  "Sources/None: no such library"}));
}

TEST(FolderOrderTests, EveryLibraryOfThisRepositoryKeepsItsFolderOrder) {
    const fs::path root = folderOrderRepositoryRoot();
    const auto orders = readFolderOrders(folderOrderRead(root / "docs" / "ARCHITECTURE.md"));
    EXPECT_TRUE(orders.unreadable.empty()) << orders.unreadable.front();
    // Stops the test here, since with no orders folderOrderFindings has nothing to compare and
    // would return an empty list.
    ASSERT_FALSE(orders.orders.empty()) << "docs/ARCHITECTURE.md draws no folder order";

    std::vector<SourceText> sources;
    std::map<std::string, std::vector<std::string>> foldersOfLibrary;
    // The same two bases placementOf knows. A library under another base would need both places
    // changed.
    for (const char* base : {"Sources", "App/Sources"}) {
        for (const auto& library : fs::directory_iterator(root / base)) {
            if (!library.is_directory()) continue;
            // generic_string gives forward slashes on every platform, so the key has the spelling
            // the drawing uses, such as "App/Sources/Surface".
            const std::string name = fs::path(base).append(library.path().filename().string()).generic_string();
            // Creates the entry even for a library without folders, so an order for it is not
            // reported as naming no such library.
            auto& folders = foldersOfLibrary[name];
            for (const auto& folder : fs::directory_iterator(library.path())) {
                if (folder.is_directory()) folders.push_back(folder.path().filename().string());
            }
            // Directory iteration has no specified order; sorting keeps the report the same from
            // run to run.
            std::sort(folders.begin(), folders.end());
            for (const auto& file : fs::recursive_directory_iterator(library.path())) {
                const auto extension = file.path().extension();
                if (!file.is_regular_file() || (extension != ".cpp" && extension != ".hpp" && extension != ".h")) continue;
                // The path must be relative to the root, because placementOf matches "Sources/" or
                // "App/Sources/" at its very start.
                sources.push_back({file.path().lexically_relative(root).generic_string(), folderOrderRead(file.path())});
            }
        }
    }
    const auto findings = folderOrderFindings(sources, orders, foldersOfLibrary);
    std::ostringstream report;
    for (const auto& finding : findings) report << "\n  " << finding;
    EXPECT_TRUE(findings.empty()) << findings.size() << " finding(s):" << report.str();

    // Every library of more than one folder has its order.
    for (const auto& [library, folders] : foldersOfLibrary) {
        // folderOrderFindings passes over a library that has no order, so a forgotten one shows up
        // only through this loop. With a single folder there is nothing to order, and none is
        // asked for.
        const bool ordered = std::any_of(orders.orders.begin(), orders.orders.end(),
                                         [&](const auto& order) { return order.library == library; });
        if (folders.size() > 1) EXPECT_TRUE(ordered) << library << " has no folder order";
    }
}

} // namespace
} // namespace tessory::boundary::folderscan
