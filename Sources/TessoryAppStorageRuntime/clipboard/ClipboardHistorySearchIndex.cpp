#include "TessoryAppStorageRuntime/clipboard/ClipboardHistorySearchIndex.hpp"

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryScanWorkers.hpp"
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStoreError.hpp"
#include "TessoryPlatform/text/TextSearch.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <functional>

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

bool dropped(UChar32 point) {
    switch (u_charType(point)) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_FORMAT_CHAR:
    case U_CONTROL_CHAR:
        return true;
    default:
        return u_hasBinaryProperty(point, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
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

bool contains(std::string_view haystack, std::string_view needle) {
    if (needle.empty()) return true;
    return ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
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
            if (point < 0x20 || point == 0x7F) continue;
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
        if (!dropped(point)) appendUtf8(out, unified(point));
    }
    return out;
}

ClipboardHistorySearchIndex::ClipboardHistorySearchIndex() = default;
ClipboardHistorySearchIndex::~ClipboardHistorySearchIndex() = default;

std::size_t ClipboardHistorySearchIndex::costOf(std::int64_t textBytes) noexcept {
    return static_cast<std::size_t>(std::max<std::int64_t>(textBytes, 0)) * 2 + kEntryOverhead;
}

ClipboardHistorySearchIndex::Entry ClipboardHistorySearchIndex::entryOf(ClipboardHistoryItem item) {
    auto folded = clipboardSearchFold(item.text);
    return Entry{item.id, item.createdAt, item.favorite, item.kind, std::move(item.text), std::move(folded)};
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
    if (!permitted()) throw ClipboardHistoryStoreError(ClipboardHistoryStoreError::Code::expired);
    const std::string folded = query.empty() ? std::string() : clipboardSearchFold(query);

    const std::size_t chunks = (entries_.size() + kChunkEntries - 1) / kChunkEntries;
    std::vector<std::vector<std::uint32_t>> found(chunks);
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
                if (!contains(entry.folded, folded)) continue;
                auto& pattern = patterns[worker];
                if (!pattern) {
                    pattern = std::make_unique<platform::LocalizedSearchPattern>(query,
                                                                                 platform::CollationStrength::primary);
                }
                if (!pattern->foundIn(entry.text)) continue;
            }
            found[chunk].push_back(static_cast<std::uint32_t>(index));
        }
    };
    if (workers_) {
        workers_->run(chunks, scan);
    } else {
        for (std::size_t chunk = 0; chunk < chunks; ++chunk) scan(chunk, 0);
    }
    if (!permitted()) throw ClipboardHistoryStoreError(ClipboardHistoryStoreError::Code::expired);

    std::int64_t matches = 0;
    std::vector<std::uint32_t> candidates;
    for (const auto& chunk : found) {
        matches += static_cast<std::int64_t>(chunk.size());
        for (const auto index : chunk) {
            if (!after || liesAfterCursor(entries_[index], *after, favoritesFirst)) candidates.push_back(index);
        }
    }
    const auto order = [&](std::uint32_t left, std::uint32_t right) {
        return precedes(entries_[left], entries_[right], favoritesFirst);
    };
    const std::size_t shown = std::min(limit, candidates.size());
    std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(shown), candidates.end(),
                      order);

    ClipboardHistoryPage page;
    page.previews.reserve(shown);
    for (std::size_t position = 0; position < shown; ++position) {
        const auto& entry = entries_[candidates[position]];
        page.previews.emplace_back(ClipboardHistoryItem(entry.id, entry.text, entry.createdAt, entry.favorite));
    }
    page.totalMatches = matches;
    page.totalContentBytes = totalBytes_;
    page.hasNextPage = candidates.size() > limit;
    return page;
}

} // namespace tessory::storage
