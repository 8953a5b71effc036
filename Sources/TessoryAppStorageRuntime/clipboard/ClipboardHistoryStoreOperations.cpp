// The operations of ClipboardHistoryStore on items: list, count, search,
// fetch, append, favourite, delete and clear.

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryScanWorkers.hpp"
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistorySearchIndexFile.hpp"
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStatement.hpp"
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStore.hpp"
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStoreRecords.hpp"
#include "TessoryAppStorageRuntime/protected/PersistenceProtectionService.hpp"
#include "TessoryFoundation/clipboard/ClipboardCapturePolicy.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"
#include "TessoryPlatform/base/UniqueFd.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessory::storage {

namespace {

using Code = ClipboardHistoryStoreError::Case;
using foundation::ClipboardHistoryItem;
using foundation::ClipboardHistoryPage;
using foundation::ClipboardHistoryPreview;

[[noreturn]] void failStoreOperations(Code code) { throw ClipboardHistoryStoreError(code); }

bool alwaysAdmitted() { return true; }

std::int64_t sizeOf(const ClipboardHistoryItem& item) { return static_cast<std::int64_t>(item.text.size()); }

// The id column as text and the body of one row of "SELECT id,body FROM items".
struct RowColumns {
    std::string_view idText;
    platform::ByteView body;
};

RowColumns rowColumns(sqlite3_stmt* statement) {
    const auto* id = sqlite3_column_text(statement, 0);
    const int idLength = sqlite3_column_bytes(statement, 0);
    const auto* body = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, 1));
    const int bodyLength = sqlite3_column_bytes(statement, 1);
    if (id == nullptr || body == nullptr || bodyLength < 1 ||
        static_cast<std::size_t>(bodyLength) > ClipboardHistoryStore::kMaximumBodyBytes) {
        failStoreOperations(Code::integrity);
    }
    return {std::string_view(reinterpret_cast<const char*>(id), static_cast<std::size_t>(idLength)),
            platform::ByteView(body, static_cast<std::size_t>(bodyLength))};
}

} // namespace

void ClipboardHistoryStore::scanRows(ClipboardHistoryStatement& statement, const Predicate& permitted,
                                     Code stepFailure, const RowMatcher& match, const RowVisitor& visit) {
    if (!permitted()) failStoreOperations(Code::expired);

    // A batch's ids and bodies are copied one after another into one buffer,
    // reused from batch to batch, rather than into buffers of their own.
    struct Row {
        std::size_t idOffset = 0;
        std::size_t idLength = 0;
        std::size_t bodyOffset = 0;
        std::size_t bodyLength = 0;
        std::int64_t rowid = 0;
        std::exception_ptr error;
        std::optional<ClipboardHistoryItem> item;
        std::int64_t textBytes = 0;
    };
    std::vector<Row> batch;
    platform::Bytes columns;
    columns.reserve(kScanBatchBytes + kScanBatchRows * 64);
    std::unique_ptr<ClipboardHistoryScanWorkers> workers;
    // One opener per worker, for this scan only: the key schedule is made once
    // per worker and wiped when the scan ends.
    std::vector<std::optional<PersistenceProtectionOpener>> openers(kMaximumScanThreads + 1);
    const ClipboardHistoryScanWorkers::Job decodeRow = [&](std::size_t index, std::size_t worker) {
        Row& row = batch[index];
        try {
            auto& opener = openers.at(worker);
            if (!opener) opener.emplace(key_ ? &*key_ : nullptr);
            auto item = decodeItem(platform::ByteView(columns.data() + row.bodyOffset, row.bodyLength), &*opener);
            const auto idText = platform::asText(platform::ByteView(columns.data() + row.idOffset, row.idLength));
            if (item.id.uuidString() != idText) failStoreOperations(Code::integrity);
            row.textBytes = sizeOf(item);
            if (!match || match(item, worker)) row.item.emplace(std::move(item));
        } catch (...) {
            row.error = std::current_exception();
        }
    };

    bool done = false;
    while (!done) {
        // Read a batch row by row. What stops the reading (a refused row,
        // permission ending, a failed step) is reported only after the rows
        // before it, which the serial order would have decoded first.
        batch.clear();
        columns.clear();
        std::size_t batchBytes = 0;
        std::exception_ptr stop;
        while (batch.size() < kScanBatchRows && batchBytes < kScanBatchBytes) {
            const int result = statement.step();
            if (result == SQLITE_DONE) {
                done = true;
                break;
            }
            if (result != SQLITE_ROW) {
                stop = std::make_exception_ptr(ClipboardHistoryStoreError(stepFailure));
                break;
            }
            try {
                const auto row = rowColumns(statement.get());
                auto& entry = batch.emplace_back();
                entry.rowid = sqlite3_column_int64(statement.get(), 2);
                entry.idOffset = columns.size();
                entry.idLength = row.idText.size();
                columns.insert(columns.end(), row.idText.begin(), row.idText.end());
                entry.bodyOffset = columns.size();
                entry.bodyLength = row.body.size();
                columns.insert(columns.end(), row.body.begin(), row.body.end());
                batchBytes += row.body.size();
            } catch (...) {
                stop = std::current_exception();
                break;
            }
            if (!permitted()) {
                stop = std::make_exception_ptr(ClipboardHistoryStoreError(Code::expired));
                break;
            }
        }

        if (!workers && batch.size() >= kParallelScanRows) {
            workers = std::make_unique<ClipboardHistoryScanWorkers>(
                ClipboardHistoryScanWorkers::availableThreads(kMaximumScanThreads));
        }
        if (workers) {
            workers->run(batch.size(), decodeRow);
        } else {
            for (std::size_t index = 0; index < batch.size(); ++index) decodeRow(index, 0);
        }
        for (auto& row : batch) {
            if (row.error) std::rethrow_exception(row.error);
            visit(row.rowid, row.textBytes, row.item ? &*row.item : nullptr);
        }
        if (stop) std::rethrow_exception(stop);
    }
}

