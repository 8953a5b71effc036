/*
 * Walks a folder tree depth first and records a status fingerprint for each node in one map. The
 * entry function proves that the root path holds no link, records the root and starts the
 * recursive scan. Each scan lists its folder, sorts the names, records every child and goes down
 * into subfolders while its own folder stays open. Statuses are compared before and after each
 * step, so a folder that changes under the walk ends it with a conflict. The map, the limits and
 * the stop token are shared by the whole recursion.
 */
#include "TessoryPlatform/files/FileNodeWalk.hpp"

#include "TessoryPlatform/base/UniqueFd.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <vector>

namespace tessory::platform {

// The access time is left out, since reading a folder may change it and the walk would then
// disturb its own comparisons.
std::array<std::int64_t, 11> fileNodeIdentity(const struct stat& status) {
    // Linux's widths kept: a 64-bit device and link count never narrowed.
    return {static_cast<std::int64_t>(status.st_dev),
            static_cast<std::int64_t>(status.st_ino),
            static_cast<std::int64_t>(status.st_mode),
            static_cast<std::int64_t>(status.st_uid),
            static_cast<std::int64_t>(status.st_gid),
            static_cast<std::int64_t>(status.st_nlink),
            static_cast<std::int64_t>(status.st_size),
            static_cast<std::int64_t>(status.st_mtim.tv_sec),
            static_cast<std::int64_t>(status.st_mtim.tv_nsec),
            static_cast<std::int64_t>(status.st_ctim.tv_sec),
            static_cast<std::int64_t>(status.st_ctim.tv_nsec)};
}

FileNodeWalkError::FileNodeWalkError(Case errorCase)
    : CaseError(errorCase, errorCase == Case::unsafePath ? "unsafePath" : "conflict") {}

namespace {

using FileNodeWalkCode = FileNodeWalkError::Case;

[[noreturn]] void failFileNodeWalk(FileNodeWalkCode code) { throw FileNodeWalkError(code); }

// Throwing unwinds the whole recursion, and the open folders are closed on the way out.
void checkStop(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CancellationError();
}

// The lead byte gives the length and each following byte must start with the bits 10. For C3 A9,
// C3 shifted right by 5 is 6, so the length is 2, and A9 masked with C0 is 80, which passes. A
// lone 80 gives length 0, and a sequence cut off by the end is refused before it is read.
bool validUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

struct Walk {
    std::string rootPrefix;
    FileNodeMap map;
    std::stop_token stop;
    std::size_t nodeLimit = 0;
    std::size_t pathLimit = 0;

    // A link's text is read through the parent descriptor and the name, while its target is
    // resolved through the full path. For anything but a link the full path is unused, and the
    // scan leaves it empty for plain files.
    void record(int parent, const std::string& fullPath, std::string key, const struct stat& status,
                const char* name) {
        FileNode node;
        node.identity = fileNodeIdentity(status);
        if (S_ISLNK(status.st_mode)) {
            std::string text(4096, '\0');
            const ssize_t length = ::readlinkat(parent, name, text.data(), text.size());
            // readlinkat cuts a long text without an error, so a completely filled buffer counts
            // as too long: 4095 bytes pass, 4096 do not.
            if (length < 0 || static_cast<std::size_t>(length) >= text.size()) failFileNodeWalk(FileNodeWalkCode::unsafePath);
            text.resize(static_cast<std::size_t>(length));
            char resolved[PATH_MAX];
            // A link whose target does not exist fails here and is refused too.
            if (::realpath(fullPath.c_str(), resolved) == nullptr) failFileNodeWalk(FileNodeWalkCode::unsafePath);
            // The prefix ends with a slash, so for the root /a/b a target /a/bc does not pass. A
            // link to the root itself is refused as well.
            if (!std::string_view(resolved).starts_with(rootPrefix)) failFileNodeWalk(FileNodeWalkCode::unsafePath);
            node.link = std::move(text);
        } else if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
            failFileNodeWalk(FileNodeWalkCode::unsafePath);
        }
        // Keys mostly arrive in ascending order (see scan); the hint is only a hint.
        map.insert_or_assign(map.end(), std::move(key), std::move(node));
    }

