#include "TessoryAppStorageRuntime/clipboard/ClipboardHistorySearchIndex.hpp"

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryScanWorkers.hpp"
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStoreError.hpp"
#include "TessoryPlatform/base/ByteLeftPack.hpp"
#include "TessoryPlatform/base/ThreadScratch.hpp"
#include "TessoryPlatform/text/TextSearch.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <new>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <map>

namespace tessory::storage {

namespace {

using foundation::ClipboardHistoryItem;
using foundation::ClipboardHistoryPage;
using foundation::ClipboardHistoryPreview;

// Entries a scan takes at a time: enough that a page's lists, kept per
// chunk, cost little beside the scan.
constexpr std::size_t kChunkEntries = 4096;
// How many lines of a candidate text's first bytes a scan asks for ahead.
constexpr std::size_t kPrefetchLines = 4;
constexpr std::size_t kMaximumWorkers = 7;
// The common words: at most 64, of at least 3 letters, each held by at
// least one in twenty of the sampled texts, chosen from up to 1,024 texts once the
// history holds 4,096.
constexpr std::size_t kCommonWords = 64;
constexpr std::size_t kCommonWordMinimum = 3;
constexpr std::size_t kCommonWordSample = 1'024;
constexpr std::size_t kCommonWordHistory = 4'096;

bool wordByte(unsigned char byte) { return (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9'); }

// Calls `word` with each run of lower-case letters and digits of a folded form.
template <class Word>
void eachWord(std::string_view folded, const Word& word) {
    std::size_t start = 0;
    for (std::size_t index = 0; index <= folded.size(); ++index) {
        if (index < folded.size() && wordByte(static_cast<unsigned char>(folded[index]))) continue;
        if (index > start) word(folded.substr(start, index - start));
        start = index + 1;
    }
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

void appendUtf8(std::string& out, UChar32 point) {
    char buffer[U8_MAX_LENGTH];
    std::int32_t length = 0;
    UBool error = false;
    U8_APPEND(buffer, length, U8_MAX_LENGTH, point, error);
    if (!error) out.append(buffer, static_cast<std::size_t>(length));
}

// Tab, line feed, vertical tab, form feed and carriage return weigh as much
// as any letter; every other control is ignored by the collation.
constexpr bool isWeightedControl(UChar32 point) { return point >= 0x09 && point <= 0x0D; }

bool dropped(UChar32 point) {
    switch (u_charType(point)) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_FORMAT_CHAR:
        return true;
    case U_CONTROL_CHAR:
        return !isWeightedControl(point);
    default:
        return u_hasBinaryProperty(point, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
    }
}

// Letters that no decomposition reaches but that collation weighs as these
// ASCII letters (after case folding).
std::string_view expansionOf(UChar32 point) {
    switch (point) {
    case 0x00E6: return "ae"; // æ
    case 0x00F0: return "d"; // ð
    case 0x00F8: return "o"; // ø
    case 0x0111: return "d"; // đ
    case 0x0127: return "h"; // ħ
    case 0x0142: return "l"; // ł
    case 0x0153: return "oe"; // œ
    case 0x018D: return "zw";
    case 0x01BE: return "ts";
    case 0x0238: return "db";
    case 0x0239: return "qp";
    default: return {};
    }
}

UChar32 unified(UChar32 point) {
    if (u_charType(point) == U_DECIMAL_DIGIT_NUMBER) {
        const auto digit = u_charDigitValue(point);
        if (digit >= 0 && digit <= 9) return U'0' + digit;
    }
    if (point >= 0x30A1 && point <= 0x30F6) return point - 0x60; // katakana as hiragana
    return point;
}

using Signature = ClipboardHistorySearchIndex::Signature;

constexpr std::size_t kSignatureBits = 512;

// Each pair's bit is first set as a byte of its own, which no pair waits
// for, and the bytes are gathered into bits at the end.
Signature signatureOf(std::string_view folded) {
    alignas(16) std::array<std::uint8_t, 512> seen{};
    const auto* bytes = reinterpret_cast<const unsigned char*>(folded.data());
    for (std::size_t index = 1; index < folded.size(); ++index) {
        seen[(static_cast<unsigned>(bytes[index - 1]) * 31u + bytes[index]) & 511u] = 1;
    }
    Signature signature{};
    for (std::size_t word = 0; word < signature.size(); ++word) {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        std::uint64_t bits = 0;
        for (std::size_t part = 0; part < 4; ++part) {
            const __m128i chunk = _mm_load_si128(reinterpret_cast<const __m128i*>(seen.data() + word * 64 + part * 16));
            const auto set = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(chunk, zero)));
            bits |= std::uint64_t{set} << (part * 16);
        }
        signature[word] = bits;
#else
        for (std::size_t bit = 0; bit < 64; ++bit) signature[word] |= std::uint64_t{seen[word * 64 + bit]} << bit;
#endif
    }
    return signature;
}

// Letters of Latin-1 and Latin Extended-A that decompose to one ASCII letter
// and marks: the collation weighs each as that letter, and since a match
// takes it whole, a byte search over the folded text finds exactly what the
// collation search finds. Expansions (ß, æ, ĳ) are not among them: a query
// may hit half of their folded form, which the collation search refuses.
// The letter each folds to (lower case), or 0 for any other code point.
char simpleLatinBase(UChar32 point) {
    static const auto table = [] {
        std::array<char, 0x180 - 0xC0> bases{};
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* decomposition = icu::Normalizer2::getNFKDInstance(status);
        for (UChar32 letter = 0xC0; letter < 0x180 && U_SUCCESS(status); ++letter) {
            const auto decomposed = decomposition->normalize(icu::UnicodeString(letter), status);
            if (decomposed.length() < 2 || decomposed.charAt(0) >= 0x80 || !std::isalpha(decomposed.charAt(0))) continue;
            bool marksOnly = true;
            for (std::int32_t index = 1; index < decomposed.length(); ++index) {
                marksOnly = marksOnly && u_charType(decomposed.charAt(index)) == U_NON_SPACING_MARK;
            }
            if (marksOnly) bases[static_cast<std::size_t>(letter - 0xC0)] = static_cast<char>(std::tolower(decomposed.charAt(0)));
        }
        return bases;
    }();
    return point >= 0xC0 && point < 0x180 ? table[static_cast<std::size_t>(point - 0xC0)] : '\0';
}

// Whether a byte of ASCII is one the folding drops: a control the collation
// ignores.
constexpr bool foldDropsAscii(unsigned char byte) { return (byte < 0x20 && !isWeightedControl(byte)) || byte == 0x7F; }

// The folded bytes of a code point past ASCII in a Latin text, into `out`
// (room for two): how many, or -1 when it is no Latin letter.
int latinLetterFold(UChar32 point, char* out) {
    if (const char base = simpleLatinBase(point); base != '\0') {
        out[0] = base;
        return 1;
    }
    const auto lower = u_foldCase(point, U_FOLD_CASE_DEFAULT);
    const std::string_view expansion = lower == 0x00DF ? std::string_view("ss") : expansionOf(lower);
    if (expansion.empty()) return -1;
    std::memcpy(out, expansion.data(), expansion.size());
    return static_cast<int>(expansion.size());
}

// The folded form of a text of ASCII and Latin letters, the same bytes as
// clipboardSearchFold gives, into `folded` (its size set to the form's),
// with where each two-letter expansion (ß, æ, œ) starts in it; false when
// the text holds anything else. `ascii` tells whether the text was ASCII
// alone. Every letter folds to at most as many bytes as it takes in UTF-8,
// so the form is never longer than the text. Sixteen bytes of plain ASCII
// at a time are lowered at once.
bool latinFoldInto(std::string_view text, std::string& folded, std::vector<std::uint32_t>& expansions, bool& ascii) {
    folded.resize(text.size());
    expansions.clear();
    ascii = true;
    char* const out = folded.data();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t size = text.size();
    std::size_t used = 0;
    std::size_t index = 0;
    while (index < size) {
#if defined(__SSE2__)
        const __m128i below = _mm_set1_epi8(0x20);
        const __m128i tab = _mm_set1_epi8(0x08);
        const __m128i afterReturn = _mm_set1_epi8(0x0E);
        const __m128i del = _mm_set1_epi8(0x7F);
        const __m128i beforeA = _mm_set1_epi8('A' - 1);
        const __m128i afterZ = _mm_set1_epi8('Z' + 1);
        const __m128i caseBit = _mm_set1_epi8(0x20);
        for (; index + 16 <= size; index += 16, used += 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + index));
            // Signed: a byte of 0x80 or more is below 0x20 too.
            const __m128i weighted = _mm_and_si128(_mm_cmpgt_epi8(chunk, tab), _mm_cmplt_epi8(chunk, afterReturn));
            const __m128i special =
                _mm_or_si128(_mm_andnot_si128(weighted, _mm_cmplt_epi8(chunk, below)), _mm_cmpeq_epi8(chunk, del));
            if (_mm_movemask_epi8(special) != 0) break;
            const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(chunk, beforeA), _mm_cmplt_epi8(chunk, afterZ));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + used),
                             _mm_add_epi8(chunk, _mm_and_si128(upper, caseBit)));
        }
#endif
        // Up to sixteen bytes one code point at a time.
        for (const std::size_t stop = std::min(size, index + 16); index < stop;) {
            const auto byte = bytes[index];
            if (byte < 0x80) {
                ++index;
                if (foldDropsAscii(byte)) continue;
                out[used++] = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
                continue;
            }
            ascii = false;
            UChar32 point = 0;
            auto at = static_cast<std::int32_t>(index);
            U8_NEXT(bytes, at, static_cast<std::int32_t>(size), point);
            index = static_cast<std::size_t>(at);
            if (point < 0) return false;
            // A letter takes at least two bytes of UTF-8 and folds to at most two.
            const int length = latinLetterFold(point, out + used);
            if (length < 0) return false;
            if (length == 2) expansions.push_back(static_cast<std::uint32_t>(used));
            used += static_cast<std::size_t>(length);
        }
    }
    folded.resize(used);
    return true;
}

struct LatinFoldResult {
    std::string folded;
    std::vector<std::uint32_t> expansions;
};

std::optional<LatinFoldResult> latinFold(std::string_view text) {
    LatinFoldResult fold;
    bool ascii = true;
    if (!latinFoldInto(text, fold.folded, fold.expansions, ascii)) return std::nullopt;
    return fold;
}

// The first occurrence of `needle` at or after `from`. Requires: from plus
// the needle's size is at most the haystack's, and a needle of at least one byte.
const char* find(std::string_view haystack, std::size_t from, std::string_view needle);

// Whether the process's collation weighs the Latin letters as the root one does.
// Chinese, Japanese and Korean tailor their own scripts only.
bool rootCollation() {
    const std::string language = icu::Locale::getDefault().getLanguage();
    return language.empty() || language == "en" || language == "root" || language == "zh" || language == "ja" ||
        language == "ko";
}

// Sixteen places at a time, a needle's first and last bytes are compared at
// once and only the places where both agree are compared whole: the usual
// query is a word, and most of a text's bytes are passed over without a call.
const char* find(std::string_view haystack, std::size_t from, std::string_view needle) {
    const char* const text = haystack.data();
    const std::size_t size = haystack.size();
    const std::size_t length = needle.size();
    if (length == 1) {
        return static_cast<const char*>(std::memchr(text + from, needle[0], size - from));
    }
    std::size_t at = from;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[length - 1]);
    for (; at + length - 1 + 16 <= size; at += 16) {
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + length - 1));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(ends, last))));
        while (mask != 0) {
            const auto bit = static_cast<std::size_t>(__builtin_ctz(mask));
            if (std::memcmp(text + at + bit + 1, needle.data() + 1, length - 2) == 0) return text + at + bit;
            mask &= mask - 1;
        }
    }