std::vector<ClipboardHistoryItem> ClipboardHistoryStore::readAllItems(const Predicate& permitted) {
    std::vector<ClipboardHistoryItem> items;
    ClipboardHistoryStatement statement(database_, "SELECT id,body,rowid FROM items");
    scanRows(statement, permitted, Code::unavailable, nullptr,
             [&](std::int64_t, std::int64_t, ClipboardHistoryItem* item) { items.push_back(std::move(*item)); });
    if (!permitted()) failStoreOperations(Code::expired);

    std::int64_t sum = 0;
    for (const auto& item : items) sum += sizeOf(item);
    if (recordedTotal() != sum) failStoreOperations(Code::integrity);
    return ClipboardHistoryItem::matching(std::move(items), "", std::nullopt, false);
}

ClipboardHistoryItem ClipboardHistoryStore::readItem(const platform::Uuid& id) {
    ClipboardHistoryStatement statement(database_, "SELECT body FROM items WHERE id=?");
    bind(id.uuidString(), statement.get(), 1);
    if (statement.step() != SQLITE_ROW) failStoreOperations(Code::missingItem);
    auto item = decodeItem(blob(statement.get(), 0));
    if (item.id != id) failStoreOperations(Code::integrity);
    return item;
}

class ClipboardHistoryStore::ItemReader {
public:
    explicit ItemReader(ClipboardHistoryStore& store) : store_(store) {}

    // What readItem(id) gives, its failures the same.
    ClipboardHistoryItem read(const platform::Uuid& id) {
        if (!statement_) statement_.emplace(store_.database_, "SELECT body FROM items WHERE id=?");
        if (!opener_) opener_.emplace(store_.key_ ? &*store_.key_ : nullptr);
        sqlite3_stmt* statement = statement_->get();
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        bind(id.uuidString(), statement, 1);
        if (statement_->step() != SQLITE_ROW) failStoreOperations(Code::missingItem);
        auto item = store_.decodeItem(blob(statement, 0), &*opener_);
        // The statement ends its read now: the row's pages are not held
        // while the caller works on the text.
        sqlite3_reset(statement);
        if (item.id != id) failStoreOperations(Code::integrity);
        return item;
    }

private:
    ClipboardHistoryStore& store_;
    std::optional<ClipboardHistoryStatement> statement_;
    std::optional<PersistenceProtectionOpener> opener_;
};

std::vector<ClipboardHistoryItem> ClipboardHistoryStore::allItems(const Predicate& admission,
                                                                  const Predicate& permitted) {
    std::lock_guard lock(mutex_);
    requireOpen();
    std::vector<ClipboardHistoryItem> items;
    readSnapshot(admission, permitted, [&] { items = readAllItems(permitted); });
    return items;
}

std::int64_t ClipboardHistoryStore::usedBytes(const Predicate& admission, const Predicate& permitted) {
    std::lock_guard lock(mutex_);
    requireOpen();
    std::int64_t total = 0;
    readSnapshot(admission, permitted, [&] { total = recordedTotal(); });
    return total;
}

