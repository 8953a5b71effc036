// The rules on tables, scans and the progression follow libjpeg's, so a file
// libjpeg decodes without a warning decodes here, and the header libjpeg read
// describes the same frame this walk reads.

#include "TessoryUserAccounts/avatar/decoding/AvatarProgressiveDcDecoder.hpp"

#include "TessoryUserAccounts/avatar/ProfileAvatar.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace tessory::useraccounts::avatar {
namespace {

// One error serves all failures here, since libjpeg has already read the header when this decoder
// is chosen.
[[noreturn]] void refuseDcDecode() {
    throw ProfileAvatarNormalizationError(ProfileAvatarNormalizationErrorCase::decodeFailed);
}

// As many as the libjpeg path allows, for the same reason: each scan is a pass
// over the file, and a small file of many tiny scans would take long.
constexpr int kLargestScanCount = 100;
// The libjpeg path's memory limit; at 4096 × 4096 the DC values take 2 MiB.
constexpr std::size_t kLargestDcBytes = 100u * 1024 * 1024;
// libjpeg's limits: blocks in an interleaved MCU, the point transform.
constexpr int kLargestBlocksInMcu = 10;
constexpr int kLargestPointTransform = 13;
// Quantised DC values of 8-bit samples lie within ±1024; a category above 11
// or a value outside 12 bits is damage.
constexpr int kLargestDcCategory = 11;
// The range of a signed 12-bit number, checked after the point transform is applied, so an
// accepted value also fits the 16-bit storage.
constexpr int kSmallestDcValue = -2048;
constexpr int kLargestDcValue = 2047;

// Marker codes, that is, the byte after the FF.
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kProgressiveFrame = 0xC2;
constexpr std::uint8_t kHuffmanTables = 0xC4;
constexpr std::uint8_t kQuantisationTables = 0xDB;
constexpr std::uint8_t kRestartInterval = 0xDD;
constexpr std::uint8_t kStartOfScan = 0xDA;
// Restart codes run from D0 to D7 and then start again.
constexpr std::uint8_t kFirstRestart = 0xD0;
constexpr std::uint8_t kComment = 0xFE;

// Fails instead of wrapping, so a size computed from the file cannot come out smaller than what is
// later indexed. The test for zero keeps the division defined.
std::size_t checkedProduct(std::size_t left, std::size_t right) {
    if (left != 0 && right > std::numeric_limits<std::size_t>::max() / left) refuseDcDecode();
    return left * right;
}

// A width of 1001 over 8 gives (1001 + 7) / 8 = 126. The 64-bit arguments leave room for sizes
// multiplied by sampling factors; the divisor must not be 0.
std::uint32_t divideRoundingUp(std::uint64_t value, std::uint64_t divisor) {
    return static_cast<std::uint32_t>((value + divisor - 1) / divisor);
}

// A table as the file gives it, kept until a scan needs it; the codes are worked out then. Entry 0
// of the counts stays unused so that the index is the code length.
struct HuffmanDefinition {
    bool defined = false;
    std::array<std::uint8_t, 17> counts{}; // codes of each length 1 … 16
    std::array<std::uint8_t, 256> symbols{};
};

// Canonical decoding: the codes of one length follow on from the shorter ones.
struct HuffmanDecoder {
    std::array<std::int32_t, 17> largestCode{}; // -1 where no code has the length
    std::array<std::int32_t, 17> symbolOffset{}; // symbol index minus code
    std::array<std::uint8_t, 256> symbols{};
};

// libjpeg's checks: at most 256 symbols (the table reader saw to it), no
// all-ones code of any length, and a DC table's symbols at most 15.
HuffmanDecoder buildHuffmanDecoder(const HuffmanDefinition& definition, bool dc) {
    // A scan may name a slot that no table segment has filled.
    if (!definition.defined) refuseDcDecode();
    HuffmanDecoder decoder;
    decoder.symbols = definition.symbols;
    std::int32_t code = 0;
    std::int32_t index = 0;
    // With no code of length 1, two of length 2 and one of length 3, the codes are 00, 01 and 100.
    // At length 3 the code starts at 4 and the index at 2, so symbolOffset is -2 and largestCode
    // is 4: bits 100 give symbol 4 - 2 = 2.
    for (int length = 1; length <= 16; ++length) {
        const std::int32_t count = definition.counts[length];
        decoder.symbolOffset[length] = index - code;
        decoder.largestCode[length] = count == 0 ? -1 : code + count - 1;
        code += count;
        index += count;
        // Here code is one past the last code of this length. Two codes of length 1 make it 2,
        // which reaches 1 << 1: the all-ones code was taken, or there are more codes than the
        // length can hold.
        if (code >= (std::int32_t{1} << length)) refuseDcDecode();
        code <<= 1;
    }
    if (dc) {
        for (std::int32_t symbol = 0; symbol < index; ++symbol) {
            if (decoder.symbols[static_cast<std::size_t>(symbol)] > 15) refuseDcDecode();
        }
    }
    return decoder;
}

// The bits of one restart interval of a scan's entropy-coded data, read a byte
// at a time, so that dropping the bits left in the current byte leaves the
// position at the next unread byte. A stuffed FF 00 reads as FF; bits wanted
// past a marker or the end of the data mean the data was cut short.
class EntropyBits {
public:
    EntropyBits(platform::ByteView data, std::size_t at) : data_(data), at_(at) {}

