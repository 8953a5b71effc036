/*
 * Keeps one time-limited claim per seat in a mutex-guarded map and answers each call with a plan
 * built from the stored record. Profile and admission checks run before the lock is taken, so
 * refused input never reaches the map. A claim enters through prepare and leaves through cancel,
 * through expire, or when a later prepare finds it run out; time alone removes nothing. Callers
 * pass the instants, and one earlier than the claim's start is refused as clockRollback.
 */
#include "CollaborationBinding/workflow/ChatGPTAccountBindingWorkflowSupervisor.hpp"

#include "TessoryFoundation/records/FoundationJsonCoding.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::binding {
namespace {

using Action = ChatGPTAccountBindingWorkflowAction;
using WorkflowError = ChatGPTAccountBindingWorkflowError;
using codexintegration::ChatGPTAccountBindingAdmissionState;

// Applied to each count separately, so the capped numbers need not add up: 70 manual and 10
// current-login claims are reported as 64 active, 64 manual and 10 current-login.
constexpr std::int64_t kProjectionCap = 64;

// Marked noreturn so that validateAndMap may end on this call without returning a value.
[[noreturn]] void failWorkflow(WorkflowError::Case errorCase) { throw WorkflowError(errorCase); }

} // namespace

nlohmann::json ChatGPTAccountBindingWorkflowPlan::toJson() const {
    return nlohmann::json{
        {"mode", std::string(platform::toRaw(mode))},
        {"action", std::string(platform::toRaw(action))},
        {"workflowActive", workflowActive},
        {"currentLoginRecognized", currentLoginRecognized},
        {"preparedAt", foundation::encodeJson(preparedAt)},
        {"validUntil", foundation::encodeJson(validUntil)},
        {"explicitConfirmationRequired", explicitConfirmationRequired},
        {"sourceAccountReadRequired", sourceAccountReadRequired},
        {"destinationAccountReadRequired", destinationAccountReadRequired},
        {"credentialOperationAllowed", credentialOperationAllowed},
        {"readOnly", readOnly},
        {"willExecute", willExecute},
        {"liveAdapterDeferred", liveAdapterDeferred},
    };
}

nlohmann::json ChatGPTAccountBindingWorkflowProjection::toJson() const {
    return nlohmann::json{
        {"activeWorkflowCount", activeWorkflowCount},
        {"manualWorkflowCount", manualWorkflowCount},
        {"currentLoginWorkflowCount", currentLoginWorkflowCount},
        {"credentialOperationAllowed", credentialOperationAllowed},
        {"willExecute", willExecute},
        {"liveAdapterDeferred", liveAdapterDeferred},
    };
}

// One deviating flag is enough to refuse, and the error does not say which. prepare, cancel and
// expire call this before locking, so a seat whose profile has lost its posture can neither start
// nor end a claim.
void ChatGPTAccountBindingWorkflowSupervisor::validate(const ChatGPTAccountSeatHostProfile& profile) {
    const auto& projection = profile.projection;
    const bool sound = projection.isolatedStatePrepared && projection.dedicatedHostPerSeat &&
        !projection.existingCredentialsImported && !projection.automaticQuotaRotationEnabled &&
        projection.explicitConfirmationRequired && projection.readOnly && !projection.willExecute &&
        projection.liveAdapterDeferred;
    if (!sound) failWorkflow(WorkflowError::Case::invalidProfile);
}

