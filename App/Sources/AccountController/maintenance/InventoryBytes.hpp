#pragma once
// A record inventory as its records generation sees it: each record's
// canonical bytes (ZudoRerazProtectedValue::bytes), in the order of the
// records' identifier texts. Two inventories have the same records generation
// exactly when their InventoryBytes are equal, so a pass that encodes its
// planned inventory once compares every later reading against it without
// encoding the planned records again, and takes the records' digests from it.
//
// Errors of the canonical writer pass unchanged. Immutable once made; any
// thread.

#include "CodexAccounts/ledger/ZudoRerazExpectedRecords.hpp"
#include "CodexAccounts/ledger/ZudoRerazPendingImport.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessory::app {

class InventoryBytes {
public:
    // Encodes every record once.
    explicit InventoryBytes(const std::vector<ZudoRerazPendingImport>& records);
    // Takes the bytes the records were proven to have; encodes nothing.
    explicit InventoryBytes(const std::vector<ZudoRerazRecordBytes>& records);

    bool operator==(const InventoryBytes&) const = default;

    // Whether `records` have exactly these bytes, less those of the record
    // `leftOut` when one is named (the records generations are equal); encodes
    // each record at most once and stops at the first difference.
    bool matches(const std::vector<ZudoRerazPendingImport>& records,
                 const std::optional<platform::Uuid>& leftOut = std::nullopt) const;
    // The same for records with the bytes they were proven to have; encodes nothing.
    bool matches(const std::vector<ZudoRerazRecordBytes>& records,
                 const std::optional<platform::Uuid>& leftOut = std::nullopt) const;
    // The same for records loaded against expected(records, leftOut) of this
    // inventory: a record loaded as expected has its planned bytes already.
    bool matches(const std::vector<ZudoRerazStoredRecord>& stored,
                 const std::optional<platform::Uuid>& leftOut = std::nullopt) const;
    // `records` with these bytes, less the record `leftOut`, for a load that
    // expects them. Requires: `records` are the records these bytes were made
    // from, unchanged, and outlive the answer.
    ZudoRerazExpectedRecords expected(const std::vector<ZudoRerazPendingImport>& records,
                                      const std::optional<platform::Uuid>& leftOut = std::nullopt) const;
    // These bytes without the record `excluded`.
    InventoryBytes without(const platform::Uuid& excluded) const;

    // The records generation (recordsGeneration's digest of the same records).
    std::string generation() const;
    // The record digest (SHA-256 of its canonical bytes) of the record `id`;
    // nothing when the inventory holds no record or several under `id`.
    std::optional<std::string> digest(const platform::Uuid& id) const;

    std::size_t size() const noexcept { return entries_.size(); }

private:
    InventoryBytes() = default;

    // The entry of the identifier text; nothing when there is none or several.
    const std::pair<std::string, std::string>* entry(const std::string& text) const;
    // Every entry but the left-out identifier's, in order.
    std::vector<const std::pair<std::string, std::string>*>
    entriesWithout(const std::optional<platform::Uuid>& leftOut) const;
    // `bytesOf` gives a record's bytes, or nothing when they are this
    // inventory's already (or must be written).
    template <typename Record, typename Pending, typename BytesOf>
    bool matchesSorted(const std::vector<Record>& records, const std::optional<platform::Uuid>& leftOut,
                       Pending pending, BytesOf bytesOf) const;

    // (identifier text, canonical bytes), by identifier text.
    std::vector<std::pair<std::string, std::string>> entries_;
};

} // namespace tessory::app
