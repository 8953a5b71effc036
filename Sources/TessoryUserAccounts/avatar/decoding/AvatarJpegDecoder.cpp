// libjpeg reports errors by longjmp to the frame that called setjmp. Every
// object that outlives a jump lives in the session the caller owns, so no
// destructor is skipped and no local changed after setjmp is read after it.

#include "TessoryUserAccounts/avatar/ProfileAvatar.hpp"
#include "TessoryUserAccounts/avatar/decoding/AvatarImageDecoders.hpp"
#include "TessoryUserAccounts/avatar/decoding/AvatarProgressiveDcDecoder.hpp"

#include <cstdio> // jpeglib.h needs FILE
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <optional>
#include <vector>

namespace tessory::useraccounts::avatar {
namespace {

using Case = ProfileAvatarNormalizationErrorCase;

// libjpeg holds a progressive file whole as coefficients: 4096 × 4096 takes
// 48 MiB with 4:2:0 chroma and 96 MiB without subsampling. A file decoded at
// 1/8 (for a 128-pixel avatar, any of 1024 pixels or more on its longer side)
// goes to our DC decoder instead, so libjpeg holds at most a 1023 × 1023
// file's (8 MiB with four ink channels). Beyond this the decode fails rather
// than growing further.
constexpr long kJpegMemoryLimit = 100L * 1024 * 1024;
// Each scan of a progressive file passes over the whole coefficient image; a
// small file of many tiny scans would take minutes. Real files have ~10.
constexpr int kJpegLargestScanCount = 100;

struct JpegSession {
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    bool created = false;
    bool headerRead = false;
    // Set once the pixels are decoded: a warning then means damaged data.
    bool warningsFail = false;
    AvatarImageHeader header;
    // Set when the file goes to the DC decoder rather than libjpeg.
    std::optional<AvatarJpegColourSpace> dcOnlySpace;
    std::vector<std::uint8_t> row;

    JpegSession() = default;
    JpegSession(const JpegSession&) = delete;
    JpegSession& operator=(const JpegSession&) = delete;
    ~JpegSession() {
        if (created) jpeg_destroy_decompress(&info);
    }
};

JpegSession& sessionOf(j_common_ptr common) { return *static_cast<JpegSession*>(common->client_data); }

[[noreturn]] void failJpeg(j_common_ptr common) { std::longjmp(sessionOf(common).jump, 1); }

void noteJpegMessage(j_common_ptr common, int level) {
    if (level < 0 && sessionOf(common).warningsFail) std::longjmp(sessionOf(common).jump, 1);
}

void ignoreJpegOutput(j_common_ptr) {}

void limitJpegScans(j_common_ptr common) {
    const auto* info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->input_scan_number > kJpegLargestScanCount) std::longjmp(sessionOf(common).jump, 1);
}

// The smallest libjpeg scale n / 8 whose longer edge keeps `wanted` pixels.
unsigned jpegScaleNumerator(std::uint32_t longerEdge, std::uint32_t wanted) {
    for (unsigned numerator = 1; numerator < 8; ++numerator) {
        if (std::uint64_t{longerEdge} * numerator >= std::uint64_t{wanted} * 8) return numerator;
    }
    return 8;
}

// The colour space of a file our DC decoder takes at 1/8 scale: progressive,
// Huffman-coded, 8-bit samples, in a space it converts as libjpeg would.
std::optional<AvatarJpegColourSpace> dcOnlySpaceOf(const jpeg_decompress_struct& info, unsigned numerator) {
    if (numerator != 1 || !info.progressive_mode || info.arith_code || info.data_precision != 8) return std::nullopt;
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE: return AvatarJpegColourSpace::grey;
    case JCS_YCbCr: return AvatarJpegColourSpace::yCbCr;
    case JCS_RGB: return AvatarJpegColourSpace::rgb;
    case JCS_CMYK: return AvatarJpegColourSpace::cmyk;
    case JCS_YCCK: return AvatarJpegColourSpace::ycck;
    default: return std::nullopt;
    }
}

// False when libjpeg failed; the session says at which stage. True with
// `dcOnlySpace` set when the header was read and the pixels are left to the
// DC decoder.
bool runJpegDecode(JpegSession& session, platform::ByteView data, AvatarRowSink& sink) {
    session.info.err = jpeg_std_error(&session.error);
    session.error.error_exit = failJpeg;
    session.error.emit_message = noteJpegMessage;
    session.error.output_message = ignoreJpegOutput;
    if (setjmp(session.jump) != 0) return false;
    jpeg_create_decompress(&session.info);
    session.created = true;
    session.info.client_data = &session;
    session.info.mem->max_memory_to_use = kJpegMemoryLimit;
    session.progress.progress_monitor = limitJpegScans;
    session.info.progress = &session.progress;
    jpeg_mem_src(&session.info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_save_markers(&session.info, JPEG_APP0 + 2, 0xFFFF);
    if (jpeg_read_header(&session.info, TRUE) != JPEG_HEADER_OK) return false;
    session.headerRead = true;

    auto& header = session.header;
    header.width = session.info.image_width;
    header.height = session.info.image_height;
    const auto space = session.info.jpeg_color_space;
    header.greyscale = space == JCS_GRAYSCALE;
    const bool inkSamples = space == JCS_CMYK || space == JCS_YCCK;
    if (inkSamples)
        header.layout = session.info.saw_Adobe_marker ? AvatarSampleLayout::invertedCmyk : AvatarSampleLayout::cmyk;
    JOCTET* profile = nullptr;
    unsigned int profileLength = 0;
    if (jpeg_read_icc_profile(&session.info, &profile, &profileLength) && profile != nullptr) {
        header.iccProfile.assign(profile, profile + profileLength);
        std::free(profile);
    }
    const auto wanted = sink.begin(header);

    session.info.out_color_space = inkSamples ? JCS_CMYK : JCS_EXT_RGBA;
    session.info.scale_num = jpegScaleNumerator(std::max(header.width, header.height), wanted);
    session.info.scale_denom = 8;
    session.dcOnlySpace = dcOnlySpaceOf(session.info, session.info.scale_num);
    if (session.dcOnlySpace) return true;
    session.warningsFail = true;
    if (!jpeg_start_decompress(&session.info)) return false;
    if (session.info.output_components != 4) return false;
    const auto width = session.info.output_width;
    const auto height = session.info.output_height;
    sink.start(width, height);
    session.row.resize(std::size_t{width} * 4);
    while (session.info.output_scanline < height) {
        JSAMPROW row = session.row.data();
        if (jpeg_read_scanlines(&session.info, &row, 1) != 1) return false;
        sink.row(session.row.data());
    }
    return jpeg_finish_decompress(&session.info) != 0;
}

} // namespace

void decodeJpegAvatar(platform::ByteView jpeg, AvatarRowSink& sink) {
    std::optional<AvatarJpegColourSpace> dcOnlySpace;
    {
        JpegSession session;
        if (!runJpegDecode(session, jpeg, sink)) {
            throw ProfileAvatarNormalizationError(session.headerRead ? Case::decodeFailed : Case::invalidContainer);
        }
        dcOnlySpace = session.dcOnlySpace;
    } // libjpeg's memory is given back before the DC decoder takes its own
    if (dcOnlySpace) decodeProgressiveJpegAtEighth(jpeg, *dcOnlySpace, sink);
}

} // namespace tessory::useraccounts::avatar
