#pragma once
// What a task needs to run, where it is placed, each attempt to run it and
// the key of each attempt's result; the rule for a task whose seat is not
// available (it waits with no seat, keeps its conversation worker, and asks
// the user first exactly when it is a high-risk account action); and the
// ledger holding at most one active lease per seat and accepting each result
// key once, whether or not its lease is still active.
//
// Identifiers are opaque, held in NFC (CVTEntryText), compared by bytes. The
// JSON forms name every field; optionals may be missing or null and are left
// out when absent; every other key is required; unknown keys are ignored;
// sets are arrays in no defined order. Values and pure functions; a ledger's
// one owner serialises its calls.

#include "TessoryPlatform/base/CaseError.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace tessory::collaboration {

struct CVTExecutionRequirement {
    std::string taskID;
    // The conversation worker that owns the task; losing a seat never moves it.
    std::string conversationWorkerID;
    std::string cwd;
    std::set<std::string> requiredCapabilities;
    bool requiresNetwork = false;
    std::optional<std::string> budgetClass;
    bool highRiskAccountAction = false;

    CVTExecutionRequirement() = default;
    CVTExecutionRequirement(std::string_view taskID, std::string_view conversationWorkerID, std::string_view cwd,
                            const std::set<std::string>& requiredCapabilities, bool requiresNetwork,
                            const std::optional<std::string>& budgetClass, bool highRiskAccountAction);

    friend bool operator==(const CVTExecutionRequirement&, const CVTExecutionRequirement&) = default;
};

struct CVTExecutionPlacement {
    CVTExecutionRequirement requirement;
    // Absent while none is chosen.
    std::optional<std::string> executionSeatID;
    bool deferred = false;
    bool needsUserConfirmation = false;

    CVTExecutionPlacement() = default;
    // Deferred, with no seat, confirmation exactly for a high-risk account action.
    explicit CVTExecutionPlacement(CVTExecutionRequirement requirement);

    friend bool operator==(const CVTExecutionPlacement&, const CVTExecutionPlacement&) = default;
};

enum class CVTExecutionAttemptErrorCase {
    // The attempt number is the largest integer: there is no next one.
    attemptNumberExhausted,
};

enum class CVTSeatLeaseErrorCase {
    leaseConflict,
    // Declared for callers; `ingest` answers a repeated key with false instead.
    duplicateReceipt,
};

enum class CVTOrchestrationFailureAxis { conversationPermissionMismatch, callbackToolMissing, executionSeatUnavailable };

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::CVTExecutionAttemptErrorCase> {
    using Case = collaboration::CVTExecutionAttemptErrorCase;
    static constexpr std::array<std::pair<Case, std::string_view>, 1> entries{{
        {Case::attemptNumberExhausted, "attemptNumberExhausted"},
    }};
};

template <>
struct RawValueTable<collaboration::CVTSeatLeaseErrorCase> {
    using Case = collaboration::CVTSeatLeaseErrorCase;
    static constexpr std::array<std::pair<Case, std::string_view>, 2> entries{{
        {Case::leaseConflict, "leaseConflict"},
        {Case::duplicateReceipt, "duplicateReceipt"},
    }};
};

template <>
struct RawValueTable<collaboration::CVTOrchestrationFailureAxis> {
    using Axis = collaboration::CVTOrchestrationFailureAxis;
    static constexpr std::array<std::pair<Axis, std::string_view>, 3> entries{{
        {Axis::conversationPermissionMismatch, "conversationPermissionMismatch"},
        {Axis::callbackToolMissing, "callbackToolMissing"},
        {Axis::executionSeatUnavailable, "executionSeatUnavailable"},
    }};
};

} // namespace tessory::platform

