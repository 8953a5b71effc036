/*
 * Moves secret bytes out of an ordinary buffer and prints a fixed text in their place.
 */
#include "TessorySharingWire/protected/SharingProtectedBytes.hpp"

#include <ostream>

namespace tessory::sharing {

SharingProtectedBytes SharingProtectedBytes::consuming(platform::Bytes& bytes) {
    SharingProtectedBytes protectedBytes{platform::ByteView(bytes)};
    // Wiped before clear(), which only resets the size and would leave the bytes in memory.
    platform::cleanse(bytes);
    bytes.clear();
    return protectedBytes;
}

std::ostream& operator<<(std::ostream& stream, const SharingProtectedBytes&) {
    return stream << SharingProtectedBytes::description();
}

} // namespace tessory::sharing
