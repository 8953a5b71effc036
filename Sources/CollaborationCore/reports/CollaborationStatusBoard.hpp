#pragma once
// The status board: the controller's overview of a collaboration run, one
// lane per dispatched worker task, and the preview of what merging one lane
// into a board would do. Values only: nothing here reads or writes a board.
//
// Texts compare as Unicode does: canonically equivalent texts are equal
// (lane equality and merge keys alike). The JSON form names every field,
// requires each key, ignores keys it does not define and refuses an
// enumeration text outside its table (CollaborationRecordError, naming the
// path, never the value); dates are ISO 8601 date-times, written with
// milliseconds. Any thread.

#include "CollaborationCore/manifest/CollaborationVocabulary.hpp"

#include "TessoryPlatform/base/JsonDate.hpp"

#include <nlohmann/json_fwd.hpp>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::collaboration {

class CollaborationRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class CollaborationTaskStatus {
    active,
    awaitingReport,
    blocked,
    completed,
    failed,
    timedOut,
    cancelled,
    needsConfirmation,
    stale,
    unsupported,
    needsReview,
};

// completed, failed, timedOut and cancelled; stale, blocked and needsReview are not.
bool isTerminal(CollaborationTaskStatus status) noexcept;

struct CollaborationStatusBoardLane {
    std::string laneID;
    std::string title;
    std::string worker;
    std::string taskID;
    std::string dispatchBatchID;
    std::string sourceThreadID;
    CollaborationTaskStatus taskStatus = CollaborationTaskStatus::active;
    CollaborationShortReportDeliveryState deliveryState = CollaborationShortReportDeliveryState::none;
    std::string conclusion;
    std::vector<std::string> evidence;
    std::vector<std::string> risks;
    std::string nextStep;
    platform::SystemTime updatedAt{};

    // taskID "|" dispatchBatchID "|" sourceThreadID, nothing escaped: identifiers
    // holding "|" can collide, and a merge then takes them for one lane.
    std::string stableMergeKey() const;

    friend bool operator==(const CollaborationStatusBoardLane& left, const CollaborationStatusBoardLane& right);
};

struct CollaborationStatusBoardSnapshot {
    // In board order, which counts for equality; merge keys need not be unique.
    std::vector<CollaborationStatusBoardLane> lanes;

    friend bool operator==(const CollaborationStatusBoardSnapshot&, const CollaborationStatusBoardSnapshot&) = default;
};

enum class CollaborationStatusBoardPatchAction { create, update, noOp };

struct CollaborationStatusBoardPatchPreview {
    CollaborationStatusBoardPatchAction action = CollaborationStatusBoardPatchAction::noOp;
    std::string mergeKey;
    std::string laneID;
    std::string title;
    CollaborationTaskStatus taskStatus = CollaborationTaskStatus::active;
    CollaborationShortReportDeliveryState deliveryState = CollaborationShortReportDeliveryState::none;
    // Every preview this system builds is a dry run and says false; a decoded
    // one keeps what it carries.
    bool wouldWriteRealStatusBoard = false;

    friend bool operator==(const CollaborationStatusBoardPatchPreview& left,
                           const CollaborationStatusBoardPatchPreview& right);
};

// Canonical equivalence, for the records' texts.
bool sameText(std::string_view left, std::string_view right);

nlohmann::json toJson(const CollaborationStatusBoardLane& lane);
nlohmann::json toJson(const CollaborationStatusBoardSnapshot& snapshot);
nlohmann::json toJson(const CollaborationStatusBoardPatchPreview& preview);
// Throw CollaborationRecordError.
CollaborationStatusBoardLane decodeStatusBoardLane(std::string_view json);
CollaborationStatusBoardSnapshot decodeStatusBoardSnapshot(std::string_view json);
CollaborationStatusBoardPatchPreview decodeStatusBoardPatchPreview(std::string_view json);

} // namespace tessory::collaboration

namespace tessory::platform {

template <>
struct RawValueTable<collaboration::CollaborationTaskStatus> {
    using Status = collaboration::CollaborationTaskStatus;
    static constexpr std::array<std::pair<Status, std::string_view>, 11> entries{{
        {Status::active, "active"},
        {Status::awaitingReport, "awaiting_report"},
        {Status::blocked, "blocked"},
        {Status::completed, "completed"},
        {Status::failed, "failed"},
        {Status::timedOut, "timed_out"},
        {Status::cancelled, "cancelled"},
        {Status::needsConfirmation, "needs_confirmation"},
        {Status::stale, "stale"},
        {Status::unsupported, "unsupported"},
        {Status::needsReview, "needs_review"},
    }};
};

template <>
struct RawValueTable<collaboration::CollaborationStatusBoardPatchAction> {
    using Action = collaboration::CollaborationStatusBoardPatchAction;
    static constexpr std::array<std::pair<Action, std::string_view>, 3> entries{{
        {Action::create, "create"},
        {Action::update, "update"},
        {Action::noOp, "no_op"},
    }};
};

} // namespace tessory::platform
