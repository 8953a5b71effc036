#pragma once
// A worker's minimal completion signal to its controller, and the parent's
// ingestion ledger that turns each signal into a delivery receipt and walks
// it through observed, delivered, acknowledged and ingested, one step at a
// time. A signal sent again unchanged is answered with the receipt it made;
// another completion of the same child attempt is a conflict.
//
// Texts enter in NFC (see entryText) and are compared by their
// bytes from then on. Plain values; the owner of a ledger serialises calls,
// and a refused call leaves the ledger exactly as it was.

#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessory::collaboration {

enum class CVTMinimalCompletionStatus { completed, blocked, failed, needsConfirmation };

enum class CVTParentDeliveryState { observed, delivered, acknowledged, ingested };

enum class CVTParentIngestionErrorCase { wrongParent, conflictingCompletion, invalidTransition };

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::CVTMinimalCompletionStatus> {
    using E = collaboration::CVTMinimalCompletionStatus;
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{{
        {E::completed, "completed"},
        {E::blocked, "blocked"},
        {E::failed, "failed"},
        {E::needsConfirmation, "needs_confirmation"},
    }};
};

template <>
struct RawValueTable<collaboration::CVTParentDeliveryState> {
    using E = collaboration::CVTParentDeliveryState;
    static constexpr std::array<std::pair<E, std::string_view>, 4> entries{{
        {E::observed, "observed"},
        {E::delivered, "delivered"},
        {E::acknowledged, "acknowledged"},
        {E::ingested, "ingested"},
    }};
};

template <>
struct RawValueTable<collaboration::CVTParentIngestionErrorCase> {
    using E = collaboration::CVTParentIngestionErrorCase;
    static constexpr std::array<std::pair<E, std::string_view>, 3> entries{{
        {E::wrongParent, "wrongParent"},
        {E::conflictingCompletion, "conflictingCompletion"},
        {E::invalidTransition, "invalidTransition"},
    }};
};

} // namespace tessory::platform

namespace tessory::collaboration {

class CVTParentIngestionError : public platform::CaseError<CVTParentIngestionErrorCase, std::runtime_error> {
public:
    using CaseError::CaseError;
};

struct CVTMinimalCompletionSignal {
    std::string parentTaskID;
    std::string childTaskID;
    std::string attemptID;
    std::int64_t completionSequence = 0;
    std::string resultDigest;
    CVTMinimalCompletionStatus status = CVTMinimalCompletionStatus::completed;
    std::optional<std::string> resultLocation;
    bool needsParentDecision = false;

    // Parent, child, attempt, sequence and digest joined by ":", nothing
    // escaped; the ledger refuses a second signal whose parts join alike.
    std::string stableDeliveryKey() const;

    friend bool operator==(const CVTMinimalCompletionSignal&, const CVTMinimalCompletionSignal&) = default;
};

// The signal with every text in NFC, as it enters a ledger or a handshake.
CVTMinimalCompletionSignal enteredSignal(const CVTMinimalCompletionSignal& signal);

struct CVTParentDeliveryReceipt {
    std::string key;
    std::string parentTaskID;
    std::string childTaskID;
    std::string attemptID;
    CVTParentDeliveryState state = CVTParentDeliveryState::observed;
    std::optional<std::string> resultLocation;

    friend bool operator==(const CVTParentDeliveryReceipt&, const CVTParentDeliveryReceipt&) = default;
};

class CVTParentIngestionLedger {
public:
    explicit CVTParentIngestionLedger(std::string_view parentTaskID);

    const std::string& parentTaskID() const noexcept { return parentTaskID_; }
    // In the order of their first observation; never removed or reordered.
    const std::vector<CVTParentDeliveryReceipt>& receipts() const noexcept { return receipts_; }

    // The receipt that stands for the signal: the one it made before, or a
    // new one in observed. wrongParent for another parent; conflictingCompletion
    // for a child attempt that has a receipt under another key, and for a new
    // child attempt whose key another child attempt already holds (a colon in
    // an identifier can make two keys join alike).
    CVTParentDeliveryReceipt observe(const CVTMinimalCompletionSignal& signal);
    CVTParentDeliveryReceipt markDelivered(std::string_view key);
    CVTParentDeliveryReceipt acknowledgeAfterParentRead(std::string_view key);
    CVTParentDeliveryReceipt markIngested(std::string_view key);

    // Every required child has an ingested receipt of some attempt.
    bool parentTaskReady(const std::set<std::string>& requiredChildTaskIDs) const;

private:
    CVTParentDeliveryReceipt transition(std::string_view key, CVTParentDeliveryState from, CVTParentDeliveryState to);

    std::string parentTaskID_;
    std::vector<CVTParentDeliveryReceipt> receipts_;
};

// JSON forms: the field names as keys; "resultLocation" left out when absent
// and read when present (or null); every other key required; unknown keys
// ignored. Readers throw platform::JsonReadError and take texts in NFC.
nlohmann::ordered_json toJson(const CVTMinimalCompletionSignal& signal);
nlohmann::ordered_json toJson(const CVTParentDeliveryReceipt& receipt);
CVTMinimalCompletionSignal readCVTMinimalCompletionSignal(platform::JsonValueReader value);
CVTParentDeliveryReceipt readCVTParentDeliveryReceipt(platform::JsonValueReader value);

} // namespace tessory::collaboration
