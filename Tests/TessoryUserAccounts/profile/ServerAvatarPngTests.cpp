/*
 * Checks that a server avatar passes only as one exact PNG encoding that agrees with its metadata.
 * Pixels are turned into a canonical PNG, metadata is computed from the resulting bytes, and the
 * validator's thrown error becomes an optional case, with nullopt for a pass. Damaged copies get
 * fresh metadata, and a fresh IDAT checksum where needed, so that the damaged rule is what fails.
 * The last test covers undoing premultiplied alpha.
 */
#include "TessoryUserAccounts/avatar/ProfileAvatarNormalizer.hpp"

#include "TessoryPlatform/crypto/Digest.hpp"

#include "TestSupport/CanonicalAvatarPng.hpp"
#include "TestSupport/ErrorOf.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tessory::useraccounts {
namespace {

using Case = ProfileAvatarNormalizationErrorCase;

platform::Bytes avatarPixelsOf(std::uint32_t width, std::uint32_t height) {
    platform::Bytes rgba(std::size_t{width} * height * 4);
    // Gives neighbouring bytes different values, wrapping at 256: the first pixel is 0, 7, 14, 21.
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 7);
    return rgba;
}

ProfileAvatarMetadata avatarMetadataOf(const platform::Bytes& png, std::int64_t width, std::int64_t height) {
    return {1, width, height, platform::sha256Hex(png), static_cast<std::int64_t>(png.size())};
}

std::optional<Case> avatarVerdict(const platform::Bytes& png, const ProfileAvatarMetadata& metadata) {
    const auto error = tessory::testing::errorOf<ProfileAvatarNormalizationError>(
        [&] { ProfileAvatarNormalizer::validateServerPNG(png, metadata); });
    return error ? std::optional(error->errorCase()) : std::nullopt;
}