std::int64_t ClipboardHistoryStore::itemCount(const Predicate& permitted) {
    std::lock_guard lock(mutex_);
    requireOpen();
    std::int64_t count = 0;
    readSnapshot(alwaysAdmitted, permitted, [&] { count = scalar("SELECT COUNT(*) FROM items"); });
    return count;
}

std::size_t ClipboardHistoryStore::searchIndexBytes() const {
    std::lock_guard lock(mutex_);
    return index_ ? index_->bytes() : 0;
}

ClipboardHistorySearchIndex::BytesByPart ClipboardHistoryStore::searchIndexBytesByPart() const {
    std::lock_guard lock(mutex_);
    return index_ ? index_->bytesByPart() : ClipboardHistorySearchIndex::BytesByPart{};
}

ClipboardHistoryPage
ClipboardHistoryStore::search(std::string_view query, std::optional<foundation::ClipboardHistoryKind> kind,
                              bool favoritesOnly, const std::optional<ClipboardHistoryPreview>& after,
                              std::int64_t limit, bool favoritesFirst, const Predicate& permitted) {
    return search(query, kind, favoritesOnly, after, limit, favoritesFirst, alwaysAdmitted, permitted);
}

ClipboardHistoryPage ClipboardHistoryStore::search(std::string_view query,
                                                   std::optional<foundation::ClipboardHistoryKind> kind,
                                                   bool favoritesOnly,
                                                   const std::optional<ClipboardHistoryPreview>& after,
                                                   std::int64_t limit, bool favoritesFirst, const Predicate& admission,
                                                   const Predicate& permitted,
                                                   std::optional<std::chrono::nanoseconds> indexingSlice) {
    std::lock_guard lock(mutex_);
    requireOpen();
    const auto pageLimit = static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 1, kMaximumPageLimit));

    ClipboardHistoryPage page;
    readSnapshot(admission, permitted, [&] {
        const bool complete = prepareIndex(permitted, indexingSlice);
        ItemReader items(*this);
        page = index_->search(query, kind, favoritesOnly, after, pageLimit, favoritesFirst, permitted,
                              [&items](const platform::Uuid& id) { return items.read(id).text; });
        if (!complete) {
            page.complete = false;
            page.totalContentBytes = recordedTotal();
        }
    });
    return page;
}

bool ClipboardHistoryStore::extendSearchIndex(const Predicate& permitted) {
    std::lock_guard lock(mutex_);
    requireOpen();
    bool complete = false;
    readSnapshot(alwaysAdmitted, permitted, [&] { complete = prepareIndex(permitted, std::chrono::nanoseconds(0)); });
    // The planes are made here, in steps, rather than all at once by the
    // first text query, which a capture would wait behind.
    return complete && index_->preparePlanesStep(kPlaneStepEntries);
}

bool ClipboardHistoryStore::searchIndexFromCopy() const {
    std::lock_guard lock(mutex_);
    return index_ && indexFromCopy_;
}

bool ClipboardHistoryStore::searchIndexComplete() const {
    std::lock_guard lock(mutex_);
    return index_ && indexComplete_;
}

void ClipboardHistoryStore::setSearchIndexBatchRows(std::size_t rows) {
    std::lock_guard lock(mutex_);
    indexBatchRows_ = std::max<std::size_t>(rows, 1);
}

std::int64_t ClipboardHistoryStore::dataVersion() { return scalar("PRAGMA data_version"); }

std::uint32_t ClipboardHistoryStore::changeCounter() const {
    const auto path = databasePath();
    const platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    std::array<std::uint8_t, 4> bytes{};
    if (!file || ::pread(file.get(), bytes.data(), bytes.size(), 24) != static_cast<ssize_t>(bytes.size())) {
        failStoreOperations(Code::unavailable);
    }
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
        std::uint32_t{bytes[3]};
}

void ClipboardHistoryStore::releaseSearchIndex() {
    std::lock_guard lock(mutex_);
    releaseIndexLocked();
}

void ClipboardHistoryStore::writeIndexCopyLocked() noexcept {
    try {
        if (index_ && database_ != nullptr && key_ && storeID_ && indexComplete_) {
            readSnapshot(alwaysAdmitted, alwaysAdmitted, [&] {
                // Only an index that still stands for the rows is kept.
                const auto version = dataVersion();
                if (version != indexDataVersion_ || index_->totalContentBytes() != recordedTotal()) return;
                // The reading holds off every writer: the counter is the rows'.
                const auto counter = changeCounter();
                if (!savedIndexCurrent_) {
                    saveClipboardSearchIndex(directory_, *index_, {*storeID_, counter}, key_->key());
                    savedIndexCurrent_ = true;
                }
                savedIndexChanges_ = {true, version, counter, counter, {}, {}, {}};
            });
        }
    } catch (...) {
        savedIndexChanges_ = {};
        savedIndexCurrent_ = false;
    }
}

