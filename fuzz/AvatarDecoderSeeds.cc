// Writes the seed corpus of AvatarDecoderFuzz (a few files under 4 KB each)
// with the tests' own encoders. Not part of the build; run by hand from the
// checkout after a configure of `build`:
//   g++ -std=c++23 -I Tests -I build/include/TessoryPlatform fuzz/AvatarDecoderSeeds.cc \
//     Tests/TessoryUserAccounts/avatar/AvatarTestImages.cpp -lpng16 -ljpeg -llcms2 -o /tmp/avatar-seeds
//   /tmp/avatar-seeds fuzz/corpus/AvatarDecoderFuzz

#include "TessoryUserAccounts/avatar/AvatarTestImages.hpp"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    using namespace tessory::testing;
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    const auto write = [&](const char* name, const tessory::platform::Bytes& bytes) {
        std::ofstream(folder + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::printf("%s %zu\n", name, bytes.size());
    };
    const auto noise = noiseAvatarPixels(8, 8, 7);
    const auto flat = flatAvatarPixels(16, 8, 200, 120, 40, 128);
    const auto square = flatAvatarPixels(16, 16, 90, 160, 220);
    write("rgba.png", encodeAvatarPng(8, 8, noise));
    write("palette-with-alpha.png", encodeAvatarPng(16, 8, flat, {.colourType = 3}));
    write("interlaced-grey-alpha-exif6.png",
          encodeAvatarPng(16, 8, flat, {.colourType = 4, .interlaced = true, .exif = exifWithOrientation(6)}));
    write("rgb-linear-profile.png", encodeAvatarPng(16, 8, flat, {.colourType = 2, .iccProfile = linearIccProfile()}));
    write("exif3-big-endian.jpg", encodeAvatarJpeg(8, 8, noise, {.quality = 75, .exif = exifWithOrientation(3, true)}));
    write("progressive-subsampled.jpg",
          encodeAvatarJpeg(16, 16, square, {.quality = 75, .progressive = true, .subsampled = true}));
    write("grey-restarts-profile.jpg",
          encodeAvatarJpeg(16, 16, square,
                           {.grey = true, .restartRows = 1, .quality = 75, .iccProfile = linearIccProfile(true)}));
    // Progressive seeds of 1024 pixels on the longer side, which the normaliser decodes at 1/8.
    const auto gradient = [](std::uint32_t width, std::uint32_t height) {
        auto pixels = flatAvatarPixels(width, height, 0, 0, 0);
        for (std::size_t at = 0; at < pixels.size(); at += 4) {
            const auto x = (at / 4) % width;
            const auto y = (at / 4) / width;
            pixels[at] = static_cast<std::uint8_t>(x * 255 / width);
            pixels[at + 1] = static_cast<std::uint8_t>(y * 255 / height);
            pixels[at + 2] = static_cast<std::uint8_t>((x + y) % 64 * 4);
        }
        return pixels;
    };
    write("progressive-wide-restarts.jpg",
          encodeAvatarJpeg(1024, 16, gradient(1024, 16),
                           {.restartRows = 1, .quality = 50, .progressive = true, .subsampled = true}));
    write("progressive-grey-tall.jpg",
          encodeAvatarJpeg(8, 1024, gradient(8, 1024), {.grey = true, .quality = 50, .progressive = true}));
    write("cmyk.jpg", encodeAvatarJpeg(8, 8, flatAvatarPixels(8, 8, 0, 255, 255, 255), {.cmyk = true, .quality = 75}));
    return 0;
}
