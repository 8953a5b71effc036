/*
 * Builds, compares, serialises and decodes the values that describe how a task is run, and keeps
 * the ledger of seat leases and result keys. The constructors that take text pass each identifier
 * through entryText or its optional and set forms, because equality, map lookup and hashing all
 * work on the stored bytes. A default-built value whose fields are set directly skips that step,
 * which is why ingest rebuilds its key. Each toJson uses the keys that the matching decoder reads,
 * so a renamed key must change in both. The ledger's two containers are independent: leases never
 * decide whether a key is accepted.
 */
#include "CollaborationRuntime/placement/CVTExecutionPlacement.hpp"

#include "CollaborationRuntime/routing/CVTEntryText.hpp"

#include "CollaborationCore/reports/CollaborationStatusBoard.hpp"

#include <functional>
#include <limits>

namespace tessory::collaboration {

using namespace jsonfields;

namespace {

// Takes a reader rather than a document so that it serves both as the body of
// decodeExecutionRequirement and for the requirement nested in a placement, where failures surface
// through the outer decodeDocument call.
CVTExecutionRequirement decodeRequirementValue(JsonValueReader value) {
    auto object = value.object();
    CVTExecutionRequirement requirement;
    requirement.taskID = entryField(object, "taskID");
    requirement.conversationWorkerID = entryField(object, "conversationWorkerID");
    requirement.cwd = entryField(object, "cwd");
    requirement.requiredCapabilities = textSet(object, "requiredCapabilities");
    requirement.requiresNetwork = boolean(object, "requiresNetwork");
    requirement.budgetClass = optionalEntryField(object, "budgetClass");
    requirement.highRiskAccountAction = boolean(object, "highRiskAccountAction");
    return requirement;
}

} // namespace

// Parameters share the members' names: inside the parentheses each name means the parameter. Two
// capability spellings that normalise to the same text, such as a composed and a decomposed
// accent, end up as one entry in the set.
CVTExecutionRequirement::CVTExecutionRequirement(std::string_view taskID, std::string_view conversationWorkerID,
                                                 std::string_view cwd, const std::set<std::string>& requiredCapabilities,
                                                 bool requiresNetwork, const std::optional<std::string>& budgetClass,
                                                 bool highRiskAccountAction)
    : taskID(entryText(taskID)), conversationWorkerID(entryText(conversationWorkerID)), cwd(entryText(cwd)),
      requiredCapabilities(entryTexts(requiredCapabilities)), requiresNetwork(requiresNetwork),
      budgetClass(optionalEntryText(budgetClass)), highRiskAccountAction(highRiskAccountAction) {}

// Reads the risk flag from the member, which is initialised first because the struct declares it
// first; declaring the flag ahead of the requirement would read it before it is set. The
// requirement is kept as given, without normalising it again.
CVTExecutionPlacement::CVTExecutionPlacement(CVTExecutionRequirement given)
    : requirement(std::move(given)), executionSeatID(std::nullopt), deferred(true),
      needsUserConfirmation(requirement.highRiskAccountAction) {}

CVTExecutionAttempt::CVTExecutionAttempt(std::string_view taskID, std::string_view runID, std::int64_t attemptID,
                                         std::string_view conversationWorkerID,
                                         const std::optional<std::string>& executionSeatID,
                                         const std::optional<std::string>& seatLeaseID)
    : taskID(entryText(taskID)), runID(entryText(runID)), attemptID(attemptID),
      conversationWorkerID(entryText(conversationWorkerID)), executionSeatID(optionalEntryText(executionSeatID)),
      seatLeaseID(optionalEntryText(seatLeaseID)) {}

// Builds a new value and leaves this attempt untouched. Seat and lease come only from the
// arguments, so passing nothing yields an attempt without them instead of inheriting the old ones.
// Attempt 3 gives attempt 4.
CVTExecutionAttempt CVTExecutionAttempt::retry(std::string_view nextRunID,
                                               const std::optional<std::string>& nextSeatID,
                                               const std::optional<std::string>& nextLeaseID) const {
    // Tested before the addition because signed overflow is undefined. An attemptID of
    // 9223372036854775806 can still be retried once; 9223372036854775807 throws.
    if (attemptID == std::numeric_limits<std::int64_t>::max()) {
        throw CVTExecutionAttemptError(CVTExecutionAttemptErrorCase::attemptNumberExhausted);
    }
    return CVTExecutionAttempt(taskID, nextRunID, attemptID + 1, conversationWorkerID, nextSeatID, nextLeaseID);
}

CVTExecutionReceiptKey::CVTExecutionReceiptKey(std::string_view taskID, std::string_view runID, std::int64_t attemptID,
                                               std::string_view seatLeaseID, std::string_view resultDigest)
    : taskID(entryText(taskID)), runID(entryText(runID)), attemptID(attemptID), seatLeaseID(entryText(seatLeaseID)),
      resultDigest(entryText(resultDigest)) {}

// Covers the same five fields as the defaulted equality, so equal keys hash alike, as the
// unordered set requires. A field that equality ignored must not be mixed in here.
std::size_t CVTExecutionReceiptKeyHash::operator()(const CVTExecutionReceiptKey& key) const noexcept {
    std::size_t seed = 0;
    // From seed 0 the shifts add nothing, so the first field contributes its hash plus the
    // constant. After that the earlier seed feeds into each step, which makes the order of fields
    // count: swapping the task and run texts normally gives another hash.
    const auto mix = [&seed](std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    const std::hash<std::string> text;
    mix(text(key.taskID));
    mix(text(key.runID));
    mix(std::hash<std::int64_t>{}(key.attemptID));
    mix(text(key.seatLeaseID));
    mix(text(key.resultDigest));
    return seed;
}

// The conversation worker survives because the whole requirement is copied into the placement;
// only the seat is left empty.
CVTExecutionPlacement CVTExecutionPlacementPolicy::unavailableSeatPreservesConversationWorker(
    const CVTExecutionRequirement& requirement) {
    return CVTExecutionPlacement(requirement);
}

// With an empty ledger, acquiring seat s1 under lease a stores the pair, repeating it changes
// nothing, and asking for s1 under lease b throws with a still in place. Only the seat is unique:
// one lease may be held on several seats.
void CVTSeatLeaseLedger::acquire(std::string_view seatIDText, std::string_view leaseIDText) {
    auto seatID = entryText(seatIDText);
    auto leaseID = entryText(leaseIDText);
    const auto held = activeLeaseBySeat_.find(seatID);
    if (held == activeLeaseBySeat_.end()) {
        // The texts are moved only in this branch, so leaseID is still intact for the comparison
        // below.
        activeLeaseBySeat_.emplace(std::move(seatID), std::move(leaseID));
    } else if (held->second != leaseID) {
        throw CVTSeatLeaseError(CVTSeatLeaseErrorCase::leaseConflict);
    }
}

// An unknown seat or another lease is ignored without an error. If s1 has passed from lease a to
// lease b, a late release under a leaves b's hold alone. Ingested keys are not touched.
void CVTSeatLeaseLedger::release(std::string_view seatID, std::string_view leaseID) {
    const auto held = activeLeaseBySeat_.find(entryText(seatID));
    if (held != activeLeaseBySeat_.end() && held->second == entryText(leaseID)) activeLeaseBySeat_.erase(held);
}

// The insertion is both the test and the record: second is true only when no equal key was there.
// No method removes keys, so a key stays refused for the ledger's lifetime.
bool CVTSeatLeaseLedger::ingest(const CVTExecutionReceiptKey& key) {
    // A key built field by field enters here.
    return ingestedReceipts_
        .insert(CVTExecutionReceiptKey(key.taskID, key.runID, key.attemptID, key.seatLeaseID, key.resultDigest))
        .second;
}

nlohmann::json toJson(const CVTExecutionRequirement& requirement) {
    // The library turns a brace list into an object only when every element is a pair that starts
    // with a string; any other element would make the whole list an array.
    nlohmann::json object{{"taskID", requirement.taskID},
                          {"conversationWorkerID", requirement.conversationWorkerID},
                          {"cwd", requirement.cwd},
                          {"requiredCapabilities", textArray(requirement.requiredCapabilities)},
                          {"requiresNetwork", requirement.requiresNetwork},
                          {"highRiskAccountAction", requirement.highRiskAccountAction}};
    if (requirement.budgetClass) object["budgetClass"] = *requirement.budgetClass;
    return object;
}

nlohmann::json toJson(const CVTExecutionPlacement& placement) {
    nlohmann::json object{{"requirement", toJson(placement.requirement)},
                          {"deferred", placement.deferred},
                          {"needsUserConfirmation", placement.needsUserConfirmation}};
    if (placement.executionSeatID) object["executionSeatID"] = *placement.executionSeatID;
    return object;
}

nlohmann::json toJson(const CVTExecutionAttempt& attempt) {
    nlohmann::json object{{"taskID", attempt.taskID},
                          {"runID", attempt.runID},
                          {"attemptID", attempt.attemptID},
                          {"conversationWorkerID", attempt.conversationWorkerID}};
    if (attempt.executionSeatID) object["executionSeatID"] = *attempt.executionSeatID;
    if (attempt.seatLeaseID) object["seatLeaseID"] = *attempt.seatLeaseID;
    return object;
}

nlohmann::json toJson(const CVTExecutionReceiptKey& key) {
    return {{"taskID", key.taskID},
            {"runID", key.runID},
            {"attemptID", key.attemptID},
            {"seatLeaseID", key.seatLeaseID},
            {"resultDigest", key.resultDigest}};
}

CVTExecutionRequirement decodeExecutionRequirement(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "execution requirement", decodeRequirementValue);
}

CVTExecutionPlacement decodeExecutionPlacement(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "execution placement", [](JsonValueReader value) {
        auto object = value.object();
        // Starts from the default and not from the constructor taking a requirement, which would
        // force the deferred state. The stored seat and flags are restored as written, even where
        // they differ from what that constructor would derive.
        CVTExecutionPlacement placement;
        placement.requirement = decodeRequirementValue(object.required("requirement"));
        placement.executionSeatID = optionalEntryField(object, "executionSeatID");
        placement.deferred = boolean(object, "deferred");
        placement.needsUserConfirmation = boolean(object, "needsUserConfirmation");
        return placement;
    });
}