void ClipboardHistoryStore::releaseIndexLocked() noexcept {
    if (!index_) return;
    writeIndexCopyLocked();
    index_.reset();
    stopLoadingSavedIndex();
    indexCursor_.reset();
    indexComplete_ = false;
}

bool ClipboardHistoryStore::startLoadingSavedIndex(std::int64_t version) {
    auto changes = std::exchange(savedIndexChanges_, {});
    savedIndexCurrent_ = false;
    // No other connection has committed since the copy was let go: what
    // changed since is this connection's own, noted as it committed.
    const bool ownChangesOnly = changes.valid && changes.dataVersion == version;
    ClipboardSearchIndexChanges applied;
    if (ownChangesOnly) {
        applied = {{*storeID_, changes.changeCounter}, changes.notedCounter, std::move(changes.appendedRows),
                   std::move(changes.favorites), std::move(changes.erased)};
    } else {
        // Otherwise the rows must be the copy's, or the copy's with the
        // changes noted beside it by the connection that made them all.
        const auto now = changeCounter();
        applied.copy = {*storeID_, now};
        applied.changeCounter = now;
        if (auto noted = loadClipboardSearchIndexChanges(directory_, key_->key());
            noted && noted->copy.storeID == *storeID_ && noted->changeCounter == now) {
            applied = std::move(*noted);
        }
    }
    auto reader =
        ClipboardSearchIndexCopyReader::open(directory_, key_->key(), [&](const ClipboardSearchIndexBinding& binding) {
            return binding.storeID == applied.copy.storeID && binding.changeCounter == applied.copy.changeCounter;
        });
    if (!reader) return false;
    auto index = reader->makeIndex();
    // The rows appended since are the newest: they go in first.
    if (!applied.appendedRows.empty()) {
        ClipboardHistoryStatement statement(database_, "SELECT id,body FROM items WHERE rowid=?1");
        for (const auto rowid : applied.appendedRows) {
            sqlite3_reset(statement.get());
            if (sqlite3_bind_int64(statement.get(), 1, rowid) != SQLITE_OK) failStoreOperations(Code::unavailable);
            // A row appended and deleted since left the note; none is missing here.
            if (statement.step() != SQLITE_ROW) return false;
            const auto row = rowColumns(statement.get());
            auto item = decodeItem(row.body);
            if (item.id.uuidString() != row.idText) failStoreOperations(Code::integrity);
            index->insert(ClipboardHistorySearchIndex::entryOf(std::move(item)));
        }
    }
    loaderFavorites_.clear();
    loaderErased_.clear();
    for (const auto& [id, favorite] : applied.favorites) loaderFavorites_[id] = favorite;
    loaderErased_.insert(applied.erased.begin(), applied.erased.end());
    savedIndexCurrent_ = applied.favorites.empty() && applied.appendedRows.empty() && applied.erased.empty();
    // The copy with its changes stands for the rows: the changes made while
    // the index is held are noted beside it too, so a start after a crash
    // reads it rather than every row.
    savedIndexChanges_ = {true,
                          version,
                          applied.copy.changeCounter,
                          applied.changeCounter,
                          std::move(applied.appendedRows),
                          std::move(applied.favorites),
                          std::move(applied.erased)};
    index_ = std::move(index);
    indexLoader_ = std::move(reader);
    indexDataVersion_ = version;
    // Every row appended meanwhile is newer than the copy's: it goes in.
    indexCursor_ = std::numeric_limits<std::int64_t>::min();
    indexComplete_ = false;
    return true;
}

void ClipboardHistoryStore::continueLoadingSavedIndex() {
    bool done = false;
    try {
        done = indexLoader_->readInto(*index_, std::min(kLoadedEntriesPerStep, indexBatchRows_), [&](const platform::Uuid& id, bool& favorite) {
            if (loaderErased_.contains(id)) return false;
            if (const auto changed = loaderFavorites_.find(id); changed != loaderFavorites_.end()) {
                favorite = changed->second;
            }
            return true;
        });
    } catch (const std::exception&) {
        // Damaged past its first entries: what was read goes, and the rows decide.
        stopLoadingSavedIndex();
        removeClipboardSearchIndex(directory_);
        savedIndexCurrent_ = false;
        index_ = std::make_unique<ClipboardHistorySearchIndex>();
        indexCursor_.reset();
        indexNextBatchRows_ = std::min(kFirstIndexBatchRows, indexBatchRows_);
        return;
    }
    if (!done) return;
    stopLoadingSavedIndex();
    indexComplete_ = true;
}

