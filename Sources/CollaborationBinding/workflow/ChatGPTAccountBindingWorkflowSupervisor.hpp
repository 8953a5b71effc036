#pragma once
// The per-seat binding workflow: a short-lived, in-memory claim that says how
// a ChatGPT account is to be bound to a seat (manual official authorization,
// adoption of the host's current login, or manual authorization as the
// fallback of an adoption without a canonical current login) and until when
// the user may confirm it. At most one claim per seat; nothing is persisted,
// nothing touches credentials, files or the host, and every plan says it is
// read-only, will not execute and that the live adapter is deferred.
//
// The supervisor never reads a clock: every time is the caller's. Thread-safe:
// calls are served one at a time under one mutex and none of them waits on
// anything else. The two validators are pure and callable from anywhere.

#include "TessoryAppStorageRuntime/seats/ChatGPTAccountSeatHost.hpp"
#include "TessoryCodexIntegration/accounts/ChatGPTAccountBindingAdmission.hpp"
#include "TessoryFoundation/records/FoundationDate.hpp"
#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <string>

namespace tessory::binding {

using codexintegration::ChatGPTAccountBindingMode;
using codexintegration::ChatGPTAccountBindingPlan;
using foundation::FoundationDate;
using storage::ChatGPTAccountSeatHostProfile;

enum class ChatGPTAccountBindingWorkflowAction {
    awaitManualAuthorizationConfirmation,
    awaitCurrentLoginAdoptionConfirmation,
    fallbackToManualAuthorization,
    duplicate,
    cancelled,
    expired,
};

enum class ChatGPTAccountBindingWorkflowErrorCase {
    invalidProfile,
    invalidAdmissionPlan,
    invalidTimeout,
    activeWorkflowConflict,
    workflowNotFound,
    clockRollback,
};

} // namespace tessory::binding

namespace tessory::platform {

template <>
struct RawValueTable<binding::ChatGPTAccountBindingWorkflowAction> {
    using Action = binding::ChatGPTAccountBindingWorkflowAction;
    static constexpr std::array<std::pair<Action, std::string_view>, 6> entries{{
        {Action::awaitManualAuthorizationConfirmation, "await_manual_authorization_confirmation"},
        {Action::awaitCurrentLoginAdoptionConfirmation, "await_current_login_adoption_confirmation"},
        {Action::fallbackToManualAuthorization, "fallback_to_manual_authorization"},
        {Action::duplicate, "duplicate"},
        {Action::cancelled, "cancelled"},
        {Action::expired, "expired"},
    }};
};

template <>
struct RawValueTable<binding::ChatGPTAccountBindingWorkflowErrorCase> {
    using Case = binding::ChatGPTAccountBindingWorkflowErrorCase;
    static constexpr std::array<std::pair<Case, std::string_view>, 6> entries{{
        {Case::invalidProfile, "invalidProfile"},
        {Case::invalidAdmissionPlan, "invalidAdmissionPlan"},
        {Case::invalidTimeout, "invalidTimeout"},
        {Case::activeWorkflowConflict, "activeWorkflowConflict"},
        {Case::workflowNotFound, "workflowNotFound"},
        {Case::clockRollback, "clockRollback"},
    }};
};

} // namespace tessory::platform

namespace tessory::binding {

class ChatGPTAccountBindingWorkflowError : public platform::CaseError<ChatGPTAccountBindingWorkflowErrorCase> {
public:
    using CaseError::CaseError;
};

struct ChatGPTAccountBindingWorkflowPlan {
    ChatGPTAccountBindingMode mode;
    ChatGPTAccountBindingWorkflowAction action;
    bool workflowActive;
    bool currentLoginRecognized;
    FoundationDate preparedAt;
    FoundationDate validUntil;
    bool explicitConfirmationRequired = true;
    bool sourceAccountReadRequired;
    bool destinationAccountReadRequired = true;
    bool credentialOperationAllowed = false;
    bool readOnly = true;
    bool willExecute = false;
    bool liveAdapterDeferred = true;

    friend bool operator==(const ChatGPTAccountBindingWorkflowPlan&, const ChatGPTAccountBindingWorkflowPlan&) = default;

    // The thirteen fields under their names; dates as the record kernel writes
    // them (milliseconds since 1970). Never decoded.
    nlohmann::json toJson() const;
};

struct ChatGPTAccountBindingWorkflowProjection {
    std::int64_t activeWorkflowCount;
    std::int64_t manualWorkflowCount;
    std::int64_t currentLoginWorkflowCount;
    bool credentialOperationAllowed = false;
    bool willExecute = false;
    bool liveAdapterDeferred = true;

    friend bool operator==(const ChatGPTAccountBindingWorkflowProjection&,
                           const ChatGPTAccountBindingWorkflowProjection&) = default;
    nlohmann::json toJson() const;
};

class ChatGPTAccountBindingWorkflowSupervisor {
public:
    // Seconds.
    static constexpr double maximumLifetime = 300;

    ChatGPTAccountBindingWorkflowSupervisor() = default;

    // Starts the seat's workflow or reports the matching active one as
    // duplicate. Throws ChatGPTAccountBindingWorkflowError (invalidProfile,
    // invalidAdmissionPlan, invalidTimeout, clockRollback, activeWorkflowConflict).
    ChatGPTAccountBindingWorkflowPlan prepare(const ChatGPTAccountSeatHostProfile& profile,
                                              const ChatGPTAccountBindingPlan& admissionPlan, FoundationDate at,
                                              double lifetime);
    // Removes the seat's workflow, run out or not. Throws invalidProfile,
    // workflowNotFound, clockRollback.
    ChatGPTAccountBindingWorkflowPlan cancel(const ChatGPTAccountSeatHostProfile& profile, FoundationDate at);
    // Removes the seat's workflow once it has run out (strictly after its
    // end). Throws invalidProfile, workflowNotFound, clockRollback, invalidTimeout.
    ChatGPTAccountBindingWorkflowPlan expire(const ChatGPTAccountSeatHostProfile& profile, FoundationDate at);
    // Counts of every stored workflow (run out or not), each capped at 64.
    ChatGPTAccountBindingWorkflowProjection projection() const;

    // The profile gate: the eight isolation and posture flags. Throws invalidProfile.
    static void validate(const ChatGPTAccountSeatHostProfile& profile);
    // The admission gate and the action it admits. Throws invalidAdmissionPlan.
    static ChatGPTAccountBindingWorkflowAction validateAndMap(const ChatGPTAccountBindingPlan& plan);

private:
    struct Record {
        ChatGPTAccountBindingMode mode;
        bool currentLoginRecognized;
        ChatGPTAccountBindingWorkflowAction initialAction;
        FoundationDate startedAt;
        FoundationDate validUntil;
        friend bool operator==(const Record&, const Record&) = default;
    };

    static ChatGPTAccountBindingWorkflowPlan plan(const Record& record, ChatGPTAccountBindingWorkflowAction action,
                                                  bool workflowActive);

    mutable std::mutex mutex_;
    // Keyed by the seat identifier's raw value.
    std::map<std::string, Record> activeBySeat_;
};

} // namespace tessory::binding
