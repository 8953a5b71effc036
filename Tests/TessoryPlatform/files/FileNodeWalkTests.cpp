/*
 * Walks a small directory tree with walkFileNodes and checks the resulting map of relative paths
 * to nodes, the exact node and path limits, and the refusal of unsafe entries. Every test builds
 * its own Tree, so a test may add links or files without disturbing the others.
 */
#include "TessoryPlatform/files/FileNodeWalk.hpp"

#include "TestSupport/ErrorOf.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tessory::platform {
namespace {

using Code = FileNodeWalkError::Case;

// root, "a/" with three files and a nested folder holding one, then "a-b" and
// "c" listed after "a" but sorting around its children ("a-b" < "a/x" < "c"):
// nine nodes.
struct Tree {
    tessory::testing::TemporaryDirectory directory{"tessory-walk"};
    // Depends on directory being declared first. The base is made canonical because the temporary
    // path may itself run through a link; "app" is appended afterwards, as it doesn't exist yet.
    std::filesystem::path root = std::filesystem::canonical(directory.path()) / "app";

    Tree() {
        std::filesystem::create_directories(root / "a" / "n");
        for (const char* file : {"a/x", "a/y", "a/z", "a/n/1", "a-b", "c"}) std::ofstream(root / file) << file;
    }
};

// Gives the error case of a refused walk, or nothing if the walk completes.
std::optional<Code> walkError(const std::filesystem::path& root, std::size_t nodeLimit, std::size_t pathLimit) {
    const auto error = tessory::testing::errorOf<FileNodeWalkError>([&] { walkFileNodes(root, nodeLimit, pathLimit); });
    return error ? std::optional(error->errorCase()) : std::nullopt;
}

TEST(FileNodeWalkTests, RecordsEveryNodeUnderItsRelativePath) {
    const Tree tree;
    std::filesystem::create_symlink("x", tree.root / "a" / "link");
    const auto nodes = walkFileNodes(tree.root, 100, 1024);
    std::vector<std::string> keys;
    for (const auto& [key, node] : nodes) keys.push_back(key);
    // Keys sort by bytes over the whole path, and "-" comes before "/", so "a-b" lands between "a"
    // and its children. The root has the empty key.
    EXPECT_EQ(keys, (std::vector<std::string>{"", "a", "a-b", "a/link", "a/n", "a/n/1", "a/x", "a/y", "a/z", "c"}));
    EXPECT_EQ(nodes.at("a/link").link, std::optional<std::string>("x"));
    EXPECT_EQ(nodes.at("a/x").link, std::nullopt);
    EXPECT_EQ(walkFileNodes(tree.root, 100, 1024), nodes);
}

TEST(FileNodeWalkTests, TheBoundsAreExact) {
    const Tree tree;
    // The limit applies to the full path, root included, and must be larger than the longest one:
    // longest + 1 passes, longest itself is refused.
    const std::size_t longest = tree.root.native().size() + std::string("/a/n/1").size();
    struct Case {
        std::size_t nodeLimit;
        std::size_t pathLimit;
        std::optional<Code> error;
    };
    for (const auto& [nodeLimit, pathLimit, error] : std::vector<Case>{
             {9, 1024, std::nullopt},
             {8, 1024, Code::unsafePath},
             {4, 1024, Code::unsafePath},
             {1, 1024, Code::unsafePath},
             {9, longest + 1, std::nullopt},
             {9, longest, Code::unsafePath},
         }) {
        EXPECT_EQ(walkError(tree.root, nodeLimit, pathLimit), error) << nodeLimit << " nodes, " << pathLimit;
    }
    EXPECT_EQ(walkFileNodes(tree.root, 9, 1024).size(), 9u);
}

TEST(FileNodeWalkTests, UnsafeNodesAreRefused) {
    const Tree tree;
    std::filesystem::create_symlink("/", tree.root / "a" / "n" / "outside");
    EXPECT_EQ(walkError(tree.root, 100, 1024), Code::unsafePath);
    // Removed so that the next refusal can only come from the bad name; the byte 0xff never occurs
    // in valid UTF-8.
    std::filesystem::remove(tree.root / "a" / "n" / "outside");
    std::ofstream(tree.root / "a" / "bad\xff") << "";
    EXPECT_EQ(walkError(tree.root, 100, 1024), Code::unsafePath);
}

} // namespace
} // namespace tessory::platform