void ClipboardHistoryStore::stopLoadingSavedIndex() noexcept {
    indexLoader_.reset();
    loaderFavorites_.clear();
    loaderErased_.clear();
}

bool ClipboardHistoryStore::noteSavedIndexChange(std::uint32_t counterBefore) noexcept {
    // Another connection's commit since the last note: the changes no longer
    // tell the copy from the rows.
    if (counterBefore != savedIndexChanges_.notedCounter ||
        savedIndexChanges_.appendedRows.size() + savedIndexChanges_.favorites.size() +
                savedIndexChanges_.erased.size() >
            kMaximumSavedIndexChanges) {
        savedIndexChanges_ = {};
        removeClipboardSearchIndexChanges(directory_);
        return false;
    }
    // Noted on disk too, for the next start: a write transaction moves the
    // change counter on by one, and none other can commit within it.
    savedIndexChanges_.notedCounter = counterBefore + 1;
    try {
        saveClipboardSearchIndexChanges(directory_,
                                        {{*storeID_, savedIndexChanges_.changeCounter},
                                         counterBefore + 1,
                                         savedIndexChanges_.appendedRows,
                                         savedIndexChanges_.favorites,
                                         savedIndexChanges_.erased},
                                        key_->key());
        return true;
    } catch (...) {
        removeClipboardSearchIndexChanges(directory_);
        return false;
    }
}

void ClipboardHistoryStore::adoptSavedIndex(std::uint32_t counterNow, bool afterOthers) noexcept {
    try {
        const auto version = dataVersion();
        if (savedIndexChanges_.valid) {
            if (!afterOthers || savedIndexChanges_.dataVersion == version) return;
            // Another connection committed since: what it noted decides.
            savedIndexChanges_ = {};
        } else if (std::exchange(savedIndexProbed_, true)) {
            return;
        }
        ClipboardSearchIndexChanges standing{{*storeID_, counterNow}, counterNow, {}, {}, {}};
        if (auto noted = loadClipboardSearchIndexChanges(directory_, key_->key());
            noted && noted->copy.storeID == *storeID_ && noted->changeCounter == counterNow) {
            standing = std::move(*noted);
        }
        // Only the copy's binding is read (its first chunk), none of its entries.
        const auto reader = ClipboardSearchIndexCopyReader::open(
            directory_, key_->key(), [&](const ClipboardSearchIndexBinding& binding) {
                return binding.storeID == standing.copy.storeID &&
                    binding.changeCounter == standing.copy.changeCounter;
            });
        if (!reader) return;
        savedIndexChanges_ = {true,
                              version,
                              standing.copy.changeCounter,
                              counterNow,
                              std::move(standing.appendedRows),
                              std::move(standing.favorites),
                              std::move(standing.erased)};
    } catch (...) {
        savedIndexChanges_ = {};
    }
}

void ClipboardHistoryStore::savedIndexChanged(bool removeCopy) noexcept {
    savedIndexCurrent_ = false;
    if (removeCopy) {
        savedIndexChanges_ = {};
        removeClipboardSearchIndex(directory_);
    }
}

