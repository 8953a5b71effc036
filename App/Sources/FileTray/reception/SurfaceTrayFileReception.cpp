#include "FileTray/reception/SurfaceTrayFileReception.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::filetray {

namespace {

bool keptInPath(unsigned char byte) {
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) return true;
    switch (byte) {
    case '-': case '.': case '_': case '~': case '/': case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=': case ':': case '@': return true;
    default: return false;
    }
}

std::optional<std::filesystem::path> realPath(const std::filesystem::path& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::filesystem::path(resolved.get());
}

} // namespace

std::string SurfaceTrayFileReception::fileURL(const std::filesystem::path& path, bool directory) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char byte : path.native()) {
        if (keptInPath(byte)) {
            url.push_back(static_cast<char>(byte));
        } else {
            url.push_back('%');
            url.push_back(kHex[byte >> 4]);
            url.push_back(kHex[byte & 0x0F]);
        }
    }
    if (directory && url.back() != '/') url.push_back('/');
    return url;
}

std::optional<SurfaceTrayItem> SurfaceTrayFileReception::resolve(const std::filesystem::path& path) {
    if (!path.is_absolute()) return std::nullopt;
    const auto resolved = realPath(path.lexically_normal());
    if (!resolved) return std::nullopt;
    struct stat named {};
    if (::lstat(resolved->c_str(), &named) != 0) return std::nullopt;
    const bool directory = S_ISDIR(named.st_mode);
    if (!directory && !S_ISREG(named.st_mode)) return std::nullopt;
    // Readable means this process can open it; the descriptor must be the
    // file the path named a moment ago.
    const int descriptor = ::open(resolved->c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    struct stat opened {};
    const bool same = ::fstat(descriptor, &opened) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino && (S_ISDIR(opened.st_mode) == directory) &&
        (directory || S_ISREG(opened.st_mode));
    ::close(descriptor);
    if (!same) return std::nullopt;
    const std::string name = resolved->filename().string();
    if (name.empty()) return std::nullopt;
    return SurfaceTrayItem{.id = fileURL(*resolved, directory),
                           .name = name,
                           .thumbnailSymbol = directory ? "folder" : "doc",
                           .shareURL = *resolved};
}

SurfaceTrayFileReception::Receipt SurfaceTrayFileReception::merge(const Batch& batch,
                                                                  const std::vector<SurfaceTrayItem>& existing) {
    std::set<std::string> ids;
    for (const auto& item : existing) ids.insert(item.id);
    Receipt receipt{existing, {}};
    std::int64_t accepted = 0, duplicates = 0, unreadable = 0;
    for (const auto& entry : batch) {
        if (!entry) {
            ++unreadable;
        } else if (!ids.insert(entry->id).second) {
            ++duplicates;
        } else {
            receipt.items.push_back(*entry);
            ++accepted;
        }
    }
    using Case = SurfaceTrayDropState::Case;
    if (accepted == 0) {
        receipt.state = SurfaceTrayDropState::of(unreadable > 0   ? Case::invalid
                                                 : duplicates > 0 ? Case::duplicate
                                                                  : Case::rejected);
    } else {
        receipt.state = unreadable > 0 ? SurfaceTrayDropState::partial(unreadable)
                                       : SurfaceTrayDropState::accepted(SurfaceTrayDropKind::fileURL);
    }
    return receipt;
}

} // namespace tessory::filetray