namespace tessory::collaboration {

class CVTExecutionAttemptError : public platform::CaseError<CVTExecutionAttemptErrorCase, std::runtime_error> {
public:
    using CaseError::CaseError;
};

class CVTSeatLeaseError : public platform::CaseError<CVTSeatLeaseErrorCase, std::runtime_error> {
public:
    using CaseError::CaseError;
};

struct CVTExecutionAttempt {
    std::string taskID;
    std::string runID;
    // The attempt's number within the task.
    std::int64_t attemptID = 0;
    std::string conversationWorkerID;
    std::optional<std::string> executionSeatID;
    std::optional<std::string> seatLeaseID;

    CVTExecutionAttempt() = default;
    CVTExecutionAttempt(std::string_view taskID, std::string_view runID, std::int64_t attemptID,
                        std::string_view conversationWorkerID, const std::optional<std::string>& executionSeatID,
                        const std::optional<std::string>& seatLeaseID);

    // The next attempt: same task and conversation worker, the given run,
    // seat and lease, the number plus one. Throws CVTExecutionAttemptError
    // (attemptNumberExhausted) when the number is the largest integer.
    CVTExecutionAttempt retry(std::string_view runID, const std::optional<std::string>& executionSeatID,
                              const std::optional<std::string>& seatLeaseID) const;

    friend bool operator==(const CVTExecutionAttempt&, const CVTExecutionAttempt&) = default;
};

struct CVTExecutionReceiptKey {
    std::string taskID;
    std::string runID;
    std::int64_t attemptID = 0;
    std::string seatLeaseID;
    // Two results of one attempt and lease with different digests are two keys.
    std::string resultDigest;

    CVTExecutionReceiptKey() = default;
    CVTExecutionReceiptKey(std::string_view taskID, std::string_view runID, std::int64_t attemptID,
                           std::string_view seatLeaseID, std::string_view resultDigest);

    friend bool operator==(const CVTExecutionReceiptKey&, const CVTExecutionReceiptKey&) = default;
};

struct CVTExecutionReceiptKeyHash {
    std::size_t operator()(const CVTExecutionReceiptKey& key) const noexcept;
};

namespace CVTExecutionPlacementPolicy {

CVTExecutionPlacement unavailableSeatPreservesConversationWorker(const CVTExecutionRequirement& requirement);

} // namespace CVTExecutionPlacementPolicy

class CVTSeatLeaseLedger {
public:
    CVTSeatLeaseLedger() = default;

    const std::map<std::string, std::string>& activeLeaseBySeat() const noexcept { return activeLeaseBySeat_; }
    const std::unordered_set<CVTExecutionReceiptKey, CVTExecutionReceiptKeyHash>& ingestedReceipts() const noexcept {
        return ingestedReceipts_;
    }

    // Acquiring one's own lease again succeeds; throws CVTSeatLeaseError
    // (leaseConflict) when the seat is held under another lease.
    void acquire(std::string_view seatID, std::string_view leaseID);
    // Frees the seat only for the holder of its lease; otherwise nothing.
    void release(std::string_view seatID, std::string_view leaseID);
    // True when the key is new.
    bool ingest(const CVTExecutionReceiptKey& key);

private:
    std::map<std::string, std::string> activeLeaseBySeat_;
    std::unordered_set<CVTExecutionReceiptKey, CVTExecutionReceiptKeyHash> ingestedReceipts_;
};

nlohmann::json toJson(const CVTExecutionRequirement& requirement);
nlohmann::json toJson(const CVTExecutionPlacement& placement);
nlohmann::json toJson(const CVTExecutionAttempt& attempt);
nlohmann::json toJson(const CVTExecutionReceiptKey& key);
// Throw CollaborationRecordError.
CVTExecutionRequirement decodeExecutionRequirement(std::string_view json);
CVTExecutionPlacement decodeExecutionPlacement(std::string_view json);
CVTExecutionAttempt decodeExecutionAttempt(std::string_view json);
CVTExecutionReceiptKey decodeExecutionReceiptKey(std::string_view json);
CVTOrchestrationFailureAxis decodeOrchestrationFailureAxis(std::string_view json);

} // namespace tessory::collaboration