bool ClipboardHistoryStore::prepareIndex(const Predicate& permitted, std::optional<std::chrono::nanoseconds> budget) {
    const auto total = authentication().totalContentBytes;
    if (total < 0) failStoreOperations(Code::integrity);
    const auto version = dataVersion();
    // Another connection's commit, or a complete index whose sum disagrees
    // with the authenticated total, makes the index stale: it is built again
    // from the rows, whose own checks then decide.
    if (index_ && (version != indexDataVersion_ || (indexComplete_ && index_->totalContentBytes() != total))) {
        index_.reset();
        stopLoadingSavedIndex();
    }
    // The sealed copy, when it still stands for the rows, is read in place
    // of every row, newest entries first, in steps as the rows are.
    if (!index_ && startLoadingSavedIndex(version)) indexFromCopy_ = true;
    if (!index_) {
        indexFromCopy_ = false;
        savedIndexCurrent_ = false;
        index_ = std::make_unique<ClipboardHistorySearchIndex>();
        indexDataVersion_ = version;
        indexCursor_.reset();
        indexComplete_ = false;
        indexNextBatchRows_ = std::min(kFirstIndexBatchRows, indexBatchRows_);
    }
    const auto started = std::chrono::steady_clock::now();
    bool extended = false;
    while (!indexComplete_ && (!budget || !extended || std::chrono::steady_clock::now() - started < *budget)) {
        if (indexLoader_) {
            continueLoadingSavedIndex();
            if (!permitted()) failStoreOperations(Code::expired);
        } else {
            extendIndexOnce(permitted);
        }
        extended = true;
    }
    if (!indexComplete_) return false;
    if (index_->totalContentBytes() != total) {
        index_.reset();
        // A copy that disagrees with the rows is not theirs: built again from them.
        if (std::exchange(indexFromCopy_, false)) {
            removeClipboardSearchIndex(directory_);
            return prepareIndex(permitted, budget);
        }
        failStoreOperations(Code::integrity);
    }
    return true;
}

void ClipboardHistoryStore::extendIndexOnce(const Predicate& permitted) {
    const auto started = std::chrono::steady_clock::now();
    // Folding costs more than decrypting: the batch's rows are folded on the
    // scan workers. What is folded goes into the index at once, so a later
    // call that runs out of permission keeps it.
    auto& index = *index_;
    std::vector<ClipboardHistoryItem> batch;
    std::vector<std::optional<ClipboardHistorySearchIndex::Entry>> entries;
    std::unique_ptr<ClipboardHistoryScanWorkers> workers;
    // Once the index has chosen its common words, each text is marked where
    // it is folded, so no search has to mark the history.
    std::optional<ClipboardHistorySearchIndex::WordMarker> marker;
    if (!index.commonWords().empty()) marker.emplace(index.commonWords());
    const ClipboardHistoryScanWorkers::Job fold = [&](std::size_t position, std::size_t) {
        entries[position].emplace(
            ClipboardHistorySearchIndex::entryOf(std::move(batch[position]), marker ? &*marker : nullptr));
    };

    readDatabaseAhead(!indexCursor_);
    ClipboardHistoryStatement statement(
        database_, indexCursor_ ? "SELECT id,body,rowid FROM items WHERE rowid<?2 ORDER BY rowid DESC LIMIT ?1"
                                : "SELECT id,body,rowid FROM items ORDER BY rowid DESC LIMIT ?1");
    const auto batchRows = indexNextBatchRows_;
    if (sqlite3_bind_int64(statement.get(), 1, static_cast<std::int64_t>(batchRows)) != SQLITE_OK ||
        (indexCursor_ && sqlite3_bind_int64(statement.get(), 2, *indexCursor_) != SQLITE_OK)) {
        failStoreOperations(Code::unavailable);
    }
    std::optional<std::int64_t> lowest = indexCursor_;
    std::int64_t batchBytes = 0;
    scanRows(statement, permitted, Code::integrity, nullptr,
             [&](std::int64_t rowid, std::int64_t textBytes, ClipboardHistoryItem* item) {
                 batch.push_back(std::move(*item));
                 lowest = rowid;
                 batchBytes += textBytes;
             });
    readAheadRead_ += batchBytes;
    readAheadLastBatch_ = batchBytes;
    if (!permitted()) failStoreOperations(Code::expired);
    entries.assign(batch.size(), std::nullopt);
    if (batch.size() >= kParallelScanRows) {
        workers = std::make_unique<ClipboardHistoryScanWorkers>(
            ClipboardHistoryScanWorkers::availableThreads(kMaximumScanThreads));
        workers->run(batch.size(), fold);
    } else {
        for (std::size_t position = 0; position < batch.size(); ++position) fold(position, 0);
    }
    for (auto& entry : entries) index.insert(std::move(*entry));
    indexCursor_ = lowest;
    if (batch.size() < batchRows) indexComplete_ = true;
    // The next batch follows how long this one took, so a slow machine holds
    // the store (and the search or page waiting behind it) no longer per
    // batch than a fast one does.
    indexNextBatchRows_ = nextIndexBatchRows(batchRows, std::chrono::steady_clock::now() - started, indexBatchRows_);
}

