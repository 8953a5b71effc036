#pragma once
// The stored form of a FoundationLedger: its events and receipts as two
// arrays. A snapshot is trusted only after a replay, which appends every event
// and then every receipt, in stored order, to an empty ledger with the ordinary
// append rules; so a stored ledger never holds what the appends would refuse.
// Decoding validates each entry by itself and does not replay.

#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryFoundation/store/FoundationLedger.hpp"

#include <vector>

namespace tessory::foundation {

class FoundationLedgerSnapshot {
public:
    // Replays the ledger's entries (throws their FoundationValidationError) and
    // keeps the ledger's own two arrays unchanged.
    static FoundationLedgerSnapshot validating(const FoundationLedger& ledger);

    const std::vector<FoundationEvent>& events() const noexcept { return events_; }
    const std::vector<FoundationReceipt>& receipts() const noexcept { return receipts_; }

    // The ledger rebuilt by the appends. Throws FoundationValidationError.
    FoundationLedger replay() const;

    friend bool operator==(const FoundationLedgerSnapshot&, const FoundationLedgerSnapshot&) = default;

private:
    friend struct JsonCoding<FoundationLedgerSnapshot>;
    FoundationLedgerSnapshot(std::vector<FoundationEvent> events, std::vector<FoundationReceipt> receipts)
        : events_(std::move(events)), receipts_(std::move(receipts)) {}

    std::vector<FoundationEvent> events_;
    std::vector<FoundationReceipt> receipts_;
};

// canonicalBytes(encodeJson(snapshot)), written entry by entry: a ledger of
// thousands of entries never exists as one JSON tree.
platform::Bytes canonicalPayloadBytes(const FoundationLedgerSnapshot& snapshot);

template <>
struct JsonCoding<FoundationEvent> {
    static nlohmann::json encode(const FoundationEvent& event);
    static FoundationEvent decode(JsonValueReader reader);
};

template <>
struct JsonCoding<FoundationCanonicalReceiptBinding> {
    static nlohmann::json encode(const FoundationCanonicalReceiptBinding& binding);
    static FoundationCanonicalReceiptBinding decode(JsonValueReader reader);
};

template <>
struct JsonCoding<FoundationReceipt> {
    static nlohmann::json encode(const FoundationReceipt& receipt);
    // Also throws FoundationValidationError::duplicateConflict when the stored
    // key is not the one the other fields derive.
    static FoundationReceipt decode(JsonValueReader reader);
};

template <>
struct JsonCoding<FoundationLedgerSnapshot> {
    static nlohmann::json encode(const FoundationLedgerSnapshot& snapshot);
    static FoundationLedgerSnapshot decode(JsonValueReader reader);
};

} // namespace tessory::foundation
