#pragma once
// The clipboard history held in memory for search, while its store is open.
//
// Each entry keeps an item's text and a folded form of it: compatibility
// decomposition, case folding, marks, controls and default-ignorable
// characters dropped, every decimal digit as its ASCII digit, katakana as
// hiragana. Two texts that collation at primary strength takes as equal fold
// to the same bytes, so a text that contains the query (case- and
// diacritic-insensitive, by the current locale) contains the folded query:
// the folded forms only pick candidates, and each candidate is then checked
// with the same collation search as before. Matching is unchanged; a query
// costs a byte search over the folded texts, spread over the scan workers,
// and skips every text whose signature (the folded byte pairs it holds, in
// 512 bits) lacks one of the query's. For a text of ASCII and Latin letters
// (those that decompose to one ASCII letter and marks, and the letters
// collation weighs as one or two ASCII letters, taken whole) and a
// printable ASCII query under the root collation rules (English, C and POSIX
// locales) the byte search is itself the answer: there the rules ignore
// exactly the controls the folding drops and weigh each such letter as its
// base letter, whatever its case.
//
// Guarantees: nothing of it is ever written anywhere; it is dropped when the
// store closes; it is bounded by kMaximumBytes (texts plus folded forms) and
// a store whose history would exceed it searches without it.
// Not thread-safe: its store's mutex serialises every call.

#include "TessoryFoundation/clipboard/ClipboardHistoryItem.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::storage {

class ClipboardHistoryScanWorkers;

// The folded form of a text (valid UTF-8 in, valid UTF-8 out).
std::string clipboardSearchFold(std::string_view text);

class ClipboardHistorySearchIndex {
public:
    static constexpr std::size_t kMaximumBytes = std::size_t{768} << 20;

    ClipboardHistorySearchIndex();
    ~ClipboardHistorySearchIndex();
    ClipboardHistorySearchIndex(const ClipboardHistorySearchIndex&) = delete;
    ClipboardHistorySearchIndex& operator=(const ClipboardHistorySearchIndex&) = delete;

    // What an entry costs: its text twice, about.
    static std::size_t costOf(std::int64_t textBytes) noexcept;

    // Folding is the expensive part of building; it may run on any thread.
    struct Entry {
        platform::Uuid id;
        foundation::ClipboardHistoryTime createdAt{};
        bool favorite = false;
        foundation::ClipboardHistoryKind kind = foundation::ClipboardHistoryKind::text;
        std::string text;
        std::string folded;
        bool byteSearchable = false;
        // Where ß, æ and œ start in `folded` (byte-searchable texts only).
        std::vector<std::uint32_t> expansions;
        std::array<std::uint64_t, 8> signature{};
    };
    static Entry entryOf(foundation::ClipboardHistoryItem item);

    void insert(Entry entry);
    void setFavorite(const platform::Uuid& id, bool favorite);
    void erase(const platform::Uuid& id);
    void clear();

    std::int64_t totalContentBytes() const noexcept { return totalBytes_; }
    std::size_t bytes() const noexcept { return bytes_; }
    std::size_t size() const noexcept { return entries_.size(); }

    // One page, as the store's search answers it (totalContentBytes is the
    // index's own sum). `permitted` is asked on the calling thread before
    // and after the scan; false throws the store's expired error.
    foundation::ClipboardHistoryPage search(std::string_view query, std::optional<foundation::ClipboardHistoryKind> kind,
                                            bool favoritesOnly,
                                            const std::optional<foundation::ClipboardHistoryPreview>& after,
                                            std::size_t limit, bool favoritesFirst,
                                            const std::function<bool()>& permitted);

private:
    std::vector<Entry> entries_;
    std::int64_t totalBytes_ = 0;
    std::size_t bytes_ = 0;
    std::unique_ptr<ClipboardHistoryScanWorkers> workers_;
};

} // namespace tessory::storage
