/*
 * Hashes a regular file into lower-case hexadecimal through a Sha256Stream. The path form opens
 * the file and hands its descriptor to the other form, which maps the file or, if that is not
 * possible, reads it piece by piece. Both ways check the stop token before each piece and throw
 * CancellationError; other file errors give nullopt.
 */
#include "TessoryPlatform/crypto/FileDigest.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"
#include "TessoryPlatform/files/UniqueFd.hpp"
#include "TessoryPlatform/runtime/Task.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessory::platform {

std::optional<std::string> sha256HexOfFile(const std::filesystem::path& file, std::stop_token stop) {
    // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps the open
    // from waiting on a FIFO before the type check rejects it.
    UniqueFd descriptor(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!descriptor) return std::nullopt;
    return sha256HexOfDescriptor(descriptor.get(), std::move(stop));
}

// The descriptor stays open and belongs to the caller.
std::optional<std::string> sha256HexOfDescriptor(int file, std::stop_token stop) {
    struct stat status {};
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    Sha256Stream digest;
    const auto size = static_cast<std::size_t>(status.st_size);
    constexpr std::size_t kChunk = 8 * 1024 * 1024;
    // A zero-length mapping is an error, so an empty file takes the read loop, which ends at once
    // and yields the digest of no data.
    void* mapped = size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0) : MAP_FAILED;
    if (mapped != MAP_FAILED) {
        ::madvise(mapped, size, MADV_SEQUENTIAL);
        const auto* bytes = static_cast<const std::uint8_t*>(mapped);
        // A 20 MiB file is hashed as 8, 8 and 4 MiB, with a stop check before each.
        for (std::size_t offset = 0; offset < size; offset += kChunk) {
            if (stop.stop_requested()) {
                ::munmap(mapped, size);
                throw CancellationError();
            }
            digest.update(ByteView(bytes + offset, std::min(kChunk, size - offset)));
        }
        ::munmap(mapped, size);
    } else {
        std::vector<std::uint8_t> buffer(1024 * 1024);
        while (true) {
            if (stop.stop_requested()) throw CancellationError();
            const ssize_t count = ::read(file, buffer.data(), buffer.size());
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) return std::nullopt;
            if (count == 0) break;
            digest.update(ByteView(buffer.data(), static_cast<std::size_t>(count)));
        }
    }
    const auto value = digest.finish();
    return hexLower(ByteView(value.data(), value.size()));
}

} // namespace tessory::platform
