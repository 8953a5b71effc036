#pragma once
// The clipboard history in one SQLite database, "history.sqlite", inside a
// private folder its owner chooses.
//
// Every row body, one per item and one metadata row, is a protected blob at
// the encrypted tier (AES-256-GCM under the key from the custody), so the
// file holds no clipboard text in the clear. The metadata row binds all rows
// to one store identifier and records the total UTF-8 size of all texts;
// every write changes items and total in one transaction, and every read of
// all rows checks the sum against the total.
//
// Guarantees:
// - Folders and files that are not the real user's own, grant group or
//   others any permission, or are reached through a symbolic link are
//   refused (unsafePath); a database without our header, user version 1 and
//   application identifier "QVCL" is refused (incompatibleSchema); a
//   metadata row that fails to open or names another store is refused
//   (integrity). A refused or failed open never changes an existing
//   "history.sqlite".
// - A new database is built under a temporary name and moved into place with
//   a rename that never replaces an existing "history.sqlite".
// - Each operation runs in one SQLite transaction (a write takes the write
//   lock at BEGIN IMMEDIATE); rollback journal, synchronous=EXTRA and
//   secure_delete, so a crash at any point leaves the last committed state.
//   A transaction that cannot be rolled back closes the store.
// - Every value reaches SQLite as a bound parameter.
// - Search runs over an index of the decrypted texts held in memory while
//   the store is open (ClipboardHistorySearchIndex: never written in the
//   clear, dropped at close, rebuilt when another connection committed or its sum
//   disagrees with the recorded total); once it covers every row it answers
//   exactly as a scan of every row would, reading a page's previews from
//   their rows. It is built newest rows first, one batch per call, and what
//   a call folded stays when a later one runs out of permission, so a large
//   history is built over several calls (extendSearchIndex in the
//   background) rather than in one that must finish within one permit.
// - At rest the index may be let go (releaseSearchIndex) and brought back at
//   the next search from a sealed copy beside the database
//   (ClipboardHistorySearchIndexFile), written when it is let go or the store
//   closes and nothing else: a copy bound to another store, to a database
//   changed since by another connection, damaged or under another key is not
//   used and the index is built from the rows. This connection's own appends
//   and favourite changes since the copy was written are applied to it (they
//   are noted sealed beside it, so the next start applies them as well); a
//   delete or a clear removes the copy, which would still hold the text.
// Does not guarantee: that other reads (allItems) avoid decrypting every body.
//
// Thread-safety: one mutex serialises all operations of a store (callers
// wait); the predicates are called on the calling thread while it is held.
// The admission gate asks permitted(), admission(), permitted() and fails
// with expired at the first false answer.

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryKeyCustody.hpp"
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistorySearchIndex.hpp"
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStoreError.hpp"
#include "TessoryAppStorageRuntime/protected/PersistenceProtectionKey.hpp"
#include "TessoryFoundation/clipboard/ClipboardHistoryItem.hpp"
#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tessory::storage {

class PersistenceProtectionOpener;
class ClipboardSearchIndexCopyReader;
class ClipboardHistoryStatement;

struct ClipboardStoreAuthentication;
struct ClipboardStoredRecord;

class ClipboardHistoryStore {
public:
    using Predicate = std::function<bool()>;
    using CommitHook = std::function<void()>;
    // Opens the database file: (path, out connection, flags) to an SQLite result code.
    using SqliteOpen = std::function<int(const char* path, sqlite3** connection, int flags)>;

    static constexpr std::string_view kDatabaseName = "history.sqlite";
    static constexpr std::string_view kPurpose = "Tessory.ClipboardHistory";
    static constexpr std::int64_t kSchema = 1;
    // "QVCL" read as a big-endian 32-bit integer.
    static constexpr std::int64_t kApplicationID = 0x5156434C;
    static constexpr std::int64_t kUserVersion = 1;
    static constexpr std::size_t kMaximumBodyBytes = 8'388'608;
    static constexpr int kBusyTimeoutMilliseconds = 2'000;
    static constexpr std::int64_t kMaximumPageLimit = 80;

    // Stores the arguments; opens nothing and touches no file. A negative
    // budget is 0. The commit hook runs in every write transaction after its
    // work and before COMMIT; its failure rolls the transaction back.
    ClipboardHistoryStore(std::filesystem::path directory, std::shared_ptr<ClipboardHistoryKeyCustody> custody,
                          std::int64_t budgetBytes, CommitHook beforeCommit = {});
    // The same with the function that opens the database file in place of
    // sqlite3_open_v2 (and no commit hook).
    ClipboardHistoryStore(std::filesystem::path directory, std::shared_ptr<ClipboardHistoryKeyCustody> custody,
                          std::int64_t budgetBytes, SqliteOpen sqliteOpen);
    ~ClipboardHistoryStore();

