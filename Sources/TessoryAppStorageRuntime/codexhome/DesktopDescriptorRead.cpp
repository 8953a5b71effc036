/*
 * Collects a descriptor's bytes from its current offset up to end of file, and gives up as soon as
 * the total would pass the limit.
 */
#include "TessoryAppStorageRuntime/codexhome/DesktopDescriptorRead.hpp"

#include "TessoryPlatform/files/FileSystemError.hpp"

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace tessory::storage {

std::optional<platform::Bytes> readDescriptorWithin(int descriptor, std::size_t limit, std::size_t chunk) {
    platform::Bytes collected;
    std::vector<std::uint8_t> buffer(chunk);
    while (true) {
        const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            throw platform::FileSystemError("read file", errno);
        }
        if (count == 0) return collected;
        // Tested before appending, so exactly limit bytes are still returned and one byte more
        // gives nullopt.
        if (collected.size() + static_cast<std::size_t>(count) > limit) return std::nullopt;
        collected.insert(collected.end(), buffer.begin(), buffer.begin() + count);
    }
}

} // namespace tessory::storage
