#pragma once
// The controller's ledger of user turns: it recognises a turn already routed
// (by its identifier or by its intent digest), records the turns that create,
// amend or cancel tasks, numbers each task's amendments, and says what to do
// with the turn. Classifying the turn and digesting its intent happen before.
//
// Records are only appended. Nothing checks that an amended or cancelled task
// exists or is open. Identifiers and digests are held in NFC (CVTEntryText)
// and compared by bytes. `ingest` costs the same however long the ledger is.
// A value; its one owner serialises calls.

#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tessory::collaboration {

enum class CVTUserTurnKind {
    conversationalOnly,
    extendsExistingTask,
    newIndependentTask,
    overridesOrCancelsTask,
    needsClarification,
};

struct CVTUserTurnRoutingRecord {
    std::string userTurnID;
    std::string intentDigest;
    CVTUserTurnKind kind = CVTUserTurnKind::conversationalOnly;
    // Absent in a cancellation.
    std::optional<std::string> taskID;
    std::optional<std::string> attemptID;
    std::optional<std::string> workerID;
    // 0 for a creation and a cancellation; 1, 2, ... for a task's amendments.
    std::int64_t amendmentSequence = 0;
    std::optional<std::string> cancelledTaskID;

    friend bool operator==(const CVTUserTurnRoutingRecord&, const CVTUserTurnRoutingRecord&) = default;
};

struct CVTUserTurnRoutingOutcome {
    enum class Kind { created, amendment, cancellation, duplicate, conversationalResponse, clarificationRequired };

    Kind kind = Kind::conversationalResponse;
    // The new record, or for a duplicate the earlier one; absent for the two
    // outcomes that record nothing.
    std::optional<CVTUserTurnRoutingRecord> record;

    static CVTUserTurnRoutingOutcome created(CVTUserTurnRoutingRecord record) { return {Kind::created, std::move(record)}; }
    static CVTUserTurnRoutingOutcome amendment(CVTUserTurnRoutingRecord record) {
        return {Kind::amendment, std::move(record)};
    }
    static CVTUserTurnRoutingOutcome cancellation(CVTUserTurnRoutingRecord record) {
        return {Kind::cancellation, std::move(record)};
    }
    static CVTUserTurnRoutingOutcome duplicate(CVTUserTurnRoutingRecord record) {
        return {Kind::duplicate, std::move(record)};
    }
    static CVTUserTurnRoutingOutcome conversationalResponse() { return {Kind::conversationalResponse, std::nullopt}; }
    static CVTUserTurnRoutingOutcome clarificationRequired() { return {Kind::clarificationRequired, std::nullopt}; }

    friend bool operator==(const CVTUserTurnRoutingOutcome&, const CVTUserTurnRoutingOutcome&) = default;
};

class CVTConversationRoutingLedger {
public:
    CVTConversationRoutingLedger() = default;

    // Oldest first.
    const std::vector<CVTUserTurnRoutingRecord>& records() const noexcept { return records_; }

    // A turn whose identifier or digest matches a recorded turn is a
    // duplicate of the oldest such record, whatever its kind; otherwise the
    // kind routes it. For a cancellation `taskID` names the task cancelled.
    CVTUserTurnRoutingOutcome ingest(std::string_view userTurnID, std::string_view intentDigest, CVTUserTurnKind kind,
                                     const std::optional<std::string>& taskID,
                                     const std::optional<std::string>& attemptID,
                                     const std::optional<std::string>& workerID);

private:
    CVTUserTurnRoutingRecord& append(CVTUserTurnRoutingRecord record);

    std::vector<CVTUserTurnRoutingRecord> records_;
    // The first record of each identifier and of each digest.
    std::unordered_map<std::string, std::size_t> firstByTurnID_;
    std::unordered_map<std::string, std::size_t> firstByDigest_;
    // The largest sequence among the records of each task; the key absent
    // stands for the records that name no task.
    std::map<std::optional<std::string>, std::int64_t> largestSequenceByTask_;
};

nlohmann::json toJson(const CVTUserTurnRoutingRecord& record);
// Throws CollaborationRecordError.
CVTUserTurnRoutingRecord decodeUserTurnRoutingRecord(std::string_view json);

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::CVTUserTurnKind> {
    using Kind = collaboration::CVTUserTurnKind;
    static constexpr std::array<std::pair<Kind, std::string_view>, 5> entries{{
        {Kind::conversationalOnly, "conversationalOnly"},
        {Kind::extendsExistingTask, "extendsExistingTask"},
        {Kind::newIndependentTask, "newIndependentTask"},
        {Kind::overridesOrCancelsTask, "overridesOrCancelsTask"},
        {Kind::needsClarification, "needsClarification"},
    }};
};

} // namespace tessory::platform
