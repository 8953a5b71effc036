/*
 * Turns a file URL into the bytes of an avatar image, or into nothing at the first test that
 * fails. readAvatarFile leads: avatarFilePath takes the URL apart, isAvatarImageName looks at the
 * extension, then the file is opened, examined and read. After the open, everything works on the
 * descriptor and not the path, so the file examined is the file read, even if the name is given to
 * another meanwhile.
 */
#include "UserAccountViews/decisions/AvatarFileIntake.hpp"

#include "TessoryPlatform/http/UrlComponents.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::app::profileviews {

namespace {

// Closes the file on every way out of readAvatarFile. Do not copy it: both copies would close the
// same descriptor.
struct AvatarFileDescriptor {
    int fd = -1;
    ~AvatarFileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

std::string avatarLowerAscii(std::string text) {
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which bytes above 127 can be as plain char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::optional<std::filesystem::path> avatarFilePath(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (url.size() < scheme.size() || avatarLowerAscii(std::string(url.substr(0, scheme.size()))) != scheme) return std::nullopt;
    std::string_view rest = url.substr(scheme.size());
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto host = avatarLowerAscii(std::string(rest.substr(0, slash)));
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest = rest.substr(slash);
    // A query or fragment has no place in a file's location.
    if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    // Decoded only after the search for "?" and "#", so a name containing "%3F" keeps its question
    // mark.
    auto decoded = platform::percentDecoded(rest);
    // open stops at a NUL: "/a.txt%00.png" would pass the extension test as a PNG yet open
    // "/a.txt".
    if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
    return std::filesystem::path(*decoded);
}

bool isAvatarImageName(const std::filesystem::path& path) {
    const auto extension = avatarLowerAscii(path.extension().string());
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg" || extension == ".jpe";
}

std::optional<platform::Bytes> readAvatarFile(std::string_view url) {
    const auto path = avatarFilePath(url);
    if (!path || !isAvatarImageName(*path)) return std::nullopt;
    AvatarFileDescriptor file;
    file.fd = ::open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0) return std::nullopt;
    struct stat status {};
    if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    const auto size = static_cast<unsigned long long>(status.st_size);
    // An early answer only; the file can still grow or shrink before it is read, so the size is
    // tested again at the end.
    if (size == 0 || size > kAvatarFileLimit) return std::nullopt;
    platform::Bytes bytes;
    bytes.reserve(static_cast<std::size_t>(size));
    while (bytes.size() <= kAvatarFileLimit) {
        // The one byte past the limit tells a file of exactly 5 MiB from a larger one: after 80
        // full chunks, 5,242,880 bytes are held and the next request is for 1 byte.
        const std::size_t ask = std::min(kAvatarReadChunk, kAvatarFileLimit + 1 - bytes.size());
        const auto before = bytes.size();
        bytes.resize(before + ask);
        const ssize_t got = ::read(file.fd, bytes.data() + before, ask);
        if (got < 0) {
            if (errno == EINTR) {
                // Drops the room added for this chunk; otherwise its zero bytes would stay in the
                // image when the read is repeated.
                bytes.resize(before);
                continue;
            }
            return std::nullopt;
        }
        // Trims to what arrived, since a read may return less than asked. It must precede the
        // break, or the end of the file would leave a chunk of zeros.
        bytes.resize(before + static_cast<std::size_t>(got));
        if (got == 0) break;
    }
    if (bytes.empty() || bytes.size() > kAvatarFileLimit) return std::nullopt;
    return bytes;
}

} // namespace tessory::app::profileviews