void ClipboardHistoryStore::readDatabaseAhead(bool firstBatch) noexcept {
    // Two batches ahead of where the scan is, at least 16 MiB: the system
    // then reads in large requests, and no more of the file sits in memory
    // long before the scan needs it. Where the scan is follows from the
    // share of the texts' bytes it has read, the rows lying about evenly.
    constexpr std::int64_t kLeastAhead = std::int64_t{16} << 20;
    const platform::UniqueFd file(::open(databasePath().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file) return;
    if (firstBatch) {
        struct stat status {};
        std::int64_t total = 0;
        try {
            total = authentication().totalContentBytes;
        } catch (...) {
            total = 0;
        }
        readAheadFileBytes_ = 0;
        if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || total <= 0) return;
        readAheadFileBytes_ = static_cast<std::int64_t>(status.st_size);
        readAheadFilePerText_ = static_cast<double>(readAheadFileBytes_) / static_cast<double>(total);
        readAheadAsked_ = 0;
        readAheadRead_ = 0;
        readAheadLastBatch_ = 0;
    }
    if (readAheadFileBytes_ <= 0) return;
    const auto fileBytes = [&](std::int64_t textBytes) {
        return static_cast<std::int64_t>(static_cast<double>(textBytes) * readAheadFilePerText_);
    };
    const std::int64_t wanted = std::min(
        readAheadFileBytes_, fileBytes(readAheadRead_) + std::max(kLeastAhead, 2 * fileBytes(readAheadLastBatch_)));
    if (wanted <= readAheadAsked_) return;
    ::posix_fadvise(file.get(), static_cast<off_t>(readAheadFileBytes_ - wanted),
                    static_cast<off_t>(wanted - readAheadAsked_), POSIX_FADV_WILLNEED);
    readAheadAsked_ = wanted;
}

std::size_t ClipboardHistoryStore::nextIndexBatchRows(std::size_t rows, std::chrono::nanoseconds took,
                                                      std::size_t most) {
    auto next = rows;
    if (took * 2 <= kIndexBatchTarget) {
        next = rows * 2;
    } else if (took > kIndexBatchTarget) {
        next = std::max(rows / 2, kFirstIndexBatchRows);
    }
    return std::max<std::size_t>(std::min(next, most), 1);
}

ClipboardHistoryItem ClipboardHistoryStore::item(const platform::Uuid& id, const Predicate& admission,
                                                 const Predicate& permitted) {
    std::lock_guard lock(mutex_);
    requireOpen();
    std::optional<ClipboardHistoryItem> found;
    readSnapshot(admission, permitted, [&] {
        if (!permitted()) failStoreOperations(Code::expired);
        found.emplace(readItem(id));
        if (!permitted()) failStoreOperations(Code::expired);
    });
    return std::move(*found);
}

ClipboardHistoryItem ClipboardHistoryStore::append(std::string text, platform::SystemTime createdAt,
                                                   const Predicate& admission, const Predicate& permitted) {
    foundation::ClipboardCapturePolicy::validateText(text);
    std::lock_guard lock(mutex_);
    // A SystemTime counts nanoseconds in 64 bits, so its milliseconds always
    // fit the stored 64-bit field; there is no out-of-range time to refuse.
    requireOpen();

    ClipboardHistoryItem item(platform::Uuid::random(), std::move(text), createdAt, false);
    const std::int64_t size = sizeOf(item);
    std::int64_t rowid = 0;
    std::uint32_t counterBefore = 0;
    transaction(admission, permitted, [&] {
        counterBefore = changeCounter();
        adoptSavedIndex(counterBefore);
        const std::int64_t total = recordedTotal();
        if (size > budget_ || budget_ - size < total) failStoreOperations(Code::capacity);
        const auto body = encodeItem(item);
        ClipboardHistoryStatement statement(database_, "INSERT INTO items(id,body) VALUES (?,?)");
        bind(item.id.uuidString(), statement.get(), 1);
        bind(body, statement.get(), 2);
        if (statement.step() != SQLITE_DONE) failStoreOperations(Code::unavailable);
        rowid = sqlite3_last_insert_rowid(database_);
        platform::faultPoint("clipboardHistory.append.inserted");
        updateAuthentication(total + size);
    });
    // A row below the cursor of an index still being built is folded when
    // the build reaches it.
    if (index_ && (indexComplete_ || (indexCursor_ && rowid >= *indexCursor_))) {
        index_->insert(ClipboardHistorySearchIndex::entryOf(item));
    }
    savedIndexChanged(false);
    if (savedIndexChanges_.valid) {
        savedIndexChanges_.appendedRows.push_back(rowid);
        noteSavedIndexChange(counterBefore);
    }
    return item;
}

