// The controller's folders as their includes draw them: the shared folders
// (state/, core/, gate/) reach no behaviour group, no two folders include each
// other through any path, and only the facade includes the whole field set.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace tessory::testing {
namespace {

namespace fs = std::filesystem;

// Reads the controller's sources as text at run time and checks their include lines against the
// layering rules. controllerFiles lists each file with its folder and includes, and folderGraph
// reduces that to edges between folders, where the tests look for cycles and forbidden edges; the
// rules on the whole field set use the file list directly. The tree is found by going three levels
// up from TESSORY_TEST_SOURCE_DIR, so moving either place breaks the lookup. The first test guards
// the others, some of which would pass on an empty list.
fs::path controllerSources() {
    return fs::path(TESSORY_TEST_SOURCE_DIR).parent_path().parent_path().parent_path() / "App" / "Sources" /
        "AccountController";
}

// The name is the path below the root with forward slashes, so it can be compared with an include
// path such as "core/ControllerFields.hpp".
struct SourceFile {
    std::string folder; // empty for the facade's own files at the root
    std::string name;
    std::vector<std::string> includes; // the paths after "AccountController/"
};

std::vector<SourceFile> controllerFiles() {
    // The match is anchored at the start of the line, so an include behind a line comment does not
    // count; neither do angle brackets or paths outside AccountController/. The custom raw-string
    // delimiter is needed because the pattern itself contains a parenthesis followed by a quote.
    static const std::regex include(R"re(^\s*#\s*include\s*"AccountController/([^"]+)")re");
    std::vector<SourceFile> files;
    const auto root = controllerSources();
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".hpp" && extension != ".cpp")) continue;
        const auto relative = entry.path().lexically_relative(root);
        SourceFile file{
            relative.has_parent_path() ? relative.begin()->string() : std::string(), relative.generic_string(), {}};
        std::ifstream stream(entry.path());
        std::string line;
        std::smatch match;
        while (std::getline(stream, line))
            if (std::regex_search(line, match, include)) file.includes.push_back(match[1].str());
        files.push_back(std::move(file));
    }
    return files;
}

std::string folderOf(const std::string& includePath) {
    const auto slash = includePath.find('/');
    return slash == std::string::npos ? std::string() : includePath.substr(0, slash);
}

std::map<std::string, std::set<std::string>> folderGraph(const std::vector<SourceFile>& files) {
    std::map<std::string, std::set<std::string>> graph;
    for (const auto& file : files) {
        // Files at the root may include any group, so they add no node and no edges.
        if (file.folder.empty()) continue;
        // Creates the node even if no edge follows, so a folder that includes no other, as state
        // must, is still found in the graph.
        auto& edges = graph[file.folder];
        for (const auto& path : file.includes) {
            const auto target = folderOf(path);
            // Includes within the same folder are dropped, or nearly any folder would count as its
            // own cycle. Includes of root files have no folder and are dropped too.
            if (!target.empty() && target != file.folder) edges.insert(target);
        }
    }
    return graph;
}

TEST(ControllerFolders, TheSourcesAreFound) {
    const auto files = controllerFiles();
    const auto graph = folderGraph(files);
    EXPECT_GT(files.size(), 100u);
    for (const auto* folder : {"core", "state", "gate", "displaycache", "refresh"})
        EXPECT_TRUE(graph.contains(folder)) << folder;
}

TEST(ControllerFolders, NoFolderReachesItselfThroughItsIncludes) {
    const auto graph = folderGraph(controllerFiles());
    for (const auto& [start, edges] : graph) {
        std::set<std::string> seen;
        std::vector<std::string> path;
        // Depth-first search; it is a std::function because the lambda has to call itself by name.
        std::function<bool(const std::string&)> reaches = [&](const std::string& folder) {
            const auto found = graph.find(folder);
            if (found == graph.end()) return false;
            for (const auto& next : found->second) {
                path.push_back(next);
                // Tested before the visited set, and path is left as it is on success. If core
                // included state and state included core, the report would read "core -> state ->
                // core".
                if (next == start) return true;
                // A folder that did not lead back to the start is not searched again, which also
                // ends the search when it meets a cycle that leaves the start out.
                if (seen.insert(next).second && reaches(next)) return true;
                path.pop_back();
            }
            return false;
        };
        if (reaches(start)) {
            std::string cycle = start;
            for (const auto& step : path) cycle += " -> " + step;
            ADD_FAILURE() << cycle;
        }
    }
}

TEST(ControllerFolders, TheSharedFoldersReachNoBehaviourGroup) {
    const auto graph = folderGraph(controllerFiles());
    // Checking direct edges is enough: gate may include core and state, core only state, and state
    // nothing, so no longer path can lead to another folder.
    const std::map<std::string, std::set<std::string>> allowed{
        {"state", {}},
        {"core", {"state"}},
        {"gate", {"core", "state"}},
    };
    for (const auto& [folder, permitted] : allowed) {
        const auto found = graph.find(folder);
        ASSERT_NE(found, graph.end()) << folder;
        for (const auto& target : found->second)
            EXPECT_TRUE(permitted.contains(target)) << folder << " includes " << target;
    }
}

TEST(ControllerFolders, OnlyTheFacadeIncludesTheWholeFieldSet) {
    for (const auto& file : controllerFiles()) {
        if (file.folder.empty() || file.name == "core/ControllerFields.hpp") continue;
        for (const auto& path : file.includes) EXPECT_NE(path, "core/ControllerFields.hpp") << file.name;
    }
}

// The facade's own sources reach the groups by reference: only its
// construction, which owns them, includes the whole set (the facade's header
// neither).
TEST(ControllerFolders, OnlyTheFacadesConstructionIncludesTheWholeFieldSet) {
    std::vector<std::string> including;
    for (const auto& file : controllerFiles()) {
        if (!file.folder.empty()) continue;
        for (const auto& path : file.includes)
            if (path == "core/ControllerFields.hpp") including.push_back(file.name);
    }
    // Compares the whole list, so the test also fails if no root file includes the header or if
    // one includes it twice.
    EXPECT_EQ(including, std::vector<std::string>{"ZudoRerazAccountController.cpp"});
}

} // namespace
} // namespace tessory::testing
