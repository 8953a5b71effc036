#pragma once
// The clipboard history held in memory for search, while its store is open.
//
// Each entry keeps a folded form of an item's text: compatibility
// decomposition, case folding, marks, controls and default-ignorable
// characters dropped, every decimal digit as its ASCII digit, katakana as
// hiragana. Two texts that collation at primary strength takes as equal fold
// to the same bytes, so a text that contains the query (case- and
// diacritic-insensitive, by the current locale) contains the folded query:
// the folded forms pick candidates, and a candidate is then checked with the
// same collation search as a scan of the rows would use. A query skips every
// text whose signature (the folded byte pairs it holds, in 512 bits) lacks
// one of the query's.
//
// For a text of ASCII and Latin letters (those that decompose to one ASCII
// letter and marks, and the letters collation weighs as one or two ASCII
// letters, taken whole) and a query of printable ASCII and such letters,
// under collation rules that leave the Latin letters as the root rules have
// them (English, Chinese, Japanese, Korean, C and POSIX locales), the byte
// search is itself the answer: there the rules ignore exactly the controls
// the folding drops and weigh each such letter as its base letter, whatever
// its case. Such a text keeps only its folded form, packed (its common
// letter pairs as one byte each), and no copy of the text itself: its
// preview is made from its folded head, its capitals' bits and the few
// letters the folding changed, so a page reads nothing from the store; a
// candidate that must be checked against the text is read from the store
// (`TextSource`). Any other text keeps its folded form and the text beside it.
//
// Guarantees: nothing of it is written in the clear: its texts live in
// anonymous memory kept out of core dumps, and leave it only as the bytes
// writeTo gives, which the store seals before they reach a file. Its size follows the history, with no bound past which a search
// would cost more: for texts of Latin letters it stays below the texts'
// own size. A query of Latin letters that lies within one of the history's
// most common words is answered for each text that holds the word from one
// mark, without reading the text. The words are chosen once the history
// holds enough texts, and from then on every text is marked as it comes in
// (as it is folded, while the index is built), never by a search.
// Not thread-safe: its store's mutex serialises every call.

#include "TessoryFoundation/clipboard/ClipboardHistoryItem.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::storage {

class ClipboardHistoryScanWorkers;

// Memory for the index's tables beside its records, mapped for each and
// given back to the system when freed: their megabytes never stay behind in
// the heap once the index is let go.
template <class T>
struct ClipboardHistoryMappedAllocator {
    using value_type = T;
    ClipboardHistoryMappedAllocator() noexcept = default;
    template <class U>
    ClipboardHistoryMappedAllocator(const ClipboardHistoryMappedAllocator<U>&) noexcept {}
    T* allocate(std::size_t count);
    void deallocate(T* pointer, std::size_t count) noexcept;
    template <class U>
    bool operator==(const ClipboardHistoryMappedAllocator<U>&) const noexcept {
        return true;
    }
};

// The folded form of a text (valid UTF-8 in, valid UTF-8 out).
std::string clipboardSearchFold(std::string_view text);

class ClipboardHistorySearchIndex {
public:
    // The stored text of an item, read on the calling thread.
    using TextSource = std::function<std::string(const platform::Uuid&)>;

    ClipboardHistorySearchIndex();
    ~ClipboardHistorySearchIndex();
    ClipboardHistorySearchIndex(const ClipboardHistorySearchIndex&) = delete;
    ClipboardHistorySearchIndex& operator=(const ClipboardHistorySearchIndex&) = delete;

    using Signature = std::array<std::uint64_t, 8>;
    // A preview needing more edits than the capitals' bits would take is read from the store.
    static constexpr std::size_t kMaximumPreviewEdits = 32;
    static constexpr std::size_t kPreviewScalars = foundation::ClipboardHistoryPreview::kMaximumScalars;

