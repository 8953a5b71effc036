#pragma once
// Our own decoder for the one JPEG case where libjpeg does far more work than
// an avatar needs: a progressive Huffman file of 8-bit samples decoded at 1/8
// scale. There each block gives one output pixel, its DC coefficient alone, so
// only the DC scans are entropy-decoded and the AC scans' data is passed over
// to the next marker. libjpeg would keep all 64 coefficients of every block for
// the whole image (96 MiB at 4096 × 4096 without chroma subsampling) and
// decode every scan; this keeps one 16-bit value per block and component
// (1.5 MiB there).
//
// Output: ceil(width / 8) × ceil(height / 8) rows of 4 bytes a pixel, as
// libjpeg's 1/8 output would be: RGBA (alpha 255) from grey, YCbCr (libjpeg's
// fixed-point formula and rounding) and RGB files; C, M, Y, K as stored from
// CMYK and YCCK files. For a component at full sampling the samples equal
// libjpeg's exactly; a subsampled component's value is repeated over the
// pixels it covers (libjpeg decodes such a component at a larger scale, so it
// differs a little; the avatar resampler averages afterwards).
//
// Checks, each a decodeFailed: every marker and length against what remains,
// one progressive frame of 8-bit samples, every scan against the frame and the
// progression so far (components in the frame, tables defined and valid,
// spectral and bit ranges, DC before AC, a refinement only after a first scan
// with the matching bit position, at most 100 scans), every Huffman code and DC
// value of the DC scans, restart markers in sequence and in number, no data
// between a scan's end and its marker, end of image at the end, a DC scan for
// every component. Not checked: the entropy-coded data of AC scans, which is
// never decoded, so an AC scan damaged inside sound markers (cut short and
// mended with an end-of-image marker, say) decodes without error.
//
// Nothing is kept between calls; any thread.

#include "TessoryUserAccounts/avatar/decoding/AvatarImageDecoders.hpp"

#include "TessoryPlatform/base/Bytes.hpp"

namespace tessory::useraccounts::avatar {

// The stored colour space, as libjpeg's header reading interpreted it (JFIF and
// Adobe markers, component identifiers).
enum class AvatarJpegColourSpace {
    grey,
    yCbCr,
    rgb, // stored R, G, B (Adobe transform 0)
    cmyk,
    ycck, // C, M, Y turned into Y, Cb, Cr (Adobe transform 2), K as stored
};

// Requires: sink.begin was called with the file's header. Decodes the whole
// file, then calls sink.start and sink.row for every output row. Throws
// ProfileAvatarNormalizationError(decodeFailed) for a fault of the data (a
// frame of another kind or another component count than `space` included) or
// when the DC values would take more than 100 MiB; whatever the sink throws
// passes through.
void decodeProgressiveJpegAtEighth(platform::ByteView jpeg, AvatarJpegColourSpace space, AvatarRowSink& sink);

} // namespace tessory::useraccounts::avatar
