/*
 * Walks and creates directories through descriptors: each name is opened relative to the directory
 * opened just before it, so renaming a parent during the walk does not redirect later steps.
 * prepare starts the chain at "/", prepareInside at an existing root, and both continue in
 * prepareFrom. standardized and allInside work on path text alone and never look at the disk.
 */
#include "TessoryAppStorageRuntime/seats/ManagedPrivateDirectories.hpp"

#include "TessoryPlatform/files/FileSystemError.hpp"
#include "TessoryPlatform/files/PosixDirectoryWalk.hpp"
#include "TessoryPlatform/files/PosixFileRequirement.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::storage::manageddirectory {

namespace {

using Kind = ManagedDirectoryFailure::Kind;
// O_NOFOLLOW makes the open fail when the last name is a link, and O_CLOEXEC keeps the descriptor
// from programs started later.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

[[noreturn]] void fail(Kind kind, int code = 0) { throw ManagedDirectoryFailure{kind, code}; }

// "/var" or "/tmp" as the system link whose target reads "private/<name>".
bool isKnownSystemAlias(int parent, const std::string& prefix, const std::string& name) {
    // The prefix is the whole path walked so far, so a "tmp" deeper down, such as "/data/tmp",
    // never qualifies.
    if (prefix != "/var" && prefix != "/tmp") return false;
    std::array<char, 1024> buffer{};
    const auto length = ::readlinkat(parent, name.c_str(), buffer.data(), buffer.size() - 1);
    if (length <= 0) return false;
    // readlinkat adds no terminator, so the string is cut to the returned length.
    return std::string(buffer.data(), static_cast<std::size_t>(length)) == "private/" + name;
}

// Why an entry could not be opened as a directory without following it.
[[noreturn]] void failOpen(int parent, const std::string& name, int error) {
    if (error == ENOENT) fail(Kind::containerUnavailable);
    // Either code can stand for a link or for a plain file, so a second look without following
    // tells the two apart.
    if (error == ELOOP || error == ENOTDIR) {
        struct stat status {};
        if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) {
            fail(Kind::symbolicLinkRejected);
        }
        fail(Kind::invalidContainer);
    }
    fail(Kind::ioFailure, error);
}

platform::UniqueFd openContainer(const std::filesystem::path& container) {
    platform::UniqueFd current;
    try {
        current = platform::openRootDirectory();
    } catch (const platform::FileSystemError& error) {
        fail(Kind::ioFailure, error.errorNumber());
    }
    std::string prefix;
    for (const auto& part : container.relative_path()) {
        const auto name = part.string();
        // A trailing slash in the container path gives an empty last part.
        if (name.empty()) continue;
        prefix += "/" + name;
        platform::UniqueFd next(::openat(current.get(), name.c_str(), kDirectoryFlags));
        if (!next) {
            // Saved at once, because the fstatat below may overwrite errno.
            const int error = errno;
            struct stat status {};
            const bool isLink =
                ::fstatat(current.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
            if (!(isLink && isKnownSystemAlias(current.get(), prefix, name))) failOpen(current.get(), name, error);
            // The one open in this walk that follows a link, reached only for an accepted alias.
            // For "/var/x" it enters the target of "/var", and "x" is then opened under the strict
            // flags again.
            next = platform::UniqueFd(::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!next) failOpen(current.get(), name, errno);
        }
        current = std::move(next);
    }
    return current;
}

// A directory just created and one already there go through the same open and checks, so repeated
// calls are harmless.
platform::UniqueFd createOrValidate(int parent, const std::string& name) {
    if (::mkdirat(parent, name.c_str(), 0700) == 0) {
        // The new name lives in the parent: unflushed, a power loss can take the
        // folder, and every seat file later made durable inside it, away.
        if (::fsync(parent) != 0) fail(Kind::ioFailure, errno);
    } else if (errno != EEXIST) {
        fail(Kind::ioFailure, errno);
    }
    platform::UniqueFd directory(::openat(parent, name.c_str(), kDirectoryFlags));
    if (!directory) {
        const int error = errno;
        // The name was created or found a moment ago, so its absence now is an I/O failure;
        // failOpen would report a missing container.
        if (error == ENOENT) fail(Kind::ioFailure, error);
        failOpen(parent, name, error);
    }
    // Asks the open descriptor, not the name, so the directory checked is the one whose mode is
    // changed and which is returned.
    struct stat status {};
    if (::fstat(directory.get(), &status) != 0) fail(Kind::ioFailure, errno);
    // Another user's directory, or one others may write to, is not ours to
    // narrow; the owner's user-private group writing it is the owner alone.
    const platform::FileIdentity identity = platform::FileIdentity::from(status);
    if (!platform::meetsRequirement(identity,
                                    {.kind = platform::FileKind::directory,
                                     .forbiddenPermissions = platform::kNoForeignWritePermissions,
                                     .groupWrite = platform::GroupWriteRule::ownersPrivateGroupHarmless})) {
        fail(Kind::invalidContainer);
    }
    // Turns 0755 into 0700, for example, and also restores owner bits that the process umask
    // removed at creation.
    if (identity.permissions() != 0700 && ::fchmod(directory.get(), 0700) != 0) fail(Kind::ioFailure, errno);
    return directory;
}

} // namespace

std::filesystem::path standardized(const std::filesystem::path& path) {
    // "/a/b/../c/" becomes "/a/c/" and then "/a/c"; the size test below keeps "/" itself whole.
    auto normal = path.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

bool allInside(const std::filesystem::path& container, const std::vector<std::filesystem::path>& paths) {
    auto prefix = container.string();
    // The closing slash keeps "/a/bc" from counting as inside "/a/b"; the container itself does
    // not count either. The comparison is textual, so paths should be standardized first.
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    for (const auto& path : paths) {
        if (!path.string().starts_with(prefix)) return false;
    }
    return true;
}

namespace {

void prepareFrom(platform::UniqueFd current, std::filesystem::path parentPath,
                 const std::vector<std::filesystem::path>& directories) {
    for (const auto& directory : directories) {
        // With container "/a", the list "/a/b", "/a/b/c" passes, while "/a/b/c" alone fails.
        // Directories made before a failing entry remain.
        if (directory.parent_path() != parentPath || directory.filename().empty()) fail(Kind::invalidContainer);
        current = createOrValidate(current.get(), directory.filename().string());
        parentPath = directory;
    }
}

} // namespace

void prepare(const std::filesystem::path& container, const std::vector<std::filesystem::path>& directories) {
    prepareFrom(openContainer(container), container, directories);
}

void prepareInside(const std::filesystem::path& root, const std::vector<std::filesystem::path>& directories) {
    platform::UniqueFd directory(::open(root.c_str(), kDirectoryFlags));
    if (!directory) {
        const int error = errno;
        if (error == ELOOP || error == ENOTDIR) {
            struct stat status {};
            if (::lstat(root.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) fail(Kind::symbolicLinkRejected);
            fail(Kind::invalidContainer);
        }
        // Unlike in failOpen, a missing root ends here, with its error number kept.
        fail(Kind::ioFailure, error);
    }
    prepareFrom(std::move(directory), root, directories);
}

} // namespace tessory::storage::manageddirectory
