/*
 * Opens a path one component at a time and reads the file at its end from a single descriptor.
 * Both public readers first get that descriptor and the file's status from the shared opener, then
 * collect bytes in chunks, then take the status again and compare. The strict reader insists on
 * the whole file within its limit, while the other accepts a prefix. Failures leave as exceptions,
 * so a returned string has passed the second look.
 */
#include "TessoryPlatform/files/FileBelowRoot.hpp"

#include "TessoryPlatform/base/UniqueFd.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::platform {

FileBelowRootError::FileBelowRootError(Case errorCase)
    : CaseError(errorCase, errorCase == Case::unsafePath ? "unsafePath"
                           : errorCase == Case::storage  ? "storage"
                                                         : "conflict") {}

namespace {

using Code = FileBelowRootError::Case;
[[noreturn]] void fail(Code code) { throw FileBelowRootError(code); }

// The change time is compared as well because setting a modification time back by hand still moves
// it.
bool sameStatus(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
        a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
        a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

} // namespace

namespace {

UniqueFd openRegularBelowRoot(const std::filesystem::path& root, const std::vector<std::string>& folders,
                              std::string_view name, struct stat& status) {
    UniqueFd current(::open(root.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
    if (!current) fail(Code::unsafePath);
    for (const auto& folder : folders) {
        // O_NOFOLLOW guards only the last component of a path, so a slash inside one name would
        // let a link slip in before it; ".." would climb out of the root.
        if (folder.empty() || folder == "." || folder == ".." || folder.find('/') != std::string::npos) {
            fail(Code::unsafePath);
        }
        UniqueFd next(::openat(current.get(), folder.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
        if (!next) fail(Code::unsafePath);
        current = std::move(next);
    }
    const std::string fileName(name);
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string::npos) {
        fail(Code::unsafePath);
    }
    // O_NONBLOCK keeps this open from waiting on a pipe without a writer; the type check below
    // then refuses the pipe.
    UniqueFd file(::openat(current.get(), fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) fail(Code::unsafePath);
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) fail(Code::unsafePath);
    return file;
}

// Reads until the end or until `maximum` bytes; true when it stopped at the end.
bool readUpTo(int descriptor, std::size_t maximum, std::string& bytes) {
    char chunk[8192];
    while (bytes.size() < maximum) {
        // With a maximum of 10000 and full reads, the first asks for 8192 bytes and the second for
        // 1808.
        const std::size_t wanted = std::min(sizeof chunk, maximum - bytes.size());
        const ssize_t count = ::read(descriptor, chunk, wanted);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) fail(Code::storage);
        if (count == 0) return true;
        bytes.append(chunk, static_cast<std::size_t>(count));
    }
    // Also reached when the file ends exactly at the maximum, since only a read of 0 bytes proves
    // the end.
    return false;
}

} // namespace

std::string readFileBelowRoot(const std::filesystem::path& root, const std::vector<std::string>& folders,
                              std::string_view name, std::size_t limit) {
    struct stat first {};
    const UniqueFd file = openRegularBelowRoot(root, folders, name, first);
    if (static_cast<std::size_t>(first.st_size) > limit) fail(Code::unsafePath);
    std::string bytes;
    // One byte past the limit tells a file that grew from one that ends there.
    const bool ended = readUpTo(file.get(), limit == SIZE_MAX ? limit : limit + 1, bytes);
    // With a limit of 100, up to 101 bytes are asked for: a file of 100 bytes then shows its end,
    // one of 101 does not. A limit of SIZE_MAX is used as it is, because adding one would wrap to
    // 0.
    if (!ended || bytes.size() > limit) fail(Code::unsafePath);
    struct stat last {};
    // The byte count is checked too, since a file may report a size it does not deliver, as /proc
    // files report 0 yet yield text.
    if (::fstat(file.get(), &last) != 0 || !sameStatus(first, last) ||
        bytes.size() != static_cast<std::size_t>(first.st_size)) {
        fail(Code::conflict);
    }
    return bytes;
}

std::string readFileBelowRootAtMost(const std::filesystem::path& root, const std::vector<std::string>& folders,
                                    std::string_view name, std::size_t maximum) {
    struct stat first {};
    const UniqueFd file = openRegularBelowRoot(root, folders, name, first);
    std::string bytes;
    // Taking the smaller value keeps a large maximum from allocating more than the file's size.
    bytes.reserve(std::min<std::size_t>(maximum, static_cast<std::size_t>(first.st_size)));
    readUpTo(file.get(), maximum, bytes);
    struct stat last {};
    if (::fstat(file.get(), &last) != 0 || !sameStatus(first, last)) fail(Code::conflict);
    return bytes;
}

} // namespace tessory::platform
