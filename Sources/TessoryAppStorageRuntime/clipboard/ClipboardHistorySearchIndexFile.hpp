#pragma once
// The search index's copy on disk, beside the history's database, sealed as
// its rows are: AES-256-GCM under a key drawn from the history's own key, so
// the file holds no clipboard text, folded or not, in the clear. Internal to
// ClipboardHistoryStore.
//
// Format: "TSCLIDX1", an 8-byte random prefix of the nonces, then chunks of
// at most 4 MiB of the index's bytes (ClipboardHistorySearchIndex::writeTo),
// each as its length (4 bytes), whether it is the last (1 byte), its
// ciphertext and its 16-byte tag. A chunk's nonce is the prefix and its
// number; the magic, the prefix, its number, the last flag and its length
// are its associated data, so chunks cannot be moved, dropped or cut short
// unnoticed. The first chunk begins with the binding: the store it belongs
// to and the database's change counter when it was written.
//
// Guarantees: a copy that is missing, damaged, cut short, sealed under
// another key, written in another format or whose binding the caller
// refuses is not loaded (nullptr): the caller builds the index from the rows.
// It is written under a temporary name and renamed into place, mode 0600;
// it is read only when it is a regular file of the real user's, with one
// link and no permission for group or others, opened without following a
// link.

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistorySearchIndex.hpp"
#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>
#include <string_view>

namespace tessory::storage {

struct ClipboardSearchIndexBinding {
    platform::Uuid storeID;
    // The database file's change counter (its header's bytes 24 to 27).
    std::uint32_t changeCounter = 0;
};

inline constexpr std::string_view kClipboardSearchIndexFileName = "history.search-index";
// This connection's changes since the copy was written, sealed the same way
// beside it, so a start after captures made at rest need not build the index
// from every row: rows appended (by rowid), favourite marks changed, and the
// items deleted (by id only: their texts stay in the sealed copy until it is
// written anew).
inline constexpr std::string_view kClipboardSearchIndexChangesFileName = "history.search-index-changes";

struct ClipboardSearchIndexChanges {
    // The copy they follow, and the database's change counter after them.
    ClipboardSearchIndexBinding copy;
    std::uint32_t changeCounter = 0;
    std::vector<std::int64_t> appendedRows;
    std::vector<std::pair<platform::Uuid, bool>> favorites;
    std::vector<platform::Uuid> erased;
};

// Writes `index` sealed under `historyKey` to `folder`/history.search-index,
// replacing the copy there (and any copy left half written). Throws std::runtime_error (or the platform's
// file error) and leaves no temporary file when it fails.
void saveClipboardSearchIndex(const std::filesystem::path& folder, ClipboardHistorySearchIndex& index,
                              const ClipboardSearchIndexBinding& binding, platform::ByteView historyKey);

// The copy in `folder` when it opens under `historyKey` and `takesBinding` takes
// its binding; otherwise nullptr. Never throws for what the file holds.
std::unique_ptr<ClipboardHistorySearchIndex>
loadClipboardSearchIndex(const std::filesystem::path& folder, platform::ByteView historyKey,
                         const std::function<bool(const ClipboardSearchIndexBinding&)>& takesBinding);

// The copy read entry by entry, newest first, over several calls: a large
// index answers for its newest texts before the rest is read.
class ClipboardSearchIndexCopyReader {
public:
    // Nothing when the copy is missing, not the user's private file, does not
    // open under `historyKey` or `takesBinding` refuses its binding.
    static std::unique_ptr<ClipboardSearchIndexCopyReader>
    open(const std::filesystem::path& folder, platform::ByteView historyKey,
         const std::function<bool(const ClipboardSearchIndexBinding&)>& takesBinding);
    ~ClipboardSearchIndexCopyReader();
    ClipboardSearchIndexCopyReader(const ClipboardSearchIndexCopyReader&) = delete;
    ClipboardSearchIndexCopyReader& operator=(const ClipboardSearchIndexCopyReader&) = delete;

    // The empty index its entries go into.
    std::unique_ptr<ClipboardHistorySearchIndex> makeIndex() const;
    // Up to `count` more entries (`keep` as ClipboardHistorySearchIndex::Reader
    // takes it); true once all were read and the copy ended where it should.
    // Throws std::runtime_error when what it reads is damaged.
    bool readInto(ClipboardHistorySearchIndex& index, std::size_t count,
                  const std::function<bool(const platform::Uuid& id, bool& favorite)>& keep);
    std::int64_t totalContentBytes() const noexcept;

private:
    struct Parts;
    explicit ClipboardSearchIndexCopyReader(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

// Writes the changes sealed, replacing those there; throws as the copy's save.
void saveClipboardSearchIndexChanges(const std::filesystem::path& folder, const ClipboardSearchIndexChanges& changes,
                                     platform::ByteView historyKey);
// The changes when they open whole under `historyKey`; never throws for
// what the file holds.
std::optional<ClipboardSearchIndexChanges> loadClipboardSearchIndexChanges(const std::filesystem::path& folder,
                                                                           platform::ByteView historyKey);
void removeClipboardSearchIndexChanges(const std::filesystem::path& folder) noexcept;

// Removes the copy and its changes; a missing one is no failure.
void removeClipboardSearchIndex(const std::filesystem::path& folder) noexcept;

} // namespace tessory::storage