    // Bits come from the top of each byte down. A new byte is read only when a bit of it is
    // wanted, so the reader never runs ahead into the marker after the data.
    unsigned bit() {
        if (count_ == 0) fill();
        --count_;
        return (buffer_ >> count_) & 1u;
    }

    // The first bit read becomes the highest; a count of 0 reads nothing and gives 0.
    std::int32_t bits(int count) {
        std::int32_t value = 0;
        for (int index = 0; index < count; ++index) value = (value << 1) | static_cast<std::int32_t>(bit());
        return value;
    }

    // The code grows by one bit until it is no larger than the largest code of its length.
    // Canonical order makes that one comparison enough: a code with a shorter code as its prefix
    // would have matched earlier. Lengths without codes hold -1, which no code is below.
    std::uint8_t decode(const HuffmanDecoder& decoder) {
        std::int32_t code = static_cast<std::int32_t>(bit());
        for (int length = 1; length <= 16; ++length) {
            if (code <= decoder.largestCode[length]) {
                return decoder.symbols[static_cast<std::size_t>(decoder.symbolOffset[length] + code)];
            }
            code = (code << 1) | static_cast<std::int32_t>(bit());
        }
        refuseDcDecode(); // a code that stands for no symbol
    }

    // Drops the padding bits of the current byte: the position of the next byte.
    std::size_t finishInterval() {
        count_ = 0;
        return at_;
    }

private:
    void fill() {
        if (at_ >= data_.size()) refuseDcDecode();
        const std::uint8_t byte = data_[at_];
        if (byte == 0xFF) {
            // FF bytes may be repeated before the byte that decides: 00 makes the run one data
            // byte FF, anything else is a marker and ends the data. The position is left on the
            // marker then, as the decode is refused.
            std::size_t next = at_ + 1;
            while (next < data_.size() && data_[next] == 0xFF) ++next;
            if (next >= data_.size() || data_[next] != 0x00) refuseDcDecode();
            at_ = next + 1;
        } else {
            ++at_;
        }
        buffer_ = byte;
        count_ = 8;
    }

    platform::ByteView data_;
    std::size_t at_;
    std::uint32_t buffer_ = 0;
    int count_ = 0;
};

// One colour component of the frame: its layout, fixed by readFrame, and its decoding state, which
// the scans advance. Only one DC value a block is kept, since at 1/8 scale a block becomes one
// sample.
struct FrameComponent {
    std::uint8_t identifier = 0;
    std::uint32_t horizontal = 1; // sampling factors
    std::uint32_t vertical = 1;
    std::uint8_t quantisationTable = 0;
    std::uint32_t widthInBlocks = 0; // the blocks that hold image samples
    std::uint32_t heightInBlocks = 0;
    // Rows in dc are this far apart, not widthInBlocks apart; mixing the two would shift each row
    // after the first.
    std::uint32_t stride = 0; // blocks a row, padding blocks of the last MCU included
    std::vector<std::int16_t> dc;
    bool quantisationLatched = false;
    std::int32_t dcQuantiser = 0;
    // The point transform of each coefficient's last scan, -1 before its first.
    std::array<std::int8_t, 64> bitPosition{};
};

// A component as one scan uses it. The pointer leads into the decoder's components_, which is not
// resized after the frame is read.
struct ScanComponent {
    FrameComponent* component;
    std::uint8_t dcTable;
    std::uint8_t acTable;
};

// Walks the file once, marker by marker, gathering each component's DC values, then turns them
// into pixels. decode() must finish before emitRows() is called: the latter reads sizes,
// quantisers and values without checking them again. The position at_ is shared by the segment and
// scan readers, each of which leaves it where the next one starts.
class ProgressiveDcDecoder {
public:
    ProgressiveDcDecoder(platform::ByteView data, AvatarJpegColourSpace space) : data_(data), space_(space) {}