CVTExecutionAttempt decodeExecutionAttempt(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "execution attempt", [](JsonValueReader value) {
        auto object = value.object();
        CVTExecutionAttempt attempt;
        attempt.taskID = entryField(object, "taskID");
        attempt.runID = entryField(object, "runID");
        attempt.attemptID = integer(object, "attemptID");
        attempt.conversationWorkerID = entryField(object, "conversationWorkerID");
        attempt.executionSeatID = optionalEntryField(object, "executionSeatID");
        attempt.seatLeaseID = optionalEntryField(object, "seatLeaseID");
        return attempt;
    });
}

// The lease is required here although an attempt may lack one, so the JSON of an attempt without a
// lease has no counterpart among these keys.
CVTExecutionReceiptKey decodeExecutionReceiptKey(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "execution receipt key", [](JsonValueReader value) {
        auto object = value.object();
        CVTExecutionReceiptKey key;
        key.taskID = entryField(object, "taskID");
        key.runID = entryField(object, "runID");
        key.attemptID = integer(object, "attemptID");
        key.seatLeaseID = entryField(object, "seatLeaseID");
        key.resultDigest = entryField(object, "resultDigest");
        return key;
    });
}

// The document is a bare JSON string and not an object: "callbackToolMissing", quotes included,
// decodes to that enumerator.
CVTOrchestrationFailureAxis decodeOrchestrationFailureAxis(std::string_view document) {
    return decodeDocument<CollaborationRecordError>(document, "orchestration failure axis", [](JsonValueReader value) {
        const auto axis = platform::fromRaw<CVTOrchestrationFailureAxis>(value.stringRef());
        // This relies on fail throwing, since reading the empty optional on the next line would be
        // undefined.
        if (!axis) value.fail(platform::JsonReadErrorCategory::invalidValue);
        return *axis;
    });
}

} // namespace tessory::collaboration