    ClipboardHistoryStore(const ClipboardHistoryStore&) = delete;
    ClipboardHistoryStore& operator=(const ClipboardHistoryStore&) = delete;

    // Opens the existing database, or with allowCreate creates the folder
    // (0700) and a new database. Throws ClipboardHistoryStoreError, or
    // platform::FileSystemError when the folder cannot be created.
    void open(bool allowCreate, const Predicate& admission, const Predicate& permitted);
    void close() noexcept;
    bool isOpen() const;

    // Where the database file is (it need not exist).
    std::filesystem::path databasePath() const { return directory_ / std::string(kDatabaseName); }
    // Closes the store and moves a database that could not be read out of
    // the way, with its side files, to "history.damaged-<UTC time>.sqlite"
    // beside it, never replacing a file, so that the next open with creation
    // makes a new one; answers the new path. Throws unavailable when it
    // cannot be moved.
    std::filesystem::path setAsideDatabase();

    std::int64_t budget() const noexcept { return budget_; }

    // Every item in history order with favourites first; the sum of sizes is
    // checked against the recorded total.
    std::vector<foundation::ClipboardHistoryItem> allItems(const Predicate& admission, const Predicate& permitted);
    // The recorded total; reads no item.
    std::int64_t usedBytes(const Predicate& admission, const Predicate& permitted);
    // The number of item rows; decrypts nothing.
    std::int64_t itemCount(const Predicate& permitted);
    // The memory the search index holds now (0 before the first search).
    std::size_t searchIndexBytes() const;
    // The same by what it holds (all zero before the first search).
    ClipboardHistorySearchIndex::BytesByPart searchIndexBytesByPart() const;
    // Folds the next batch of rows, newest first, into the search index
    // (starting it when missing or stale); once it covers every row, makes
    // the next part of the planes its text queries read. True once it covers
    // every row and its planes are made.
    bool extendSearchIndex(const Predicate& permitted);
    // Lets the search index go (the history is at rest): a complete one is
    // first written to its sealed copy unless that already holds it, so the
    // next search brings it back from there instead of from every row.
    void releaseSearchIndex();
    // Whether the search index was (or is being) read back from its sealed
    // copy rather than built from the rows.
    bool searchIndexFromCopy() const;
    // Whether the search index covers every row now.
    bool searchIndexComplete() const;
    // Rows read per batch of the index, and at most the entries read back
    // from its copy per step (at least 1); kIndexBatchRows unless a small
    // history must show the batches.
    void setSearchIndexBatchRows(std::size_t rows);
    // The rows of the index's next batch after one of `rows` that took
    // `took`, at most `most`.
    static std::size_t nextIndexBatchRows(std::size_t rows, std::chrono::nanoseconds took, std::size_t most);

    // One page (limit clamped to 1 ... 80) of the matching items after the
    // cursor, in history order (favourites first only when asked).
    // totalMatches counts every match, totalContentBytes every item.
    // While the search index does not cover every row, the search first
    // extends it: to the end, or with `indexingSlice` for about that long
    // (at least one batch), and then answers from the rows it covers, the
    // newest ones, with `complete` false.
    foundation::ClipboardHistoryPage search(std::string_view query,
                                            std::optional<foundation::ClipboardHistoryKind> kind, bool favoritesOnly,
                                            const std::optional<foundation::ClipboardHistoryPreview>& after,
                                            std::int64_t limit, bool favoritesFirst, const Predicate& admission,
                                            const Predicate& permitted,
                                            std::optional<std::chrono::nanoseconds> indexingSlice = std::nullopt);
    // The same with an admission that always answers true.
    foundation::ClipboardHistoryPage search(std::string_view query,
                                            std::optional<foundation::ClipboardHistoryKind> kind, bool favoritesOnly,
                                            const std::optional<foundation::ClipboardHistoryPreview>& after,
                                            std::int64_t limit, bool favoritesFirst, const Predicate& permitted);

    foundation::ClipboardHistoryItem item(const platform::Uuid& id, const Predicate& admission,
                                          const Predicate& permitted);
    // Validates the text first (ClipboardCaptureRejection: empty, or over
    // 1 MiB of UTF-8; platform::TextError: not UTF-8), then stores a new
    // item within the budget.
    foundation::ClipboardHistoryItem append(std::string text, platform::SystemTime createdAt,
                                            const Predicate& admission, const Predicate& permitted);
    void setFavorite(bool favorite, const platform::Uuid& id, const Predicate& admission, const Predicate& permitted);
    // Removes one item ("delete" is a keyword in C++).
    void deleteItem(const platform::Uuid& id, const Predicate& admission, const Predicate& permitted);
    void clear(const Predicate& admission, const Predicate& permitted);

private:
    struct OpenAttempt;

