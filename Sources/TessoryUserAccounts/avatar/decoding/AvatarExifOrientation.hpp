#pragma once
// The orientation an EXIF block gives: tag 0x0112 of its first image file
// directory, read by our own code. Only that directory is read; no offset
// chain or sub-directory is followed, so looping offsets cannot loop here,
// and every offset is compared with the block's size before use.
//
// A block that cannot be read as TIFF (too short, an unknown byte order, a
// directory offset or entry table outside the block) gives no orientation,
// as a decoder that cannot read the metadata shows none. A tag present with
// a type other than SHORT or LONG, a count other than 1, or a value outside
// 1 … 8 is an invalid orientation.

#include "TessoryPlatform/base/Bytes.hpp"

#include <cstdint>

namespace tessory::useraccounts::avatar {

struct AvatarExifOrientation {
    enum class Kind { absent, valid, invalid };
    Kind kind = Kind::absent;
    std::uint32_t value = 1; // 1 … 8 when valid

    friend bool operator==(const AvatarExifOrientation&, const AvatarExifOrientation&) = default;
};

// `tiff` begins at the TIFF header ("II*\0" or "MM\0*"). Never throws.
AvatarExifOrientation readExifOrientation(platform::ByteView tiff) noexcept;

} // namespace tessory::useraccounts::avatar
