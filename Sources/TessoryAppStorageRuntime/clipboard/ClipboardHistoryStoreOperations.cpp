// The operations of ClipboardHistoryStore on items: list, count, search,
// fetch, append, favourite, delete and clear.

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryScanWorkers.hpp"
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStatement.hpp"
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStore.hpp"
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStoreRecords.hpp"
#include "TessoryAppStorageRuntime/protected/PersistenceProtectionService.hpp"
#include "TessoryFoundation/clipboard/ClipboardCapturePolicy.hpp"
#include "TessoryPlatform/text/TextSearch.hpp"
#include "TessoryPlatform/base/FaultInjection.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <memory>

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
                                                   const Predicate& permitted) {
    std::lock_guard lock(mutex_);
    requireOpen();
    const auto pageLimit = static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 1, kMaximumPageLimit));

    // Each worker searches with a pattern of its own: a collation search
    // serves one thread at a time.
    std::vector<std::unique_ptr<platform::LocalizedSearchPattern>> patterns(kMaximumScanThreads + 1);
    const RowMatcher match = [&](const ClipboardHistoryItem& item, std::size_t worker) {
        if (kind && item.kind != *kind) return false;
        if (favoritesOnly && !item.favorite) return false;
        if (query.empty()) return true;
        auto& pattern = patterns.at(worker);
        if (!pattern) pattern = std::make_unique<platform::LocalizedSearchPattern>(query, platform::CollationStrength::primary);
        return pattern->foundIn(item.text);
    };

    ClipboardHistoryPage page;
    readSnapshot(admission, permitted, [&] {
        std::int64_t sum = 0;
        std::int64_t matches = 0;
        std::int64_t afterCount = 0;
        std::vector<ClipboardHistoryPreview> previews;
        previews.reserve(pageLimit + 1);
        const auto visit = [&](std::int64_t, std::int64_t textBytes, ClipboardHistoryItem* item) {
            sum += textBytes;
            if (item == nullptr) return;
            ++matches;
            if (after && !foundation::clipboardHistoryOrderLess(after->favorite, after->createdAt, after->id,
                                                                item->favorite, item->createdAt, item->id,
                                                                favoritesFirst)) {
                return;
            }
            ++afterCount;
            // The position among the kept previews, found before the preview
            // is cut: one that would fall at or past the limit is never made.
            const auto position = std::upper_bound(
                previews.begin(), previews.end(), *item,
                [&](const ClipboardHistoryItem& value, const ClipboardHistoryPreview& entry) {
                    return foundation::clipboardHistoryOrderLess(value.favorite, value.createdAt, value.id,
                                                                 entry.favorite, entry.createdAt, entry.id,
                                                                 favoritesFirst);
                });
            if (static_cast<std::size_t>(position - previews.begin()) >= pageLimit) return;
            previews.insert(position, ClipboardHistoryPreview(*item));
            if (previews.size() > pageLimit) previews.pop_back();
        };
        ClipboardHistoryStatement statement(database_, "SELECT id,body,rowid FROM items");
        scanRows(statement, permitted, Code::integrity, match, visit);
        // The end of the scan: the metadata row is read only while still permitted,
        // and a sum that disagrees is an integrity failure only while it is.
        if (!permitted()) failStoreOperations(Code::expired);
        const auto total = authentication().totalContentBytes;
        if (total < 0) failStoreOperations(Code::integrity);
        if (sum != total) failStoreOperations(permitted() ? Code::integrity : Code::expired);
        page.previews = std::move(previews);
        page.totalMatches = matches;
        page.totalContentBytes = sum;
        page.hasNextPage = afterCount > static_cast<std::int64_t>(pageLimit);
    });
    return page;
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
    transaction(admission, permitted, [&] {
        const std::int64_t total = recordedTotal();
        if (size > budget_ || budget_ - size < total) failStoreOperations(Code::capacity);
        const auto body = encodeItem(item);
        ClipboardHistoryStatement statement(database_, "INSERT INTO items(id,body) VALUES (?,?)");
        bind(item.id.uuidString(), statement.get(), 1);
        bind(body, statement.get(), 2);
        if (statement.step() != SQLITE_DONE) failStoreOperations(Code::unavailable);
        platform::faultPoint("clipboardHistory.append.inserted");
        updateAuthentication(total + size);
    });
    return item;
}

void ClipboardHistoryStore::setFavorite(bool favorite, const platform::Uuid& id, const Predicate& admission,
                                        const Predicate& permitted) {
    std::lock_guard lock(mutex_);
    requireOpen();
    transaction(admission, permitted, [&] {
        auto item = readItem(id);
        item.favorite = favorite;
        const auto body = encodeItem(item);
        ClipboardHistoryStatement statement(database_, "UPDATE items SET body=? WHERE id=?");
        bind(body, statement.get(), 1);
        bind(item.id.uuidString(), statement.get(), 2);
        if (statement.step() != SQLITE_DONE) failStoreOperations(Code::unavailable);
    });
}

void ClipboardHistoryStore::deleteItem(const platform::Uuid& id, const Predicate& admission,
                                       const Predicate& permitted) {
    std::lock_guard lock(mutex_);
    requireOpen();
    transaction(admission, permitted, [&] {
        const auto item = readItem(id);
        const std::int64_t total = recordedTotal();
        if (total < sizeOf(item)) failStoreOperations(Code::integrity);
        ClipboardHistoryStatement statement(database_, "DELETE FROM items WHERE id=?");
        bind(item.id.uuidString(), statement.get(), 1);
        if (statement.step() != SQLITE_DONE) failStoreOperations(Code::unavailable);
        platform::faultPoint("clipboardHistory.delete.deleted");
        updateAuthentication(total - sizeOf(item));
    });
}

void ClipboardHistoryStore::clear(const Predicate& admission, const Predicate& permitted) {
    std::lock_guard lock(mutex_);
    requireOpen();
    transaction(admission, permitted, [&] {
        execute("DELETE FROM items");
        platform::faultPoint("clipboardHistory.clear.deleted");
        updateAuthentication(0);
    });
}

} // namespace tessory::storage