#endif
    for (; at + length <= size; ++at) {
        if (text[at] == needle[0] && std::memcmp(text + at, needle.data(), length) == 0) return text + at;
    }
    return nullptr;
}

bool contains(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return true;
    if (needle.size() > haystack.size()) return false;
    return find(haystack, 0, needle) != nullptr;
}

// The first 512 Unicode scalars of a valid UTF-8 text.
std::string previewOf(std::string_view text) {
    std::size_t scalars = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if ((static_cast<unsigned char>(text[index]) & 0xC0) != 0x80 &&
            scalars++ == ClipboardHistoryPreview::kMaximumScalars) {
            return std::string(text.substr(0, index));
        }
    }
    return std::string(text);
}

} // namespace

std::string clipboardSearchFold(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    if (isAscii(text)) {
        for (const char byte : text) {
            const auto point = static_cast<unsigned char>(byte);
            if ((point < 0x20 && !isWeightedControl(point)) || point == 0x7F) continue;
            out.push_back(static_cast<char>(point >= 'A' && point <= 'Z' ? point + 32 : point));
        }
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* decomposition = icu::Normalizer2::getNFKDInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    auto decomposed = decomposition->normalize(unicode, status);
    decomposed.foldCase(U_FOLD_CASE_DEFAULT);
    const auto folded = decomposition->normalize(decomposed, status);
    if (U_FAILURE(status)) return std::string(text);
    for (std::int32_t index = 0; index < folded.length();) {
        const UChar32 point = folded.char32At(index);
        index += U16_LENGTH(point);
        if (dropped(point)) continue;
        if (const auto expansion = expansionOf(point); !expansion.empty()) {
            out += expansion;
        } else {
            appendUtf8(out, unified(point));
        }
    }
    return out;
}


namespace {

// --- Packing ---------------------------------------------------------------
//
// A byte-searchable folded text is ASCII; each byte 0x80 + n stands for the
// n-th pair below. The packer takes a pair wherever the next two letters are
// one, from left to right.
constexpr std::array<std::string_view, 128> kPairs = {
    "e ", " t", "th", "he", "s ", " a", "in", "er", "d ", "t ", "an", "re", "on", "n ", " s", "at", "en", "nd", "y ",
    " o", "es", " i", "ti", "or", "te", "ed", " w", "to", "is", "it", " c", "ar", "st", "r ", "of", "nt", "ng", "ha",
    " b", "o ", "f ", " f", "se", "le", "ou", "al", "ea", "me", " m", "g ", "ve", "ne", "hi", " p", "as", "ro", "ri",
    "de", "ra", " h", "co", "ic", "io", " d", "li", "ll", "l ", "ce", "ma", "ca", "el", "ta", " r", "ur", "ec", " l",
    "la", "ie", "si", "ns", " e", "ni", "et", "ch", "ss", "om", "ac", "us", "ut", "ol", "un", "pe", "il", "ad", "ly",
    "ge", "rs", "ot", "lo", "em", "wi", "tr", "am", "mo", "ct", "no", "ai", "ow", "ee", "ho", "ig", "ul", "di", "pr",
    "ir", ", ", ". ", "//", "  ", "()", " =", "= ", "0 ", "00", "ex", "po", "su", "im"
};

struct PairTables {
    // decode[byte]: the letters it stands for.
    std::array<std::array<char, 2>, 256> decode{};
    std::array<std::uint8_t, 256> decodedLength{};
    // encode[first][second]: the byte of the pair, or 0.
    std::array<std::array<std::uint8_t, 128>, 128> encode{};
};

const PairTables& pairTables() {
    static const PairTables tables = [] {
        PairTables made;
        for (unsigned byte = 0; byte < 0x80; ++byte) {
            made.decode[byte] = {static_cast<char>(byte), 0};
            made.decodedLength[byte] = 1;
        }
        unsigned next = 0x80;
        for (const auto pair : kPairs) {
            const auto first = static_cast<unsigned char>(pair[0]);
            const auto second = static_cast<unsigned char>(pair[1]);
            made.encode[first][second] = static_cast<std::uint8_t>(next);
            made.decode[next] = {static_cast<char>(first), static_cast<char>(second)};
            made.decodedLength[next] = 2;
            ++next;
        }
        return made;
    }();
    return tables;
}

#if defined(__x86_64__)
// packFoldedInto's writing of up to 64 places sixteen at a time: each
// place's letter, or its pair's code where a pair is taken there, kept
// unless the place is a pair's second letter. Returns the places done (the
// rest are fewer than sixteen); `used` grows by the bytes kept. A store
// reaches at most sixteen bytes past `used`, never past the places done.
__attribute__((target("ssse3"))) std::size_t packSixteens(const unsigned char* bytes, const std::uint8_t* codes,
                                                          std::size_t length, std::uint64_t taken,
                                                          std::uint64_t seconds, char* out, std::size_t& used) {
    // A place's bit of `taken` spread over its byte: each half's eight bits from one byte.
    const __m128i spread = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1);
    const __m128i bit = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    std::size_t place = 0;
    for (; place + 16 <= length; place += 16) {
        const __m128i letters = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + place));
        const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + place));
        const auto takenBits = static_cast<int>((taken >> place) & 0xFFFF);
        const __m128i pick =
            _mm_cmpeq_epi8(_mm_and_si128(_mm_shuffle_epi8(_mm_cvtsi32_si128(takenBits), spread), bit), bit);
        const __m128i written = _mm_or_si128(_mm_and_si128(pick, pairs), _mm_andnot_si128(pick, letters));
        used += platform::storeUnmarked16(written, static_cast<unsigned>((seconds >> place) & 0xFFFF), out + used);
    }
    return place;
}
#endif

// Packs `size` folded ASCII bytes into `out` (room for `size`); returns the
// bytes written. Left to right, a pair is taken wherever the next two
// letters are one: a place starts a pair when a pair can start there and the
// place before did not start one. Sixty-four places at a time, the places
// that may start a pair are a mask, and the ones taken follow from its runs
// without a branch per letter: in a run of such places, every other one
// from its first.
std::size_t packFoldedInto(const char* in, std::size_t size, char* out) {
    const auto& tables = pairTables();
    constexpr std::uint64_t kEvenPlaces = 0x5555'5555'5555'5555ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(in);
    std::size_t used = 0;
    bool lastTaken = false; // the last place of the previous 64 started a pair
    std::array<std::uint8_t, 64> codes{};
    for (std::size_t base = 0; base < size; base += 64) {
        const std::size_t length = std::min<std::size_t>(64, size - base);
        std::uint64_t possible = 0;
        // The text's last letter starts no pair.
        const std::size_t pairing = base + length == size ? length - 1 : length;
        for (std::size_t place = 0; place < pairing; ++place) {
            const std::size_t at = base + place;
            const std::uint8_t code = tables.encode[bytes[at] & 0x7F][bytes[at + 1] & 0x7F];
            codes[place] = code;
            possible |= std::uint64_t{code != 0} << place;
        }
        if (pairing < length) codes[pairing] = 0;
        // The first place is the second letter of a pair already taken.
        if (lastTaken) possible &= ~std::uint64_t{1};
        const std::uint64_t starts = possible & ~(possible << 1);
        // Adding a run's first bit clears the whole run: the runs that start on an even place.
        const std::uint64_t evenRuns = possible & ~(possible + (starts & kEvenPlaces));
        const std::uint64_t taken = (evenRuns & kEvenPlaces) | (possible & ~evenRuns & ~kEvenPlaces);
        const std::uint64_t seconds = (taken << 1) | std::uint64_t{lastTaken};
        // Written at every place and kept where the place is not a pair's
        // second letter; without a branch, as which places are taken is
        // not to be foretold.
        std::size_t place = 0;
#if defined(__x86_64__)
        if (platform::cpuHasSsse3()) place = packSixteens(bytes + base, codes.data(), length, taken, seconds, out, used);
#endif
        for (; place < length; ++place) {
            const auto pick = static_cast<std::uint8_t>(0u - static_cast<unsigned>((taken >> place) & 1));
            const auto byte = bytes[base + place];
            out[used] = static_cast<char>(byte ^ ((byte ^ codes[place]) & pick));
            used += ((seconds >> place) & 1) ^ 1;
        }
        lastTaken = length == 64 && (taken >> 63) != 0;
    }
    return used;
}

// The folded form whole: the head, then the packed tail unpacked.
std::string_view unpacked(std::string_view head, std::string_view packed, std::string& buffer) {
    const auto& tables = pairTables();
    buffer.resize(head.size() + packed.size() * 2);
    std::memcpy(buffer.data(), head.data(), head.size());
    std::size_t used = head.size();
    for (const char byte : packed) {
        const auto& letters = tables.decode[static_cast<unsigned char>(byte)];
        buffer[used] = letters[0];
        buffer[used + 1] = letters[1];
        used += tables.decodedLength[static_cast<unsigned char>(byte)];
    }
    return std::string_view(buffer.data(), used);
}

// Calls takes(offset) with the offset in the folded text of each occurrence
// of `needle`, first to last, until one is accepted. The head is searched in
// place; the packed tail is unpacked window by window into `buffer` only when
// the head holds no accepted occurrence, and only as far as the first one.
template <class Takes>
bool findFolded(std::string_view head, std::string_view packed, std::string_view needle, std::string& buffer,
                const Takes& takes) {
    if (needle.empty()) return takes(0);
    for (std::size_t from = 0; from + needle.size() <= head.size();) {
        const char* hit = find(head, from, needle);
        if (hit == nullptr) break;
        const auto at = static_cast<std::size_t>(hit - head.data());
        if (takes(at)) return true;
        from = at + 1;
    }
    if (packed.empty()) return false;
    const auto& tables = pairTables();
    const std::size_t keep = needle.size() - 1;
    // The head's last letters may begin an occurrence that the tail ends.
    std::size_t used = std::min(keep, head.size());
    std::size_t base = head.size() - used; // offset of buffer[0] in the folded text
    std::size_t window = 512;
    if (buffer.size() < used + window + 2) buffer.resize(used + window + 2);
    std::memcpy(buffer.data(), head.data() + base, used);
    std::size_t source = 0;
    std::size_t searchFrom = 0;
    for (;;) {
        if (buffer.size() < used + window + 2) buffer.resize(used + window + 2);
        char* out = buffer.data();
        const std::size_t target = used + window;
        while (source < packed.size() && used < target) {
            const auto byte = static_cast<unsigned char>(packed[source++]);
            const auto& letters = tables.decode[byte];
            out[used] = letters[0];
            out[used + 1] = letters[1];
            used += tables.decodedLength[byte];
        }
        const std::string_view decoded(buffer.data(), used);
        while (searchFrom + needle.size() <= used) {
            const char* hit = find(decoded, searchFrom, needle);
            if (hit == nullptr) break;
            const auto at = static_cast<std::size_t>(hit - buffer.data());
            if (takes(base + at)) return true;
            searchFrom = at + 1;
        }
        if (source >= packed.size()) return false;
        const std::size_t kept = std::min(keep, used);
        std::memmove(buffer.data(), buffer.data() + used - kept, kept);
        base += used - kept;
        used = kept;
        searchFrom = 0;
        window = std::min<std::size_t>(window * 4, 16'384);
    }
}

// Whether an occurrence at `start` takes each expansion it touches whole.
bool takesLettersWhole(std::size_t start, std::size_t length, const std::uint32_t* expansions, std::size_t count) {
    const std::size_t end = start + length;
    for (std::size_t index = 0; index < count; ++index) {
        const std::size_t first = expansions[index];
        const std::size_t last = first + 2;
        if (first < end && last > start && !(start <= first && last <= end)) return false;
    }
    return true;
}

// The first folded bytes of a Latin text are kept as they are, so the usual
// query, found early, is found by a byte search in place; at least a
// preview's length.
constexpr std::size_t kPlainHeadBytes = ClipboardHistoryPreview::kMaximumScalars;

// Memory the texts live in: anonymous, private, kept out of core dumps.
constexpr std::size_t kBlockBytes = std::size_t{4} << 20;
constexpr std::size_t kLargePage = std::size_t{2} << 20;

} // namespace