    // Folding is the expensive part of building; it may run on any thread.
    struct Entry {
        platform::Uuid id;
        foundation::ClipboardHistoryTime createdAt{};
        bool favorite = false;
        foundation::ClipboardHistoryKind kind = foundation::ClipboardHistoryKind::text;
        std::int64_t textBytes = 0;
        bool byteSearchable = false;
        // A byte-searchable text's folded form: its first `headBytes` as they
        // are, the rest packed. Any other text's folded form.
        std::string folded;
        std::uint32_t headBytes = 0;
        // Where a text of ASCII alone has its capitals among its first 512
        // letters, one bit each: its preview is its folded head with them.
        // Empty when that head holds no capital (the preview is the head).
        std::string capitals;
        bool previewFromHead = false;
        // Any other Latin text's preview is its folded head with the letters
        // the folding changed put back (a capital, an accented letter, one
        // folded to two, a control it drops), at most kMaximumPreviewEdits
        // of them, two bytes each: the place's low byte and the letter's
        // code; first, how many lie among the first 256 letters.
        std::string previewEdits;
        // Where ß, æ and œ start in the folded form (byte-searchable texts only).
        std::vector<std::uint32_t> expansions;
        // The text itself, kept only when it is not byte-searchable.
        std::string text;
        Signature signature{};
        // Its marks for the index's common words, when they were chosen
        // before it was folded (byte-searchable entries only).
        std::optional<std::uint64_t> marks;
    };
    // The common words, for marking many texts against them; may be read on any thread.
    class WordMarker {
    public:
        explicit WordMarker(const std::vector<std::string>& words);
        // The marks of a byte-searchable text's folded form (unpacked), and
        // where its two-letter expansions start.
        std::uint64_t marksOf(std::string_view folded, const std::uint32_t* expansions,
                              std::size_t expansionCount) const;

    private:
        static constexpr std::size_t kShortWord = 16;
        // Eight times as many slots as words: a multiplier that gives each
        // short word a slot of its own is found in a few dozen tries, and a
        // word is then looked up by one compare, without a branch on the
        // answer.
        static constexpr std::size_t kSlots = 512;
        struct Key {
            std::uint64_t low = 0;
            std::uint64_t high = 0;
        };
        static void keyOf(std::string_view word, std::uint64_t& low, std::uint64_t& high);
        std::size_t slotOf(std::uint64_t low, std::uint64_t high) const noexcept;
        // The word's place, given its key when it has at most 16 bytes; -1
        // for none (a plain number: it is asked for every word of every text).
        int find(std::string_view word, std::uint64_t low, std::uint64_t high) const;

        // A short word's bytes, zero past its end, are its whole key (no word
        // holds a zero byte), so an empty slot (all zero) matches no word.
        std::array<Key, kSlots> keys_{};
        std::array<std::uint8_t, kSlots> words_{};
        std::uint64_t multiplier_ = 0x9E37'79B9'7F4A'7C15ull;
        // Whether every short word has a slot of its own; else the slots are
        // probed one after another from the word's own.
        bool distinct_ = false;
        std::vector<std::pair<std::string, std::uint8_t>> long_;
        std::size_t longest_ = 0;
        // Bit n: some word has n bytes (n below 64).
        std::uint64_t lengths_ = 0;
    };

    // Marked against `marker` too when one is given.
    static Entry entryOf(foundation::ClipboardHistoryItem item, const WordMarker* marker = nullptr);
    // A byte-searchable entry's marks for these common words; may run on any thread.
    static std::uint64_t marksOf(const Entry& entry, const std::vector<std::string>& words, std::string& buffer);

    // The common words, empty until chosen; they never change once chosen
    // (until clear), so entries folded meanwhile may be marked against them.
    const std::vector<std::string>& commonWords() const noexcept { return commonWords_; }
    // Chooses the common words once the history holds enough texts and then
    // marks every text held. Later entries are marked as they are inserted.
    void markTexts();

    // Makes the pair planes a text query reads for up to `entries` more
    // entries (at least one group of 64), so a large index can make them
    // in steps ahead of its first text query; true once they are current.
    bool preparePlanesStep(std::size_t entries);

    void insert(Entry entry);
    void setFavorite(const platform::Uuid& id, bool favorite);
    void erase(const platform::Uuid& id);
    void clear();

    std::int64_t totalContentBytes() const noexcept { return totalBytes_; }
    // The memory it holds: its mapped text blocks and its tables.
    std::size_t bytes() const noexcept;
    // The same memory by what it holds, for weighing one part against another.
    struct BytesByPart {
        std::size_t records = 0;
        std::size_t signatures = 0;
        // What every search reads beside the records: marks and flags.
        std::size_t keys = 0;
        std::size_t planes = 0;
        // In the blocks: the folded forms (their heads kept as they are, the
        // rest packed for a Latin text), where their two-letter expansions
        // start, the capitals' bits, the previews' edits, the texts kept
        // beside their folded forms, and what no entry uses.
        std::size_t foldedHeads = 0;
        std::size_t foldedRest = 0;
        std::size_t expansions = 0;
        std::size_t capitals = 0;
        std::size_t previewEdits = 0;
        std::size_t texts = 0;
        std::size_t unused = 0;
    };
    BytesByPart bytesByPart() const noexcept;
    std::size_t size() const noexcept { return records_.size(); }