void ClipboardHistoryStore::setFavorite(bool favorite, const platform::Uuid& id, const Predicate& admission,
                                        const Predicate& permitted) {
    std::lock_guard lock(mutex_);
    requireOpen();
    std::uint32_t counterBefore = 0;
    transaction(admission, permitted, [&] {
        counterBefore = changeCounter();
        adoptSavedIndex(counterBefore);
        auto item = readItem(id);
        item.favorite = favorite;
        const auto body = encodeItem(item);
        ClipboardHistoryStatement statement(database_, "UPDATE items SET body=? WHERE id=?");
        bind(body, statement.get(), 1);
        bind(item.id.uuidString(), statement.get(), 2);
        if (statement.step() != SQLITE_DONE) failStoreOperations(Code::unavailable);
    });
    if (index_) index_->setFavorite(id, favorite);
    if (indexLoader_) loaderFavorites_[id] = favorite;
    savedIndexChanged(false);
    if (savedIndexChanges_.valid) {
        savedIndexChanges_.favorites.emplace_back(id, favorite);
        noteSavedIndexChange(counterBefore);
    }
}

void ClipboardHistoryStore::deleteItem(const platform::Uuid& id, const Predicate& admission,
                                       const Predicate& permitted) {
    std::lock_guard lock(mutex_);
    requireOpen();
    std::int64_t rowid = 0;
    std::uint32_t counterBefore = 0;
    transaction(admission, permitted, [&] {
        counterBefore = changeCounter();
        // Without a note the copy goes: what another connection noted is
        // taken up rather than given up.
        adoptSavedIndex(counterBefore, true);
        const auto item = readItem(id);
        const std::int64_t total = recordedTotal();
        if (total < sizeOf(item)) failStoreOperations(Code::integrity);
        ClipboardHistoryStatement row(database_, "SELECT rowid FROM items WHERE id=?");
        bind(item.id.uuidString(), row.get(), 1);
        if (row.step() != SQLITE_ROW) failStoreOperations(Code::unavailable);
        rowid = sqlite3_column_int64(row.get(), 0);
        ClipboardHistoryStatement statement(database_, "DELETE FROM items WHERE id=?");
        bind(item.id.uuidString(), statement.get(), 1);
        if (statement.step() != SQLITE_DONE) failStoreOperations(Code::unavailable);
        platform::faultPoint("clipboardHistory.delete.deleted");
        updateAuthentication(total - sizeOf(item));
    });
    if (index_) index_->erase(id);
    if (indexLoader_) loaderErased_.insert(id);
    savedIndexChanged(false);
    // The copy is not read or written here (at a large history that took
    // seconds, and a capture waiting behind the delete could lose its
    // permit): the delete is noted beside it by id, and the copy is written
    // without the text when the index is let go next. A row appended since
    // the copy is simply no longer noted.
    if (savedIndexChanges_.valid) {
        auto& changes = savedIndexChanges_;
        if (const auto appended = std::ranges::find(changes.appendedRows, rowid);
            appended != changes.appendedRows.end()) {
            changes.appendedRows.erase(appended);
        } else {
            changes.erased.push_back(id);
        }
        std::erase_if(changes.favorites, [&](const auto& mark) { return mark.first == id; });
        if (noteSavedIndexChange(counterBefore)) return;
    }
    // Without a note the copy could bring the deleted item back: it goes.
    savedIndexChanged(true);
}

void ClipboardHistoryStore::clear(const Predicate& admission, const Predicate& permitted) {
    std::lock_guard lock(mutex_);
    requireOpen();
    const bool atRest = !index_;
    std::int64_t version = 0;
    transaction(admission, permitted, [&] {
        // Read within the write lock: a commit of another connection after
        // this one makes the empty index stale, as any other.
        version = dataVersion();
        execute("DELETE FROM items");
        platform::faultPoint("clipboardHistory.clear.deleted");
        updateAuthentication(0);
    });
    stopLoadingSavedIndex();
    if (index_) {
        index_->clear();
    } else {
        index_ = std::make_unique<ClipboardHistorySearchIndex>();
    }
    indexDataVersion_ = version;
    indexCursor_ = std::numeric_limits<std::int64_t>::min();
    indexComplete_ = true;
    // The empty index stands for the rows: its copy replaces the one that
    // held the texts, so the next start need not read the rows either.
    savedIndexCurrent_ = false;
    if (atRest) {
        releaseIndexLocked();
    } else {
        writeIndexCopyLocked();
    }
    if (!savedIndexCurrent_) savedIndexChanged(true);
}

} // namespace tessory::storage