struct ClipboardHistorySearchIndex::Block {
    explicit Block(std::size_t wanted) {
        capacity = (std::max(kBlockBytes, wanted) + kLargePage - 1) / kLargePage * kLargePage;
        // Mapped a large page longer and trimmed to a large page's boundary,
        // so the system can back it with large pages where it offers them:
        // a scan walks every block, and small pages would cost a miss of the
        // address translation every few texts.
        const std::size_t mappedBytes = capacity + kLargePage;
        void* mapped = ::mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        auto* start = static_cast<char*>(mapped);
        const auto address = reinterpret_cast<std::uintptr_t>(start);
        const std::size_t lead = (kLargePage - address % kLargePage) % kLargePage;
        if (lead > 0) ::munmap(start, lead);
        ::munmap(start + lead + capacity, mappedBytes - lead - capacity);
        data = start + lead;
        ::madvise(data, capacity, MADV_DONTDUMP);
        ::madvise(data, capacity, MADV_HUGEPAGE);
    }
    ~Block() { ::munmap(data, capacity); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    char* data = nullptr;
    std::size_t capacity = 0;
    std::size_t used = 0;
    std::size_t live = 0;
};

namespace {

// An entry's scan flags: its kind in the low bits, then its favourite mark
// and whether its marks are valid.
constexpr std::uint8_t kScanKindBits = 0x03;
constexpr std::uint8_t kScanFavorite = 0x04;
constexpr std::uint8_t kScanMarked = 0x08;
// The bits the index counts its entries by: kind and favourite mark.
constexpr std::uint8_t kScanCounted = kScanKindBits | kScanFavorite;

// The flag bits an entry must have, and their values, to pass a search's filters.
std::pair<std::uint8_t, std::uint8_t> filterOf(std::optional<foundation::ClipboardHistoryKind> kind, bool favoritesOnly) {
    std::uint8_t mask = 0;
    std::uint8_t value = 0;
    if (kind) {
        mask |= kScanKindBits;
        value |= static_cast<std::uint8_t>(static_cast<unsigned>(*kind) & kScanKindBits);
    }
    if (favoritesOnly) {
        mask |= kScanFavorite;
        value |= kScanFavorite;
    }
    return {mask, value};
}

std::uint8_t scanFlagsOf(const ClipboardHistorySearchIndex::Record& record) {
    return static_cast<std::uint8_t>((static_cast<unsigned>(record.kind) & kScanKindBits) |
                                     (record.favorite ? kScanFavorite : 0) | (record.marked ? kScanMarked : 0));
}

bool precedes(const ClipboardHistorySearchIndex::Record& left, const ClipboardHistorySearchIndex::Record& right,
              bool favoritesFirst) {
    return foundation::clipboardHistoryOrderLess(left.favorite, left.createdAt, left.id, right.favorite,
                                                 right.createdAt, right.id, favoritesFirst);
}

bool liesAfterCursor(const ClipboardHistorySearchIndex::Record& record, const ClipboardHistoryPreview& cursor,
                     bool favoritesFirst) {
    if (favoritesFirst && record.favorite != cursor.favorite) return cursor.favorite;
    if (record.createdAt != cursor.createdAt) return record.createdAt < cursor.createdAt;
    return cursor.id < record.id;
}

// Whether a query is one whose byte search over Latin texts is the answer:
// printable ASCII and Latin letters only.
bool latinQuery(std::string_view query) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(query.data());
    const auto length = static_cast<std::int32_t>(query.size());
    for (std::int32_t index = 0; index < length;) {
        UChar32 point = 0;
        U8_NEXT(bytes, index, length, point);
        if (point < 0) return false;
        if (point < 0x80) {
            if (point < 0x20 || point == 0x7F) return false;
            continue;
        }
    }
    return latinFold(query).has_value();
}

} // namespace

template <class T>
T* ClipboardHistoryMappedAllocator<T>::allocate(std::size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* mapped = ::mmap(nullptr, std::max<std::size_t>(1, count * sizeof(T)), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    // Read from end to end by every search: large pages spare the misses.
    if (count * sizeof(T) >= (std::size_t{2} << 20)) ::madvise(mapped, count * sizeof(T), MADV_HUGEPAGE);
    return static_cast<T*>(mapped);
}

template <class T>
void ClipboardHistoryMappedAllocator<T>::deallocate(T* pointer, std::size_t count) noexcept {
    ::munmap(pointer, std::max<std::size_t>(1, count * sizeof(T)));
}

template struct ClipboardHistoryMappedAllocator<std::uint64_t>;
template struct ClipboardHistoryMappedAllocator<std::uint8_t>;

ClipboardHistorySearchIndex::ClipboardHistorySearchIndex() = default;
ClipboardHistorySearchIndex::~ClipboardHistorySearchIndex() = default;

void ClipboardHistorySearchIndex::settleWorkers() {
    if (workers_) workers_->settle();
}

void ClipboardHistorySearchIndex::setKeys(std::size_t position) {
    if (flags_.size() <= position) {
        marks_.resize(position + 1);
        flags_.resize(position + 1);
    } else {
        --counts_[flags_[position] & kScanCounted];
    }
    const auto& record = records_[position];
    marks_[position] = record.marked ? record.marks : 0;
    flags_[position] = scanFlagsOf(record);
    ++counts_[flags_[position] & kScanCounted];
}

namespace {

// The planes past the pairs': one for each common word, then the favourite
// mark, the two bits of the kind and whether the entry is marked.
constexpr std::size_t kMarkPlanes = kSignatureBits;
constexpr std::size_t kFavoritePlane = kMarkPlanes + 64;
constexpr std::size_t kKindPlanes = kFavoritePlane + 1;
constexpr std::size_t kMarkedPlane = kKindPlanes + 2;
constexpr std::size_t kPlanes = kMarkedPlane + 1;

// Calls `set` with each plane that holds the entry.
template <class Set>
void eachPlaneOf(const Signature& signature, std::uint64_t marks, std::uint8_t flags, const Set& set) {
    for (std::size_t word = 0; word < signature.size(); ++word) {
        for (auto bits = signature[word]; bits != 0; bits &= bits - 1) {
            set(word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)));
        }
    }
    for (auto bits = marks; bits != 0; bits &= bits - 1) set(kMarkPlanes + static_cast<std::size_t>(__builtin_ctzll(bits)));
    if ((flags & kScanFavorite) != 0) set(kFavoritePlane);
    if ((flags & 1) != 0) set(kKindPlanes);
    if ((flags & 2) != 0) set(kKindPlanes + 1);
    if ((flags & kScanMarked) != 0) set(kMarkedPlane);
}

// Turns 64 words of 64 bits on their side: bit c of word r becomes bit r of
// word c. Each round swaps the off-diagonal halves of every square of side
// 2j, six rounds of shifts and masks instead of a branch per bit set.
void planeTranspose64(std::array<std::uint64_t, 64>& words) noexcept {
    std::uint64_t low = 0x0000'0000'FFFF'FFFFull;
    for (std::size_t j = 32; j != 0; j >>= 1, low ^= low << j) {
        for (std::size_t k = 0; k < 64; k = (k + j + 1) & ~j) {
            const std::uint64_t swapped = ((words[k] >> j) ^ words[k + j]) & low;
            words[k + j] ^= swapped;
            words[k] ^= swapped << j;
        }
    }
}

} // namespace

void ClipboardHistorySearchIndex::preparePlanes() { preparePlanesStep(SIZE_MAX); }

bool ClipboardHistorySearchIndex::preparePlanesStep(std::size_t entries) {
    if (planesCurrent_) return true;
    sortIfNeeded();
    settleWorkers();
    if (planesMade_ == 0) {
        // Room for the texts that come in before the next change.
        planeWords_ = (records_.size() + 63) / 64 + records_.size() / 512 + 16;
        planes_.assign(kPlanes * planeWords_, 0);
        planes_.shrink_to_fit();
    }
    // 64 entries at a time: their bits gather in one word per plane, close
    // at hand, and each word is then stored once. A step begins at the
    // group the last one ended in, which may have grown since.
    std::size_t base = planesMade_ / 64 * 64;
    const std::size_t stop =
        records_.size() - base <= entries ? records_.size() : base + std::max<std::size_t>(64, entries / 64 * 64);
    // The signatures' and the marks' words of 64 entries turned on their
    // side at once; the four flag planes bit by bit.
    std::array<std::uint64_t, 64> square{};
    for (; base < stop; base += 64) {
        const std::size_t end = std::min(stop, base + 64);
        const std::size_t count = end - base;
        const auto store = [&](std::size_t firstPlane) {
            planeTranspose64(square);
            for (std::size_t bit = 0; bit < 64; ++bit) planes_[(firstPlane + bit) * planeWords_ + base / 64] = square[bit];
        };
        for (std::size_t word = 0; word < kSignatureBits / 64; ++word) {
            for (std::size_t entry = 0; entry < 64; ++entry) square[entry] = entry < count ? signatures_[base + entry][word] : 0;
            store(word * 64);
        }
        for (std::size_t entry = 0; entry < 64; ++entry) square[entry] = entry < count ? marks_[base + entry] : 0;
        store(kMarkPlanes);
        std::array<std::uint64_t, kPlanes - kFavoritePlane> flagPlanes{};
        for (std::size_t entry = 0; entry < count; ++entry) {
            const auto bit = std::uint64_t{1} << entry;
            eachPlaneOf({}, 0, flags_[base + entry], [&](std::size_t plane) { flagPlanes[plane - kFavoritePlane] |= bit; });
        }
        for (std::size_t plane = kFavoritePlane; plane < kPlanes; ++plane) {
            planes_[plane * planeWords_ + base / 64] = flagPlanes[plane - kFavoritePlane];
        }
    }
    planesMade_ = stop;
    planesCurrent_ = planesMade_ == records_.size();
    return planesCurrent_;
}

void ClipboardHistorySearchIndex::planesStale() noexcept {
    planesCurrent_ = false;
    planesMade_ = 0;
}

void ClipboardHistorySearchIndex::rebuildKeys() {
    marks_.resize(records_.size());
    flags_.resize(records_.size());
    marks_.shrink_to_fit();
    flags_.shrink_to_fit();
    counts_ = {};
    planesStale();
    for (std::size_t position = 0; position < records_.size(); ++position) {
        const auto& record = records_[position];
        marks_[position] = record.marked ? record.marks : 0;
        flags_[position] = scanFlagsOf(record);
        ++counts_[flags_[position] & kScanCounted];
    }
}

namespace {

// Bit n of byte n / 8: whether the n-th of the first bytes of an ASCII text
// is a capital.
std::string capitalBitsOf(std::string_view text, std::size_t letters) {
    std::string capitals((letters + 7) / 8, '\0');
    std::size_t index = 0;
#if defined(__SSE2__)
    const __m128i beforeA = _mm_set1_epi8('A' - 1);
    const __m128i afterZ = _mm_set1_epi8('Z' + 1);
    for (; index + 16 <= letters; index += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + index));
        const auto bits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(chunk, beforeA), _mm_cmplt_epi8(chunk, afterZ))));
        capitals[index / 8] = static_cast<char>(bits & 0xFF);
        capitals[index / 8 + 1] = static_cast<char>(bits >> 8);
    }