ChatGPTAccountBindingWorkflowAction
ChatGPTAccountBindingWorkflowSupervisor::validateAndMap(const ChatGPTAccountBindingPlan& plan) {
    // These flags must hold whatever the mode; the table below then judges only the fields that
    // differ between the admitted cases.
    const bool fixedFlags = plan.isolatedSeatRequired && plan.postBindingAccountReadRequired &&
        !plan.existingStateImported && !plan.persistentBindingReady && !plan.automaticBackgroundBindingEnabled &&
        !plan.automaticQuotaRotationEnabled && !plan.willExecute && plan.liveAdapterDeferred;
    if (!fixedFlags) failWorkflow(WorkflowError::Case::invalidAdmissionPlan);
    struct Row {
        ChatGPTAccountBindingMode mode;
        ChatGPTAccountBindingAdmissionState state;
        bool currentLoginRecognized;
        bool manualAuthorizationRequired;
        bool adoptionConfirmationRequired;
        Action action;
    };
    // The three booleans repeat what mode and state already imply and must agree with them. A plan
    // in the recognize mode with currentLoginNotObserved but currentLoginRecognized set to true
    // matches no row and is refused as invalidAdmissionPlan. A new mode or state is refused until
    // it gets a row here.
    static constexpr Row rows[] = {
        {ChatGPTAccountBindingMode::manualOfficialAuthorization, ChatGPTAccountBindingAdmissionState::manualAuthorizationRequired,
         false, true, false, Action::awaitManualAuthorizationConfirmation},
        {ChatGPTAccountBindingMode::recognizeCurrentChatGPTLogin,
         ChatGPTAccountBindingAdmissionState::currentLoginRecognizedAdoptionConfirmationRequired, true, false, true,
         Action::awaitCurrentLoginAdoptionConfirmation},
        {ChatGPTAccountBindingMode::recognizeCurrentChatGPTLogin, ChatGPTAccountBindingAdmissionState::currentLoginNotObserved,
         false, true, false, Action::fallbackToManualAuthorization},
    };
    for (const auto& row : rows) {
        if (row.mode == plan.mode && row.state == plan.state && row.currentLoginRecognized == plan.currentLoginRecognized &&
            row.manualAuthorizationRequired == plan.manualAuthorizationRequired &&
            row.adoptionConfirmationRequired == plan.adoptionConfirmationRequired) {
            return row.action;
        }
    }
    failWorkflow(WorkflowError::Case::invalidAdmissionPlan);
}

// Times come from the record and not from the current call, so duplicate, cancelled and expired
// plans show the window the claim was started with. The caller supplies only the action and
// whether the claim is still stored.
ChatGPTAccountBindingWorkflowPlan ChatGPTAccountBindingWorkflowSupervisor::plan(const Record& record, Action action,
                                                                                 bool workflowActive) {
    ChatGPTAccountBindingWorkflowPlan result{};
    result.mode = record.mode;
    result.action = action;
    result.workflowActive = workflowActive;
    result.currentLoginRecognized = record.currentLoginRecognized;
    result.preparedAt = record.startedAt;
    result.validUntil = record.validUntil;
    result.explicitConfirmationRequired = true;
    // Only adoption of the current login has a source account to read; the manual mode reads just
    // the destination.
    result.sourceAccountReadRequired = record.mode == ChatGPTAccountBindingMode::recognizeCurrentChatGPTLogin;
    result.destinationAccountReadRequired = true;
    result.credentialOperationAllowed = false;
    result.readOnly = true;
    result.willExecute = false;
    result.liveAdapterDeferred = true;
    return result;
}