    // A scan decodes rows in batches of at most this many rows or bytes, in
    // parallel once a batch is large enough to pay for the threads.
    static constexpr std::size_t kScanBatchRows = 512;
    static constexpr std::size_t kScanBatchBytes = 4 << 20;
    static constexpr std::size_t kParallelScanRows = 64;
    static constexpr std::size_t kMaximumScanThreads = 7;
    // Rows folded into the search index at a time while it is built, and
    // read from the database per call of extendSearchIndex: the first batch
    // holds a few pages of the newest rows, so they are answered soon, and
    // each next one twice as many, up to the full batch, while a batch takes
    // at most half of kIndexBatchTarget; one that takes longer halves the
    // next, down to the first batch's size.
    static constexpr std::size_t kFirstIndexBatchRows = 256;
    static constexpr std::size_t kIndexBatchRows = 4096;
    static constexpr std::chrono::milliseconds kIndexBatchTarget{100};
    // Entries whose planes one background step makes once the index is
    // whole: a step holds the store (and a capture behind it) for a few
    // milliseconds, not for the planes of the whole history.
    static constexpr std::size_t kPlaneStepEntries = 65'536;

    // Opening and closing.
    void openLocked(bool allowCreate, const Predicate& admission, const Predicate& permitted);
    void openTarget(bool exists, const std::filesystem::path& path, PersistenceProtectionKeyContext key,
                    OpenAttempt& attempt, const Predicate& admission, const Predicate& permitted);
    void cleanUpFailedOpen(const OpenAttempt& attempt) noexcept;
    void applyConnectionSettings();
    void createSchema();
    void resetConnection(bool closeVersion2) noexcept;
    void requireOpen() const;

    // Folder and file checks.
    std::filesystem::path prepareDirectory(bool allowCreate) const;
    static void validateFile(const std::filesystem::path& path, bool allowMissing);
    static void validateSchemaHeader(const std::filesystem::path& path);
    void validateLiveIdentity();

    // Transactions.
    static void admissionGate(const Predicate& admission, const Predicate& permitted);
    void transaction(const Predicate& admission, const Predicate& permitted, const std::function<void()>& body);
    void readSnapshot(const Predicate& admission, const Predicate& permitted, const std::function<void()>& body);
    void rollbackOrPoison();
    void execute(const char* sql);

    // Statements.
    std::int64_t scalar(const char* sql);
    std::string textScalar(const char* sql);
    static void bind(platform::ByteView bytes, sqlite3_stmt* statement, int index);
    static void bind(const std::string& text, sqlite3_stmt* statement, int index);
    static platform::Bytes blob(sqlite3_stmt* statement, int column);

    // Metadata row and item records.
    ClipboardStoreAuthentication authentication();
    void authenticate();
    void writeAuthentication();
    void updateAuthentication(std::int64_t total);
    std::int64_t recordedTotal();
    platform::Bytes sealBody(const nlohmann::json& value) const;
    platform::Bytes encodeItem(const foundation::ClipboardHistoryItem& item) const;
    // Without an opener, one is made for the one body.
    foundation::ClipboardHistoryItem decodeItem(platform::ByteView body,
                                                PersistenceProtectionOpener* opener = nullptr) const;
    template <class Value>
    Value decode(platform::ByteView body, PersistenceProtectionOpener* opener = nullptr) const;

