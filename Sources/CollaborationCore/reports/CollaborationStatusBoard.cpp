/*
 * Holds the rules for comparing, keying and serialising status board lanes, boards and patch
 * previews. Lane and preview equality runs field by field, with texts going through sameText, so
 * two encodings of the same Unicode text count as equal. decodeLane serves both the single-lane
 * and the whole-board decoder, which keeps their field rules the same. Writers, readers and
 * equality each spell out the fields, so a new lane field needs a change in all three.
 */
#include "CollaborationCore/reports/CollaborationStatusBoard.hpp"

#include "CollaborationCore/json/CollaborationJsonFields.hpp"
#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace tessory::collaboration {

using namespace jsonfields;

// A new enumerator counts as not terminal until it gets a case here, because default takes it
// silently.
bool isTerminal(CollaborationTaskStatus status) noexcept {
    switch (status) {
    case CollaborationTaskStatus::completed:
    case CollaborationTaskStatus::failed:
    case CollaborationTaskStatus::timedOut:
    case CollaborationTaskStatus::cancelled: return true;
    default: return false;
    }
}

// The byte comparison settles identical texts without the second call. Others get the full test:
// "é" as one code point equals "e" followed by a combining accent, while "A" and "a" stay
// different.
bool sameText(std::string_view left, std::string_view right) {
    return left == right || platform::canonicallyEquivalent(left, right);
}

namespace {

bool sameTexts(const std::vector<std::string>& left, const std::vector<std::string>& right) {
    // Passing both end iterators makes lists of different lengths unequal instead of reading past
    // the shorter one. Position counts: {"a", "b"} and {"b", "a"} differ.
    return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                      [](const std::string& a, const std::string& b) { return sameText(a, b); });
}

CollaborationStatusBoardLane decodeLane(JsonValueReader value) {
    auto object = value.object();
    CollaborationStatusBoardLane lane;
    // Filled by name, so these lines need not follow the struct's order. Their order only decides
    // which key is read first, and so which of two bad fields is met first.
    lane.laneID = text(object, "laneID");
    lane.title = text(object, "title");
    lane.worker = text(object, "worker");
    lane.taskID = text(object, "taskID");
    lane.dispatchBatchID = text(object, "dispatchBatchID");
    lane.sourceThreadID = text(object, "sourceThreadID");
    lane.taskStatus = enumeration<CollaborationTaskStatus>(object, "taskStatus");
    lane.deliveryState = enumeration<CollaborationShortReportDeliveryState>(object, "deliveryState");
    lane.conclusion = text(object, "conclusion");
    lane.evidence = texts(object, "evidence");
    lane.risks = texts(object, "risks");
    lane.nextStep = text(object, "nextStep");
    lane.updatedAt = dateTime(object, "updatedAt");
    return lane;
}

} // namespace

// laneID is not part of the key, so lanes with different laneIDs can share one. Task "T1", batch
// "B2" and thread "S3" give "T1|B2|S3". For one and the same thread, task "a|b" with batch "c" and
// task "a" with batch "b|c" give equal keys.
std::string CollaborationStatusBoardLane::stableMergeKey() const {
    return taskID + "|" + dispatchBatchID + "|" + sourceThreadID;
}

// A defaulted comparison would compare the strings byte by byte. The defaulted equality of
// CollaborationStatusBoardSnapshot compares its lanes through this operator, so a field left out
// here is ignored for whole boards too.
bool operator==(const CollaborationStatusBoardLane& left, const CollaborationStatusBoardLane& right) {
    return sameText(left.laneID, right.laneID) && sameText(left.title, right.title) &&
           sameText(left.worker, right.worker) && sameText(left.taskID, right.taskID) &&
           sameText(left.dispatchBatchID, right.dispatchBatchID) &&
           sameText(left.sourceThreadID, right.sourceThreadID) && left.taskStatus == right.taskStatus &&
           left.deliveryState == right.deliveryState && sameText(left.conclusion, right.conclusion) &&
           sameTexts(left.evidence, right.evidence) && sameTexts(left.risks, right.risks) &&
           sameText(left.nextStep, right.nextStep) && left.updatedAt == right.updatedAt;
}

bool operator==(const CollaborationStatusBoardPatchPreview& left, const CollaborationStatusBoardPatchPreview& right) {
    return left.action == right.action && sameText(left.mergeKey, right.mergeKey) &&
           sameText(left.laneID, right.laneID) && sameText(left.title, right.title) &&
           left.taskStatus == right.taskStatus && left.deliveryState == right.deliveryState &&
           left.wouldWriteRealStatusBoard == right.wouldWriteRealStatusBoard;
}

nlohmann::json toJson(const CollaborationStatusBoardLane& lane) {
    return {{"laneID", lane.laneID},
            {"title", lane.title},
            {"worker", lane.worker},
            {"taskID", lane.taskID},
            {"dispatchBatchID", lane.dispatchBatchID},
            {"sourceThreadID", lane.sourceThreadID},
            {"taskStatus", raw(lane.taskStatus)},
            {"deliveryState", raw(lane.deliveryState)},
            {"conclusion", lane.conclusion},
            {"evidence", lane.evidence},
            {"risks", lane.risks},
            {"nextStep", lane.nextStep},
            {"updatedAt", platform::formatIso8601(lane.updatedAt, platform::Iso8601Fraction::milliseconds)}};
}

nlohmann::json toJson(const CollaborationStatusBoardSnapshot& snapshot) {
    // Starts as an array so that an empty board writes "lanes": []. A default-constructed json
    // value is null and would stay null if no lane were pushed.
    nlohmann::json lanes = nlohmann::json::array();
    for (const auto& lane : snapshot.lanes) lanes.push_back(toJson(lane));
    return {{"lanes", std::move(lanes)}};
}

nlohmann::json toJson(const CollaborationStatusBoardPatchPreview& preview) {
    return {{"action", raw(preview.action)},
            {"mergeKey", preview.mergeKey},
            {"laneID", preview.laneID},
            {"title", preview.title},
            {"taskStatus", raw(preview.taskStatus)},
            {"deliveryState", raw(preview.deliveryState)},
            {"wouldWriteRealStatusBoard", preview.wouldWriteRealStatusBoard}};
}

CollaborationStatusBoardLane decodeStatusBoardLane(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "status board lane", decodeLane);
}

CollaborationStatusBoardSnapshot decodeStatusBoardSnapshot(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "status board", [](JsonValueReader value) {
        auto object = value.object();
        return CollaborationStatusBoardSnapshot{list<CollaborationStatusBoardLane>(object, "lanes", decodeLane)};
    });
}

CollaborationStatusBoardPatchPreview decodeStatusBoardPatchPreview(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "status board patch preview", [](JsonValueReader value) {
        auto object = value.object();
        // All seven fields are read below, so none of the struct's defaults survives a successful
        // decode.
        CollaborationStatusBoardPatchPreview preview;
        preview.action = enumeration<CollaborationStatusBoardPatchAction>(object, "action");
        preview.mergeKey = text(object, "mergeKey");
        preview.laneID = text(object, "laneID");
        preview.title = text(object, "title");
        preview.taskStatus = enumeration<CollaborationTaskStatus>(object, "taskStatus");
        preview.deliveryState = enumeration<CollaborationShortReportDeliveryState>(object, "deliveryState");
        preview.wouldWriteRealStatusBoard = boolean(object, "wouldWriteRealStatusBoard");
        return preview;
    });
}

} // namespace tessory::collaboration
