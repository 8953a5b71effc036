#pragma once
// The stored form of a FoundationLedger: its events and receipts as two
// arrays. A snapshot is trusted only after a replay, which appends every event
// and then every receipt, in stored order, to an empty ledger with the ordinary
// append rules; so a stored ledger never holds what the appends would refuse.
// Decoding validates each entry by itself and does not replay.

#include "TessoryFoundation/records/FoundationJsonCoding.hpp"
#include "TessoryFoundation/store/FoundationLedger.hpp"

#include <optional>
#include <vector>

namespace tessory::platform {
class JsonTokenizer;
}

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
    // Throws what replay() throws, without building the ledger; nothing when
    // the entries are known to replay.
    void checkReplay() const;
    // The same entries, known to replay once the check passed. Throws what
    // replay() throws.
    static FoundationLedgerSnapshot replayChecked(FoundationLedgerSnapshot snapshot);
    // Whether the entries are known to replay: true for a snapshot made by
    // validating or replayChecked, false for one decoded (a store checks its
    // replay before trusting it).
    bool replayed() const noexcept { return replayed_; }

    // The payload in exactly the form canonicalPayloadBytes writes, read where
    // the cursor stands without building a tree; the cursor then stands after
    // it. nullopt for any other form and for any value the decoder would
    // refuse: the tree's decoder is then the one to read it (and to say why).
    static std::optional<FoundationLedgerSnapshot> readWrittenForm(platform::JsonTokenizer& tokens);

    friend bool operator==(const FoundationLedgerSnapshot& left, const FoundationLedgerSnapshot& right) {
        return left.events_ == right.events_ && left.receipts_ == right.receipts_;
    }

private:
    friend struct JsonCoding<FoundationLedgerSnapshot>;
    // A store that wrote these entries' bytes from a snapshot known to replay
    // (or replayed what it read of them) knows them to replay when it reads
    // the same bytes again.
    friend class LocalFilePersistenceStore;
    FoundationLedgerSnapshot(std::vector<FoundationEvent> events, std::vector<FoundationReceipt> receipts,
                             bool replayed = false)
        : events_(std::move(events)), receipts_(std::move(receipts)), replayed_(replayed) {}

    std::vector<FoundationEvent> events_;
    std::vector<FoundationReceipt> receipts_;
    bool replayed_ = false;
};

// canonicalBytes(encodeJson(snapshot)), written field by field: a ledger of
// thousands of entries never exists as a JSON tree, not even entry by entry.
platform::Bytes canonicalPayloadBytes(const FoundationLedgerSnapshot& snapshot);
std::string canonicalPayloadText(const FoundationLedgerSnapshot& snapshot);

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
