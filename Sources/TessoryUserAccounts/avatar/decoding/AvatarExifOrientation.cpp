/*
 * Looks up the orientation tag in the first directory of a TIFF block. A block that is missing or
 * malformed as a whole gives the default result, while an orientation entry of wrong type, count
 * or value gives invalid, which the caller can refuse.
 */
#include "TessoryUserAccounts/avatar/decoding/AvatarExifOrientation.hpp"

namespace tessory::useraccounts::avatar {
namespace {

// Reads in the block's own byte order without bounds checks; callers check the range first.
struct TiffReader {
    platform::ByteView data;
    bool bigEndian;

    std::uint32_t u16(std::size_t at) const noexcept {
        return bigEndian ? (std::uint32_t{data[at]} << 8) | data[at + 1]
                         : std::uint32_t{data[at]} | (std::uint32_t{data[at + 1]} << 8);
    }
    std::uint32_t u32(std::size_t at) const noexcept {
        return bigEndian ? (u16(at) << 16) | u16(at + 2) : u16(at) | (u16(at + 2) << 16);
    }
};

constexpr std::uint32_t kOrientationTag = 0x0112;
constexpr std::uint32_t kShortType = 3;
constexpr std::uint32_t kLongType = 4;

} // namespace

AvatarExifOrientation readExifOrientation(platform::ByteView tiff) noexcept {
    using Kind = AvatarExifOrientation::Kind;
    if (tiff.size() < 8) return {};
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    const bool big = tiff[0] == 'M' && tiff[1] == 'M';
    if (!little && !big) return {};
    const TiffReader reader{tiff, big};
    if (reader.u16(2) != 42) return {};
    const std::size_t directory = reader.u32(4);
    // The size is at least 8 here, so the subtraction cannot wrap, and the two-byte entry count is
    // readable.
    if (directory < 8 || directory > tiff.size() - 2) return {};
    const std::size_t entries = reader.u16(directory);
    // The whole table must fit before any entry is read; 65535 entries make 786420 bytes, so the
    // product cannot overflow.
    if (entries * 12 > tiff.size() - directory - 2) return {};
    for (std::size_t index = 0; index < entries; ++index) {
        const std::size_t entry = directory + 2 + index * 12;
        // The first matching entry decides; later duplicates are not looked at.
        if (reader.u16(entry) != kOrientationTag) continue;
        const auto type = reader.u16(entry + 2);
        if (reader.u32(entry + 4) != 1 || (type != kShortType && type != kLongType)) return {Kind::invalid, 0};
        // A single SHORT sits in the first two bytes of the value field.
        const auto value = type == kShortType ? reader.u16(entry + 8) : reader.u32(entry + 8);
        if (value < 1 || value > 8) return {Kind::invalid, 0};
        return {Kind::valid, value};
    }
    return {};
}

} // namespace tessory::useraccounts::avatar
