/*
 * Parses a page's folder drawing into levels and then holds library folders and include lines
 * against them. readFolderOrders turns the block into FolderOrders, and folderOrderFindings takes
 * that result together with the source texts and the folders that exist. The findings pass runs in
 * two steps that share one table from library to folder to level: the first fills it and reports
 * faults in the drawing itself, the second looks up both ends of an include in it. Nothing here
 * touches the disk, so the caller supplies all text, and problems come back as strings rather than
 * exceptions of its own.
 */
#include "FolderOrder.hpp"

#include <algorithm>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace tessory::boundary::folderscan {
namespace {

// Carriage return is in the set so that a page or source with CRLF endings reads the same as one
// with LF, since std::getline leaves the \r on the line.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// Returns at least one part, and keeps empty ones: "base <" split on '<' gives "base" and "".
// readFolderOrders relies on that empty part to notice a missing name.
std::vector<std::string> splitOn(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        parts.push_back(trimmed(text.substr(start, at == std::string_view::npos ? text.npos : at - start)));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// "App/Sources/Surface/panel/PanelHost.cpp" → library "App/Sources/Surface", folder "panel".
struct Placement {
    std::string library;
    std::string folder;
};

// Only the first folder under the library counts, so "Sources/Lib/json/detail/J.cpp" gives library
// "Sources/Lib" and folder "json". A path outside both bases gives nullopt.
std::optional<Placement> placementOf(std::string_view path) {
    for (const std::string_view base : {std::string_view("App/Sources/"), std::string_view("Sources/")}) {
        if (!path.starts_with(base)) continue;
        const auto rest = path.substr(base.size());
        const auto libraryEnd = rest.find('/');
        if (libraryEnd == std::string_view::npos) return std::nullopt;
        const auto folderEnd = rest.find('/', libraryEnd + 1);
        if (folderEnd == std::string_view::npos) return std::nullopt; // a file at the library's top
        return Placement{std::string(base) + std::string(rest.substr(0, libraryEnd)),
                         std::string(rest.substr(libraryEnd + 1, folderEnd - libraryEnd - 1))};
    }
    return std::nullopt;
}

// Without a slash rfind returns npos, and npos + 1 wraps to 0, so the whole text is the name.
std::string libraryName(std::string_view library) { return std::string(library.substr(library.rfind('/') + 1)); }

} // namespace

FolderOrders readFolderOrders(std::string_view page) {
    FolderOrders read;
    std::istringstream lines{std::string(page)};
    std::string line;
    bool inside = false;
    while (std::getline(lines, line)) {
        const std::string text = trimmed(line);
        if (!inside) {
            inside = text == "```folders";
            continue;
        }
        // Reading ends at the first closing fence; a later folders block is not read.
        if (text.starts_with("```")) break;
        if (text.empty()) continue;
        const auto colon = text.find(':');
        if (colon == std::string::npos) {
            read.unreadable.push_back(text);
            continue;
        }
        FolderOrder order{trimmed(std::string_view(text).substr(0, colon)), {}};
        bool whole = !order.library.empty();
        for (const auto& level : splitOn(std::string_view(text).substr(colon + 1), '<')) {
            auto folders = splitOn(level, '|');
            // This check has to come before the move below, which leaves the names in folders
            // unspecified. One empty name spoils the whole line, which then goes to unreadable as
            // text.
            whole = whole && std::none_of(folders.begin(), folders.end(), [](const auto& f) { return f.empty(); });
            order.levels.push_back(std::move(folders));
        }
        if (whole) {
            read.orders.push_back(std::move(order));
        } else {
            read.unreadable.push_back(text);
        }
    }
    return read;
}

std::vector<std::string> folderOrderFindings(const std::vector<SourceText>& sources, const FolderOrders& orders,
                                             const std::map<std::string, std::vector<std::string>>& foldersOfLibrary) {
    std::vector<std::string> findings;
    // Level 0 is the bottom: "base < json | text < files" gives base 0, json 1, text 1 and files
    // 2.
    std::map<std::string, std::map<std::string, std::size_t>> levelOf;
    for (const auto& order : orders.orders) {
        // The first drawing of a library stays in force and the second is not looked at further.
        if (levelOf.contains(order.library)) {
            findings.push_back(order.library + ": its order is drawn twice");
            continue;
        }
        auto& levels = levelOf[order.library];
        for (std::size_t level = 0; level < order.levels.size(); ++level) {
            for (const auto& folder : order.levels[level]) {
                // emplace leaves an existing entry alone, so a repeated folder keeps its lowest
                // level.
                if (!levels.emplace(folder, level).second) findings.push_back(order.library + ": " + folder + " stands twice in its order");
            }
        }
        const auto folders = foldersOfLibrary.find(order.library);
        if (folders == foldersOfLibrary.end()) {
            findings.push_back(order.library + ": no such library");
            continue;
        }
        for (const auto& folder : folders->second) {
            if (!levels.contains(folder)) findings.push_back(order.library + ": its folder " + folder + " is not in its order");
        }
        for (const auto& [folder, level] : levels) {
            if (std::find(folders->second.begin(), folders->second.end(), folder) == folders->second.end()) {
                findings.push_back(order.library + ": its order names " + folder + ", which it does not have");
            }
        }
    }
    // "TessoryPlatform/json/CanonicalJson.hpp" and "json/CanonicalJson.hpp" both name the folder json.
    static const std::regex include(R"re(^\s*#\s*include\s*[<"]([A-Za-z0-9_]+)/([A-Za-z0-9_]+)/)re");
    // Allows no second slash, so "Other/files/F.hpp" cannot pass for a file in a folder named
    // Other.
    static const std::regex shortInclude(R"re(^\s*#\s*include\s*[<"]([A-Za-z0-9_]+)/[^/"<>]+[">])re");
    for (const auto& source : sources) {
        const auto placement = placementOf(source.relativePath);
        if (!placement) continue;
        const auto levels = levelOf.find(placement->library);
        if (levels == levelOf.end()) continue;
        const auto own = levels->second.find(placement->folder);
        if (own == levels->second.end()) continue; // named above as left out
        const std::string name = libraryName(placement->library);
        std::istringstream lines(source.contents);
        std::string line;
        for (std::size_t number = 1; std::getline(lines, line); ++number) {
            std::smatch match;
            std::string folder;
            // The long form counts only when its first part is this library's name. The short form
            // counts only when its folder is in this library's order, which leaves out includes
            // such as <sys/types.h> unless the library orders a folder sys.
            if (std::regex_search(line, match, include) && match[1] == name) {
                folder = match[2];
            } else if (std::regex_search(line, match, shortInclude) && levels->second.contains(match[1])) {
                folder = match[1];
            } else {
                continue;
            }
            if (folder == placement->folder) continue;
            const auto used = levels->second.find(folder);
            if (used == levels->second.end()) continue;
            // Equal levels count as well: json (1) including text (1) is a finding, while files
            // (2) including json (1) is not. The folder's own includes were passed over before
            // this point.
            if (used->second >= own->second) {
                findings.push_back(source.relativePath + ":" + std::to_string(number) + ": " + placement->folder +
                                   " includes " + folder + ", which stands " +
                                   (used->second == own->second ? "beside" : "above") + " it in " + name +
                                   "'s folder order: " + trimmed(line));
            }
        }
    }
    return findings;
}

} // namespace tessory::boundary::folderscan