    // Item operations.
    // Whether a decoded item matches; called on scan workers (worker 0 is
    // the calling thread), never two calls at once for one worker index.
    using RowMatcher = std::function<bool(const foundation::ClipboardHistoryItem& item, std::size_t worker)>;
    // Called on the calling thread for every row in row order with its rowid,
    // the size of its text, and the item itself when it matched (unmatched
    // items are dropped on the worker that decoded them).
    using RowVisitor =
        std::function<void(std::int64_t rowid, std::int64_t textBytes, foundation::ClipboardHistoryItem* matched)>;
    // Reads every row the statement gives (columns id, body, rowid) in one
    // pass: permitted() before the first and after every row, rows decoded
    // in parallel batches and visited in row order; the first failure in row
    // order is the one reported. A step that fails reports `stepFailure`.
    void scanRows(ClipboardHistoryStatement& statement, const Predicate& permitted,
                  ClipboardHistoryStoreError::Case stepFailure, const RowMatcher& match, const RowVisitor& visit);
    std::vector<foundation::ClipboardHistoryItem> readAllItems(const Predicate& permitted);
    // The search index, made empty when missing or stale; then extended one
    // batch at a time until it is complete, or until `budget` ran out after
    // at least one batch (never when none is given). Whether it is complete.
    bool prepareIndex(const Predicate& permitted, std::optional<std::chrono::nanoseconds> budget);
    // One batch of the rows below the index's cursor, newest first.
    void extendIndexOnce(const Predicate& permitted);
    // Asks the system to read the next part of the database ahead of a
    // build's scan, in large reads, instead of page by page as the scan
    // reaches each one backwards. A hint only: any failure is ignored.
    void readDatabaseAhead(bool firstBatch) noexcept;
    std::int64_t dataVersion();
    // The database file's change counter, read inside a transaction.
    std::uint32_t changeCounter() const;
    // Writes a complete index that stands for the rows to its sealed copy
    // unless that already holds it; a failure leaves savedIndexCurrent_ false.
    void writeIndexCopyLocked() noexcept;
    void releaseIndexLocked() noexcept;
    // Starts reading the sealed copy back into a new index when it may stand
    // for the rows, with the changes since it was written; whether it did.
    bool startLoadingSavedIndex(std::int64_t version);
    // Reads the copy's next entries; once all are, the index is complete.
    void continueLoadingSavedIndex();
    void stopLoadingSavedIndex() noexcept;
    void savedIndexChanged(bool removeCopy) noexcept;
    // At the first change at rest since the open, inside its transaction:
    // the copy left by the last connection, and what it noted beside it,
    // when they stand for the rows as they are (`counterNow`), become the
    // changes this connection notes on, so its changes at rest keep the copy.
    // With `afterOthers`, also when another connection committed since this
    // one last noted.
    void adoptSavedIndex(std::uint32_t counterNow, bool afterOthers = false) noexcept;
    // The change just noted, written beside the copy; `counterBefore` is the
    // change counter read inside its transaction. Whether the note on disk
    // now holds it.
    bool noteSavedIndexChange(std::uint32_t counterBefore) noexcept;
    foundation::ClipboardHistoryItem readItem(const platform::Uuid& id);
    // The stored texts one search reads (its previews, the candidates only a
    // text decides), by one prepared statement and one opener: preparing the
    // statement and scheduling the key again for each row cost more than
    // reading it. Made for one search, on its calling thread.
    class ItemReader;

    std::filesystem::path directory_;
    std::shared_ptr<ClipboardHistoryKeyCustody> custody_;
    std::int64_t budget_;
    CommitHook beforeCommit_;
    SqliteOpen sqliteOpen_;

    mutable std::mutex mutex_;
    sqlite3* database_ = nullptr;
    std::optional<PersistenceProtectionKeyContext> key_;
    std::optional<platform::Uuid> storeID_;
    std::unique_ptr<ClipboardHistorySearchIndex> index_;
    std::int64_t indexDataVersion_ = 0;
    // The index holds every row whose rowid is at least this (none before
    // its first batch), and every row appended at or above it since; it is
    // complete once no row lies below.
    std::optional<std::int64_t> indexCursor_;
    bool indexComplete_ = false;
    std::size_t indexBatchRows_ = kIndexBatchRows;
    // The size of the index's next batch.
    std::size_t indexNextBatchRows_ = kFirstIndexBatchRows;
    // A build from the rows reads the database from its end, where the
    // newest rows lie, towards its start: the file's size when it began and
    // its bytes per byte of text, the bytes from its end asked of the system
    // so far, and the texts' bytes the batches have read, the last one's.
    std::int64_t readAheadFileBytes_ = 0;
    double readAheadFilePerText_ = 0;
    std::int64_t readAheadAsked_ = 0;
    std::int64_t readAheadRead_ = 0;
    std::int64_t readAheadLastBatch_ = 0;
    // Whether the sealed copy holds what the index holds now.
    bool savedIndexCurrent_ = false;
    // While the index is let go: this connection's changes since its copy
    // was written (valid only while no other connection has committed: the
    // data version then is the one noted here).
    struct SavedIndexChanges {
        bool valid = false;
        std::int64_t dataVersion = 0;
        // The change counter the copy is bound to, and the one after the
        // last change noted.
        std::uint32_t changeCounter = 0;
        std::uint32_t notedCounter = 0;
        std::vector<std::int64_t> appendedRows;
        std::vector<std::pair<platform::Uuid, bool>> favorites;
        // Items of the copy deleted since.
        std::vector<platform::Uuid> erased;
    };
    SavedIndexChanges savedIndexChanges_;
    // Whether this connection has asked whether the copy on disk (with the
    // changes noted beside it) stands for the rows, at its first change at rest.
    bool savedIndexProbed_ = false;
    // While the index is read back from its copy: the reader, and the
    // deletes and favourite marks made meanwhile, for the entries not read yet.
    std::unique_ptr<ClipboardSearchIndexCopyReader> indexLoader_;
    std::map<platform::Uuid, bool> loaderFavorites_;
    std::set<platform::Uuid> loaderErased_;
    bool indexFromCopy_ = false;
    static constexpr std::size_t kLoadedEntriesPerStep = 8'192;
    static constexpr std::size_t kMaximumSavedIndexChanges = 4'096;
};

} // namespace tessory::storage
