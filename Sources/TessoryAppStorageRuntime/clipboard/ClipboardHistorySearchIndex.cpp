#include "TessoryAppStorageRuntime/clipboard/ClipboardHistorySearchIndex.hpp"

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryScanWorkers.hpp"
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStoreError.hpp"
#include "TessoryPlatform/text/TextSearch.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <optional>

#include <sys/mman.h>

namespace tessory::storage {

namespace {

using foundation::ClipboardHistoryItem;
using foundation::ClipboardHistoryPage;
using foundation::ClipboardHistoryPreview;

constexpr std::size_t kChunkEntries = 512;
constexpr std::size_t kMaximumWorkers = 7;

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

Signature signatureOf(std::string_view folded) {
    Signature signature{};
    for (std::size_t index = 1; index < folded.size(); ++index) {
        const auto pair = (static_cast<unsigned>(static_cast<unsigned char>(folded[index - 1])) * 31u +
                           static_cast<unsigned char>(folded[index])) & 511u;
        signature[pair / 64] |= std::uint64_t{1} << (pair % 64);
    }
    return signature;
}

bool covers(const Signature& text, const Signature& query) {
    for (std::size_t word = 0; word < text.size(); ++word) {
        if ((text[word] & query[word]) != query[word]) return false;
    }
    return true;
}

// Letters of Latin-1 and Latin Extended-A that decompose to one ASCII letter
// and marks: the collation weighs each as that letter, and since a match
// takes it whole, a byte search over the folded text finds exactly what the
// collation search finds. Expansions (ß, æ, ĳ) are not among them: a query
// may hit half of their folded form, which the collation search refuses.
bool isSimpleLatin(UChar32 point) {
    static const auto table = [] {
        std::array<bool, 0x180 - 0xC0> simple{};
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* decomposition = icu::Normalizer2::getNFKDInstance(status);
        for (UChar32 letter = 0xC0; letter < 0x180 && U_SUCCESS(status); ++letter) {
            const auto decomposed = decomposition->normalize(icu::UnicodeString(letter), status);
            if (decomposed.length() < 2 || decomposed.charAt(0) >= 0x80 || !std::isalpha(decomposed.charAt(0))) continue;
            bool marksOnly = true;
            for (std::int32_t index = 1; index < decomposed.length(); ++index) {
                marksOnly = marksOnly && u_charType(decomposed.charAt(index)) == U_NON_SPACING_MARK;
            }
            simple[static_cast<std::size_t>(letter - 0xC0)] = marksOnly;
        }
        return simple;
    }();
    return point >= 0xC0 && point < 0x180 && table[static_cast<std::size_t>(point - 0xC0)];
}

// The folded form of a text of ASCII and Latin letters, the same bytes as
// clipboardSearchFold gives, with where each two-letter expansion (ß, æ, œ)
// starts in it; none when the text holds anything else.
struct LatinFold {
    std::string folded;
    std::vector<std::uint32_t> expansions;
};

std::optional<LatinFold> latinFold(std::string_view text) {
    LatinFold fold;
    fold.folded.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* decomposition = icu::Normalizer2::getNFKDInstance(status);
    if (U_FAILURE(status)) return std::nullopt;
    for (std::int32_t index = 0; index < length;) {
        UChar32 point = 0;
        U8_NEXT(bytes, index, length, point);
        if (point < 0) return std::nullopt;
        if (point < 0x80) {
            if ((point < 0x20 && !isWeightedControl(point)) || point == 0x7F) continue;
            fold.folded.push_back(static_cast<char>(point >= 'A' && point <= 'Z' ? point + 32 : point));
            continue;
        }
        if (isSimpleLatin(point)) {
            const auto base = decomposition->normalize(icu::UnicodeString(point), status).charAt(0);
            fold.folded.push_back(static_cast<char>(std::tolower(base)));
            continue;
        }
        const auto lower = u_foldCase(point, U_FOLD_CASE_DEFAULT);
        std::string_view expansion = lower == 0x00DF ? std::string_view("ss") : expansionOf(lower);
        if (expansion.empty()) return std::nullopt;
        if (expansion.size() == 2) fold.expansions.push_back(static_cast<std::uint32_t>(fold.folded.size()));
        fold.folded += expansion;
    }
    return fold;
}

// The first occurrence of `needle` at or after `from`. Requires: from plus
// the needle's size is at most the haystack's.
const char* find(std::string_view haystack, std::size_t from, std::string_view needle);

// Whether the process's collation weighs the Latin letters as the root one does.
// Chinese, Japanese and Korean tailor their own scripts only.
bool rootCollation() {
    const std::string language = icu::Locale::getDefault().getLanguage();
    return language.empty() || language == "en" || language == "root" || language == "zh" || language == "ja" ||
        language == "ko";
}

// A short needle is looked for by its first byte and compared in place: the
// usual query is a word, found early in most texts, where a general search's
// own set-up would cost more than the search.
const char* find(std::string_view haystack, std::size_t from, std::string_view needle) {
    if (needle.size() > 16) {
        return static_cast<const char*>(
            ::memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size()));
    }
    const char* cursor = haystack.data() + from;
    const char* const last = haystack.data() + haystack.size() - needle.size();
    while (cursor <= last) {
        cursor = static_cast<const char*>(std::memchr(cursor, needle[0], static_cast<std::size_t>(last - cursor) + 1));
        if (cursor == nullptr) return nullptr;
        if (std::memcmp(cursor, needle.data(), needle.size()) == 0) return cursor;
        ++cursor;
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

std::string pack(std::string_view folded) {
    const auto& tables = pairTables();
    std::string packed;
    packed.reserve(folded.size());
    for (std::size_t index = 0; index < folded.size();) {
        const auto first = static_cast<unsigned char>(folded[index]);
        if (index + 1 < folded.size()) {
            const auto second = static_cast<unsigned char>(folded[index + 1]);
            if (first < 0x80 && second < 0x80 && tables.encode[first][second] != 0) {
                packed.push_back(static_cast<char>(tables.encode[first][second]));
                index += 2;
                continue;
            }
        }
        packed.push_back(static_cast<char>(first));
        ++index;
    }
    return packed;
}

// Unpacks window by window into `buffer` and calls accept(offset) with the
// offset in the folded text of each occurrence of `needle`, first to last,
// until one is accepted: a text that holds the needle early is unpacked only
// that far.
template <class Accept>
bool findPacked(std::string_view packed, std::string_view needle, std::string& buffer, const Accept& accept) {
    if (needle.empty()) return accept(0);
    const auto& tables = pairTables();
    const std::size_t keep = needle.size() - 1;
    std::size_t base = 0; // offset of buffer[0] in the folded text
    std::size_t used = 0;
    std::size_t source = 0;
    std::size_t window = 256;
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
            if (accept(base + at)) return true;
            searchFrom = at + 1;
        }
        if (source >= packed.size()) return false;
        // The last letters may begin an occurrence that the next window ends.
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

// Memory the texts live in: anonymous, private, kept out of core dumps.
constexpr std::size_t kBlockBytes = std::size_t{4} << 20;

} // namespace

struct ClipboardHistorySearchIndex::Block {
    explicit Block(std::size_t wanted) {
        capacity = std::max(kBlockBytes, wanted);
        void* mapped = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        data = static_cast<char*>(mapped);
        ::madvise(data, capacity, MADV_DONTDUMP);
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

ClipboardHistorySearchIndex::ClipboardHistorySearchIndex() = default;
ClipboardHistorySearchIndex::~ClipboardHistorySearchIndex() = default;

ClipboardHistorySearchIndex::Entry ClipboardHistorySearchIndex::entryOf(ClipboardHistoryItem item) {
    Entry entry;
    entry.textBytes = static_cast<std::int64_t>(item.text.size());
    if (auto latin = latinFold(item.text)) {
        entry.signature = signatureOf(latin->folded);
        entry.folded = pack(latin->folded);
        entry.expansions = std::move(latin->expansions);
        entry.byteSearchable = true;
    } else {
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

std::string_view ClipboardHistorySearchIndex::bytesOf(const Record& record) const noexcept {
    return {blocks_[record.block]->data + record.offset, record.arenaBytes()};
}

void ClipboardHistorySearchIndex::place(Record& record, const Entry& entry) {
    const std::size_t needed = record.arenaBytes();
    if (blocks_.empty() || blocks_.back()->capacity - blocks_.back()->used < needed) {
        blocks_.push_back(std::make_unique<Block>(needed));
    }
    auto& block = *blocks_.back();
    char* out = block.data + block.used;
    std::memcpy(out, entry.folded.data(), entry.folded.size());
    out += entry.folded.size();
    if (!entry.expansions.empty()) {
        std::memcpy(out, entry.expansions.data(), entry.expansions.size() * sizeof(std::uint32_t));
        out += entry.expansions.size() * sizeof(std::uint32_t);
    }
    if (!entry.text.empty()) std::memcpy(out, entry.text.data(), entry.text.size());
    record.block = static_cast<std::uint32_t>(blocks_.size() - 1);
    record.offset = static_cast<std::uint32_t>(block.used);
    block.used += needed;
    block.live += needed;
    liveArenaBytes_ += needed;
}

void ClipboardHistorySearchIndex::insert(Entry entry) {
    Record record;
    record.id = entry.id;
    record.createdAt = entry.createdAt;
    record.favorite = entry.favorite;
    record.kind = entry.kind;
    record.byteSearchable = entry.byteSearchable;
    record.foldedBytes = static_cast<std::uint32_t>(entry.folded.size());
    record.expansionCount = static_cast<std::uint32_t>(entry.expansions.size());
    record.textBytes = static_cast<std::uint32_t>(entry.textBytes);
    record.keptTextBytes = static_cast<std::uint32_t>(entry.text.size());
    place(record, entry);
    totalBytes_ += entry.textBytes;
    records_.push_back(record);
    signatures_.push_back(entry.signature);
}

void ClipboardHistorySearchIndex::setFavorite(const platform::Uuid& id, bool favorite) {
    for (auto& record : records_) {
        if (record.id == id) record.favorite = favorite;
    }
}

void ClipboardHistorySearchIndex::release(const Record& record) {
    auto& block = *blocks_[record.block];
    block.live -= record.arenaBytes();
    liveArenaBytes_ -= record.arenaBytes();
    totalBytes_ -= record.textBytes;
}

void ClipboardHistorySearchIndex::erase(const platform::Uuid& id) {
    const auto found =
        std::find_if(records_.begin(), records_.end(), [&](const Record& record) { return record.id == id; });
    if (found == records_.end()) return;
    const auto position = static_cast<std::size_t>(found - records_.begin());
    release(*found);
    records_[position] = records_.back();
    records_.pop_back();
    signatures_[position] = signatures_.back();
    signatures_.pop_back();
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
        if (blocks_.empty() || blocks_.back()->capacity - blocks_.back()->used < needed) {
            blocks_.push_back(std::make_unique<Block>(needed));
        }
        auto& to = *blocks_.back();
        std::memcpy(to.data + to.used, from.data + record.offset, needed);
        record.block = static_cast<std::uint32_t>(blocks_.size() - 1);
        record.offset = static_cast<std::uint32_t>(to.used);
        to.used += needed;
        to.live += needed;
        liveArenaBytes_ += needed;
    }
}

void ClipboardHistorySearchIndex::clear() {
    records_.clear();
    records_.shrink_to_fit();
    signatures_.clear();
    signatures_.shrink_to_fit();
    blocks_.clear();
    liveArenaBytes_ = 0;
    totalBytes_ = 0;
}

std::size_t ClipboardHistorySearchIndex::bytes() const noexcept {
    std::size_t total = records_.capacity() * sizeof(Record) + signatures_.capacity() * sizeof(Signature);
    for (const auto& block : blocks_) total += block->capacity;
    return total;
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
    const auto querySignature = signatureOf(folded);
    // A control in the query could start a match inside a carriage return and
    // line feed, which the collation search refuses: such queries are checked.
    const bool exactForLatin = !folded.empty() && latinQuery(query) && rootCollation();

    const std::size_t chunks = (records_.size() + kChunkEntries - 1) / kChunkEntries;
    // Per chunk: its matches, those after the cursor, the first `limit` of
    // them in list order (so only chunks times `limit` entries meet at the
    // end), and the candidates only the stored text can decide.
    struct ChunkResult {
        std::int64_t matches = 0;
        std::int64_t afterCursor = 0;
        std::vector<std::uint32_t> first;
        std::vector<std::uint32_t> undecided;
    };
    std::vector<ChunkResult> results(chunks);
    const auto order = [&](std::uint32_t left, std::uint32_t right) {
        return precedes(records_[left], records_[right], favoritesFirst);
    };
    const auto keep = [&](ChunkResult& result, std::uint32_t index) {
        ++result.matches;
        if (after && !liesAfterCursor(records_[index], *after, favoritesFirst)) return;
        ++result.afterCursor;
        result.first.push_back(index);
    };
    if (!workers_ && chunks > 1) {
        workers_ = std::make_unique<ClipboardHistoryScanWorkers>(
            ClipboardHistoryScanWorkers::availableThreads(kMaximumWorkers));
    }
    const std::size_t workerSlots = workers_ ? workers_->workerCount() : 1;
    std::vector<std::unique_ptr<platform::LocalizedSearchPattern>> patterns(workerSlots);
    std::vector<std::string> buffers(workerSlots);
    const auto patternFor = [&](std::size_t worker) -> platform::LocalizedSearchPattern& {
        auto& pattern = patterns[worker];
        if (!pattern) {
            pattern = std::make_unique<platform::LocalizedSearchPattern>(query, platform::CollationStrength::primary);
        }
        return *pattern;
    };
    const ClipboardHistoryScanWorkers::Job scan = [&](std::size_t chunk, std::size_t worker) {
        const std::size_t end = std::min(records_.size(), (chunk + 1) * kChunkEntries);
        auto& result = results[chunk];
        for (std::size_t index = chunk * kChunkEntries; index < end; ++index) {
            const auto& record = records_[index];
            if (kind && record.kind != *kind) continue;
            if (favoritesOnly && !record.favorite) continue;
            if (!query.empty()) {
                if (!covers(signatures_[index], querySignature)) continue;
                const auto stored = bytesOf(record);
                const auto foldedForm = stored.substr(0, record.foldedBytes);
                if (record.byteSearchable) {
                    const auto* expansions = reinterpret_cast<const std::uint32_t*>(stored.data() + record.foldedBytes);
                    const bool wholeOnly = exactForLatin && record.expansionCount > 0;
                    const bool found = findPacked(foldedForm, folded, buffers[worker], [&](std::size_t at) {
                        if (!wholeOnly) return true;
                        std::uint32_t offsets[64];
                        // Expansions may sit unaligned in the block: copied out in runs.
                        for (std::size_t from = 0; from < record.expansionCount; from += std::size(offsets)) {
                            const std::size_t count = std::min<std::size_t>(std::size(offsets), record.expansionCount - from);
                            std::memcpy(offsets, expansions + from, count * sizeof(std::uint32_t));
                            if (!takesLettersWhole(at, folded.size(), offsets, count)) return false;
                        }
                        return true;
                    });
                    if (!found) continue;
                    if (!exactForLatin) {
                        result.undecided.push_back(static_cast<std::uint32_t>(index));
                        continue;
                    }
                } else {
                    if (!contains(foldedForm, folded)) continue;
                    if (!patternFor(worker).foundIn(stored.substr(stored.size() - record.keptTextBytes))) continue;
                }
            }
            keep(result, static_cast<std::uint32_t>(index));
        }
        auto& first = result.first;
        const auto kept = std::min(limit, first.size());
        std::partial_sort(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(kept), first.end(), order);
        first.resize(kept);
    };
    if (workers_) {
        workers_->run(chunks, scan);
    } else {
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) scan(chunk, 0);
    }
    if (!permitted()) throw ClipboardHistoryStoreError(ClipboardHistoryStoreError::Case::expired);

    std::int64_t matches = 0;
    std::int64_t afterCursor = 0;
    std::vector<std::uint32_t> candidates;
    ChunkResult decided;
    for (auto& result : results) {
        matches += result.matches;
        afterCursor += result.afterCursor;
        candidates.insert(candidates.end(), result.first.begin(), result.first.end());
        for (const auto index : result.undecided) {
            if (patternFor(0).foundIn(textOf(records_[index].id))) keep(decided, index);
        }
    }
    matches += decided.matches;
    afterCursor += decided.afterCursor;
    candidates.insert(candidates.end(), decided.first.begin(), decided.first.end());
    const std::size_t shown = std::min(limit, candidates.size());
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(shown), candidates.end(),
                      order);

    ClipboardHistoryPage page;
    page.previews.reserve(shown);
    for (std::size_t position = 0; position < shown; ++position) {
        const auto& record = records_[candidates[position]];
        const auto stored = bytesOf(record);
        const auto preview = record.byteSearchable ? previewOf(textOf(record.id))
                                                   : previewOf(stored.substr(stored.size() - record.keptTextBytes));
        page.previews.emplace_back(record.id, preview, record.kind, record.createdAt, record.favorite);
    }
    page.totalMatches = matches;
    page.totalContentBytes = totalBytes_;
    page.hasNextPage = afterCursor > static_cast<std::int64_t>(limit);
    return page;
}

} // namespace tessory::storage
