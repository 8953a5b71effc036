#include "TessoryPlatform/files/FileBelowRoot.hpp"

#include "TessoryPlatform/files/UniqueFd.hpp"

#include <cerrno>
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

bool sameStatus(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
        a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
        a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

} // namespace

std::string readFileBelowRoot(const std::filesystem::path& root, const std::vector<std::string>& folders,
                              std::string_view name, std::size_t limit) {
    UniqueFd current(::open(root.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
    if (!current) fail(Code::unsafePath);
    for (const auto& folder : folders) {
        if (folder.empty() || folder == "." || folder == ".." || folder.find('/') != std::string::npos) {
            fail(Code::unsafePath);
        }
        UniqueFd next(::openat(current.get(), folder.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
        if (!next) fail(Code::unsafePath);
        current = std::move(next);
    }
    const std::string fileName(name);
    UniqueFd file(::openat(current.get(), fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) fail(Code::unsafePath);
    struct stat first {};
    if (::fstat(file.get(), &first) != 0 || !S_ISREG(first.st_mode) || static_cast<std::size_t>(first.st_size) > limit) {
        fail(Code::unsafePath);
    }
    std::string bytes;
    char chunk[8192];
    while (true) {
        const ssize_t count = ::read(file.get(), chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) fail(Code::storage);
        if (count == 0) break;
        if (bytes.size() + static_cast<std::size_t>(count) > limit) fail(Code::unsafePath);
        bytes.append(chunk, static_cast<std::size_t>(count));
    }
    struct stat last {};
    if (::fstat(file.get(), &last) != 0 || !sameStatus(first, last) ||
        bytes.size() != static_cast<std::size_t>(first.st_size)) {
        fail(Code::conflict);
    }
    return bytes;
}

} // namespace tessory::platform