    void decode() {
        if (data_.size() < 2 || data_[0] != 0xFF || data_[1] != kStartOfImage) refuseDcDecode();
        at_ = 2;
        for (;;) {
            const std::uint8_t marker = nextMarker();
            // The end marker has no length field, so it must be handled before segmentBody reads
            // one.
            if (marker == kEndOfImage) break;
            const auto body = segmentBody();
            if (marker == kProgressiveFrame) {
                readFrame(body);
            } else if (marker == kHuffmanTables) {
                readHuffmanTables(body);
            } else if (marker == kQuantisationTables) {
                readQuantisationTables(body);
            } else if (marker == kRestartInterval) {
                if (body.size() != 2) refuseDcDecode();
                // Holds for the scans that follow until another such segment changes it; 0 turns
                // restarts off.
                restartInterval_ = (std::uint32_t{body[0]} << 8) | body[1];
            } else if (marker == kStartOfScan) {
                readScan(body);
            } else if (!((marker >= 0xE0 && marker <= 0xEF) || marker == kComment)) {
                // Another frame, a line count, arithmetic conditioning, a
                // restart outside a scan, or nothing this decoder knows.
                refuseDcDecode();
            }
        }
        // The end marker must be the last thing in the data: bytes after it are refused, as is a
        // file without a frame or a scan.
        if (at_ != data_.size() || components_.empty() || scanCount_ == 0) refuseDcDecode();
        for (const auto& component : components_) {
            // A component no DC scan has reached still has -1 here. Its values would be all zero
            // and its quantiser unset, so the picture would be wrong without any error.
            if (component.bitPosition[0] < 0) refuseDcDecode();
        }
    }

    void emitRows(AvatarRowSink& sink) const {
        const std::uint32_t width = divideRoundingUp(width_, 8);
        const std::uint32_t height = divideRoundingUp(height_, 8);
        // Which block of each component covers each output column.
        std::vector<std::vector<std::uint32_t>> columns(components_.size());
        // Components with fewer samples are repeated, not smoothed. With a horizontal factor of 1
        // against a largest of 2, columns 0 to 4 take blocks 0, 0, 1, 1, 2. The mapping is the
        // same for each row, so it is computed once.
        for (std::size_t index = 0; index < components_.size(); ++index) {
            columns[index].resize(width);
            for (std::uint32_t x = 0; x < width; ++x) {
                columns[index][x] =
                    static_cast<std::uint32_t>(std::uint64_t{x} * components_[index].horizontal / largestHorizontal_);
            }
        }
        sink.start(width, height);
        std::vector<std::uint8_t> row(checkedProduct(width, 4));
        std::array<const std::int16_t*, 4> blockRows{};
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::size_t index = 0; index < components_.size(); ++index) {
                const auto& component = components_[index];
                // The same repetition downwards: with a vertical factor of 1 against 2, output
                // rows 6 and 7 both read block row 3.
                const std::size_t blockRow = std::uint64_t{y} * component.vertical / largestVertical_;
                blockRows[index] = component.dc.data() + blockRow * component.stride;
            }
            for (std::uint32_t x = 0; x < width; ++x) {
                std::array<int, 4> samples{};
                for (std::size_t index = 0; index < components_.size(); ++index) {
                    samples[index] = sampleOf(blockRows[index][columns[index][x]], components_[index].dcQuantiser);
                }
                writePixel(samples, row.data() + std::size_t{x} * 4);
            }
            sink.row(row.data());
        }
    }