    void scan(UniqueFd descriptor, const std::string& fullPath, const std::string& key,
              const struct stat& expected) {
        struct stat status {};
        // Catches a folder that was swapped or changed between the parent's look at the name and
        // the open.
        if (::fstat(descriptor.get(), &status) != 0 || fileNodeIdentity(status) != fileNodeIdentity(expected)) {
            failFileNodeWalk(FileNodeWalkCode::conflict);
        }
        DIR* stream = ::fdopendir(descriptor.get());
        if (stream == nullptr) failFileNodeWalk(FileNodeWalkCode::conflict);
        // On success the stream owns the descriptor, so it is released only now; had fdopendir
        // failed, the UniqueFd would still close it. The number stays usable until closedir.
        const int directoryFd = descriptor.release();
        // Closes the stream when an exception leaves the scan; the normal end closes it by hand to
        // see the result.
        struct Closer {
            DIR* stream;
            ~Closer() {
                if (stream) ::closedir(stream);
            }
        } closer{stream};
        checkStop(stop);
        // The whole listing first, each name checked as it comes, then the
        // entries in byte order: the keys of one folder then arrive in the
        // map's own order and go in at its end without a search.
        std::vector<std::string> names;
        while (true) {
            // readdir returns null both at the end and on an error, and only errno, cleared before
            // each call, tells them apart.
            errno = 0;
            const dirent* entry = ::readdir(stream);
            if (entry == nullptr) break;
            const std::string_view name(entry->d_name);
            if (!validUtf8(name)) failFileNodeWalk(FileNodeWalkCode::unsafePath);
            if (name == "." || name == "..") continue;
            // Every listed name becomes a node: a folder past the bound is
            // refused before it is held whole.
            if (map.size() + names.size() >= nodeLimit) failFileNodeWalk(FileNodeWalkCode::unsafePath);
            // The length counts the root's own path: with /a/b and a name of 3 bytes the sum is 8,
            // refused at a limit of 8 and accepted at 9.
            if (fullPath.size() + 1 + name.size() >= pathLimit) failFileNodeWalk(FileNodeWalkCode::unsafePath);
            names.emplace_back(name);
        }
        if (errno != 0) failFileNodeWalk(FileNodeWalkCode::conflict);
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            // The folders gone down since the listing count too.
            if (map.size() >= nodeLimit) failFileNodeWalk(FileNodeWalkCode::unsafePath);
            std::string childKey;
            childKey.reserve(key.size() + 1 + name.size());
            // Children of the root get no leading slash: "" and "a" give "a", then "a" and "b"
            // give "a/b".
            if (!key.empty()) childKey.append(key).push_back('/');
            childKey.append(name);
            struct stat child {};
            if (::fstatat(directoryFd, name.c_str(), &child, AT_SYMLINK_NOFOLLOW) != 0) failFileNodeWalk(FileNodeWalkCode::conflict);
            // The full path is needed only to resolve a link or to go down.
            std::string childPath;
            if (S_ISLNK(child.st_mode) || S_ISDIR(child.st_mode)) childPath = fullPath + "/" + name;
            const bool folder = S_ISDIR(child.st_mode);
            // A folder's key is copied because the scan below still needs it; other keys are
            // moved.
            record(directoryFd, childPath, folder ? childKey : std::move(childKey), child, name.c_str());
            if (folder) {
                // If the name has become a link or a plain file since its status was taken, these
                // flags make the open fail.
                UniqueFd sub(::openat(directoryFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
                if (!sub) failFileNodeWalk(FileNodeWalkCode::conflict);
                // This folder's stream stays open during the descent, so the walk holds one
                // descriptor for each level of depth.
                scan(std::move(sub), childPath, childKey, child);
                struct stat again {};
                // The inner scan ends by checking its descriptor; this looks at the name again, to
                // notice another folder put in its place.
                if (::fstatat(directoryFd, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
                    fileNodeIdentity(again) != fileNodeIdentity(child)) {
                    failFileNodeWalk(FileNodeWalkCode::conflict);
                }
            }
            checkStop(stop);
        }
        struct stat after {};
        // Adding, removing or renaming an entry moves the folder's times, so a listing that went
        // stale shows here.
        if (::fstat(directoryFd, &after) != 0 || fileNodeIdentity(after) != fileNodeIdentity(expected)) failFileNodeWalk(FileNodeWalkCode::conflict);
        // Cleared first, so that the guard does not close the stream a second time when closedir
        // reports a failure.
        closer.stream = nullptr;
        if (::closedir(stream) != 0) failFileNodeWalk(FileNodeWalkCode::conflict);
    }
};

} // namespace

FileNodeMap walkFileNodes(const std::filesystem::path& bundle, std::size_t nodeLimit, std::size_t pathLimit,
                          std::stop_token stop) {
    if (!bundle.is_absolute()) failFileNodeWalk(FileNodeWalkCode::unsafePath);
    std::error_code error;
    const auto resolved = std::filesystem::canonical(bundle, error);
    const auto standard = bundle.lexically_normal();
    std::string root = standard.native();
    while (root.size() > 1 && root.ends_with('/')) root.pop_back();
    // The canonical path equals the tidied one only if no component is a link. /a/./b/ becomes
    // /a/b and passes, but if /a links to /c the canonical path is /c/b and the walk is refused.
    if (error || resolved.native() != root) failFileNodeWalk(FileNodeWalkCode::unsafePath);
    Walk walk;
    walk.rootPrefix = root + "/";
    walk.stop = std::move(stop);
    walk.nodeLimit = nodeLimit;
    walk.pathLimit = pathLimit;
    struct stat first {};
    if (::lstat(root.c_str(), &first) != 0 || !S_ISDIR(first.st_mode)) failFileNodeWalk(FileNodeWalkCode::conflict);
    // The root takes the key "" and counts as a node, so a limit of 1 allows only an empty folder.
    walk.record(AT_FDCWD, root, "", first, root.c_str());
    UniqueFd descriptor(::open(root.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor) failFileNodeWalk(FileNodeWalkCode::conflict);
    walk.scan(std::move(descriptor), root, "", first);
    struct stat last {};
    if (::lstat(root.c_str(), &last) != 0 || fileNodeIdentity(last) != fileNodeIdentity(first)) failFileNodeWalk(FileNodeWalkCode::conflict);
    // A member of a local object is not moved on return by itself; without the move the whole map
    // would be copied.
    return std::move(walk.map);
}

} // namespace tessory::platform
