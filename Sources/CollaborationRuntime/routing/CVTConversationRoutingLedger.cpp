/*
 * Routes each user turn by its kind, after checking whether its identifier or its digest already
 * belongs to a stored record. Kinds that concern a task are stored through one append step, which
 * keeps the lookup maps in line with the record list. Amendments take their number from the
 * largest sequence filed under their task. Single records can also be written to and read from
 * JSON.
 */
#include "CollaborationRuntime/routing/CVTConversationRoutingLedger.hpp"

#include "CollaborationRuntime/routing/CVTEntryText.hpp"

#include "CollaborationCore/reports/CollaborationStatusBoard.hpp"

#include <algorithm>

namespace tessory::collaboration {

using namespace jsonfields;

CVTUserTurnRoutingOutcome CVTConversationRoutingLedger::ingest(std::string_view userTurnIDText,
                                                               std::string_view intentDigestText, CVTUserTurnKind kind,
                                                               const std::optional<std::string>& taskIDText,
                                                               const std::optional<std::string>& attemptIDText,
                                                               const std::optional<std::string>& workerIDText) {
    auto userTurnID = entryText(userTurnIDText);
    auto intentDigest = entryText(intentDigestText);

    std::optional<std::size_t> earliest;
    if (const auto found = firstByTurnID_.find(userTurnID); found != firstByTurnID_.end()) earliest = found->second;
    // Identifier and digest may point to different records, and the older one wins: with the
    // identifier at index 4 and the digest at index 1, record 1 is reported.
    if (const auto found = firstByDigest_.find(intentDigest); found != firstByDigest_.end()) {
        earliest = earliest ? std::min(*earliest, found->second) : found->second;
    }
    // One matching key suffices, even if the new turn brings another kind or task.
    if (earliest) return CVTUserTurnRoutingOutcome::duplicate(records_[*earliest]);

    // The lookups must be finished by now, since both texts are moved away here. The task fields
    // start empty, and each case below fills only those it uses.
    CVTUserTurnRoutingRecord record{.userTurnID = std::move(userTurnID),
                                    .intentDigest = std::move(intentDigest),
                                    .kind = kind,
                                    .taskID = std::nullopt,
                                    .attemptID = std::nullopt,
                                    .workerID = optionalEntryText(workerIDText),
                                    .amendmentSequence = 0,
                                    .cancelledTaskID = std::nullopt};
    switch (kind) {
    // This kind and the next return without appending, so they leave no trace: the same turn sent
    // again is not a duplicate and may arrive with another kind.
    case CVTUserTurnKind::conversationalOnly: return CVTUserTurnRoutingOutcome::conversationalResponse();
    case CVTUserTurnKind::needsClarification: return CVTUserTurnRoutingOutcome::clarificationRequired();
    case CVTUserTurnKind::newIndependentTask:
        record.taskID = optionalEntryText(taskIDText);
        record.attemptID = optionalEntryText(attemptIDText);
        return CVTUserTurnRoutingOutcome::created(append(std::move(record)));
    case CVTUserTurnKind::extendsExistingTask: {
        record.taskID = optionalEntryText(taskIDText);
        record.attemptID = optionalEntryText(attemptIDText);
        // A created record files sequence 0 under its task, so the first amendment gets 0 + 1 = 1
        // and the next 2. A task not seen before also starts at 1. Amendments without a task
        // identifier share the empty key and are numbered together.
        const auto largest = largestSequenceByTask_.find(record.taskID);
        // Sequences grow by one per record, so the largest cannot reach the
        // end of the range.
        record.amendmentSequence = largest == largestSequenceByTask_.end() ? 1 : largest->second + 1;
        return CVTUserTurnRoutingOutcome::amendment(append(std::move(record)));
    }
    case CVTUserTurnKind::overridesOrCancelsTask:
        // The identifier goes into cancelledTaskID only. With taskID empty, the record is filed
        // under the empty key and leaves the cancelled task's numbering alone.
        record.cancelledTaskID = optionalEntryText(taskIDText);
        return CVTUserTurnRoutingOutcome::cancellation(append(std::move(record)));
    }
    // Reached only by a kind value that matches no case above; nothing is stored for it.
    return CVTUserTurnRoutingOutcome::clarificationRequired();
}

// The index is taken before the list grows, and the maps copy their keys before the record is
// moved into it; reordering these steps would index the wrong position or empty texts.
CVTUserTurnRoutingRecord& CVTConversationRoutingLedger::append(CVTUserTurnRoutingRecord record) {
    const auto index = records_.size();
    firstByTurnID_.try_emplace(record.userTurnID, index);
    firstByDigest_.try_emplace(record.intentDigest, index);
    auto [largest, inserted] = largestSequenceByTask_.try_emplace(record.taskID, record.amendmentSequence);
    // Never lowers the stored number: if a task at 2 is named by another creating turn, which
    // carries 0, it stays at 2 and the next amendment is 3.
    if (!inserted) largest->second = std::max(largest->second, record.amendmentSequence);
    return records_.emplace_back(std::move(record));
}

nlohmann::json toJson(const CVTUserTurnRoutingRecord& record) {
    nlohmann::json object{{"userTurnID", record.userTurnID},
                          {"intentDigest", record.intentDigest},
                          {"kind", raw(record.kind)},
                          {"amendmentSequence", record.amendmentSequence}};
    // Absent identifiers are left out of the object, not written as null.
    if (record.taskID) object["taskID"] = *record.taskID;
    if (record.attemptID) object["attemptID"] = *record.attemptID;
    if (record.workerID) object["workerID"] = *record.workerID;
    if (record.cancelledTaskID) object["cancelledTaskID"] = *record.cancelledTaskID;
    return object;
}

// The decoded record stands alone and enters no ledger, so its sequence does not influence later
// amendments.
CVTUserTurnRoutingRecord decodeUserTurnRoutingRecord(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "user turn routing record", [](JsonValueReader value) {
        auto object = value.object();
        CVTUserTurnRoutingRecord record;
        record.userTurnID = entryField(object, "userTurnID");
        record.intentDigest = entryField(object, "intentDigest");
        record.kind = enumeration<CVTUserTurnKind>(object, "kind");
        record.taskID = optionalEntryField(object, "taskID");
        record.attemptID = optionalEntryField(object, "attemptID");
        record.workerID = optionalEntryField(object, "workerID");
        record.amendmentSequence = integer(object, "amendmentSequence");
        record.cancelledTaskID = optionalEntryField(object, "cancelledTaskID");
        return record;
    });
}

} // namespace tessory::collaboration