#endif
    for (; index < letters; ++index) {
        if (text[index] >= 'A' && text[index] <= 'Z') {
            capitals[index / 8] = static_cast<char>(capitals[index / 8] | (1 << (index % 8)));
        }
    }
    return capitals;
}

// A letter a preview's edit puts back, as one byte: the controls the folding
// drops and the capitals of ASCII, the letters of Latin-1 and Latin
// Extended-A from À on, and the few others a Latin text may hold (latinLetterFold).
constexpr std::array<UChar32, 5> kOtherEditLetters = {0x018D, 0x01BE, 0x0238, 0x0239, 0x1E9E};
constexpr std::uint8_t kEditCapitals = 33;
constexpr std::uint8_t kEditLatin = kEditCapitals + 26;
constexpr std::uint8_t kEditOthers = kEditLatin + (0x180 - 0xC0);
static_assert(kEditOthers + kOtherEditLetters.size() == 256);

std::optional<std::uint8_t> editCodeOf(UChar32 point) {
    if (point >= 0 && point < 0x20) return static_cast<std::uint8_t>(point);
    if (point == 0x7F) return std::uint8_t{32};
    if (point >= 'A' && point <= 'Z') return static_cast<std::uint8_t>(kEditCapitals + (point - 'A'));
    if (point >= 0xC0 && point < 0x180) return static_cast<std::uint8_t>(kEditLatin + (point - 0xC0));
    for (std::size_t other = 0; other < kOtherEditLetters.size(); ++other) {
        if (kOtherEditLetters[other] == point) return static_cast<std::uint8_t>(kEditOthers + other);
    }
    return std::nullopt;
}

UChar32 editLetterOf(std::uint8_t code) {
    if (code < 32) return code;
    if (code == 32) return 0x7F;
    if (code < kEditLatin) return 'A' + (code - kEditCapitals);
    if (code < kEditOthers) return 0xC0 + (code - kEditLatin);
    return kOtherEditLetters[code - kEditOthers];
}

// The folded bytes of a letter an edit puts back, or -1 when the folding
// keeps it as it is (no edit stands for it).
int editFoldedBytes(UChar32 letter) {
    if (letter >= 0x80) {
        char scratch[2];
        return latinLetterFold(letter, scratch);
    }
    if (letter >= 'A' && letter <= 'Z') return 1;
    return foldDropsAscii(static_cast<unsigned char>(letter)) ? 0 : -1;
}

// The edits of a Latin text's preview (its first 512 letters), encoded as
// Entry::previewEdits, and the folded bytes of those letters; nothing when
// they are more than kMaximumPreviewEdits or a letter has no code.
std::optional<std::size_t> latinPreviewOf(std::string_view text, std::string& edits) {
    edits.assign(1, '\0');
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto size = static_cast<std::int32_t>(text.size());
    std::size_t folded = 0;
    std::int32_t index = 0;
    for (std::size_t letter = 0; index < size && letter < ClipboardHistoryPreview::kMaximumScalars; ++letter) {
        UChar32 point = bytes[index];
        if (point < 0x80) {
            ++index;
            if (!(point >= 'A' && point <= 'Z') && !foldDropsAscii(static_cast<unsigned char>(point))) {
                ++folded;
                continue;
            }
        } else {
            U8_NEXT(bytes, index, size, point);
        }
        const auto code = editCodeOf(point);
        const int length = code ? editFoldedBytes(point) : -1;
        if (length < 0 || (edits.size() - 1) / 2 == ClipboardHistorySearchIndex::kMaximumPreviewEdits) {
            edits.clear();
            return std::nullopt;
        }
        if (letter < 256) ++edits[0];
        edits.push_back(static_cast<char>(letter & 0xFF));
        edits.push_back(static_cast<char>(*code));
        folded += static_cast<std::size_t>(length);
    }
    if (edits.size() == 1) edits.clear();
    return folded;
}

// A Latin text's preview from its folded head and either the bits of its
// capitals (none when null) or its edits, as latinPreviewOf made them;
// false when they do not fit together.
bool latinPreviewInto(std::string_view head, const unsigned char* capitals, std::size_t capitalBytes,
                      const char* edits, std::size_t editCount, std::string& preview) {
    if (editCount == 0) {
        // Each letter is its folded byte (a text of ASCII alone, the usual one).
        preview.assign(head.data(), std::min(head.size(), ClipboardHistoryPreview::kMaximumScalars));
        for (std::size_t index = 0; capitals != nullptr && index < preview.size() && index / 8 < capitalBytes; ++index) {
            if ((capitals[index / 8] >> (index % 8)) & 1) preview[index] = static_cast<char>(preview[index] - 32);
        }
        return true;
    }
    const auto* codes = reinterpret_cast<const std::uint8_t*>(edits);
    const std::size_t low = codes[0];
    preview.clear();
    std::size_t at = 0;
    std::size_t edit = 0;
    for (std::size_t letter = 0; letter < ClipboardHistoryPreview::kMaximumScalars; ++letter) {
        if (edit < editCount && (edit < low ? 0 : 256) + codes[1 + 2 * edit] == letter) {
            const auto point = editLetterOf(codes[2 + 2 * edit]);
            const int length = editFoldedBytes(point);
            if (length < 0) return false;
            appendUtf8(preview, point);
            at += static_cast<std::size_t>(length);
            ++edit;
            continue;
        }
        if (at >= head.size()) break;
        preview.push_back(head[at++]);
    }
    return edit == editCount && at <= head.size();
}

} // namespace

ClipboardHistorySearchIndex::Entry ClipboardHistorySearchIndex::entryOf(ClipboardHistoryItem item,
                                                                        const WordMarker* marker) {
    Entry entry;
    entry.textBytes = static_cast<std::int64_t>(item.text.size());
    // The folded form whole, reused from text to text on each thread.
    std::string fresh;
    auto& folded = platform::ThreadScratch<std::string, struct EntryFoldScratch>::orFresh(fresh);
    bool ascii = true;
    if (latinFoldInto(item.text, folded, entry.expansions, ascii)) {
        entry.signature = signatureOf(folded);
        auto head = std::min(folded.size(), kPlainHeadBytes);
        // A text of ASCII alone with no control the folding drops is its
        // folded form with its capitals; any other Latin text also needs the
        // letters the folding changed, and a head that holds its preview's
        // folded bytes. Its preview is then made from the head.
        if (ascii && folded.size() == item.text.size()) {
            entry.capitals = capitalBitsOf(item.text, std::min(item.text.size(), ClipboardHistoryPreview::kMaximumScalars));
            entry.previewFromHead = true;
        } else if (const auto previewBytes = latinPreviewOf(item.text, entry.previewEdits)) {
            head = std::max(head, *previewBytes);
            entry.previewFromHead = true;
        }
        if (std::all_of(entry.capitals.begin(), entry.capitals.end(), [](char bits) { return bits == 0; })) {
            entry.capitals.clear();
        }
        entry.headBytes = static_cast<std::uint32_t>(head);
        entry.folded.resize_and_overwrite(folded.size(), [&](char* out, std::size_t) {
            std::memcpy(out, folded.data(), head);
            return head + packFoldedInto(folded.data() + head, folded.size() - head, out + head);
        });
        entry.byteSearchable = true;
        if (marker != nullptr) entry.marks = marker->marksOf(folded, entry.expansions.data(), entry.expansions.size());
    } else {
        entry.expansions.clear();
        entry.folded = clipboardSearchFold(item.text);
        entry.signature = signatureOf(entry.folded);
        entry.text = std::move(item.text);
    }
    entry.id = item.id;
    entry.createdAt = item.createdAt;
    entry.favorite = item.favorite;
    entry.kind = item.kind;
    return entry;
}

namespace {

// The last block when `needed` bytes still fit in it, else a new one.
ClipboardHistorySearchIndex::Block& blockFor(std::vector<std::unique_ptr<ClipboardHistorySearchIndex::Block>>& blocks,
                                             std::size_t needed) {
    if (blocks.empty() || blocks.back()->capacity - blocks.back()->used < needed) {
        blocks.push_back(std::make_unique<ClipboardHistorySearchIndex::Block>(needed));
    }
    return *blocks.back();
}

} // namespace

// Marks only texts whose folded form is the whole answer: byte-searchable.
bool markable(const ClipboardHistorySearchIndex::Record& record) { return record.byteSearchable; }

std::string_view ClipboardHistorySearchIndex::bytesOf(const Record& record) const noexcept {
    return {blocks_[record.block]->data + record.offset, record.arenaBytes()};
}

static_assert(sizeof(ClipboardHistorySearchIndex::Record) <= 56, "every search reads every record");
static_assert(kPlainHeadBytes <= UINT16_MAX);

void ClipboardHistorySearchIndex::place(Record& record, const Entry& entry) {
    const std::size_t needed = record.arenaBytes();
    // The sizes the record derives are the entry's own.
    if (needed != entry.folded.size() + entry.expansions.size() * sizeof(std::uint32_t) + entry.capitals.size() +
            entry.previewEdits.size() + entry.text.size()) {
        throw std::logic_error("clipboard search entry sizes disagree");
    }
    auto& block = blockFor(blocks_, needed);
    char* out = block.data + block.used;
    std::memcpy(out, entry.folded.data(), entry.folded.size());
    out += entry.folded.size();
    if (!entry.expansions.empty()) {
        std::memcpy(out, entry.expansions.data(), entry.expansions.size() * sizeof(std::uint32_t));
        out += entry.expansions.size() * sizeof(std::uint32_t);
    }
    if (!entry.capitals.empty()) {
        std::memcpy(out, entry.capitals.data(), entry.capitals.size());
        out += entry.capitals.size();
    }
    if (!entry.previewEdits.empty()) {
        std::memcpy(out, entry.previewEdits.data(), entry.previewEdits.size());
        out += entry.previewEdits.size();
    }
    if (!entry.text.empty()) std::memcpy(out, entry.text.data(), entry.text.size());
    record.block = static_cast<std::uint32_t>(blocks_.size() - 1);
    record.offset = static_cast<std::uint32_t>(block.used);
    block.used += needed;
    block.live += needed;
    liveArenaBytes_ += needed;
}

void ClipboardHistorySearchIndex::insert(Entry entry) {
    settleWorkers();
    Record record;
    record.id = entry.id;
    record.createdAt = entry.createdAt;
    record.favorite = entry.favorite;
    record.kind = entry.kind;
    record.byteSearchable = entry.byteSearchable;
    record.foldedBytes = static_cast<std::uint32_t>(entry.folded.size());
    record.headBytes = static_cast<std::uint16_t>(entry.headBytes);
    record.previewFromHead = entry.previewFromHead;
    record.capitalsKept = entry.previewFromHead && !entry.capitals.empty();
    record.expansionCount = static_cast<std::uint32_t>(entry.expansions.size());
    record.previewEdits = static_cast<std::uint32_t>(entry.previewEdits.empty() ? 0 : (entry.previewEdits.size() - 1) / 2);
    record.textBytes = static_cast<std::uint32_t>(entry.textBytes);
    place(record, entry);
    totalBytes_ += entry.textBytes;
    if (!commonWords_.empty() && markable(record)) {
        // Marked against the words it was folded for, or now (an append).
        if (entry.marks) {
            record.marks = *entry.marks;
        } else {
            std::string buffer;
            record.marks = marksOf(record, buffer);
        }
        record.marked = true;
    }
    // Oldest first: a new item usually goes last; one that does not marks
    // the entries for sorting before the next search.
    if (!records_.empty() && !precedes(record, records_.back(), false)) sorted_ = false;
    records_.push_back(record);
    signatures_.push_back(entry.signature);
    setKeys(records_.size() - 1);
    const std::size_t position = records_.size() - 1;
    if (planesCurrent_ && sorted_ && position < planeWords_ * 64) {
        const auto bit = std::uint64_t{1} << (position % 64);
        eachPlaneOf(entry.signature, marks_[position], flags_[position],
                    [&](std::size_t plane) { planes_[plane * planeWords_ + position / 64] |= bit; });
    } else if (!(planesMade_ > 0 && sorted_ && position < planeWords_ * 64)) {
        // Planes being made in steps reach an entry at the end by themselves.
        planesStale();
    }
    // The history has just grown to hold enough texts to choose its words.
    if (commonWords_.empty() && records_.size() == kCommonWordHistory) markTexts();
}

