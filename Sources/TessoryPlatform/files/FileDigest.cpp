/*
 * Feeds successive reads from one descriptor into a SHA-256 stream and returns the result as hex.
 * The path version only opens the file and passes the descriptor on, so the type check and the
 * read loop exist once.
 */
#include "TessoryPlatform/files/FileDigest.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessory::platform {

std::optional<std::string> sha256HexOfFile(const std::filesystem::path& file, std::stop_token stop) {
    UniqueFd descriptor(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!descriptor) return std::nullopt;
    return sha256HexOfDescriptor(descriptor.get(), std::move(stop));
}

// Reading starts at the descriptor's current offset and moves it, so a digest of the whole file
// needs it at the start. The descriptor stays open for the caller.
std::optional<std::string> sha256HexOfDescriptor(int file, std::stop_token stop) {
    struct stat status {};
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    // Reads in chunks that stay in the processor's cache: faster than a whole
    // mapping, whose page faults cost more than the copy.
    Sha256Stream digest;
    std::vector<std::uint8_t> buffer(256 * 1024);
    while (true) {
        // Checked before every read, including a retry after EINTR.
        if (stop.stop_requested()) throw CancellationError();
        const ssize_t count = ::read(file, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) break;
        digest.update(ByteView(buffer.data(), static_cast<std::size_t>(count)));
    }
    const auto value = digest.finish();
    return hexLower(ByteView(value.data(), value.size()));
}

} // namespace tessory::platform