ChatGPTAccountBindingWorkflowPlan
ChatGPTAccountBindingWorkflowSupervisor::prepare(const ChatGPTAccountSeatHostProfile& profile,
                                                 const ChatGPTAccountBindingPlan& admissionPlan, FoundationDate at,
                                                 double lifetime) {
    validate(profile);
    const auto action = validateAndMap(admissionPlan);
    // NaN fails both comparisons.
    if (!(lifetime > 0 && lifetime <= maximumLifetime)) failWorkflow(WorkflowError::Case::invalidTimeout);
    // The lifetime is in seconds and becomes milliseconds here: 300 gives an end 300000 ms after
    // the start.
    const FoundationDate end = at + foundation::FoundationMilliseconds(lifetime * 1000);
    // Catches a positive lifetime that still leaves the end no later than the start, such as one
    // lost in rounding when added to the date.
    if (!(end > at)) failWorkflow(WorkflowError::Case::invalidTimeout);

    std::lock_guard lock(mutex_);
    const auto& key = profile.seatID.rawValue();
    if (const auto found = activeBySeat_.find(key); found != activeBySeat_.end()) {
        const auto& record = found->second;
        // Must precede the run-out test: an instant before the start is also not past the end, so
        // it would otherwise be answered as a duplicate or a conflict.
        if (at < record.startedAt) failWorkflow(WorkflowError::Case::clockRollback);
        // The end itself still belongs to the claim. Started at second 0 with a lifetime of 300,
        // it is active at 300 and replaceable just after, the same boundary expire uses.
        if (!(at > record.validUntil)) {
            if (record.mode == admissionPlan.mode && record.currentLoginRecognized == admissionPlan.currentLoginRecognized &&
                record.initialAction == action) {
                // The new instant and lifetime are dropped, so repeating a request never extends
                // the window. A differing request fails below and leaves the stored claim as it
                // was.
                return plan(record, Action::duplicate, true);
            }
            failWorkflow(WorkflowError::Case::activeWorkflowConflict);
        }
        // Needed before the emplace below, which does not overwrite an existing key and would keep
        // the old claim while the new plan was returned.
        activeBySeat_.erase(found);
    }
    const Record record{admissionPlan.mode, admissionPlan.currentLoginRecognized, action, at, end};
    activeBySeat_.emplace(key, record);
    return plan(record, action, true);
}

ChatGPTAccountBindingWorkflowPlan ChatGPTAccountBindingWorkflowSupervisor::cancel(const ChatGPTAccountSeatHostProfile& profile,
                                                                                   FoundationDate at) {
    validate(profile);
    std::lock_guard lock(mutex_);
    const auto found = activeBySeat_.find(profile.seatID.rawValue());
    if (found == activeBySeat_.end()) failWorkflow(WorkflowError::Case::workflowNotFound);
    if (at < found->second.startedAt) failWorkflow(WorkflowError::Case::clockRollback);
    // Copied before the erase, which destroys the map's record; the plan is still built from it
    // afterwards.
    const Record record = found->second;
    activeBySeat_.erase(found);
    return plan(record, Action::cancelled, false);
}

ChatGPTAccountBindingWorkflowPlan ChatGPTAccountBindingWorkflowSupervisor::expire(const ChatGPTAccountSeatHostProfile& profile,
                                                                                   FoundationDate at) {
    validate(profile);
    std::lock_guard lock(mutex_);
    const auto found = activeBySeat_.find(profile.seatID.rawValue());
    if (found == activeBySeat_.end()) failWorkflow(WorkflowError::Case::workflowNotFound);
    if (at < found->second.startedAt) failWorkflow(WorkflowError::Case::clockRollback);
    // A claim that has not run out stays stored and the caller gets invalidTimeout; ending it
    // early is the job of cancel.
    if (!(at > found->second.validUntil)) failWorkflow(WorkflowError::Case::invalidTimeout);
    const Record record = found->second;
    activeBySeat_.erase(found);
    return plan(record, Action::expired, false);
}

ChatGPTAccountBindingWorkflowProjection ChatGPTAccountBindingWorkflowSupervisor::projection() const {
    std::lock_guard lock(mutex_);
    std::int64_t manual = 0;
    std::int64_t currentLogin = 0;
    // Size and modes are read under the same lock, so the counts describe one moment. Whatever is
    // not manual counts as current login, which holds because validateAndMap admits only these two
    // modes; a third would need its own branch.
    for (const auto& [seat, record] : activeBySeat_) {
        if (record.mode == ChatGPTAccountBindingMode::manualOfficialAuthorization) ++manual;
        else ++currentLogin;
    }
    // Filled by position: after the counts come credentialOperationAllowed, willExecute and
    // liveAdapterDeferred, so reordering the struct's fields would silently change what these
    // values mean.
    return {std::min<std::int64_t>(static_cast<std::int64_t>(activeBySeat_.size()), kProjectionCap),
            std::min(manual, kProjectionCap),
            std::min(currentLogin, kProjectionCap),
            false,
            false,
            true};
}

} // namespace tessory::binding