void ClipboardHistorySearchIndex::sortIfNeeded() {
    if (sorted_) return;
    settleWorkers();
    const auto ordered = [this](bool shrink) {
        // Grown by doubling: what the list no longer needs goes back.
        if (shrink) {
            records_.shrink_to_fit();
            signatures_.shrink_to_fit();
        }
        rebuildKeys();
        planesStale();
        sorted_ = true;
    };
    // Read back newest first, the list is usually the reverse of its order.
    if (std::is_sorted(records_.begin(), records_.end(),
                       [](const Record& left, const Record& right) { return precedes(left, right, false); })) {
        std::reverse(records_.begin(), records_.end());
        std::reverse(signatures_.begin(), signatures_.end());
        ordered(true);
        return;
    }
    // A copy read in steps after a search sorted its first part: that part
    // in order, then the rest newest first, every one older than the first
    // part. Turned and moved in place, the tables are not made again beside
    // themselves (a large history's records and signatures, twice over).
    const auto olderFirst = [](const Record& left, const Record& right) { return precedes(right, left, false); };
    const auto split = std::is_sorted_until(records_.begin(), records_.end(), olderFirst);
    if (split != records_.end() && std::is_sorted(split, records_.end(),
                       [](const Record& left, const Record& right) { return precedes(left, right, false); }) &&
        precedes(records_.front(), *split, false)) {
        const auto inOrder = split - records_.begin();
        const auto rest = records_.end() - split;
        std::rotate(records_.begin(), split, records_.end());
        std::rotate(signatures_.begin(), signatures_.begin() + inOrder, signatures_.end());
        std::reverse(records_.begin(), records_.begin() + rest);
        std::reverse(signatures_.begin(), signatures_.begin() + rest);
        ordered(true);
        return;
    }
    std::vector<std::uint32_t> order(records_.size());
    for (std::uint32_t index = 0; index < order.size(); ++index) order[index] = index;
    std::sort(order.begin(), order.end(), [&](std::uint32_t left, std::uint32_t right) {
        return precedes(records_[right], records_[left], false);
    });
    std::vector<Record> records;
    std::vector<Signature> signatures;
    records.reserve(order.size());
    signatures.reserve(order.size());
    for (const auto index : order) {
        records.push_back(records_[index]);
        signatures.push_back(signatures_[index]);
    }
    records_ = std::move(records);
    signatures_ = std::move(signatures);
    ordered(false);
}

void ClipboardHistorySearchIndex::setFavorite(const platform::Uuid& id, bool favorite) {
    settleWorkers();
    for (std::size_t position = 0; position < records_.size(); ++position) {
        if (records_[position].id != id) continue;
        records_[position].favorite = favorite;
        setKeys(position);
        if (!planesCurrent_) planesStale();
        if (planesCurrent_) {
            auto& word = planes_[kFavoritePlane * planeWords_ + position / 64];
            const auto bit = std::uint64_t{1} << (position % 64);
            word = favorite ? word | bit : word & ~bit;
        }
    }
}

void ClipboardHistorySearchIndex::release(const Record& record) {
    auto& block = *blocks_[record.block];
    block.live -= record.arenaBytes();
    liveArenaBytes_ -= record.arenaBytes();
    totalBytes_ -= record.textBytes;
}

void ClipboardHistorySearchIndex::erase(const platform::Uuid& id) {
    settleWorkers();
    const auto found =
        std::find_if(records_.begin(), records_.end(), [&](const Record& record) { return record.id == id; });
    if (found == records_.end()) return;
    const auto position = static_cast<std::size_t>(found - records_.begin());
    release(*found);
    records_.erase(found);
    signatures_.erase(signatures_.begin() + static_cast<std::ptrdiff_t>(position));
    --counts_[flags_[position] & kScanCounted];
    marks_.erase(marks_.begin() + static_cast<std::ptrdiff_t>(position));
    flags_.erase(flags_.begin() + static_cast<std::ptrdiff_t>(position));
    if (!planesCurrent_) planesStale();
    if (planesCurrent_) {
        // Each plane's bits above the entry move down by one.
        const std::size_t at = position / 64;
        const std::size_t used = (records_.size() + 1 + 63) / 64;
        const std::uint64_t below = (std::uint64_t{1} << (position % 64)) - 1;
        for (std::size_t index = 0; index < kPlanes; ++index) {
            auto* plane = planes_.data() + index * planeWords_;
            plane[at] = (plane[at] & below) | ((plane[at] >> 1) & ~below);
            for (std::size_t word = at; word + 1 < used; ++word) {
                plane[word] |= plane[word + 1] << 63;
                plane[word + 1] >>= 1;
            }
        }
    }
    compactIfSparse();
}

// Once more than half of the blocks' bytes belong to deleted entries, the
// live ones move to new blocks and the old ones are unmapped.
void ClipboardHistorySearchIndex::compactIfSparse() {
    std::size_t mapped = 0;
    for (const auto& block : blocks_) mapped += block->used;
    if (mapped <= kBlockBytes || liveArenaBytes_ * 2 >= mapped) return;
    auto old = std::move(blocks_);
    blocks_.clear();
    liveArenaBytes_ = 0;
    records_.shrink_to_fit();
    signatures_.shrink_to_fit();
    for (auto& record : records_) {
        const auto& from = *old[record.block];
        const std::size_t needed = record.arenaBytes();
        auto& to = blockFor(blocks_, needed);
        std::memcpy(to.data + to.used, from.data + record.offset, needed);
        record.block = static_cast<std::uint32_t>(blocks_.size() - 1);
        record.offset = static_cast<std::uint32_t>(to.used);
        to.used += needed;
        to.live += needed;
        liveArenaBytes_ += needed;
    }
}

// The common words by their bytes, hashed: a text of some hundred words is
// marked with one look-up per word instead of a comparison with each common
// word. A word of at most 16 bytes is found by its bytes as two numbers,
// compared at once; a longer one by its text. The first of two equal words
// keeps its place, as a walk of the list finds it.
ClipboardHistorySearchIndex::WordMarker::WordMarker(const std::vector<std::string>& words) {
    std::vector<std::pair<Key, std::uint8_t>> shortWords;
    for (std::size_t index = 0; index < words.size() && index < kCommonWords; ++index) {
        const auto& word = words[index];
        if (word.empty() || std::find(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(index), word) !=
                                words.begin() + static_cast<std::ptrdiff_t>(index)) {
            continue;
        }
        longest_ = std::max(longest_, word.size());
        if (word.size() < 64) lengths_ |= std::uint64_t{1} << word.size();
        if (word.size() > kShortWord) {
            long_.emplace_back(word, static_cast<std::uint8_t>(index));
            continue;
        }
        Key key;
        keyOf(word, key.low, key.high);
        shortWords.emplace_back(key, static_cast<std::uint8_t>(index));
    }
    // Odd multipliers in a fixed order, so every marker of the same words
    // is the same; the first that parts every word is kept.
    std::uint64_t candidate = multiplier_;
    for (int attempt = 0; attempt < 4'096 && !distinct_; ++attempt, candidate = candidate * 6364136223846793005ull + 1442695040888963407ull) {
        multiplier_ = candidate | 1;
        std::bitset<kSlots> taken;
        distinct_ = true;
        for (const auto& [key, index] : shortWords) {
            const std::size_t at = slotOf(key.low, key.high);
            if (taken.test(at)) {
                distinct_ = false;
                break;
            }
            taken.set(at);
        }
    }
    for (const auto& [key, index] : shortWords) {
        std::size_t at = slotOf(key.low, key.high);
        while (keys_[at].low != 0) at = (at + 1) % kSlots;
        keys_[at] = key;
        words_[at] = index;
    }
}

void ClipboardHistorySearchIndex::WordMarker::keyOf(std::string_view word, std::uint64_t& low, std::uint64_t& high) {
    std::array<char, 16> bytes{};
    std::memcpy(bytes.data(), word.data(), std::min(word.size(), bytes.size()));
    std::memcpy(&low, bytes.data(), sizeof low);
    std::memcpy(&high, bytes.data() + 8, sizeof high);
}

std::size_t ClipboardHistorySearchIndex::WordMarker::slotOf(std::uint64_t low, std::uint64_t high) const noexcept {
    static_assert(kSlots == 512);
    return static_cast<std::size_t>(((low ^ (high * 0xC2B2'AE3D'27D4'EB4Full)) * multiplier_) >> 55);
}

int ClipboardHistorySearchIndex::WordMarker::find(std::string_view word, std::uint64_t low, std::uint64_t high) const {
    if (word.size() > kShortWord) {
        for (const auto& [text, index] : long_) {
            if (text == word) return index;
        }
        return -1;
    }
    for (std::size_t at = slotOf(low, high); keys_[at].low != 0; at = (at + 1) % kSlots) {
        if (keys_[at].low == low && keys_[at].high == high) return words_[at];
    }
    return -1;
}

namespace {

// Bit n of the mask: whether the n-th byte of `folded` is a letter or digit
// (a byte of a word). The mask has a zero word past the end.
void foldedWordMask(std::string_view folded, std::vector<std::uint64_t>& mask) {
    const std::size_t blocks = folded.size() / 64 + 1;
    mask.assign(blocks + 1, 0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(folded.data());
    std::size_t block = 0;
#if defined(__SSE2__)
    const __m128i beforeA = _mm_set1_epi8('a' - 1);
    const __m128i afterZ = _mm_set1_epi8('z' + 1);
    const __m128i beforeZero = _mm_set1_epi8('0' - 1);
    const __m128i afterNine = _mm_set1_epi8('9' + 1);
    for (; (block + 1) * 64 <= folded.size(); ++block) {
        std::uint64_t bits = 0;
        for (std::size_t part = 0; part < 4; ++part) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + block * 64 + part * 16));
            const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(chunk, beforeA), _mm_cmplt_epi8(chunk, afterZ));
            const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(chunk, beforeZero), _mm_cmplt_epi8(chunk, afterNine));
            bits |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(letter, digit)))} << (part * 16);
        }
        mask[block] = bits;
    }
#endif
    for (std::size_t index = block * 64; index < folded.size(); ++index) {
        mask[index / 64] |= std::uint64_t{wordByte(bytes[index])} << (index % 64);
    }
}