    // One page, as the store's search answers it (totalContentBytes is the
    // index's own sum). `permitted` is asked on the calling thread before
    // and after the scan; false throws the store's expired error.
    foundation::ClipboardHistoryPage search(std::string_view query, std::optional<foundation::ClipboardHistoryKind> kind,
                                            bool favoritesOnly,
                                            const std::optional<foundation::ClipboardHistoryPreview>& after,
                                            std::size_t limit, bool favoritesFirst,
                                            const std::function<bool()>& permitted, const TextSource& textOf);

    // The index as bytes and back, for the sealed copy the store keeps on
    // disk (ClipboardHistorySearchIndexFile): `write` takes the bytes in
    // order; `read` fills exactly the bytes asked for or throws. The entries
    // go newest first, each whole, so part of the bytes read back is an index
    // of the newest texts. What is read is checked for sizes that could not
    // have been written, never trusted to lie within its blocks; a failure
    // throws std::runtime_error.
    using ByteSink = std::function<void(const void* bytes, std::size_t size)>;
    using ByteSource = std::function<void(void* bytes, std::size_t size)>;
    void writeTo(const ByteSink& write);
    class Reader {
    public:
        // Reads the counts and the common words.
        explicit Reader(ByteSource read);
        // An empty index with the common words the entries were marked for.
        std::unique_ptr<ClipboardHistorySearchIndex> makeIndex() const;
        // Reads up to `count` more entries into `index` (made by makeIndex),
        // newest first; `keep` may change an entry's favourite mark or drop it
        // (false). True once every entry was read.
        bool readInto(ClipboardHistorySearchIndex& index, std::size_t count,
                      const std::function<bool(const platform::Uuid& id, bool& favorite)>& keep);
        // The sum of the texts' sizes of every entry written.
        std::int64_t totalContentBytes() const noexcept { return total_; }

    private:
        ByteSource read_;
        std::uint64_t count_ = 0;
        std::uint64_t done_ = 0;
        std::int64_t total_ = 0;
        std::int64_t sum_ = 0;
        std::vector<std::string> words_;
        // Whether the layout has the previews' edits (an older one has none).
        bool previewEditsKept_ = true;
    };

    struct Block;
    // One entry: its order, its filters and where its bytes lie in the blocks
    // (the folded form, its expansions, its capitals, its preview's edits,
    // then the text when it is kept). Every search reads every entry, so it holds only what a scan
    // needs in 56 bytes; the sizes it can derive (the capitals, the kept
    // text) are not stored.
    struct Record {
        platform::Uuid id;
        foundation::ClipboardHistoryTime createdAt{};
        // `marks` holds, one bit each, the common words its folded form
        // contains; valid once `marked`.
        std::uint64_t marks = 0;
        std::uint32_t block = 0;
        std::uint32_t offset = 0;
        std::uint32_t foldedBytes = 0;
        // A text holds at most 1 MiB, so at most 2^19 expansions.
        std::uint32_t expansionCount : 22 = 0;
        std::uint32_t previewEdits : 10 = 0;
        std::uint32_t textBytes = 0;
        // At least a preview's length where the text is longer, and the
        // folded bytes of its preview's letters (at most twice as many).
        std::uint16_t headBytes = 0;
        foundation::ClipboardHistoryKind kind : 2 = foundation::ClipboardHistoryKind::text;
        bool favorite : 1 = false;
        bool byteSearchable : 1 = false;
        bool previewFromHead : 1 = false;
        bool marked : 1 = false;
        // Whether a preview made from the head has its capitals' bits; a
        // head of none keeps none (many texts are code, links or lowercase).
        bool capitalsKept : 1 = false;