private:
    // libjpeg's 1 × 1 inverse DCT: the dequantised DC over 8, rounded, level-shifted.
    static int sampleOf(std::int16_t value, std::int32_t quantiser) {
        // A value of 10 with quantiser 16 gives (160 + 4) >> 3 = 20, so the sample is 148. The
        // shift rounds down for negative numbers too: -3 × 5 gives -11 >> 3 = -2 and a sample of
        // 126. The largest product, 2048 × 65535, fits 32 bits.
        return std::clamp(((std::int32_t{value} * quantiser + 4) >> 3) + 128, 0, 255);
    }

    // libjpeg's YCbCr to RGB in 16-bit fixed point, rounded as it rounds.
    static std::array<int, 3> rgbOfYCbCr(int luma, int blue, int red) {
        constexpr std::int32_t kHalf = std::int32_t{1} << 15;
        constexpr std::int32_t kRedFromRed = 91'881; // 1.40200 × 2^16, rounded
        constexpr std::int32_t kBlueFromBlue = 116'130; // 1.77200
        constexpr std::int32_t kGreenFromRed = 46'802; // 0.71414
        constexpr std::int32_t kGreenFromBlue = 22'554; // 0.34414
        const std::int32_t cb = blue - 128;
        const std::int32_t cr = red - 128;
        const int r = luma + ((kRedFromRed * cr + kHalf) >> 16);
        // Both green terms are summed before the shift, so they are rounded once; rounding them
        // apart could differ by one. For luma 128, blue 128 and red 228, cr is 100 and the result
        // before clamping is 268, 57, 128; red becomes 255.
        const int g = luma + ((-kGreenFromBlue * cb + kHalf - kGreenFromRed * cr) >> 16);
        const int b = luma + ((kBlueFromBlue * cb + kHalf) >> 16);
        return {std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255)};
    }

    void writePixel(const std::array<int, 4>& samples, std::uint8_t* pixel) const {
        std::array<int, 4> out{};
        switch (space_) {
        case AvatarJpegColourSpace::grey: out = {samples[0], samples[0], samples[0], 255}; break;
        case AvatarJpegColourSpace::yCbCr: {
            const auto rgb = rgbOfYCbCr(samples[0], samples[1], samples[2]);
            out = {rgb[0], rgb[1], rgb[2], 255};
            break;
        }
        case AvatarJpegColourSpace::rgb: out = {samples[0], samples[1], samples[2], 255}; break;
        // Ink samples pass as stored. Whether 0 or 255 means no ink was told to the sink in the
        // header's layout, so nothing is inverted here.
        case AvatarJpegColourSpace::cmyk: out = samples; break;
        case AvatarJpegColourSpace::ycck: {
            const auto rgb = rgbOfYCbCr(samples[0], samples[1], samples[2]);
            // The converted triple is complemented to give C, M and Y, while K is carried
            // unchanged.
            out = {255 - rgb[0], 255 - rgb[1], 255 - rgb[2], samples[3]};
            break;
        }
        }
        for (std::size_t channel = 0; channel < 4; ++channel) pixel[channel] = static_cast<std::uint8_t>(out[channel]);
    }

    // readFrame compares this with the frame's own count, so writePixel finds a sample for each
    // channel that its colour space reads.
    std::size_t componentCountOfSpace() const {
        switch (space_) {
        case AvatarJpegColourSpace::grey: return 1;
        case AvatarJpegColourSpace::yCbCr:
        case AvatarJpegColourSpace::rgb: return 3;
        case AvatarJpegColourSpace::cmyk:
        case AvatarJpegColourSpace::ycck: return 4;
        }
        return 0;
    }

    // At a marker's FF (fill bytes FF may come first): its code, the position past it.
    std::uint8_t nextMarker() {
        // Segments must follow each other directly: a stray byte between them is refused, not
        // skipped.
        if (at_ >= data_.size() || data_[at_] != 0xFF) refuseDcDecode();
        while (at_ < data_.size() && data_[at_] == 0xFF) ++at_;
        if (at_ >= data_.size()) refuseDcDecode();
        return data_[at_++];
    }

    platform::ByteView segmentBody() {
        if (data_.size() - at_ < 2) refuseDcDecode();
        // The length counts its own two bytes. A length of 4 gives a body of 2 bytes and moves the
        // position by 4; for a scan header that is the first byte of its entropy-coded data.
        const std::size_t length = (std::size_t{data_[at_]} << 8) | data_[at_ + 1];
        if (length < 2 || length > data_.size() - at_) refuseDcDecode();
        const auto body = data_.subspan(at_ + 2, length - 2);
        at_ += length;
        return body;
    }

    void readFrame(platform::ByteView body) {
        // A second frame is refused: it would resize components_ and discard the values already
        // decoded. The first byte is the sample precision, which must be 8 bits.
        if (!components_.empty() || body.size() < 6 || body[0] != 8) refuseDcDecode();
        height_ = (std::uint32_t{body[1]} << 8) | body[2];
        width_ = (std::uint32_t{body[3]} << 8) | body[4];
        // The body must be exactly 6 bytes plus 3 for each component, 15 for three of them, so the
        // field reads below stay inside it.
        const std::size_t count = body[5];
        // A height of 0 would be given by a line-count marker, which is refused.
        if (height_ == 0 || width_ == 0 || count != componentCountOfSpace() || body.size() != 6 + 3 * count) {
            refuseDcDecode();
        }
        components_.resize(count);
        for (std::size_t index = 0; index < count; ++index) {
            auto& component = components_[index];
            const auto* field = body.data() + 6 + 3 * index;
            component.identifier = field[0];
            component.horizontal = field[1] >> 4;
            component.vertical = field[1] & 0x0F;
            component.quantisationTable = field[2];
            if (component.horizontal < 1 || component.horizontal > 4 || component.vertical < 1 ||
                component.vertical > 4 || component.quantisationTable > 3) {
                refuseDcDecode();
            }
            // Scans name components by identifier, so a repeated one would make the second
            // component unreachable.
            for (std::size_t before = 0; before < index; ++before) {
                if (components_[before].identifier == component.identifier) refuseDcDecode();
            }
            // The array starts out as zeros, which would mean that each coefficient is already
            // complete.
            component.bitPosition.fill(-1);
            largestHorizontal_ = std::max(largestHorizontal_, component.horizontal);
            largestVertical_ = std::max(largestVertical_, component.vertical);
        }
        // libjpeg refuses sampling factors that do not divide the largest.
        for (const auto& component : components_) {
            if (largestHorizontal_ % component.horizontal != 0 || largestVertical_ % component.vertical != 0) {
                refuseDcDecode();
            }
        }
        // For 1000 × 600 pixels with luma factors 2 × 2 and chroma 1 × 1, an MCU covers 16 × 16
        // pixels, giving 63 × 38 MCUs. Luma has 125 × 75 blocks with image samples but stores 126
        // × 76, since an interleaved scan also codes the padding blocks of the last MCUs.
        mcusWide_ = divideRoundingUp(width_, std::uint64_t{largestHorizontal_} * 8);
        mcusHigh_ = divideRoundingUp(height_, std::uint64_t{largestVertical_} * 8);
        // The sizes of all components are added up before any of them is allocated. The total
        // never passes the limit, so the subtraction in the check cannot wrap.
        std::size_t totalBytes = 0;
        for (auto& component : components_) {
            component.widthInBlocks =
                divideRoundingUp(std::uint64_t{width_} * component.horizontal, std::uint64_t{largestHorizontal_} * 8);
            component.heightInBlocks =
                divideRoundingUp(std::uint64_t{height_} * component.vertical, std::uint64_t{largestVertical_} * 8);
            component.stride = static_cast<std::uint32_t>(checkedProduct(mcusWide_, component.horizontal));
            const std::size_t rows = checkedProduct(mcusHigh_, component.vertical);
            const std::size_t bytes = checkedProduct(checkedProduct(component.stride, rows), sizeof(std::int16_t));
            if (bytes > kLargestDcBytes - totalBytes) refuseDcDecode();
            totalBytes += bytes;
        }
        for (auto& component : components_) {
            // Zeros are needed for blocks that no scan writes, such as the padding blocks when a
            // component is coded in a scan of its own.
            component.dc.assign(std::size_t{component.stride} * mcusHigh_ * component.vertical, 0);
        }
    }

    void readHuffmanTables(platform::ByteView body) {
        std::size_t at = 0;
        // One segment may hold several tables. Each replaces what its slot held, for later scans
        // only, because decoders are built when a scan starts.
        while (at < body.size()) {
            // One byte for kind and slot, then 16 counts.
            if (body.size() - at < 17) refuseDcDecode();
            const std::uint8_t kind = body[at] >> 4;
            const std::uint8_t slot = body[at] & 0x0F;
            if (kind > 1 || slot > 3) refuseDcDecode();
            HuffmanDefinition definition;
            definition.defined = true;
            std::size_t count = 0;
            for (std::size_t length = 1; length <= 16; ++length) {
                definition.counts[length] = body[at + length];
                count += body[at + length];
            }
            at += 17;
            // The first check keeps the copy within the 256 symbols of the definition, the second
            // within the segment.
            if (count > 256 || count > body.size() - at) refuseDcDecode();
            std::copy_n(body.data() + at, count, definition.symbols.begin());
            at += count;
            (kind == 0 ? dcTables_ : acTables_)[slot] = definition;
        }
    }

    void readQuantisationTables(platform::ByteView body) {
        std::size_t at = 0;
        while (at < body.size()) {
            const std::uint8_t precision = body[at] >> 4;
            const std::uint8_t slot = body[at] & 0x0F;
            ++at;
            const std::size_t bytes = precision == 0 ? 64 : 128;
            if (precision > 1 || slot > 3 || body.size() - at < bytes) refuseDcDecode();
            // The first entry of a table belongs to the DC coefficient, and the other 63 are
            // passed over. With 16-bit precision the entry is two bytes, the high one first: 01 10
            // reads as 272.
            quantisers_[slot] = precision == 0 ? body[at] : (std::int32_t{body[at]} << 8) | body[at + 1];
            at += bytes;
        }
    }

    void readScan(platform::ByteView body) {
        // The scan is counted before it is read, so the 101st is refused at its header. Without a
        // frame there is nothing to decode into.
        if (components_.empty() || ++scanCount_ > kLargestScanCount) refuseDcDecode();
        if (body.empty()) refuseDcDecode();
        const std::size_t count = body[0];
        // One count byte, two bytes for each component and three for the band and bit positions.
        if (count < 1 || count > 4 || body.size() != 1 + 2 * count + 3) refuseDcDecode();
        std::vector<ScanComponent> scan;
        for (std::size_t index = 0; index < count; ++index) {
            const std::uint8_t identifier = body[1 + 2 * index];
            const auto found = std::find_if(components_.begin(), components_.end(),
                                            [&](const auto& component) { return component.identifier == identifier; });
            if (found == components_.end()) refuseDcDecode();
            for (const auto& before : scan) {
                // Listing a component twice would decode its blocks twice within one MCU.
                if (before.component == &*found) refuseDcDecode();
            }
            const std::uint8_t tables = body[2 + 2 * index];
            scan.push_back({&*found, static_cast<std::uint8_t>(tables >> 4), static_cast<std::uint8_t>(tables & 0x0F)});
        }
        const auto* spectral = body.data() + 1 + 2 * count;
        const int start = spectral[0];
        const int end = spectral[1];
        const int high = spectral[2] >> 4;
        const int low = spectral[2] & 0x0F;
        const bool dcBand = start == 0;
        // The band and bit positions a progressive scan may have.
        if (dcBand ? end != 0 : (start > end || end > 63 || count != 1)) refuseDcDecode();
        // A high of 0 marks a first scan, which may stop at any bit up to the limit. Otherwise the
        // scan refines by exactly one bit: 0x10 gives high 1 and low 0, which is allowed, while
        // 0x20 skips a bit and is refused.
        if ((high != 0 && low != high - 1) || low > kLargestPointTransform) refuseDcDecode();
        if (dcBand && count > 1) {
            std::uint32_t blocks = 0;
            // Factors of 2 × 2, 1 × 1 and 1 × 1 give 4 + 1 + 1 = 6 blocks. The limit holds for
            // interleaved scans only, as a scan of one component has one block in each MCU.
            for (const auto& each : scan) blocks += each.component->horizontal * each.component->vertical;
            if (blocks > kLargestBlocksInMcu) refuseDcDecode();
        }
        for (const auto& each : scan) {
            auto& component = *each.component;
            // The table in force when the component first appears is the one it keeps.
            if (!component.quantisationLatched) {
                if (quantisers_[component.quantisationTable] < 0) refuseDcDecode();
                // Later tables in the same slot do not change this component, though another that
                // has not yet appeared would take them.
                component.dcQuantiser = quantisers_[component.quantisationTable];
                component.quantisationLatched = true;
            }
            // AC scans may come only after the component's first DC scan.
            if (!dcBand && component.bitPosition[0] < 0) refuseDcDecode();
            for (int coefficient = start; coefficient <= end; ++coefficient) {
                auto& position = component.bitPosition[static_cast<std::size_t>(coefficient)];
                // Each scan must continue where the last one stopped. A first scan with low 1
                // leaves the position at 1, so the next must have high 1 and then leaves 0. The
                // max lets a coefficient not yet seen, at -1, begin with high 0.
                if (high != std::max<int>(position, 0)) refuseDcDecode();
                position = static_cast<std::int8_t>(low);
            }
        }
        // Each of the three branches starts with at_ on the first byte of the scan's data and must
        // leave it on the FF of the marker that ends the scan, where decode() looks next.
        if (!dcBand) {
            // Never used, but a file without a sound table is not a sound file.
            if (scan.front().acTable > 3) refuseDcDecode();
            (void)buildHuffmanDecoder(acTables_[scan.front().acTable], false);
            passOverAcScan(*scan.front().component);
        } else if (high == 0) {
            decodeDcFirstScan(scan, low);
        } else {
            decodeDcRefinementScan(scan, low);
        }
    }

    // An interleaved scan covers whole MCUs, padding included; a scan of one component covers only
    // the blocks with image samples, whatever its factors. At 1000 × 600 with 2 × 2 luma that is
    // 63 × 38 = 2394 MCUs against 125 × 75 = 9375 luma blocks.
    std::size_t scanMcuCount(const std::vector<ScanComponent>& scan) const {
        if (scan.size() > 1) return std::size_t{mcusWide_} * mcusHigh_;
        return std::size_t{scan.front().component->widthInBlocks} * scan.front().component->heightInBlocks;
    }

    // Calls `block(component index in the scan, its DC value)` for every block
    // of every MCU in scan order, with the bits at the MCU's restart interval.
    template <typename BlockVisitor>
    void walkDcScan(const std::vector<ScanComponent>& scan, BlockVisitor&& block) {
        const std::size_t mcus = scanMcuCount(scan);
        EntropyBits bits(data_, at_);
        std::uint32_t restartsSeen = 0;
        for (std::size_t mcu = 0; mcu < mcus; ++mcu) {
            // Restarts stand between intervals, never before the first MCU or after the last. Ten
            // MCUs with an interval of 4 have them before MCUs 4 and 8.
            if (restartInterval_ != 0 && mcu != 0 && mcu % restartInterval_ == 0) {
                at_ = bits.finishInterval();
                expectRestart(restartsSeen++);
                // A new reader starts at the byte after the marker, with no bits left over. The
                // visitor is reset as well, because predictions do not carry over a restart.
                bits = EntropyBits(data_, at_);
                block.restart();
            }
            if (scan.size() == 1) {
                auto& component = *scan.front().component;
                const std::size_t x = mcu % component.widthInBlocks;
                const std::size_t y = mcu / component.widthInBlocks;
                // Blocks are counted by widthInBlocks but stored by stride. With 125 blocks in
                // rows of 126, MCU 130 is x 5, y 1 and lies at 131.
                block(bits, 0, component.dc[y * component.stride + x]);
                continue;
            }
            const std::size_t mcuX = mcu % mcusWide_;
            const std::size_t mcuY = mcu / mcusWide_;
            for (std::size_t index = 0; index < scan.size(); ++index) {
                auto& component = *scan[index].component;
                // An MCU holds a component's blocks row by row. With 63 MCUs across, MCU 64 is at
                // (1, 1); for 2 × 2 luma it covers columns 2 and 3 of block rows 2 and 3, starting
                // at 2 × 126 + 2 = 254.
                for (std::size_t row = 0; row < component.vertical; ++row) {
                    const std::size_t y = mcuY * component.vertical + row;
                    for (std::size_t column = 0; column < component.horizontal; ++column) {
                        block(bits, index, component.dc[y * component.stride + mcuX * component.horizontal + column]);
                    }
                }
            }
        }
        at_ = bits.finishInterval();
        // The scan's data ends at a marker: bytes before it are not part of any block.
        if (at_ >= data_.size() || data_[at_] != 0xFF) refuseDcDecode();
    }

    void expectRestart(std::uint32_t sequence) {
        const std::uint8_t code = nextMarker();
        // The code tells which restart this is, modulo 8: the ninth must be D0 again. A lost or
        // repeated interval shows as a mismatch.
        if (code != kFirstRestart + sequence % 8) refuseDcDecode();
    }

    void decodeDcFirstScan(const std::vector<ScanComponent>& scan, int pointTransform) {
        std::vector<HuffmanDecoder> decoders;
        for (const auto& each : scan) {
            // The slot comes from four bits and can be up to 15, but there are four tables.
            if (each.dcTable > 3) refuseDcDecode();
            // Decoders are stored in scan order, matching the index that walkDcScan passes, not
            // the order of components in the frame.
            decoders.push_back(buildHuffmanDecoder(dcTables_[each.dcTable], true));
        }
        struct FirstScanBlock {
            const std::vector<HuffmanDecoder>& decoders;
            int pointTransform;
            // The last value of each scan component before the point transform, since the file
            // codes differences at that reduced precision.
            std::array<std::int32_t, 4> predictors{};

            void restart() { predictors.fill(0); }
            void operator()(EntropyBits& bits, std::size_t index, std::int16_t& dc) {
                const int category = bits.decode(decoders[index]);
                if (category > kLargestDcCategory) refuseDcDecode();
                std::int32_t difference = 0;
                if (category != 0) {
                    // Category 3 has three bits: 4 to 7 stand for themselves, and 0 to 3 for -7 to
                    // -4, so 010 gives 2 - 7 = -5.
                    difference = bits.bits(category);
                    // The lower half of each category's codes are the negative values.
                    if (difference < (std::int32_t{1} << (category - 1)))
                        difference -= (std::int32_t{1} << category) - 1;
                }
                const std::int32_t predicted = predictors[index] + difference;
                // Multiplied because the prediction can be negative. A prediction of 37 with point
                // transform 1 is stored as 74, and the refinement scan may then make it 75. Values
                // are checked before the predictor is updated, so it stays small and the sum and
                // product cannot overflow.
                const std::int32_t value = predicted * (std::int32_t{1} << pointTransform);
                if (value < kSmallestDcValue || value > kLargestDcValue) refuseDcDecode();
                predictors[index] = predicted;
                dc = static_cast<std::int16_t>(value);
            }
        };
        walkDcScan(scan, FirstScanBlock{decoders, pointTransform});
    }

    void decodeDcRefinementScan(const std::vector<ScanComponent>& scan, int pointTransform) {
        struct RefinementBlock {
            std::int16_t bit;

            void restart() {}
            void operator()(EntropyBits& bits, std::size_t, std::int16_t& dc) {
                // Each block costs one raw bit, without a Huffman code. This bit of the value is
                // still 0 from the first scan, so OR sets it, for negative values as well: -6 with
                // bit 1 becomes -5.
                if (bits.bit() != 0) dc = static_cast<std::int16_t>(dc | bit);
            }
        };
        walkDcScan(scan, RefinementBlock{static_cast<std::int16_t>(1 << pointTransform)});
    }

    // The AC data is not decoded: only its restart markers are checked, each
    // interval holding at least one byte, up to the marker that ends the scan.
    void passOverAcScan(const FrameComponent& component) {
        const std::size_t blocks = std::size_t{component.widthInBlocks} * component.heightInBlocks;
        // The last block is followed by no restart, hence the minus one: 9375 blocks with an
        // interval of 3125 have 2 restarts, not 3. There is at least one block, because zero sizes
        // are refused in readFrame.
        const std::size_t restarts = restartInterval_ == 0 ? 0 : (blocks - 1) / restartInterval_;
        std::size_t restartsSeen = 0;
        bool intervalHasData = false;
        std::size_t at = at_;
        for (;;) {
            const auto* found = static_cast<const std::uint8_t*>(
                at < data_.size() ? std::memchr(data_.data() + at, 0xFF, data_.size() - at) : nullptr);
            if (found == nullptr) refuseDcDecode();
            const std::size_t marker = static_cast<std::size_t>(found - data_.data());
            // Bytes before the FF found are data of this interval; a stuffed FF 00 counts as data
            // too.
            intervalHasData = intervalHasData || marker > at;
            std::size_t code = marker + 1;
            while (code < data_.size() && data_[code] == 0xFF) ++code;
            if (code >= data_.size()) refuseDcDecode();
            at = code + 1;
            if (data_[code] == 0x00) {
                intervalHasData = true;
                continue;
            }
            if (!intervalHasData) refuseDcDecode();
            intervalHasData = false;
            if (data_[code] >= kFirstRestart && data_[code] < kFirstRestart + 8) {
                // Refuses one restart more than the blocks call for, as well as one out of
                // sequence; the check after the loop's last marker catches one too few.
                if (restartsSeen == restarts || data_[code] != kFirstRestart + restartsSeen % 8) refuseDcDecode();
                ++restartsSeen;
                continue;
            }
            if (restartsSeen != restarts) refuseDcDecode();
            // Set back to the FF, not past the code, because nextMarker reads the marker again.
            at_ = marker;
            return;
        }
    }

    platform::ByteView data_;
    AvatarJpegColourSpace space_;
    // Never beyond the data's size, which the length checks that subtract it rely on.
    std::size_t at_ = 0;
    std::array<HuffmanDefinition, 4> dcTables_{};
    std::array<HuffmanDefinition, 4> acTables_{};
    // A slot still at -1 has had no table; readScan refuses a component that needs it.
    std::array<std::int32_t, 4> quantisers_{-1, -1, -1, -1}; // the DC entry of each table
    std::uint32_t restartInterval_ = 0;
    int scanCount_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    // Starts at 1, the smallest factor allowed, and is final only once each component of the frame
    // has been read.
    std::uint32_t largestHorizontal_ = 1;
    std::uint32_t largestVertical_ = 1;
    std::uint32_t mcusWide_ = 0;
    std::uint32_t mcusHigh_ = 0;
    // Empty until the frame is read, which is how the frame and scan readers tell whether one has
    // been seen.
    std::vector<FrameComponent> components_;
};

} // namespace

// The whole file is decoded before the sink is started, so damaged data yields no rows at all. The
// sink's begin() must already have been called, as decodeJpegAvatar does through libjpeg's header.
void decodeProgressiveJpegAtEighth(platform::ByteView jpeg, AvatarJpegColourSpace space, AvatarRowSink& sink) {
    ProgressiveDcDecoder decoder(jpeg, space);
    decoder.decode();
    decoder.emitRows(sink);
}

} // namespace tessory::useraccounts::avatar
