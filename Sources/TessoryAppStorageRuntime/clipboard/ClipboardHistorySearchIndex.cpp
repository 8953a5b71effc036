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

namespace tessory::storage {

namespace {

using foundation::ClipboardHistoryItem;
using foundation::ClipboardHistoryPage;
using foundation::ClipboardHistoryPreview;

constexpr std::size_t kEntryOverhead = sizeof(ClipboardHistorySearchIndex::Entry);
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

using Signature = std::array<std::uint64_t, 8>;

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

// Whether some occurrence of `needle` in `haystack` takes each expansion it
// touches whole: the collation search never matches half of one.
bool containsWholeLetters(std::string_view haystack, std::string_view needle,
                          const std::vector<std::uint32_t>& expansions) {
    std::size_t from = 0;
    while (from + needle.size() <= haystack.size()) {
        const auto* hit = find(haystack, from, needle);
        if (hit == nullptr) return false;
        const auto start = static_cast<std::size_t>(hit - haystack.data());
        const auto end = start + needle.size();
        const bool splits = std::any_of(expansions.begin(), expansions.end(), [&](std::uint32_t expansion) {
            const std::size_t first = expansion;
            const std::size_t last = expansion + 2;
            const bool overlaps = first < end && last > start;
            return overlaps && !(start <= first && last <= end);
        });
        if (!splits) return true;
        from = start + 1;
    }
    return false;
}

// Whether the process's collation is the root one (no tailoring of ASCII).
bool rootCollation() {
    const std::string language = icu::Locale::getDefault().getLanguage();
    return language.empty() || language == "en" || language == "root";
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
std::string previewOf(const std::string& text) {
    std::size_t scalars = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if ((static_cast<unsigned char>(text[index]) & 0xC0) != 0x80 &&
            scalars++ == ClipboardHistoryPreview::kMaximumScalars) {
            return text.substr(0, index);
        }
    }
    return text;
}

bool precedes(const ClipboardHistorySearchIndex::Entry& left, const ClipboardHistorySearchIndex::Entry& right,
              bool favoritesFirst) {
    return foundation::clipboardHistoryOrderLess(left.favorite, left.createdAt, left.id, right.favorite,
                                                 right.createdAt, right.id, favoritesFirst);
}

bool liesAfterCursor(const ClipboardHistorySearchIndex::Entry& entry, const ClipboardHistoryPreview& cursor,
                     bool favoritesFirst) {
    if (favoritesFirst && entry.favorite != cursor.favorite) return cursor.favorite;
    if (entry.createdAt != cursor.createdAt) return entry.createdAt < cursor.createdAt;
    return cursor.id < entry.id;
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

ClipboardHistorySearchIndex::ClipboardHistorySearchIndex() = default;
ClipboardHistorySearchIndex::~ClipboardHistorySearchIndex() = default;

std::size_t ClipboardHistorySearchIndex::costOf(std::int64_t textBytes) noexcept {
    return static_cast<std::size_t>(std::max<std::int64_t>(textBytes, 0)) * 2 + kEntryOverhead;
}

ClipboardHistorySearchIndex::Entry ClipboardHistorySearchIndex::entryOf(ClipboardHistoryItem item) {
    Entry entry;
    if (auto latin = latinFold(item.text)) {
        entry.folded = std::move(latin->folded);
        entry.expansions = std::move(latin->expansions);
        entry.byteSearchable = true;
    } else {
        entry.folded = clipboardSearchFold(item.text);
    }
    entry.signature = signatureOf(entry.folded);
    entry.id = item.id;
    entry.createdAt = item.createdAt;
    entry.favorite = item.favorite;
    entry.kind = item.kind;
    entry.text = std::move(item.text);
    return entry;
}

void ClipboardHistorySearchIndex::insert(Entry entry) {
    totalBytes_ += static_cast<std::int64_t>(entry.text.size());
    bytes_ += entry.text.size() + entry.folded.size() + kEntryOverhead;
    entries_.push_back(std::move(entry));
}

void ClipboardHistorySearchIndex::setFavorite(const platform::Uuid& id, bool favorite) {
    for (auto& entry : entries_) {
        if (entry.id == id) entry.favorite = favorite;
    }
}

void ClipboardHistorySearchIndex::erase(const platform::Uuid& id) {
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.id == id; });
    if (found == entries_.end()) return;
    totalBytes_ -= static_cast<std::int64_t>(found->text.size());
    bytes_ -= found->text.size() + found->folded.size() + kEntryOverhead;
    *found = std::move(entries_.back());
    entries_.pop_back();
}

void ClipboardHistorySearchIndex::clear() {
    entries_.clear();
    entries_.shrink_to_fit();
    totalBytes_ = 0;
    bytes_ = 0;
}

ClipboardHistoryPage ClipboardHistorySearchIndex::search(std::string_view query,
                                                         std::optional<foundation::ClipboardHistoryKind> kind,
                                                         bool favoritesOnly,
                                                         const std::optional<ClipboardHistoryPreview>& after,
                                                         std::size_t limit, bool favoritesFirst,
                                                         const std::function<bool()>& permitted) {
    if (!permitted()) throw ClipboardHistoryStoreError(ClipboardHistoryStoreError::Case::expired);
    const std::string folded = query.empty() ? std::string() : clipboardSearchFold(query);
    const auto querySignature = signatureOf(folded);
    // A control in the query could start a match inside a carriage return and
    // line feed, which the collation search refuses: such queries are checked.
    const bool printable = std::all_of(query.begin(), query.end(), [](char byte) { return byte >= 0x20 && byte < 0x7F; });
    const bool exactForAscii = !folded.empty() && printable && rootCollation();

    const std::size_t chunks = (entries_.size() + kChunkEntries - 1) / kChunkEntries;
    // Per chunk: its matches, those after the cursor, and the first `limit`
    // of them in list order, so only chunks times `limit` entries meet at the end.
    struct ChunkResult {
        std::int64_t matches = 0;
        std::int64_t afterCursor = 0;
        std::vector<std::uint32_t> first;
    };
    std::vector<ChunkResult> results(chunks);
    const auto order = [&](std::uint32_t left, std::uint32_t right) {
        return precedes(entries_[left], entries_[right], favoritesFirst);
    };
    const auto keep = [&](ChunkResult& result, std::uint32_t index) {
        ++result.matches;
        if (after && !liesAfterCursor(entries_[index], *after, favoritesFirst)) return;
        ++result.afterCursor;
        result.first.push_back(index);
    };
    if (!workers_ && chunks > 1) {
        workers_ = std::make_unique<ClipboardHistoryScanWorkers>(
            ClipboardHistoryScanWorkers::availableThreads(kMaximumWorkers));
    }
    const std::size_t workerSlots = workers_ ? workers_->workerCount() : 1;
    std::vector<std::unique_ptr<platform::LocalizedSearchPattern>> patterns(workerSlots);
    const ClipboardHistoryScanWorkers::Job scan = [&](std::size_t chunk, std::size_t worker) {
        const std::size_t end = std::min(entries_.size(), (chunk + 1) * kChunkEntries);
        for (std::size_t index = chunk * kChunkEntries; index < end; ++index) {
            const auto& entry = entries_[index];
            if (kind && entry.kind != *kind) continue;
            if (favoritesOnly && !entry.favorite) continue;
            if (!query.empty()) {
                if (!covers(entry.signature, querySignature) || !contains(entry.folded, folded)) continue;
                if (exactForAscii && entry.byteSearchable) {
                    if (entry.expansions.empty() || containsWholeLetters(entry.folded, folded, entry.expansions)) {
                        keep(results[chunk], static_cast<std::uint32_t>(index));
                    }
                    continue;
                }
                auto& pattern = patterns[worker];
                if (!pattern) {
                    pattern = std::make_unique<platform::LocalizedSearchPattern>(query,
                                                                                 platform::CollationStrength::primary);
                }
                if (!pattern->foundIn(entry.text)) continue;
            }
            keep(results[chunk], static_cast<std::uint32_t>(index));
        }
        auto& first = results[chunk].first;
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
    for (const auto& result : results) {
        matches += result.matches;
        afterCursor += result.afterCursor;
        candidates.insert(candidates.end(), result.first.begin(), result.first.end());
    }
    const std::size_t shown = std::min(limit, candidates.size());
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(shown), candidates.end(),
                      order);

    ClipboardHistoryPage page;
    page.previews.reserve(shown);
    for (std::size_t position = 0; position < shown; ++position) {
        const auto& entry = entries_[candidates[position]];
        page.previews.emplace_back(entry.id, previewOf(entry.text), entry.kind, entry.createdAt, entry.favorite);
    }
    page.totalMatches = matches;
    page.totalContentBytes = totalBytes_;
    page.hasNextPage = afterCursor > static_cast<std::int64_t>(limit);
    return page;
}

} // namespace tessory::storage