        std::size_t expansionsOffset() const noexcept { return foldedBytes; }
        std::size_t capitalsOffset() const noexcept {
            return expansionsOffset() + static_cast<std::size_t>(expansionCount) * sizeof(std::uint32_t);
        }
        // A preview made from a head with capitals has one bit per letter of it.
        std::size_t capitalBytes() const noexcept {
            return capitalsKept ? (std::min<std::size_t>(textBytes, kPreviewScalars) + 7) / 8 : 0;
        }
        // Only a text that is not byte-searchable is kept, whole.
        std::size_t keptTextBytes() const noexcept { return byteSearchable ? 0 : textBytes; }
        std::size_t editsOffset() const noexcept { return capitalsOffset() + capitalBytes(); }
        std::size_t editBytes() const noexcept {
            return previewEdits == 0 ? 0 : 1 + 2 * static_cast<std::size_t>(previewEdits);
        }
        std::size_t textOffset() const noexcept { return editsOffset() + editBytes(); }
        std::size_t arenaBytes() const noexcept { return textOffset() + keptTextBytes(); }
    };

private:
    struct Scan;
    // A search's workers may still be reading the entries after it
    // returned (see ClipboardHistoryScanWorkers::runWithoutWaiting): every
    // change of the entries first waits for them.
    void settleWorkers();
    std::string_view bytesOf(const Record& record) const noexcept;
    void place(Record& record, const Entry& entry);
    void release(const Record& record);
    void compactIfSparse();
    void sortIfNeeded();
    void chooseCommonWords();
    std::uint64_t marksOf(const Record& record, std::string& buffer) const;
    void newestPage(std::optional<foundation::ClipboardHistoryKind> kind, bool favoritesOnly,
                    const std::optional<foundation::ClipboardHistoryPreview>& after, std::size_t cursorPosition,
                    std::size_t limit, bool favoritesFirst, std::int64_t& matches, std::int64_t& afterCursor,
                    std::vector<std::uint32_t>& candidates) const;
    void scanPage(std::string_view query, const std::string& folded,
                  std::optional<foundation::ClipboardHistoryKind> kind, bool favoritesOnly,
                  const std::optional<foundation::ClipboardHistoryPreview>& after, std::size_t cursorPosition,
                  std::size_t limit, bool favoritesFirst, const std::function<bool()>& permitted,
                  const TextSource& textOf, std::int64_t& matches, std::int64_t& afterCursor,
                  std::vector<std::uint32_t>& candidates);
    // The pair planes made anew from the signatures, when they are not current.
    void preparePlanes();
    // The planes no longer stand for the entries: made again from the first.
    void planesStale() noexcept;
    // Copies what a scan reads first of records_[position] into its keys.
    void setKeys(std::size_t position);
    void rebuildKeys();

    // Oldest first in list order once sorted.
    std::vector<Record> records_;
    bool sorted_ = true;
    std::vector<Signature> signatures_;
    // Beside each record, what every search reads of it: its marks, and its
    // kind, favourite mark and whether it is marked in one byte. A search the
    // marks answer, or an empty one, reads these alone, never a record: a
    // tenth of the bytes, so it takes a tenth of the memory's time.
    std::vector<std::uint64_t, ClipboardHistoryMappedAllocator<std::uint64_t>> marks_;
    std::vector<std::uint8_t, ClipboardHistoryMappedAllocator<std::uint8_t>> flags_;
    // How many entries hold each kind and favourite mark (by those flag bits).
    std::array<std::size_t, 8> counts_{};
    // The signatures turned on their side: for each of their 512 bits, one
    // bit per entry, `planeWords_` words a plane. A query's few pairs pick
    // its candidates from their planes alone, not from every signature.
    // Made at a search once the list is sorted, kept while texts come in
    // at its end, made again after any other change.
    std::vector<std::uint64_t, ClipboardHistoryMappedAllocator<std::uint64_t>> planes_;
    std::size_t planeWords_ = 0;
    bool planesCurrent_ = false;
    // While the planes are made in steps: the entries they cover so far.
    std::size_t planesMade_ = 0;
    std::vector<std::unique_ptr<Block>> blocks_;
    std::size_t liveArenaBytes_ = 0;
    std::int64_t totalBytes_ = 0;
    std::unique_ptr<ClipboardHistoryScanWorkers> workers_;
    // The words most texts hold, chosen once from a sample of the history:
    // a query within one of them is answered for a marked text without
    // reading it.
    std::vector<std::string> commonWords_;
    std::unique_ptr<WordMarker> marker_;
};

} // namespace tessory::storage