// Where each word of the mask starts and ends (one past its last byte), in
// order: from each 64 bits of the mask at once, the places where a run of
// set bits begins and where it has just ended, so the words are found
// without a turn per letter and looked up apart from the walk.
void wordBounds(const std::vector<std::uint64_t>& mask, std::vector<std::uint32_t>& starts,
                std::vector<std::uint32_t>& ends) {
    starts.clear();
    ends.clear();
    std::uint64_t carry = 0; // the last bit of the 64 before
    for (std::size_t block = 0; block < mask.size(); ++block) {
        const std::uint64_t bits = mask[block];
        const std::uint64_t before = (bits << 1) | carry;
        carry = bits >> 63;
        const auto base = static_cast<std::uint32_t>(block * 64);
        for (std::uint64_t begun = bits & ~before; begun != 0; begun &= begun - 1) {
            starts.push_back(base + static_cast<std::uint32_t>(__builtin_ctzll(begun)));
        }
        for (std::uint64_t ended = ~bits & before; ended != 0; ended &= ended - 1) {
            ends.push_back(base + static_cast<std::uint32_t>(__builtin_ctzll(ended)));
        }
    }
}

} // namespace

std::uint64_t ClipboardHistorySearchIndex::WordMarker::marksOf(std::string_view folded, const std::uint32_t* expansions,
                                                               std::size_t expansionCount) const {
    std::vector<std::uint64_t> fresh;
    auto& mask = platform::ThreadScratch<std::vector<std::uint64_t>, struct WordMaskScratch>::orFresh(fresh);
    foldedWordMask(folded, mask);
    std::uint64_t marks = 0;
    std::size_t behind = 0; // the expansions that end before the word; both go first to last
    const std::size_t size = folded.size();
    // The lengths a word is looked up for: at least the least a common word has.
    const std::uint64_t lengths = lengths_ & ~((std::uint64_t{1} << kCommonWordMinimum) - 1);
    // The bytes of a word of n letters within its first and second eight.
    static constexpr auto kKeep = [] {
        std::array<std::array<std::uint64_t, 2>, kShortWord + 1> keep{};
        for (std::size_t bytes = 0; bytes <= kShortWord; ++bytes) {
            for (std::size_t half = 0; half < 2; ++half) {
                const std::size_t kept = std::min<std::size_t>(8, bytes - std::min(bytes, half * 8));
                keep[bytes][half] = kept == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (kept * 8)) - 1;
            }
        }
        return keep;
    }();
    std::vector<std::uint32_t> freshStarts;
    std::vector<std::uint32_t> freshEnds;
    auto& starts = platform::ThreadScratch<std::vector<std::uint32_t>, struct WordStartScratch>::orFresh(freshStarts);
    auto& ends = platform::ThreadScratch<std::vector<std::uint32_t>, struct WordEndScratch>::orFresh(freshEnds);
    wordBounds(mask, starts, ends);
    for (std::size_t word = 0; word < starts.size(); ++word) {
        const std::size_t start = starts[word];
        const std::size_t end = ends[word];
        const std::size_t length = end - start;
        // A word that holds part of a letter folded to two (ß as ss) is
        // not marked: a query within it could take half of that letter.
        bool whole = true;
        if (expansionCount != 0) {
            while (behind < expansionCount && expansions[behind] + 2 <= start) ++behind;
            whole = behind >= expansionCount || expansions[behind] >= end;
        }
        if (distinct_ && length <= kShortWord && start + 16 <= size) {
            // Sixteen bytes read in place, the word's own kept, and its one
            // slot compared: a word of a length no common word has, or a
            // number, costs no turn of its own.
            std::uint64_t low = 0;
            std::uint64_t high = 0;
            std::memcpy(&low, folded.data() + start, sizeof low);
            std::memcpy(&high, folded.data() + start + 8, sizeof high);
            low &= kKeep[length][0];
            high &= kKeep[length][1];
            const std::size_t at = slotOf(low, high);
            const bool found = (((lengths >> length) & 1) != 0) & whole & (keys_[at].low == low) & (keys_[at].high == high);
            marks |= std::uint64_t{found} << words_[at];
        } else if (length >= kCommonWordMinimum && length <= longest_ && whole &&
                   (length >= 64 || ((lengths_ >> length) & 1) != 0)) {
            std::uint64_t low = 0;
            std::uint64_t high = 0;
            if (length <= kShortWord) keyOf(folded.substr(start, length), low, high);
            if (const int index = find(folded.substr(start, length), low, high); index >= 0) {
                marks |= std::uint64_t{1} << index;
            }
        }
    }
    return marks;
}

namespace {

// The common words a byte-searchable text's stored folded form holds.
std::uint64_t marksIn(std::string_view stored, std::size_t headBytes, const char* expansionBytes,
                      std::size_t expansionCount, const ClipboardHistorySearchIndex::WordMarker& marker,
                      std::string& buffer) {
    const auto folded = unpacked(stored.substr(0, headBytes), stored.substr(headBytes), buffer);
    // Expansions may sit unaligned in the block.
    std::vector<std::uint32_t> expansions(expansionCount);
    if (!expansions.empty()) std::memcpy(expansions.data(), expansionBytes, expansions.size() * sizeof(std::uint32_t));
    return marker.marksOf(folded, expansions.data(), expansions.size());
}

} // namespace

std::uint64_t ClipboardHistorySearchIndex::marksOf(const Record& record, std::string& buffer) const {
    const auto stored = bytesOf(record);
    return marksIn(stored.substr(0, record.foldedBytes), record.headBytes, stored.data() + record.expansionsOffset(),
                   record.expansionCount, *marker_, buffer);
}

std::uint64_t ClipboardHistorySearchIndex::marksOf(const Entry& entry, const std::vector<std::string>& words,
                                                   std::string& buffer) {
    return marksIn(entry.folded, entry.headBytes, reinterpret_cast<const char*>(entry.expansions.data()),
                   entry.expansions.size(), WordMarker(words), buffer);
}

void ClipboardHistorySearchIndex::markTexts() {
    if (!commonWords_.empty()) return;
    chooseCommonWords();
    if (commonWords_.empty()) return;
    marker_ = std::make_unique<WordMarker>(commonWords_);
    settleWorkers();
    std::string buffer;
    for (auto& record : records_) {
        if (record.marked || !markable(record)) continue;
        record.marks = marksOf(record, buffer);
        record.marked = true;
    }
    rebuildKeys();
}

void ClipboardHistorySearchIndex::chooseCommonWords() {
    if (!commonWords_.empty() || records_.size() < kCommonWordHistory) return;
    std::map<std::string, std::size_t, std::less<>> holders;
    std::string buffer;
    std::size_t sampled = 0;
    const std::size_t step = std::max<std::size_t>(1, records_.size() / kCommonWordSample);
    for (std::size_t index = 0; index < records_.size(); index += step) {
        const auto& record = records_[index];
        if (!markable(record)) continue;
        ++sampled;
        const auto stored = bytesOf(record).substr(0, record.foldedBytes);
        const auto folded = unpacked(stored.substr(0, record.headBytes), stored.substr(record.headBytes), buffer);
        std::vector<std::string_view> words;
        eachWord(folded, [&](std::string_view word) {
            if (word.size() >= kCommonWordMinimum) words.push_back(word);
        });
        std::sort(words.begin(), words.end());
        words.erase(std::unique(words.begin(), words.end()), words.end());
        for (const auto word : words) {
            auto found = holders.find(word);
            if (found == holders.end()) found = holders.emplace(std::string(word), 0).first;
            ++found->second;
        }
    }
    std::vector<std::pair<std::size_t, std::string>> ranked;
    for (auto& [word, count] : holders) {
        if (count * 20 >= sampled) ranked.emplace_back(count, word);
    }
    std::sort(ranked.begin(), ranked.end(), [](const auto& left, const auto& right) {
        return left.first != right.first ? left.first > right.first : left.second < right.second;
    });
    if (ranked.size() > kCommonWords) ranked.resize(kCommonWords);
    for (auto& [count, word] : ranked) commonWords_.push_back(std::move(word));
}

void ClipboardHistorySearchIndex::clear() {
    settleWorkers();
    commonWords_.clear();
    marker_.reset();
    records_.clear();
    records_.shrink_to_fit();
    signatures_.clear();
    signatures_.shrink_to_fit();
    marks_.clear();
    marks_.shrink_to_fit();
    flags_.clear();
    flags_.shrink_to_fit();
    counts_ = {};
    planes_.clear();
    planes_.shrink_to_fit();
    planeWords_ = 0;
    planesStale();
    blocks_.clear();
    liveArenaBytes_ = 0;
    totalBytes_ = 0;
    sorted_ = true;
}

namespace {

// The layout of writeTo: its version, then the counts, the common words and,
// newest first, each record (its place in the blocks left out), its
// signature and its bytes. A record is written as it lies in memory,
// so the version changes whenever Record does.
constexpr std::uint64_t kIndexFormat = 0x5453'4958'0004'0038; // "TSIX", 4, sizeof(Record)
// The layout before previews' edits were kept: the same records, whose
// expansion counts never reach the bits the edits' count now takes, and
// the same bytes without edits. Read as it is, so a copy written before
// still spares the next start a build from every row.
constexpr std::uint64_t kIndexFormatWithoutEdits = 0x5453'4958'0003'0038;
constexpr std::size_t kMaximumRecordArena = std::size_t{64} << 20;
static_assert(sizeof(ClipboardHistorySearchIndex::Record) == 56 &&
              std::is_trivially_copyable_v<ClipboardHistorySearchIndex::Record>);

template <class Value>
void writeIndexValue(const ClipboardHistorySearchIndex::ByteSink& write, const Value& value) {
    write(&value, sizeof value);
}

template <class Value>
Value readIndexValue(const ClipboardHistorySearchIndex::ByteSource& read) {
    Value value{};
    read(&value, sizeof value);
    return value;
}

[[noreturn]] void refuseIndexBytes() { throw std::runtime_error("clipboard search index bytes refused"); }

} // namespace

void ClipboardHistorySearchIndex::writeTo(const ByteSink& write) {
    sortIfNeeded();
    settleWorkers();
    writeIndexValue(write, kIndexFormat);
    writeIndexValue(write, static_cast<std::uint64_t>(records_.size()));
    writeIndexValue(write, static_cast<std::int64_t>(totalBytes_));
    writeIndexValue(write, static_cast<std::uint64_t>(commonWords_.size()));
    for (const auto& word : commonWords_) {
        writeIndexValue(write, static_cast<std::uint32_t>(word.size()));
        write(word.data(), word.size());
    }
    // Newest first: the list holds the oldest first.
    for (std::size_t position = records_.size(); position-- > 0;) {
        auto record = records_[position];
        const auto bytes = bytesOf(record);
        record.block = 0;
        record.offset = 0;
        writeIndexValue(write, record);
        writeIndexValue(write, signatures_[position]);
        write(bytes.data(), bytes.size());
    }
}

