/*
 * Reads one small file below a root by resolving both paths link by link, comparing them as text,
 * and only then touching the target. The target is looked at with lstat, opened, and checked again
 * through the descriptor, because the path may lead to something else between any two of these
 * steps. The attributes from the first look are the reference for the second, so the order of
 * resolve, look, open, compare and read must stay. Each step turns its own failure into an error
 * value and ends the read.
 */
#include "TessoryCodexIntegration/discovery/CodexBoundedFileMetadataReader.hpp"

#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PathResolution.hpp"
#include "TessoryPlatform/files/PosixFileRead.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace tessory::codexintegration {

namespace {

using Error = CodexMetadataReadError;
using Result = platform::Expected<platform::Bytes, CodexMetadataReadError>;

constexpr std::size_t kReadChunk = 16 * 1024;

Result failure(Error error) { return platform::unexpected(error); }

// Two links that point at each other would refill the pending pieces for ever; the 41st link met
// ends the walk with ELOOP, which read() reports as pathEscape.
constexpr int kMaximumLinkHops = 40;

// The path with every symbolic link on it resolved, dangling ones included,
// as far as it exists; the rest appended as written; "." and ".." removed.
// The error number of a failed look (ELOOP past kMaximumLinkHops links).
platform::Expected<std::filesystem::path, int> resolvedStandardPath(const std::filesystem::path& path) {
    std::error_code error;
    const auto absolute = std::filesystem::absolute(path, error);
    if (error) return platform::unexpected(error.value());
    std::vector<std::string> pending;
    for (const auto& piece : absolute) {
        if (piece != "/" && !piece.empty()) pending.push_back(piece.string());
    }
    // The pieces are used as a stack with the next one at the back: "/a/b/c" is held as c, b, a,
    // so taking from the back walks the path from the root down.
    std::reverse(pending.begin(), pending.end());
    std::filesystem::path resolved = "/";
    int hops = 0;
    bool exists = true;
    while (!pending.empty()) {
        const std::string piece = std::move(pending.back());
        pending.pop_back();
        if (piece == ".") continue;
        // Links in the resolved part are already replaced, so this steps to the real parent
        // folder, not the one the text suggests. At "/" the parent is "/" again.
        if (piece == "..") {
            resolved = resolved.parent_path();
            continue;
        }
        auto next = resolved / piece;
        if (!exists) {
            resolved = std::move(next);
            continue;
        }
        struct stat status {};
        if (::lstat(next.c_str(), &status) != 0) {
            // Only an absent piece lets the walk go on by text alone. Another error, such as a
            // folder that may not be searched, ends it, since a link could be hidden there.
            if (errno != ENOENT && errno != ENOTDIR) return platform::unexpected(errno);
            exists = false;
            resolved = std::move(next);
            continue;
        }
        if (!S_ISLNK(status.st_mode)) {
            resolved = std::move(next);
            continue;
        }
        if (++hops > kMaximumLinkHops) return platform::unexpected(ELOOP);
        std::array<char, 4096> buffer{};
        const ssize_t length = ::readlink(next.c_str(), buffer.data(), buffer.size());
        if (length < 0) return platform::unexpected(errno);
        // readlink cuts a long target short without an error, so a completely filled buffer cannot
        // be told from a truncated one and is refused.
        if (static_cast<std::size_t>(length) >= buffer.size()) return platform::unexpected(ENAMETOOLONG);
        const std::filesystem::path target(std::string(buffer.data(), static_cast<std::size_t>(length)));
        // A relative target goes on from the folder that holds the link, because the link's own
        // name was never added to the resolved path. With "/a" resolved and a link b to "../c",
        // the result is "/c".
        if (target.is_absolute()) resolved = "/";
        std::vector<std::string> linked;
        for (const auto& part : target) {
            if (part != "/" && !part.empty()) linked.push_back(part.string());
        }
        // Added in reverse so that the target's first piece comes off next, ahead of what was
        // still waiting: with z pending, a link to "x/y" gives z, y, x. Links inside the target
        // are thereby resolved too.
        pending.insert(pending.end(), linked.rbegin(), linked.rend());
    }
    return platform::standardPath(resolved);
}

// The slash added to the root keeps a sibling with the same beginning out: "/a/bc" is not below
// "/a/b". The root itself does not count as below either. Both paths must already be resolved,
// since this compares text only.
bool liesBelow(const std::filesystem::path& target, const std::filesystem::path& root) {
    const std::string& rootText = root.native();
    const std::string prefix = rootText == "/" ? rootText : rootText + "/";
    return target.native().size() > prefix.size() && target.native().starts_with(prefix);
}

// Where an open descriptor's file lies now, as the kernel names it.
std::optional<std::string> descriptorPath(int descriptor) {
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    std::array<char, 4096> buffer{};
    const ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

} // namespace

bool CodexBoundedFileMetadataReader::isValidRelativePath(std::string_view relativePath) {
    if (relativePath.empty() || relativePath.size() > maximumRelativePathBytes) return false;
    if (relativePath.front() == '/') return false;
    if (relativePath.find('\\') != std::string_view::npos || relativePath.find('~') != std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    while (true) {
        const auto slash = relativePath.find('/', start);
        const auto piece =
            relativePath.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // Splitting by hand also catches doubled and trailing slashes: "a//b" has an empty middle
        // piece and "a/" an empty last one.
        if (piece.empty() || piece == "." || piece == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

Result CodexBoundedFileMetadataReader::read(const CodexMetadataCandidate& candidate) const {
    if (!isValidRelativePath(candidate.relativePath())) return failure(Error::invalidRelativePath);

    // Both sides are resolved the same way, so a root that is itself reached through a link still
    // matches the targets below it.
    const auto root = resolvedStandardPath(candidate.root());
    const auto target = resolvedStandardPath(candidate.root() / candidate.relativePath());
    if (!root || !target) {
        const int errorNumber = !root ? root.error() : target.error();
        return failure(errorNumber == ELOOP ? Error::pathEscape : Error::unreadable);
    }
    if (!liesBelow(*target, *root)) return failure(Error::pathEscape);

    // Looked at without following a link: a dangling link left unresolved
    // above is not a regular file.
    struct stat attributes {};
    if (::lstat(target->c_str(), &attributes) != 0) {
        return failure(errno == ENOENT || errno == ENOTDIR ? Error::missing : Error::notRegularFile);
    }
    if (!S_ISREG(attributes.st_mode)) return failure(Error::notRegularFile);
    // The sign is tested first because a negative size would turn into a huge number in the cast.
    if (attributes.st_size < 0 || static_cast<std::uint64_t>(attributes.st_size) > maximumBytes) {
        return failure(Error::oversized);
    }
    if (afterAttributes_) afterAttributes_(*target);

    // O_NOFOLLOW guards the last piece only, so the descriptor's path is compared below.
    // O_NONBLOCK keeps a FIFO put in place after the look from stalling the open, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    platform::UniqueFd descriptor(::open(target->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!descriptor) {
        if (errno == ENOENT || errno == ENOTDIR) return failure(Error::missing);
        // A link swapped in after the look.
        if (errno == ELOOP) return failure(Error::pathEscape);
        return failure(Error::unreadable);
    }
    // A folder on the way replaced by a link after resolution would have led
    // the open elsewhere.
    const auto openedPath = descriptorPath(descriptor.get());
    if (!openedPath) return failure(Error::unreadable);
    // The kernel appends " (deleted)" to the name of an unlinked file, so a target removed or
    // replaced after the open fails here as well.
    if (*openedPath != target->native()) return failure(Error::pathEscape);
    struct stat opened {};
    // Another file, or the same one changed, since the look (an inode number
    // is soon reused, the change time is not).
    if (::fstat(descriptor.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != attributes.st_dev ||
        opened.st_ino != attributes.st_ino || opened.st_ctim.tv_sec != attributes.st_ctim.tv_sec ||
        opened.st_ctim.tv_nsec != attributes.st_ctim.tv_nsec || opened.st_size != attributes.st_size) {
        return failure(Error::unreadable);
    }

    try {
        auto bytes = platform::readDescriptorWithin(descriptor.get(), maximumBytes, kReadChunk);
        // Trouble during the read itself is reported as unreadable; oversized comes only from the
        // size seen before the open.
        if (!bytes) return failure(Error::unreadable);
        return std::move(*bytes);
    } catch (const platform::FileSystemError&) {
        return failure(Error::unreadable);
    }
}

} // namespace tessory::codexintegration
