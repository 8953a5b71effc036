// libpng reports errors by longjmp to the frame that called setjmp. Every
// object that outlives a jump lives in the session the caller owns, so no
// destructor is skipped and no local changed after setjmp is read after it.

#include "TessoryUserAccounts/avatar/ProfileAvatar.hpp"
#include "TessoryUserAccounts/avatar/decoding/AvatarImageDecoders.hpp"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace tessory::useraccounts::avatar {
namespace {

using Case = ProfileAvatarNormalizationErrorCase;

// The normaliser refuses larger sources before decoding; libpng refuses them again.
constexpr std::uint32_t kPngLargestEdge = 4096;

// libpng holds this object's address as its error pointer and as its read pointer, and the
// destructor frees the libpng structs, so the session must stay in one place: a copy would free
// them twice.
struct PngSession {
    platform::ByteView data;
    std::size_t readAt = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    bool headerRead = false;
    AvatarImageHeader header;
    std::vector<std::uint8_t> rows;

    PngSession() = default;
    PngSession(const PngSession&) = delete;
    PngSession& operator=(const PngSession&) = delete;
    // Runs on each way out: a normal return, a failure that came by longjmp, and an exception
    // thrown by the sink. The info struct is passed only if it was created.
    ~PngSession() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

void readPngBytes(png_structp png, png_bytep into, png_size_t length) {
    auto& session = *static_cast<PngSession*>(png_get_io_ptr(png));
    // readAt never exceeds the size, so the subtraction cannot wrap as readAt + length could. With
    // 100 bytes and readAt at 90, a request for 20 is more than the 10 left, and png_error does
    // not return.
    if (length > session.data.size() - session.readAt) png_error(png, "truncated");
    std::memcpy(into, session.data.data() + session.readAt, length);
    session.readAt += length;
}

// libpng requires that its error handler never returns; the jump lands at the setjmp in
// runPngDecode and the message is dropped.
void failPng(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignorePngWarning(png_structp, png_const_charp) {}

// False when libpng failed; the session says at which stage.
bool runPngDecode(PngSession& session, AvatarRowSink& sink) {
    // No jump target is set yet, so the two creation steps report failure by a null result.
    session.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &session, failPng, ignorePngWarning);
    if (session.png == nullptr) return false;
    session.info = png_create_info_struct(session.png);
    if (session.info == nullptr) return false;
    // Errors in the libpng calls below come back here. The sink is called from this function and
    // not from a libpng callback, so its exceptions cross no libpng frame.
    if (setjmp(png_jmpbuf(session.png)) != 0) return false;
    png_structp png = session.png;
    png_infop info = session.info;
    png_set_read_fn(png, &session, readPngBytes);
    // Must precede png_read_info, which then fails on an image 4097 pixels wide while headerRead
    // is still false: the caller reports invalidContainer.
    png_set_user_limits(png, kPngLargestEdge, kPngLargestEdge);
    png_read_info(png, info);
    session.headerRead = true;

    const auto colourType = png_get_color_type(png, info);
    const auto bitDepth = png_get_bit_depth(png, info);
    session.header.width = png_get_image_width(png, info);
    session.header.height = png_get_image_height(png, info);
    // The palette colour type carries the colour bit too, so a palette image counts as coloured
    // even if its entries are all grey.
    session.header.greyscale = (colourType & PNG_COLOR_MASK_COLOR) == 0;
    if (png_get_valid(png, info, PNG_INFO_iCCP) != 0) {
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 length = 0;
        if (png_get_iCCP(png, info, &name, &compression, &profile, &length) != 0 && profile != nullptr) {
            // The profile still belongs to libpng's info struct, so it is copied and not freed
            // here.
            session.header.iccProfile.assign(profile, profile + length);
        }
    }
    // The returned edge is ignored, as PNG rows are delivered at full size.
    sink.begin(session.header);

    // These requests bring each colour type to 8-bit R, G, B, A. A 2-bit grey image without
    // transparency is widened to 8 bits, copied to three channels and given alpha 255.
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (session.header.greyscale && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (transparency) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_scale_16(png);
    if (session.header.greyscale) png_set_gray_to_rgb(png);
    if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 && !transparency) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t width = session.header.width;
    const std::size_t height = session.header.height;
    // The row buffers below are sized by width × 4, so any other row length must stop here, before
    // a row is written.
    if (png_get_rowbytes(png, info) != width * 4) png_error(png, "unexpected row form");

    sink.start(session.header.width, session.header.height);
    if (passes == 1) {
        session.rows.resize(width * 4);
        for (std::size_t y = 0; y < height; ++y) {
            png_read_row(png, session.rows.data(), nullptr);
            sink.row(session.rows.data());
        }
    } else {
        // Each pass fills in pixels of rows already read, so the image is
        // kept whole: at most 4096 × 4096 × 4 bytes.
        session.rows.resize(width * 4 * height);
        // Every pass writes into the same rows, so the sink gets nothing until the last pass is
        // done.
        for (int pass = 0; pass < passes; ++pass) {
            for (std::size_t y = 0; y < height; ++y) png_read_row(png, session.rows.data() + y * width * 4, nullptr);
        }
        for (std::size_t y = 0; y < height; ++y) sink.row(session.rows.data() + y * width * 4);
    }
    // The chunks after the pixels are read too, so damage there can still fail the decode after
    // the sink has received its last row.
    png_read_end(png, nullptr);
    return true;
}

} // namespace

void decodePngAvatar(platform::ByteView png, AvatarRowSink& sink) {
    PngSession session;
    session.data = png;
    if (!runPngDecode(session, sink)) {
        throw ProfileAvatarNormalizationError(session.headerRead ? Case::decodeFailed : Case::invalidContainer);
    }
}

} // namespace tessory::useraccounts::avatar