ClipboardHistorySearchIndex::Reader::Reader(ByteSource read) : read_(std::move(read)) {
    const auto format = readIndexValue<std::uint64_t>(read_);
    if (format != kIndexFormat && format != kIndexFormatWithoutEdits) refuseIndexBytes();
    previewEditsKept_ = format == kIndexFormat;
    count_ = readIndexValue<std::uint64_t>(read_);
    total_ = readIndexValue<std::int64_t>(read_);
    const auto words = readIndexValue<std::uint64_t>(read_);
    if (count_ > (std::uint64_t{1} << 32) || total_ < 0 || words > kCommonWords) refuseIndexBytes();
    for (std::uint64_t word = 0; word < words; ++word) {
        const auto length = readIndexValue<std::uint32_t>(read_);
        if (length == 0 || length > 4'096) refuseIndexBytes();
        std::string text(length, '\0');
        read_(text.data(), text.size());
        words_.push_back(std::move(text));
    }
}

std::unique_ptr<ClipboardHistorySearchIndex> ClipboardHistorySearchIndex::Reader::makeIndex() const {
    auto index = std::make_unique<ClipboardHistorySearchIndex>();
    index->commonWords_ = words_;
    if (!words_.empty()) index->marker_ = std::make_unique<WordMarker>(words_);
    return index;
}

bool ClipboardHistorySearchIndex::Reader::readInto(
    ClipboardHistorySearchIndex& index, std::size_t count,
    const std::function<bool(const platform::Uuid& id, bool& favorite)>& keep) {
    index.settleWorkers();
    // The tables at their final size from the first step: grown by doubling
    // instead, a large copy moved its tables several times, touching twice
    // their memory.
    if (done_ == 0) {
        const auto entries = index.records_.size() + static_cast<std::size_t>(count_);
        index.records_.reserve(entries);
        index.signatures_.reserve(entries);
        index.marks_.reserve(entries);
        index.flags_.reserve(entries);
    }
    std::optional<Record> newer;
    for (std::size_t read = 0; read < count && done_ < count_; ++read, ++done_) {
        auto record = readIndexValue<Record>(read_);
        const auto signature = readIndexValue<Signature>(read_);
        const bool sane = static_cast<unsigned>(record.kind) <= 1 && record.headBytes <= record.foldedBytes &&
            (!record.previewFromHead || record.byteSearchable) && (!record.marked || record.byteSearchable) &&
            (!record.capitalsKept || record.previewFromHead) && (record.previewEdits == 0 ||
             (previewEditsKept_ && record.previewFromHead && !record.capitalsKept &&
              record.previewEdits <= kMaximumPreviewEdits)) &&
            record.arenaBytes() <= kMaximumRecordArena && (!newer || !precedes(record, *newer, false));
        if (!sane) refuseIndexBytes();
        newer = record;
        const std::size_t needed = record.arenaBytes();
        auto& block = blockFor(index.blocks_, needed);
        read_(block.data + block.used, needed);
        sum_ += record.textBytes;
        bool favorite = record.favorite;
        if (!keep(record.id, favorite)) continue;
        record.favorite = favorite;
        record.block = static_cast<std::uint32_t>(index.blocks_.size() - 1);
        record.offset = static_cast<std::uint32_t>(block.used);
        block.used += needed;
        block.live += needed;
        index.liveArenaBytes_ += needed;
        index.totalBytes_ += record.textBytes;
        // Newest first: the list is sorted again before the next search.
        if (!index.records_.empty()) index.sorted_ = false;
        index.records_.push_back(record);
        index.signatures_.push_back(signature);
        index.setKeys(index.records_.size() - 1);
        index.planesStale();
    }
    if (done_ < count_) return false;
    if (sum_ != total_) refuseIndexBytes();
    return true;
}

std::size_t ClipboardHistorySearchIndex::bytes() const noexcept {
    std::size_t total = records_.capacity() * sizeof(Record) + signatures_.capacity() * sizeof(Signature) +
        marks_.capacity() * sizeof(std::uint64_t) + flags_.capacity() + planes_.capacity() * sizeof(std::uint64_t);
    for (const auto& block : blocks_) total += block->capacity;
    return total;
}

ClipboardHistorySearchIndex::BytesByPart ClipboardHistorySearchIndex::bytesByPart() const noexcept {
    BytesByPart parts;
    parts.records = records_.capacity() * sizeof(Record);
    parts.signatures = signatures_.capacity() * sizeof(Signature);
    parts.keys = marks_.capacity() * sizeof(std::uint64_t) + flags_.capacity();
    parts.planes = planes_.capacity() * sizeof(std::uint64_t);
    std::size_t mapped = 0;
    for (const auto& block : blocks_) mapped += block->capacity;
    std::size_t used = 0;
    for (const auto& record : records_) {
        parts.foldedHeads += record.headBytes;
        parts.foldedRest += record.foldedBytes - record.headBytes;
        parts.expansions += static_cast<std::size_t>(record.expansionCount) * sizeof(std::uint32_t);
        parts.capitals += record.capitalBytes();
        parts.previewEdits += record.editBytes();
        parts.texts += record.keptTextBytes();
        used += record.arenaBytes();
    }
    parts.unused = mapped - std::min(mapped, used);
    return parts;
}

// One search's scan of the entries, chunk by chunk, newest first. Per
// chunk: its matches, those after the cursor, its first `limit` favourites
// and others after the cursor in list order (the page is a prefix of them,
// chunk after chunk, with no sorting), and the candidates only the stored
// text can decide. It reads the entries only; the index settles its workers
// before it changes them.
struct ClipboardHistorySearchIndex::Scan final : ClipboardHistoryScanWorkers::SharedJob {
    struct ChunkResult {
        std::int64_t matches = 0;
        std::int64_t afterCursor = 0;
        std::vector<std::uint32_t> favorites;
        std::vector<std::uint32_t> others;
        std::vector<std::uint32_t> undecided;
    };

    Scan(const ClipboardHistorySearchIndex& owner, std::string_view text, std::string foldedText,
         std::optional<foundation::ClipboardHistoryKind> kindFilter, bool favoritesOnlyFilter,
         std::optional<ClipboardHistoryPreview> cursor, std::size_t cursorAt, std::size_t pageLimit,
         bool favoritesFirstOrder, std::size_t chunks, std::size_t workers)
        : index(owner), query(text), folded(std::move(foldedText)), kind(kindFilter),
          favoritesOnly(favoritesOnlyFilter), after(std::move(cursor)), cursorPosition(cursorAt), limit(pageLimit),
          favoritesFirst(favoritesFirstOrder), results(chunks), scratch(workers), patterns(workers),
          buffers(workers) {}

    const ClipboardHistorySearchIndex& index;
    const std::string query;
    const std::string folded;
    const std::optional<foundation::ClipboardHistoryKind> kind;
    const bool favoritesOnly;
    const std::optional<ClipboardHistoryPreview> after;
    // The entries before it in the list lie after the cursor on the pages,
    // favourite marks aside.
    const std::size_t cursorPosition;
    const std::size_t limit;
    const bool favoritesFirst;
    // The planes of the query's pairs: an entry whose marks do not answer is
    // read only where each of them holds it.
    std::vector<std::size_t> queryPlanes;
    // The planes of the common words that hold the query.
    std::vector<std::size_t> queryMarkPlanes;
    bool exactForLatin = false;
    std::vector<ChunkResult> results;
    // Each worker's own: its chunk's result until published, its collation
    // pattern and its unpacking buffer.
    std::vector<ChunkResult> scratch;
    std::vector<std::unique_ptr<platform::LocalizedSearchPattern>> patterns;
    std::vector<std::string> buffers;

    platform::LocalizedSearchPattern& patternFor(std::size_t worker) {
        auto& pattern = patterns[worker];
        if (!pattern) {
            pattern = std::make_unique<platform::LocalizedSearchPattern>(query, platform::CollationStrength::primary);
        }
        return *pattern;
    }

    // Reads the entry's flags alone: its place in the list says where it
    // lies from the cursor.
    void keep(ChunkResult& result, std::uint32_t entry) const {
        ++result.matches;
        const bool favorite = (index.flags_[entry] & kScanFavorite) != 0;
        if (after) {
            const bool later =
                favoritesFirst && favorite != after->favorite ? after->favorite : entry < cursorPosition;
            if (!later) return;
        }
        ++result.afterCursor;
        auto& list = favoritesFirst && favorite ? result.favorites : result.others;
        if (list.size() < limit) list.push_back(entry);
    }

    void publish(std::size_t chunk, std::size_t worker) override {
        results[chunk] = std::move(scratch[worker]);
        scratch[worker] = ChunkResult();
    }

    void compute(std::size_t chunk, std::size_t worker) override;
};

void ClipboardHistorySearchIndex::Scan::compute(std::size_t chunk, std::size_t worker) {
    const auto& records_ = index.records_;
    const auto& blocks_ = index.blocks_;
    const auto& planes = index.planes_;
    const std::size_t planeWords = index.planeWords_;
    // Counted here and handed over once: the workers' results lie side by
    // side, and a count kept in them would bounce between processors.
    ChunkResult result;
    std::int64_t matches = 0;
    std::int64_t afterCursor = 0;
    const std::size_t last = records_.size() - chunk * kChunkEntries;
    const std::size_t first = last - std::min(last, kChunkEntries);
    // Whether the entry's stored form holds the query, where its marks do not answer.
    const auto holds = [&](std::size_t entry) {
        const auto& record = records_[entry];
        const auto stored = index.bytesOf(record);
        const auto foldedForm = stored.substr(0, record.foldedBytes);
        if (!record.byteSearchable) {
            return contains(foldedForm, folded) && patternFor(worker).foundIn(stored.substr(record.textOffset()));
        }
        const auto* expansions = reinterpret_cast<const std::uint32_t*>(stored.data() + record.expansionsOffset());
        const bool wholeOnly = exactForLatin && record.expansionCount > 0;
        const auto head = foldedForm.substr(0, record.headBytes);
        const auto tail = foldedForm.substr(record.headBytes);
        const bool found = findFolded(head, tail, folded, buffers[worker], [&](std::size_t at) {
            if (!wholeOnly) return true;
            std::uint32_t offsets[64];
            // Expansions may sit unaligned in the block: copied out in runs.
            const auto expansionCount = static_cast<std::size_t>(record.expansionCount);
            for (std::size_t from = 0; from < expansionCount; from += std::size(offsets)) {
                const std::size_t count = std::min<std::size_t>(std::size(offsets), expansionCount - from);
                std::memcpy(offsets, expansions + from, count * sizeof(std::uint32_t));
                if (!takesLettersWhole(at, folded.size(), offsets, count)) return false;
            }
            return true;
        });
        if (found && !exactForLatin) {
            // Only the stored text decides.
            result.undecided.push_back(static_cast<std::uint32_t>(entry));
            return false;
        }
        return found;
    };
    // Newest first, 64 entries (one word of the planes) at a time: which
    // pass the filters, which their marks answer, which the query's pairs
    // leave to be read, and of those found, which lie after the cursor.
    for (std::size_t end = last; end > first;) {
        const std::size_t base = (end - 1) / 64 * 64;
        const std::size_t begin = std::max(first, base);
        const auto planeWord = [&](std::size_t plane) { return planes[plane * planeWords + base / 64]; };
        const std::size_t width = end - base;
        std::uint64_t passing = (width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1) &
            ~((std::uint64_t{1} << (begin - base)) - 1);
        const std::uint64_t favorites = planeWord(kFavoritePlane);
        if (favoritesOnly) passing &= favorites;
        if (kind) {
            const auto value = static_cast<unsigned>(*kind);
            for (std::size_t bit = 0; bit < 2; ++bit) {
                const auto held = planeWord(kKindPlanes + bit);
                passing &= ((value >> bit) & 1) != 0 ? held : ~held;
            }
        }
        std::uint64_t answered = 0;
        for (const auto plane : queryMarkPlanes) answered |= planeWord(plane);
        answered &= planeWord(kMarkedPlane) & passing;
        std::uint64_t unread = passing & ~answered;
        for (const auto plane : queryPlanes) unread &= planeWord(plane);
        // A text's first bytes lie far from the last one's: each candidate's
        // are asked for before any is searched, so the memory answers while
        // earlier texts are searched instead of one miss after another.
        for (auto bits = unread; bits != 0; bits &= bits - 1) {
            const auto& ahead = records_[base + static_cast<std::size_t>(__builtin_ctzll(bits))];
            const char* bytes = blocks_[ahead.block]->data + ahead.offset;
            for (std::size_t line = 0; line < kPrefetchLines; ++line) __builtin_prefetch(bytes + line * 64);
        }
        std::uint64_t found = answered;
        for (auto bits = unread; bits != 0;) {
            const auto bit = 63 - static_cast<std::size_t>(__builtin_clzll(bits));
            bits &= ~(std::uint64_t{1} << bit);
            if (holds(base + bit)) found |= std::uint64_t{1} << bit;
        }
        matches += __builtin_popcountll(found);
        // The entries below the cursor's place lie after it; with favourites
        // first, a favourite cursor has every other entry after it and any
        // other cursor no favourite.
        std::uint64_t later = ~std::uint64_t{0};
        if (after) {
            const std::uint64_t below = cursorPosition <= base ? 0
                : cursorPosition >= base + 64           ? ~std::uint64_t{0}
                                                        : (std::uint64_t{1} << (cursorPosition - base)) - 1;
            if (favoritesFirst) {
                const std::uint64_t sameMark = after->favorite ? favorites : ~favorites;
                later = (below & sameMark) | (after->favorite ? ~sameMark : 0);
            } else {
                later = below;
            }
        }
        found &= later;
        afterCursor += __builtin_popcountll(found);
        // Each list, newest first, up to a page.
        const auto list = [&](std::vector<std::uint32_t>& into, std::uint64_t bits) {
            while (bits != 0 && into.size() < limit) {
                const auto bit = 63 - static_cast<std::size_t>(__builtin_clzll(bits));
                bits &= ~(std::uint64_t{1} << bit);
                into.push_back(static_cast<std::uint32_t>(base + bit));
            }
        };
        if (favoritesFirst) {
            list(result.favorites, found & favorites);
            list(result.others, found & ~favorites);
        } else {
            list(result.others, found);
        }
        end = begin;
    }
    result.matches = matches;
    result.afterCursor = afterCursor;
    scratch[worker] = std::move(result);
}

// With no text to find, the page is the newest entries the filters pass
// (favourites first where asked): the count is the index's own, whether a
// next page follows is one entry more taken, and no record, signature or
// text is read, nor any thread woken.
void ClipboardHistorySearchIndex::newestPage(std::optional<foundation::ClipboardHistoryKind> kind,
                                             bool favoritesOnly,
                                             const std::optional<ClipboardHistoryPreview>& after,
                                             std::size_t cursorPosition, std::size_t limit, bool favoritesFirst,
                                             std::int64_t& matches, std::int64_t& afterCursor,
                                             std::vector<std::uint32_t>& candidates) const {
    const auto [filterMask, filterValue] = filterOf(kind, favoritesOnly);
    const auto held = [&](std::uint8_t mask, std::uint8_t value) {
        std::int64_t total = 0;
        for (std::size_t cell = 0; cell < counts_.size(); ++cell) {
            if ((cell & mask) == value) total += static_cast<std::int64_t>(counts_[cell]);
        }
        return total;
    };
    // Newest first from below `to`, until `wanted` in all or every one of
    // the `available` there is taken: 64 entries at a time, so a rare kind
    // or a few old favourites cost one pass over the flags.
    const std::size_t wanted = limit + 1;
    const auto collect = [&](std::size_t to, std::uint8_t mask, std::uint8_t value, std::int64_t available) {
        std::int64_t taken = 0;
        for (std::size_t end = to; end > 0 && candidates.size() < wanted && taken < available;) {
            const std::size_t begin = end - std::min<std::size_t>(end, 64);
            std::uint64_t hits = 0;
            for (std::size_t entry = begin; entry < end; ++entry) {
                hits |= std::uint64_t{(flags_[entry] & mask) == value} << (entry - begin);
            }
            while (hits != 0 && candidates.size() < wanted) {
                const auto bit = 63 - static_cast<std::size_t>(__builtin_clzll(hits));
                hits &= ~(std::uint64_t{1} << bit);
                candidates.push_back(static_cast<std::uint32_t>(begin + bit));
                ++taken;
            }
            end = begin;
        }
    };
    matches = held(filterMask, filterValue);
    const std::size_t size = flags_.size();
    if (!favoritesFirst) {
        collect(after ? cursorPosition : size, filterMask, filterValue, matches);
    } else {
        // Favourites come first: a favourite cursor has every other entry
        // after it, any other cursor no favourite.
        const auto favoriteMask = static_cast<std::uint8_t>(filterMask | kScanFavorite);
        const auto favoriteValue = static_cast<std::uint8_t>(filterValue | kScanFavorite);
        const auto otherValue = static_cast<std::uint8_t>(filterValue & ~kScanFavorite);
        if (!after || after->favorite) {
            collect(after ? cursorPosition : size, favoriteMask, favoriteValue, held(favoriteMask, favoriteValue));
        }
        if (!favoritesOnly) {
            collect(after && !after->favorite ? cursorPosition : size, favoriteMask, otherValue,
                    held(favoriteMask, otherValue));
        }
    }
    // Only whether more than a page lies after the cursor is asked of it.
    afterCursor = static_cast<std::int64_t>(candidates.size());
    candidates.resize(std::min(candidates.size(), limit));
}

// A query with text: the entries are scanned in chunks, on the workers as
// well as this thread when there are many, and the chunks' results merged.
void ClipboardHistorySearchIndex::scanPage(std::string_view query, const std::string& folded,
                                           std::optional<foundation::ClipboardHistoryKind> kind, bool favoritesOnly,
                                           const std::optional<ClipboardHistoryPreview>& after,
                                           std::size_t cursorPosition, std::size_t limit, bool favoritesFirst,
                                           const std::function<bool()>& permitted, const TextSource& textOf,
                                           std::int64_t& matches, std::int64_t& afterCursor,
                                           std::vector<std::uint32_t>& candidates) {
    const auto querySignature = signatureOf(folded);
    // A control in the query could start a match inside a carriage return and
    // line feed, which the collation search refuses: such queries are checked.
    const bool exactForLatin = !folded.empty() && latinQuery(query) && rootCollation();
    // Words are chosen as texts come in; this covers only an index that
    // never reached the point, and marks nothing unless it chooses them now.
    if (!folded.empty()) markTexts();
    const std::size_t chunks = (records_.size() + kChunkEntries - 1) / kChunkEntries;
    if (!workers_ && chunks > 1) {
        workers_ = std::make_unique<ClipboardHistoryScanWorkers>(
            ClipboardHistoryScanWorkers::availableThreads(kMaximumWorkers));
    }
    const std::size_t workerSlots = workers_ ? workers_->workerCount() : 1;
    // Shared with the workers, which may still be computing a chunk the
    // caller has taken over when it returns: it holds copies of the query.
    auto scan = std::make_shared<Scan>(*this, query, folded, kind, favoritesOnly, after, cursorPosition, limit,
                                       favoritesFirst, chunks, workerSlots);
    preparePlanes();
    for (std::size_t word = 0; word < querySignature.size(); ++word) {
        for (auto bits = querySignature[word]; bits != 0; bits &= bits - 1) {
            scan->queryPlanes.push_back(word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits)));
        }
    }
    scan->exactForLatin = exactForLatin;
    // The common words that hold the query: a marked text holding one of
    // them holds the query.
    if (exactForLatin) {
        for (std::size_t index = 0; index < commonWords_.size(); ++index) {
            if (commonWords_[index].find(folded) != std::string::npos) {
                scan->queryMarkPlanes.push_back(kMarkPlanes + index);
            }
        }
    }
    if (workers_) {
        workers_->runWithoutWaiting(chunks, scan);
    } else {
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
            scan->compute(chunk, 0);
            scan->publish(chunk, 0);
        }
    }
    if (!permitted()) throw ClipboardHistoryStoreError(ClipboardHistoryStoreError::Case::expired);

    using ChunkResult = Scan::ChunkResult;
    const auto& results = scan->results;
    const auto order = [&](std::uint32_t left, std::uint32_t right) {
        return precedes(records_[left], records_[right], favoritesFirst);
    };
    const auto take = [&](auto member) {
        for (const auto& result : results) {
            for (const auto index : result.*member) {
                if (candidates.size() == limit) return;
                candidates.push_back(index);
            }
        }
    };
    take(&ChunkResult::favorites);
    take(&ChunkResult::others);
    // What only the stored text decides joins the page in its place.
    ChunkResult decided;
    for (const auto& result : results) {
        matches += result.matches;
        afterCursor += result.afterCursor;
        for (const auto index : result.undecided) {
            if (scan->patternFor(0).foundIn(textOf(records_[index].id))) scan->keep(decided, index);
        }
    }
    matches += decided.matches;
    afterCursor += decided.afterCursor;
    if (!decided.favorites.empty() || !decided.others.empty()) {
        candidates.insert(candidates.end(), decided.favorites.begin(), decided.favorites.end());
        candidates.insert(candidates.end(), decided.others.begin(), decided.others.end());
        std::sort(candidates.begin(), candidates.end(), order);
        candidates.resize(std::min(limit, candidates.size()));
    }
}