// Recomputes the IDAT chunk's CRC after an edit inside it, so only the edited rule fails.
void fixIdatCrc(platform::Bytes& png) {
    // IDAT follows the 8-byte signature and the 25-byte IHDR chunk (length 4, type 4, data 13, CRC
    // 4).
    const std::size_t idat = 33;
    const std::uint32_t length = (std::uint32_t{png[idat]} << 24) | (std::uint32_t{png[idat + 1]} << 16) |
                                 (std::uint32_t{png[idat + 2]} << 8) | png[idat + 3];
    // A PNG chunk's CRC covers its type and data but not its length field, hence the start at +4
    // and the 4 extra bytes. It is stored after the data, high byte first.
    const auto crc = tessory::testing::canonicalPngCrc(png.data() + idat + 4, 4 + length);
    for (int i = 0; i < 4; ++i) png[idat + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
}

TEST(ServerAvatarPngTests, OnlyTheCanonicalPngOfTheAnnouncedAvatarPasses) {
    const auto small = tessory::testing::canonicalAvatarPng(1, 1, avatarPixelsOf(1, 1));
    const auto large = tessory::testing::canonicalAvatarPng(128, 128, avatarPixelsOf(128, 128));
    // 33 bytes before IDAT, 12 of IDAT framing, 12 of IEND, and a 16-byte stream: header 2, block
    // header 5, row 5, Adler-32 4.
    EXPECT_EQ(small.size(), 73u);
    // 128 rows of 513 bytes make 65,664, more than the 65,535 one stored block can hold, so there
    // are two block headers: 33 + 12 + 12 + 2 + 10 + 65,664 + 4.
    EXPECT_EQ(large.size(), 65'737u);
    EXPECT_EQ(avatarVerdict(small, avatarMetadataOf(small, 1, 1)), std::nullopt);
    EXPECT_EQ(avatarVerdict(large, avatarMetadataOf(large, 128, 128)), std::nullopt);
    const auto wide = tessory::testing::canonicalAvatarPng(3, 2, avatarPixelsOf(3, 2));
    EXPECT_EQ(avatarVerdict(wide, avatarMetadataOf(wide, 3, 2)), std::nullopt);

    struct Damage {
        const char* name;
        const platform::Bytes* base;
        std::function<void(platform::Bytes&)> edit;
        bool fixCrc;
        Case expected;
    };
    const std::size_t data = 33 + 8; // the first byte of IDAT's zlib stream
    // Offsets count from the zlib stream: 2 header bytes, then 5 of block header, then the rows. A
    // row of the 3-pixel image takes 1 + 12 bytes, so +13 reaches the second row's filter byte. In
    // the 1-pixel image the Adler-32 follows its single 5-byte row.
    const std::vector<Damage> damages = {
        {"a changed CRC", &small, [](platform::Bytes& p) { p[p.size() - 1] ^= 1; }, false, Case::invalidContainer},
        {"a trailing byte", &small, [](platform::Bytes& p) { p.push_back(0); }, false, Case::invalidContainer},
        {"a compressed block", &small, [&](platform::Bytes& p) { p[data + 2] = 0x03; }, true, Case::invalidContainer},
        {"another zlib header", &small, [&](platform::Bytes& p) { p[data + 1] = 0x9C; }, true, Case::invalidContainer},
        {"a filtered row", &wide, [&](platform::Bytes& p) { p[data + 2 + 5 + 13] = 1; }, true, Case::invalidContainer},
        {"an early final flag", &large, [&](platform::Bytes& p) { p[data + 2] = 0x01; }, true, Case::invalidContainer},
        {"no final flag", &small, [&](platform::Bytes& p) { p[data + 2] = 0x00; }, true, Case::invalidContainer},
        {"a wrong Adler-32", &small, [&](platform::Bytes& p) { p[data + 2 + 5 + 5 + 3] ^= 1; }, true,
         Case::invalidContainer},
        {"16-bit depth", &small, [](platform::Bytes& p) { p[24] = 16; }, false, Case::invalidContainer},
    };
    for (const auto& damage : damages) {
        // Works on a copy, since several rows and the checks after the loop share the same base
        // image.
        auto png = *damage.base;
        damage.edit(png);
        if (damage.fixCrc) fixIdatCrc(png);
        const auto width = damage.base == &small ? 1 : damage.base == &wide ? 3 : 128;
        const auto height = damage.base == &small ? 1 : damage.base == &wide ? 2 : 128;
        // The digest and length are taken from the damaged bytes, so they match and cannot cause
        // the refusal.
        EXPECT_EQ(avatarVerdict(png, avatarMetadataOf(png, width, height)), damage.expected) << damage.name;
    }

    auto upper = avatarMetadataOf(small, 1, 1);
    upper.sha256[0] = static_cast<char>(std::toupper(upper.sha256[0] == '0' ? 'a' : upper.sha256[0]));
    EXPECT_EQ(avatarVerdict(small, upper), Case::invalidContainer);
    // A size that disagrees with the image has its own error case, apart from a malformed
    // container.
    EXPECT_EQ(avatarVerdict(small, avatarMetadataOf(small, 2, 1)), Case::invalidDimensions);
    for (const std::int64_t length : {0, 66'001}) {
        auto metadata = avatarMetadataOf(small, 1, 1);
        metadata.byteLength = length;
        EXPECT_EQ(avatarVerdict(small, metadata), Case::invalidContainer) << length;
    }
}

TEST(ServerAvatarPngTests, PremultipliedPixelsComeBackStraight) {
    // Colour is divided by alpha and rounded: 64 * 255 / 128 = 127.5 becomes 128. Zero alpha
    // clears the colour, which avoids a division by zero, and full alpha changes nothing.
    platform::Bytes pixels{9, 9, 9, 0, 10, 20, 30, 255, 64, 64, 64, 128};
    ProfileAvatarNormalizer::restoreStraightAlpha(pixels);
    EXPECT_EQ(pixels, (platform::Bytes{0, 0, 0, 0, 10, 20, 30, 255, 128, 128, 128, 128}));
}

} // namespace
} // namespace tessory::useraccounts
