/*
 * Cleans up a path lexically and tests it for symbolic links with lstat; the walk in
 * rejectSymbolicLinksInExistingPath asks isKnownSystemAlias about a link before refusing it.
 */
#include "TessoryFoundation/StorageRootPathChecks.hpp"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::foundation::rootpath {

std::filesystem::path standardized(const std::filesystem::path& path) {
    // lexically_normal keeps a trailing slash: "/a/b/../c/" becomes "/a/c/", which the loop cuts
    // to "/a/c". The size test keeps "/" whole.
    auto normal = path.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

bool isKnownSystemAlias(const std::filesystem::path& path) {
    const auto text = path.string();
    if (text != "/var" && text != "/tmp") return false;
    char buffer[1024];
    const ssize_t length = ::readlink(text.c_str(), buffer, sizeof(buffer) - 1);
    if (length <= 0) return false;
    // readlink writes no terminating NUL, so the text is built from the returned length; for
    // "/tmp" it must equal "private/tmp".
    return std::string(buffer, static_cast<std::size_t>(length)) == "private/" + path.filename().string();
}

LinkCheckResult rejectSymbolicLinksInExistingPath(const std::filesystem::path& path) {
    std::filesystem::path current = "/";
    for (const auto& component : path.relative_path()) {
        if (component.empty()) continue;
        current /= component;
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0) {
            // Nothing can exist below a missing component, so the rest needs no check.
            if (errno == ENOENT) return {};
            return {LinkCheck::ioFailure, errno};
        }
        if (S_ISLNK(status.st_mode) && !isKnownSystemAlias(current)) return {LinkCheck::symbolicLink, 0};
    }
    return {};
}

bool isSymbolicLink(const std::filesystem::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

} // namespace tessory::foundation::rootpath