ClipboardHistoryPage ClipboardHistorySearchIndex::search(std::string_view query,
                                                         std::optional<foundation::ClipboardHistoryKind> kind,
                                                         bool favoritesOnly,
                                                         const std::optional<ClipboardHistoryPreview>& after,
                                                         std::size_t limit, bool favoritesFirst,
                                                         const std::function<bool()>& permitted,
                                                         const TextSource& textOf) {
    if (!permitted()) throw ClipboardHistoryStoreError(ClipboardHistoryStoreError::Case::expired);
    const std::string folded = query.empty() ? std::string() : clipboardSearchFold(query);
    sortIfNeeded();
    // The list is sorted: the entries that lie after the cursor, favourite
    // marks aside, come before one place in it.
    const std::size_t cursorPosition = !after
        ? records_.size()
        : static_cast<std::size_t>(
              std::partition_point(records_.begin(), records_.end(),
                                   [&](const Record& record) { return liesAfterCursor(record, *after, false); }) -
              records_.begin());
    std::int64_t matches = 0;
    std::int64_t afterCursor = 0;
    std::vector<std::uint32_t> candidates;
    if (query.empty()) {
        newestPage(kind, favoritesOnly, after, cursorPosition, limit, favoritesFirst, matches, afterCursor, candidates);
    } else {
        scanPage(query, folded, kind, favoritesOnly, after, cursorPosition, limit, favoritesFirst, permitted, textOf,
                 matches, afterCursor, candidates);
    }
    if (!permitted()) throw ClipboardHistoryStoreError(ClipboardHistoryStoreError::Case::expired);
    const std::size_t shown = candidates.size();

    ClipboardHistoryPage page;
    page.previews.reserve(shown);
    for (std::size_t position = 0; position < shown; ++position) {
        const auto& record = records_[candidates[position]];
        const auto stored = bytesOf(record);
        std::string preview;
        const auto* capitals = reinterpret_cast<const unsigned char*>(stored.data() + record.capitalsOffset());
        // A Latin text's preview from its head; a copy whose edits do not fit
        // reads the text, as any other byte-searchable text does.
        const bool fromHead = record.previewFromHead &&
            latinPreviewInto(stored.substr(0, record.headBytes), record.capitalsKept ? capitals : nullptr,
                             record.capitalBytes(), stored.data() + record.editsOffset(), record.previewEdits, preview);
        if (!fromHead) {
            preview = record.byteSearchable ? previewOf(textOf(record.id)) : previewOf(stored.substr(record.textOffset()));
        }
        page.previews.emplace_back(record.id, preview, record.kind, record.createdAt, record.favorite);
    }
    page.totalMatches = matches;
    page.totalContentBytes = totalBytes_;
    page.hasNextPage = afterCursor > static_cast<std::int64_t>(limit);
    return page;
}

} // namespace tessory::storage
