/*
 * Compares, creates and resolves folder paths relative to a trusted root. The comparisons work on
 * path components, so callers bring paths into one form with folderPath and isStandardised first.
 * createFolderChain does not inspect what already stands at a name; resolvesWithoutLinksBelow is
 * the check that finds links afterwards.
 */
#include "TessoryUserAccountStorage/scope/TrustedFolderChain.hpp"

#include "TessoryPlatform/files/FileSystemError.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace tessory::useraccounts::detail {
namespace fs = std::filesystem;

namespace {

// With a null buffer realpath allocates the result with malloc, hence the free deleter. Every
// failure, a missing file included, comes back as nullopt.
std::optional<fs::path> realPath(const fs::path& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return fs::path(resolved.get());
}

} // namespace

// Comparing components keeps "/a/bc" from counting as below "/a/b", which a text prefix would
// allow.
bool isAtOrBelow(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue; // a trailing separator of the root
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

fs::path folderPath(const fs::path& path) {
    fs::path folder = path;
    while (folder.has_relative_path() && folder.filename().empty()) folder = folder.parent_path();
    return folder;
}

bool isStandardised(const fs::path& path) {
    if (!path.is_absolute()) return false;
    bool first = true;
    for (const auto& part : path) {
        if (first) {
            first = false;
            continue;
        }
        if (part == "." || part == "..") return false;
    }
    // Iterating a path merges repeated separators, so "/a//b" shows up only in the text.
    return path.string().find("//") == std::string::npos;
}

void createFolderChain(const fs::path& directory, const fs::path& root) {
    fs::path current = root;
    for (const auto& part : directory.lexically_relative(root)) {
        if (part.empty() || part == ".") continue;
        current /= part;
        // EEXIST also covers a file or link at the name, so the caller has to check the folder's
        // type afterwards.
        if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) {
            throw platform::FileSystemError("mkdir", errno);
        }
    }
}

bool resolvesWithoutLinksBelow(const fs::path& path, const fs::path& root) {
    const auto resolvedRoot = realPath(root);
    if (!resolvedRoot || !isAtOrBelow(path, root)) return false;
    const fs::path relative = path.lexically_relative(root);
    // A path equal to the root gives "."; joining that would leave a trailing separator and the
    // comparison below would fail. If "/home/u" links to "/mnt/u", the root "/home/u/data" expects
    // "/mnt/u/data/x" for its entry "x", and a link below the root resolves to something else.
    const fs::path expected = relative == "." ? *resolvedRoot : (*resolvedRoot / relative).lexically_normal();
    if (const auto resolved = realPath(path)) {
        return *resolved == expected;
    }
    // A missing last component: its folder must resolve, and nothing (not
    // even a dangling link) may stand at the name.
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 || errno != ENOENT) return false;
    const auto parent = realPath(path.parent_path());
    return parent && *parent / path.filename() == expected;
}

} // namespace tessory::useraccounts::detail
