// The metadata row and the sealing of row bodies of ClipboardHistoryStore.

#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStatement.hpp"
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStore.hpp"
#include "TessoryAppStorageRuntime/clipboard/ClipboardHistoryStoreRecords.hpp"
#include "TessoryAppStorageRuntime/protected/PersistenceProtectionService.hpp"
#include "TessoryFoundation/clipboard/ClipboardCapturePolicy.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <nlohmann/json.hpp>

#include <sqlite3.h>

namespace tessory::storage {

namespace {

using Code = ClipboardHistoryStoreError::Case;

[[noreturn]] void failStoreRows(Code code) { throw ClipboardHistoryStoreError(code); }

constexpr auto kBodyClassification = PersistenceDataClassification::sensitiveOperational;

ClipboardStoreAuthentication makeAuthentication(const platform::Uuid& storeID, std::int64_t total) {
    return {std::string(ClipboardHistoryStore::kPurpose), ClipboardHistoryStore::kSchema, storeID, total};
}

} // namespace

// Any failure to read, open or decode a body is integrity: the row is not one
// this store sealed.
template <class Value>
Value ClipboardHistoryStore::decode(platform::ByteView body, PersistenceProtectionOpener* opener) const {
    try {
        const auto blob = ProtectedPersistenceBlob::decodeJson(platform::asText(body), kMaximumBodyBytes);
        const auto payload = opener != nullptr
            ? opener->openPayload(blob, kBodyClassification)
            : PersistenceProtectionService::openPayload(blob, kBodyClassification, key_ ? &*key_ : nullptr);
        if constexpr (requires { Value::quickRead(std::string_view()); }) {
            if (auto value = Value::quickRead(platform::asText(payload))) return std::move(*value);
        }
        return PersistenceProtectionService::decodePayload(
            payload, [](const nlohmann::json& document) { return Value::fromJson(document); });
    } catch (const std::exception&) {
        failStoreRows(Code::integrity);
    }
}

platform::Bytes ClipboardHistoryStore::sealBody(const nlohmann::json& value) const {
    const auto blob =
        PersistenceProtectionService::seal(value, kBodyClassification, std::nullopt, key_ ? &*key_ : nullptr);
    return platform::toBytes(blob.encodedJson());
}

ClipboardStoreAuthentication ClipboardHistoryStore::authentication() {
    ClipboardHistoryStatement statement(database_, "SELECT body FROM metadata WHERE id=1");
    if (statement.step() != SQLITE_ROW) failStoreRows(Code::integrity);
    const auto record = decode<ClipboardStoreAuthentication>(blob(statement.get(), 0));
    if (record.purpose != kPurpose || record.schema != kSchema) failStoreRows(Code::integrity);
    if (storeID_ && record.storeID != *storeID_) failStoreRows(Code::integrity);
    return record;
}

void ClipboardHistoryStore::authenticate() {
    storeID_ = authentication().storeID;
    if (authentication().totalContentBytes < 0) failStoreRows(Code::integrity);
}

std::int64_t ClipboardHistoryStore::recordedTotal() {
    const auto total = authentication().totalContentBytes;
    if (total < 0) failStoreRows(Code::integrity);
    return total;
}

void ClipboardHistoryStore::writeAuthentication() {
    const auto storeID = platform::Uuid::random();
    const auto body = sealBody(makeAuthentication(storeID, 0).toJson());
    ClipboardHistoryStatement statement(database_, "INSERT INTO metadata(id,body) VALUES (1,?)");
    bind(body, statement.get(), 1);
    if (statement.step() != SQLITE_DONE) failStoreRows(Code::unavailable);
    storeID_ = storeID;
}

void ClipboardHistoryStore::updateAuthentication(std::int64_t total) {
    if (!storeID_) failStoreRows(Code::integrity);
    const auto body = sealBody(makeAuthentication(*storeID_, total).toJson());
    ClipboardHistoryStatement statement(database_, "UPDATE metadata SET body=? WHERE id=1");
    bind(body, statement.get(), 1);
    if (statement.step() != SQLITE_DONE || sqlite3_changes(database_) != 1) failStoreRows(Code::unavailable);
}

platform::Bytes ClipboardHistoryStore::encodeItem(const foundation::ClipboardHistoryItem& item) const {
    if (!storeID_) failStoreRows(Code::unavailable);
    const ClipboardStoredRecord record{*storeID_, item.id, item.text,
                                       item.createdAt.time_since_epoch().count(), item.favorite};
    return sealBody(record.toJson());
}

foundation::ClipboardHistoryItem ClipboardHistoryStore::decodeItem(platform::ByteView body,
                                                                   PersistenceProtectionOpener* opener) const {
    auto record = decode<ClipboardStoredRecord>(body, opener);
    if (!storeID_ || record.storeID != *storeID_) failStoreRows(Code::integrity);
    std::string text = std::move(record.utf8);
    if (!platform::isValidUtf8(text)) failStoreRows(Code::integrity);
    try {
        foundation::ClipboardCapturePolicy::validateText(text);
    } catch (const foundation::ClipboardCaptureRejection&) {
        failStoreRows(Code::integrity);
    }
    return foundation::ClipboardHistoryItem(
        record.id, std::move(text),
        foundation::ClipboardHistoryTime(std::chrono::milliseconds(record.createdMilliseconds)), record.favorite);
}

} // namespace tessory::storage
