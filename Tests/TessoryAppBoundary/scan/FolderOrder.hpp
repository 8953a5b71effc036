#pragma once

// The order of the folders inside each library, from the ground up, as
// docs/ARCHITECTURE.md draws it: a folder includes only folders below it and
// its own, so no two folders of one library use each other.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::boundary::folderscan {

struct SourceText {
    // Relative to the repository, e.g. "App/Sources/Surface/panel/PanelHost.cpp".
    std::string relativePath;
    std::string contents;
};

// One library's folders, level by level from the bottom: a folder may include
// those of lower levels only, not its neighbours on its own level.
struct FolderOrder {
    std::string library; // "App/Sources/Surface", "Sources/TessoryPlatform"
    std::vector<std::vector<std::string>> levels;
};

struct FolderOrders {
    std::vector<FolderOrder> orders;
    // Lines of the drawing that do not read as an order.
    std::vector<std::string> unreadable;
};

// Reads every line of the ```folders block of the architecture page:
//   Sources/TessoryPlatform: base < json | text < files
FolderOrders readFolderOrders(std::string_view architecturePage);

// Each include that goes up or across its library's order ("path:line: …"), each
// folder of an ordered library the order leaves out, and each library the order
// names twice. Libraries the order does not name are not read.
std::vector<std::string> folderOrderFindings(const std::vector<SourceText>& sources, const FolderOrders& orders,
                                             const std::map<std::string, std::vector<std::string>>& foldersOfLibrary);

} // namespace tessory::boundary::folderscan
