/*
 * Makes avatar images, EXIF blocks and ICC profiles in memory for tests, and takes JPEGs and PNGs
 * apart again. Both encoders check the pixel buffer's size, then call their library in the order
 * it demands. The EXIF and profile builders give bytes for the encoders' options, and the pixel
 * makers give their input. The splitters and joiners work on raw bytes, so a test can alter one
 * segment or chunk and put the file back together.
 */
#include "AvatarTestImages.hpp"

#include "TestSupport/CanonicalAvatarPng.hpp"

#include <lcms2.h>
#include <png.h>

#include <cstdio> // jpeglib.h needs FILE
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace tessory::testing {
namespace {

// The io pointer is the Bytes that encodeAvatarPng registered, so that object must live until
// png_write_end has returned.
void appendToBytes(png_structp png, png_bytep data, png_size_t length) {
    auto& out = *static_cast<platform::Bytes*>(png_get_io_ptr(png));
    out.insert(out.end(), data, data + length);
}

// Given a null flush callback, libpng falls back to its own, which treats the io pointer as a
// FILE.
void flushNothing(png_structp) {}

// Takes over the handle: the profile is closed here, so a caller must not use or close it
// afterwards.
platform::Bytes savedProfile(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    // Without a buffer lcms2 just reports the size needed; the second call fills a buffer of that
    // size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    platform::Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// The encoders index the buffer by raw pointer, so this must run before their row loops. A 2 × 3
// image needs 2 * 3 * 4 = 24 bytes, even for grey output.
void requirePixels(std::uint32_t width, std::uint32_t height, const platform::Bytes& pixels) {
    if (pixels.size() != std::size_t{width} * height * 4) throw std::invalid_argument("pixels of another size");
}

} // namespace

platform::Bytes encodeAvatarPng(std::uint32_t width, std::uint32_t height, const platform::Bytes& pixels,
                                const AvatarPngOptions& options) {
    requirePixels(width, height, pixels);
    // libpng aborts the test on a fault here: the fixtures are well-formed.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    platform::Bytes out;
    png_set_write_fn(png, &out, appendToBytes, flushNothing);
    png_set_compression_level(png, options.compressionLevel);
    png_set_IHDR(png, info, width, height, options.bitDepth, options.colourType,
                 options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<std::array<std::uint8_t, 4>> palette;
    // Returns a colour's index and adds the colour when it is new, so indices follow first
    // appearance: pixels A, B, A give 0, 1, 0. Alpha is part of the key, so one RGB value at two
    // alphas takes two entries.
    const auto paletteIndex = [&](const std::uint8_t* pixel) {
        const std::array<std::uint8_t, 4> colour{pixel[0], pixel[1], pixel[2], pixel[3]};
        const auto found = std::find(palette.begin(), palette.end(), colour);
        if (found != palette.end()) return static_cast<std::uint8_t>(found - palette.begin());
        palette.push_back(colour);
        return static_cast<std::uint8_t>(palette.size() - 1);
    };
    if (options.colourType == 3) {
        // Fills the palette before it is written; the row loop then just looks colours up. An
        // index past 255 would wrap in the cast, but the size check throws before one is used.
        for (std::size_t at = 0; at < pixels.size(); at += 4) paletteIndex(pixels.data() + at);
        if (palette.size() > 256) throw std::invalid_argument("more than 256 colours for a palette");
        std::vector<png_color> entries;
        std::vector<png_byte> alphas;
        for (const auto& colour : palette) {
            entries.push_back({colour[0], colour[1], colour[2]});
            alphas.push_back(colour[3]);
        }
        png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
        png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    }
    if (!options.iccProfile.empty()) {
        png_set_iCCP(png, info, "test", PNG_COMPRESSION_TYPE_BASE, options.iccProfile.data(),
                     static_cast<png_uint_32>(options.iccProfile.size()));
    }
    if (!options.exif.empty()) {
        // png_set_eXIf_1 takes a non-const pointer, hence the copy.
        auto exif = options.exif;
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), exif.data());
    }
    // Writes the header and the metadata set so far, so the palette, profile and EXIF calls must
    // stay above it.
    png_write_info(png, info);
    const int channels = options.colourType == 6 ? 4 : options.colourType == 2 ? 3 : options.colourType == 4 ? 2 : 1;
    const int sampleBytes = options.bitDepth / 8;
    platform::Bytes row(std::size_t{width} * channels * sampleBytes);
    // Gives 7 passes for Adam7 and 1 otherwise. libpng expects the full image in each pass and
    // picks the pixels it needs, so the rows are built again every time.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                const auto* pixel = pixels.data() + (std::size_t{y} * width + x) * 4;
                std::array<std::uint8_t, 4> samples{pixel[0], pixel[1], pixel[2], pixel[3]};
                if (options.colourType == 3) samples[0] = paletteIndex(pixel);
                // Grey with alpha has alpha as its second sample, where the RGBA order has green.
                if (channels == 2) samples[1] = pixel[3];
                for (int channel = 0; channel < channels; ++channel) {
                    // 16-bit samples repeat the byte, so 8-bit readers see the same level.
                    for (int part = 0; part < sampleBytes; ++part) {
                        // For 16-bit RGB, the first green byte of pixel 2 lands at (2 * 3 + 1) * 2
                        // + 0 = 14. Level 128 becomes 0x8080 = 32896, and 32896 / 65535 equals 128
                        // / 255.
                        row[(std::size_t{x} * channels + channel) * sampleBytes + part] = samples[channel];
                    }
                }
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The order of the libjpeg calls matters: defaults, colour space, sampling factors, start,
// markers, rows. The standard error manager is used unchanged, and it ends the process on a fatal
// error.
platform::Bytes encodeAvatarJpeg(std::uint32_t width, std::uint32_t height, const platform::Bytes& pixels,
                                 const AvatarJpegOptions& options) {
    requirePixels(width, height, pixels);
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output and may move it as it grows; `buffer` and `size` are final once
    // jpeg_finish_compress has run.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = options.grey ? 1 : options.cmyk ? 4 : 3;
    info.in_color_space = options.grey ? JCS_GRAYSCALE : options.cmyk ? JCS_CMYK : JCS_RGB;
    // Picks the stored colour space from in_color_space, which must be set by now; RGB input is
    // stored as YCbCr unless changed below.
    jpeg_set_defaults(&info);
    // Setting a colour space also resets the sampling factors, so this must stay ahead of the
    // sampling loop.
    if (options.rgbComponents) jpeg_set_colorspace(&info, JCS_RGB);
    if (options.cmyk && options.ycck) jpeg_set_colorspace(&info, JCS_YCCK);
    jpeg_set_quality(&info, options.quality, TRUE);
    info.restart_in_rows = static_cast<int>(options.restartRows);
    if (options.restartMcus != 0) info.restart_interval = options.restartMcus;
    const bool lumaSampled = options.lumaSampling[0] != 0;
    // Skipped when `subsampled` is set without `lumaSampling`, which leaves libjpeg's default
    // factors. Otherwise {2, 1} gives component 0 the factors 2 × 1 and the others 1 × 1, so
    // chroma has half the horizontal resolution.
    for (int component = 0; component < info.num_components && (!options.subsampled || lumaSampled); ++component) {
        info.comp_info[component].h_samp_factor = component == 0 && lumaSampled ? options.lumaSampling[0] : 1;
        info.comp_info[component].v_samp_factor = component == 0 && lumaSampled ? options.lumaSampling[1] : 1;
    }
    std::vector<jpeg_scan_info> script;
    for (const auto& scan : options.scans) {
        jpeg_scan_info each{};
        each.comps_in_scan = static_cast<int>(scan.components.size());
        for (std::size_t index = 0; index < scan.components.size(); ++index) {
            each.component_index[index] = scan.components[index];
        }
        // Ss and Se bound the coefficients sent, within 0 to 63. Ah and Al are bit positions: a
        // first scan may have Ah 0 and Al 1, and a refining scan then adds the last bit with Ah 1
        // and Al 0.
        each.Ss = scan.start;
        each.Se = scan.end;
        each.Ah = scan.high;
        each.Al = scan.low;
        script.push_back(each);
    }
    // The default script depends on the components, so it is made after the colour space is
    // settled. Scans given without `progressive` are ignored.
    if (options.progressive && script.empty()) jpeg_simple_progression(&info);
    if (options.progressive && !script.empty()) {
        // libjpeg keeps this pointer, not a copy, so `script` must stay alive and unchanged until
        // compression has finished.
        info.scan_info = script.data();
        info.num_scans = static_cast<int>(script.size());
    }
    jpeg_start_compress(&info, TRUE);
    // Markers can be written only between jpeg_start_compress and the first scanline.
    if (!options.exif.empty()) {
        platform::Bytes app1{'E', 'x', 'i', 'f', 0, 0};
        app1.insert(app1.end(), options.exif.begin(), options.exif.end());
        jpeg_write_marker(&info, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    }
    if (!options.iccProfile.empty()) {
        jpeg_write_icc_profile(&info, options.iccProfile.data(), static_cast<unsigned>(options.iccProfile.size()));
    }
    platform::Bytes row(std::size_t{width} * info.input_components);
    while (info.next_scanline < height) {
        // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
        const std::size_t y = info.next_scanline;
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto* pixel = pixels.data() + (y * width + x) * 4;
            for (int channel = 0; channel < info.input_components; ++channel) {
                row[std::size_t{x} * info.input_components + channel] = pixel[channel];
            }
        }
        JSAMPROW rows = row.data();
        jpeg_write_scanlines(&info, &rows, 1);
    }
    jpeg_finish_compress(&info);
    // jpeg_destroy_compress does not release the memory from jpeg_mem_dest, so the bytes are
    // copied out and the buffer is freed separately.
    platform::Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

namespace {

// libjpeg hands back just the jpeg_error_mgr pointer, which jumpOutOfLibjpeg casts to this struct.
// That works because `error` is the first member, so it must stay first.
struct LibjpegFailure {
    jpeg_error_mgr error{};
    std::jmp_buf jump{};
};

// libjpeg requires that error_exit does not return. The jump goes to the setjmp in
// runLibjpegDecode, whose frame is still active during the decode.
[[noreturn]] void jumpOutOfLibjpeg(j_common_ptr common) {
    std::longjmp(reinterpret_cast<LibjpegFailure*>(common->err)->jump, 1);
}

// False when libjpeg failed; `info` and `out` outlive the jump.
bool runLibjpegDecode(jpeg_decompress_struct& info, LibjpegFailure& failure, const platform::Bytes& jpeg,
                      unsigned scaleNumerator, AvatarDecodedJpeg& out) {
    info.err = jpeg_std_error(&failure.error);
    failure.error.error_exit = jumpOutOfLibjpeg;
    // Must precede jpeg_create_decompress, since that call can already fail. After a jump, cleanup
    // is left to the caller.
    if (setjmp(failure.jump) != 0) return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    const bool ink = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // libjpeg does not convert ink files to RGB, so they come out as CMYK. Both outputs take four
    // bytes per pixel, so one buffer layout serves both.
    info.out_color_space = ink ? JCS_CMYK : JCS_EXT_RGBA;
    info.scale_num = scaleNumerator;
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    // The output size is rounded up: a width of 100 at scale 1 / 8 gives 13.
    out.width = info.output_width;
    out.height = info.output_height;
    out.pixels.resize(std::size_t{out.width} * out.height * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.pixels.data() + std::size_t{info.output_scanline} * out.width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

} // namespace

// Owns the decoder state, so it can be destroyed on success and failure alike before the exception
// is thrown.
AvatarDecodedJpeg decodeJpegWithLibjpeg(const platform::Bytes& jpeg, unsigned scaleNumerator) {
    jpeg_decompress_struct info{};
    LibjpegFailure failure;
    AvatarDecodedJpeg out;
    const bool decoded = runLibjpegDecode(info, failure, jpeg, scaleNumerator, out);
    jpeg_destroy_decompress(&info);
    if (!decoded) throw std::runtime_error("libjpeg failed");
    return out;
}

std::vector<AvatarJpegSegment> avatarJpegSegments(const platform::Bytes& jpeg) {
    std::vector<AvatarJpegSegment> segments;
    std::size_t at = 0;
    while (at + 1 < jpeg.size()) {
        if (jpeg[at] != 0xFF) throw std::invalid_argument("no marker where one belongs");
        AvatarJpegSegment segment{jpeg[at + 1], {}, {}};
        at += 2;
        if (segment.marker != 0xD8 && segment.marker != 0xD9) {
            // The length is big-endian and counts its own two bytes: 00 10 is 16, so the body is
            // the 14 bytes from at + 2 up to at + 16.
            const std::size_t length = (std::size_t{jpeg[at]} << 8) | jpeg[at + 1];
            segment.body.assign(jpeg.begin() + static_cast<std::ptrdiff_t>(at + 2),
                                jpeg.begin() + static_cast<std::ptrdiff_t>(at + length));
            at += length;
        }
        if (segment.marker == 0xDA) {
            const std::size_t begin = at;
            // FF 00 is a stuffed FF and FF D0 to FF D7 are restart markers, so both are stepped
            // over. FF D9, say, ends the data and leaves `at` on its FF for the next round.
            while (at + 1 < jpeg.size() &&
                   !(jpeg[at] == 0xFF && jpeg[at + 1] != 0x00 && (jpeg[at + 1] < 0xD0 || jpeg[at + 1] > 0xD7))) {
                ++at;
            }
            segment.entropyData.assign(jpeg.begin() + static_cast<std::ptrdiff_t>(begin),
                                       jpeg.begin() + static_cast<std::ptrdiff_t>(at));
        }
        segments.push_back(std::move(segment));
    }
    return segments;
}

// Reverses avatarJpegSegments. Lengths are computed anew, so a test may resize a body, up to 65533
// bytes for the 16-bit field.
platform::Bytes avatarJpegOfSegments(const std::vector<AvatarJpegSegment>& segments) {
    platform::Bytes jpeg;
    for (const auto& segment : segments) {
        jpeg.insert(jpeg.end(), {0xFF, segment.marker});
        if (segment.marker != 0xD8 && segment.marker != 0xD9) {
            const std::size_t length = segment.body.size() + 2;
            jpeg.insert(jpeg.end(), {static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
            jpeg.insert(jpeg.end(), segment.body.begin(), segment.body.end());
        }
        jpeg.insert(jpeg.end(), segment.entropyData.begin(), segment.entropyData.end());
    }
    return jpeg;
}

std::vector<AvatarPngChunk> avatarPngChunks(const platform::Bytes& png) {
    std::vector<AvatarPngChunk> chunks;
    // Skips the 8-byte signature; 12 is the length, type and CRC at 4 bytes each. An IHDR at 8 has
    // 13 data bytes from 16, so the next chunk starts at 8 + 12 + 13 = 33. The CRC is neither
    // checked nor kept.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = (std::size_t{png[at]} << 24) | (std::size_t{png[at + 1]} << 16) |
            (std::size_t{png[at + 2]} << 8) | png[at + 3];
        chunks.push_back({std::string(png.begin() + at + 4, png.begin() + at + 8),
                          platform::Bytes(png.begin() + at + 8, png.begin() + at + 8 + length)});
        at += 12 + length;
    }
    return chunks;
}

platform::Bytes avatarPngOfChunks(const std::vector<AvatarPngChunk>& chunks) {
    platform::Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (const auto& chunk : chunks) appendPngChunk(png, chunk.type.c_str(), chunk.data);
    return png;
}

platform::Bytes noiseAvatarPixels(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    platform::Bytes pixels(std::size_t{width} * height * 4);
    std::uint32_t state = seed;
    for (auto& byte : pixels) {
        // Wraps modulo 2^32. The top byte is taken because the low bits of such a generator repeat
        // quickly. Seed 1 gives 1015568748, hence a first byte of 60.
        state = state * 1'664'525u + 1'013'904'223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    for (std::size_t at = 3; at < pixels.size(); at += 4) pixels[at] = 255;
    return pixels;
}

// The block is an 8-byte header, a 2-byte entry count, 12 bytes per entry and a 4-byte end: 26
// bytes without the orientation, 38 with it. The value is not checked, so a test can also write
// one outside 1 to 8.
platform::Bytes exifWithOrientation(std::optional<std::uint16_t> orientation, bool bigEndian) {
    platform::Bytes tiff;
    const auto put16 = [&](std::uint32_t value) {
        if (bigEndian) {
            tiff.push_back(static_cast<std::uint8_t>(value >> 8));
            tiff.push_back(static_cast<std::uint8_t>(value));
        } else {
            tiff.push_back(static_cast<std::uint8_t>(value));
            tiff.push_back(static_cast<std::uint8_t>(value >> 8));
        }
    };
    // Orders the halves and leaves the bytes to put16: 8 becomes 00 00 00 08 in big-endian and 08
    // 00 00 00 in little-endian.
    const auto put32 = [&](std::uint32_t value) {
        if (bigEndian) {
            put16(value >> 16);
            put16(value & 0xFFFF);
        } else {
            put16(value & 0xFFFF);
            put16(value >> 16);
        }
    };
    tiff.push_back(bigEndian ? 'M' : 'I');
    tiff.push_back(bigEndian ? 'M' : 'I');
    put16(42);
    put32(8);
    put16(orientation ? 2 : 1);
    // Make before the orientation: cameras order the tags by number.
    put16(0x010F); // Make, ASCII, 4 bytes inline
    put16(2);
    put32(4);
    tiff.insert(tiff.end(), {'C', 'a', 'm', 0});
    if (orientation) {
        put16(0x0112);
        put16(3);
        put32(1);
        // A SHORT sits at the start of the four-byte value field in either byte order, so the
        // padding comes after it.
        put16(*orientation);
        put16(0);
    }
    put32(0); // no further directory
    return tiff;
}

platform::Bytes linearIccProfile(bool grey) {
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsHPROFILE profile = nullptr;
    if (grey) {
        profile = cmsCreateGrayProfile(&white, linear);
    } else {
        cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
        cmsToneCurve* curves[3] = {linear, linear, linear};
        profile = cmsCreateRGBProfile(&white, &primaries, curves);
    }
    // The profile has its own copy of the curve by now. Freeing before the null check means the
    // throw leaks nothing.
    cmsFreeToneCurve(linear);
    if (profile == nullptr) throw std::runtime_error("lcms2 made no profile");
    return savedProfile(profile);
}

platform::Bytes srgbIccProfile() { return savedProfile(cmsCreate_sRGBProfile()); }

platform::Bytes flatAvatarPixels(std::uint32_t width, std::uint32_t height, std::uint8_t red, std::uint8_t green,
                                 std::uint8_t blue, std::uint8_t alpha) {
    platform::Bytes pixels;
    pixels.reserve(std::size_t{width} * height * 4);
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i)
        pixels.insert(pixels.end(), {red, green, blue, alpha});
    return pixels;
}

} // namespace tessory::testing
