/*
 * Steps through a PNG's chunks or a JPEG's segments by their length fields, without decoding any
 * pixels. Each walk refuses by throwing and returns only at an end marker that closes the data
 * after image data was seen. On the way it keeps a view of the first EXIF block, cut so that both
 * formats yield the same TIFF layout.
 */
#include "TessoryUserAccounts/avatar/decoding/AvatarContainerWalk.hpp"

#include "TessoryUserAccounts/avatar/ProfileAvatar.hpp"

#include <cstring>

namespace tessory::useraccounts::avatar {
namespace {

using Case = ProfileAvatarNormalizationErrorCase;

[[noreturn]] void refuseContainer(Case errorCase = Case::invalidContainer) {
    throw ProfileAvatarNormalizationError(errorCase);
}

std::size_t walkBigEndian32(platform::ByteView data, std::size_t at) noexcept {
    return (std::size_t{data[at]} << 24) | (std::size_t{data[at + 1]} << 16) | (std::size_t{data[at + 2]} << 8) |
        std::size_t{data[at + 3]};
}

// Needs four readable bytes at the given position; callers check the chunk's size first.
bool chunkTypeIs(platform::ByteView data, std::size_t at, const char* type) noexcept {
    return std::memcmp(data.data() + at, type, 4) == 0;
}

} // namespace

AvatarContainerFacts checkPNGContainer(platform::ByteView data) {
    // Signature plus the smallest chunk. This also keeps size - 12 from wrapping in the loop.
    if (data.size() < 20) refuseContainer();
    AvatarContainerFacts facts;
    bool imageDataSeen = false;
    for (std::size_t at = 8;;) {
        if (at > data.size() - 12) refuseContainer();
        const std::size_t length = walkBigEndian32(data, at);
        // Compared by subtraction, so a huge stated length cannot overflow a sum.
        if (length > data.size() - 12 - at) refuseContainer();
        const std::size_t type = at + 4;
        if (at == 8) {
            if (!chunkTypeIs(data, type, "IHDR") || length != 13) refuseContainer();
        } else if (chunkTypeIs(data, type, "IHDR")) {
            refuseContainer();
        }
        if (chunkTypeIs(data, type, "acTL") || chunkTypeIs(data, type, "fcTL") || chunkTypeIs(data, type, "fdAT")) {
            refuseContainer(Case::animatedOrMultipleImages);
        }
        if (chunkTypeIs(data, type, "IDAT")) imageDataSeen = true;
        // Skips length and type. An eXIf chunk starts directly with the TIFF header.
        if (chunkTypeIs(data, type, "eXIf") && facts.exif.empty()) facts.exif = data.subspan(at + 8, length);
        if (chunkTypeIs(data, type, "IEND")) {
            if (length != 0 || !imageDataSeen || at + 12 != data.size()) refuseContainer();
            return facts;
        }
        // Moves at least 12 bytes and at most to the end, so the loop terminates.
        at += 12 + length;
    }
}

AvatarContainerFacts checkJPEGContainer(platform::ByteView data) {
    if (data.size() < 3) refuseContainer();
    AvatarContainerFacts facts;
    bool scanSeen = false;
    bool inEntropyCodedData = false;
    std::size_t at = 2;
    for (;;) {
        // Scan data has no length, so its end is found by searching for the next 0xFF. Outside a
        // scan a marker must stand exactly here.
        if (inEntropyCodedData) {
            while (at < data.size() && data[at] != 0xFF) ++at;
        } else if (at >= data.size() || data[at] != 0xFF) {
            refuseContainer();
        }
        while (at < data.size() && data[at] == 0xFF) ++at;
        if (at >= data.size()) refuseContainer();
        const std::uint8_t code = data[at++];
        const bool restart = code >= 0xD0 && code <= 0xD7;
        // FF 00 is a data byte of 0xFF and D0 to D7 are restart markers; both belong to the scan,
        // so the search goes on.
        if (inEntropyCodedData && (code == 0x00 || restart)) continue;
        // Any other marker ends the scan. A progressive file then continues with more segments and
        // scans.
        inEntropyCodedData = false;
        // Codes out of place here: stand-alone markers without a length field, a second start of
        // image, and DC, which would define the height late.
        if (code == 0x00 || code == 0x01 || code == 0xD8 || restart || code == 0xDC) refuseContainer();
        if (code == 0xD9) {
            if (at != data.size() || !scanSeen) refuseContainer();
            return facts;
        }
        if (data.size() - at < 2) refuseContainer();
        // The length counts its own two bytes: 00 10 means 16, so 14 bytes of body. Less than 2
        // would make the body's size wrap.
        const std::size_t length = (std::size_t{data[at]} << 8) | data[at + 1];
        if (length < 2 || length > data.size() - at) refuseContainer();
        const auto body = data.subspan(at + 2, length - 2);
        if (code == 0xE2 && body.size() >= 4 && std::memcmp(body.data(), "MPF\0", 4) == 0) {
            refuseContainer(Case::animatedOrMultipleImages);
        }
        // Only the first block counts; the six-byte prefix is dropped so the view starts at the
        // TIFF header.
        if (code == 0xE1 && facts.exif.empty() && body.size() >= 6 && std::memcmp(body.data(), "Exif\0\0", 6) == 0) {
            facts.exif = body.subspan(6);
        }
        if (code == 0xDA) {
            scanSeen = true;
            inEntropyCodedData = true;
        }
        at += length;
        if (at >= data.size()) refuseContainer();
    }
}

} // namespace tessory::useraccounts::avatar
