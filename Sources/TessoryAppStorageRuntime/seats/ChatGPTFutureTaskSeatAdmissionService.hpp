#pragma once
// Binds a task without a seat to the registry's preferred ChatGPT seat,
// durably and for the task's lifetime, in two steps with optimistic
// concurrency. prepare() reads the app-managed root's registry and the
// preferred seat's verified, fresh status, simulates the binding and returns
// a candidate pinned by revisions and digests, valid for 300 seconds; it
// writes nothing. commit() reads both again, proves nothing changed, replays
// the binding at the preparation time and saves against the revision it read
// under the root's writer lease (at most 60 seconds). A bound task is
// reported, never rebound; no login changes, no fallback seat, no host starts.
//
// An immutable value; prepare and commit may run on any thread. The clock is
// read once per operation.

#include "TessoryAppStorageRuntime/seats/ChatGPTPreferredSeatSelectionService.hpp"
#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

namespace tessory::storage {

enum class ChatGPTFutureTaskSeatAdmissionErrorCase {
    unavailable,
    recoveryRequired,
    noPreferredSeat,
    unknownSeat,
    wrongIntegration,
    statusNotVerified,
    stale,
    taskBindingConflict,
    conflict,
};

} // namespace tessory::storage

namespace tessory::platform {

template <>
struct RawValueTable<storage::ChatGPTFutureTaskSeatAdmissionErrorCase> {
    static constexpr std::array<std::pair<storage::ChatGPTFutureTaskSeatAdmissionErrorCase, std::string_view>, 9>
        entries{{
            {storage::ChatGPTFutureTaskSeatAdmissionErrorCase::unavailable, "unavailable"},
            {storage::ChatGPTFutureTaskSeatAdmissionErrorCase::recoveryRequired, "recoveryRequired"},
            {storage::ChatGPTFutureTaskSeatAdmissionErrorCase::noPreferredSeat, "noPreferredSeat"},
            {storage::ChatGPTFutureTaskSeatAdmissionErrorCase::unknownSeat, "unknownSeat"},
            {storage::ChatGPTFutureTaskSeatAdmissionErrorCase::wrongIntegration, "wrongIntegration"},
            {storage::ChatGPTFutureTaskSeatAdmissionErrorCase::statusNotVerified, "statusNotVerified"},
            {storage::ChatGPTFutureTaskSeatAdmissionErrorCase::stale, "stale"},
            {storage::ChatGPTFutureTaskSeatAdmissionErrorCase::taskBindingConflict, "taskBindingConflict"},
            {storage::ChatGPTFutureTaskSeatAdmissionErrorCase::conflict, "conflict"},
        }};
};

} // namespace tessory::platform

namespace tessory::storage {

class ChatGPTFutureTaskSeatAdmissionError : public platform::CaseError<ChatGPTFutureTaskSeatAdmissionErrorCase> {
public:
    using Case = ChatGPTFutureTaskSeatAdmissionErrorCase;
    using CaseError::CaseError;
};

struct ChatGPTFutureTaskSeatAdmissionInput {
    foundation::DomainID<foundation::TaskDomain> taskID;
    foundation::DomainID<foundation::ProjectDomain> projectID;
};

struct ChatGPTFutureTaskSeatAdmissionProjection {
    // "prepared", "already_bound", "bound" or "duplicate".
    std::string state;
    bool consumesPreferredSeatAtAdmission = true;
    bool durableBinding = true;
    bool immutableForTaskLifetime = true;
    bool futureTaskOnly = true;
    bool existingTaskBindingsPreserved = true;
    bool changesCurrentChatGPTLogin = false;
    bool automaticFallbackEnabled = false;
    bool hostInvocationEnabled = false;
    bool explicitConfirmationRequired = false;
    bool willExecute = false;

    nlohmann::json toJson() const;
    friend bool operator==(const ChatGPTFutureTaskSeatAdmissionProjection&,
                           const ChatGPTFutureTaskSeatAdmissionProjection&) = default;
};

struct ChatGPTFutureTaskSeatAdmissionCandidate {
    ChatGPTFutureTaskSeatAdmissionProjection projection;
    foundation::DomainID<foundation::TaskDomain> taskID;
    foundation::DomainID<foundation::ProjectDomain> projectID;
    foundation::DomainID<foundation::ExecutionSeatDomain> seatID;
    foundation::FoundationDate preparedAt;
    foundation::FoundationDate validUntil;
    std::uint64_t registryRevision;
    foundation::IntegrityMetadata registryBinding;
    foundation::IntegrityMetadata expectedSuccessorBinding;
    std::uint64_t statusRevision;
    ChatGPTAccountSeatStatusSnapshot status;
};

struct ChatGPTFutureTaskSeatAdmissionPreparation {
    struct AlreadyBound {
        foundation::AccountSeatTaskBinding binding;
        ChatGPTFutureTaskSeatAdmissionProjection projection;
    };
    std::variant<ChatGPTFutureTaskSeatAdmissionCandidate, AlreadyBound> value;

    const ChatGPTFutureTaskSeatAdmissionCandidate* ready() const noexcept {
        return std::get_if<ChatGPTFutureTaskSeatAdmissionCandidate>(&value);
    }
    const AlreadyBound* alreadyBound() const noexcept { return std::get_if<AlreadyBound>(&value); }
};

struct ChatGPTFutureTaskSeatAdmissionResult {
    enum class Kind { applied, duplicate };
    Kind kind;
    foundation::AccountSeatTaskBinding binding;
    std::uint64_t registryRevision;
    ChatGPTFutureTaskSeatAdmissionProjection projection;
    friend bool operator==(const ChatGPTFutureTaskSeatAdmissionResult&,
                           const ChatGPTFutureTaskSeatAdmissionResult&) = default;
};

class ChatGPTFutureTaskSeatAdmissionService {
public:
    ChatGPTFutureTaskSeatAdmissionService(boundary::TessoryIdentityChannel channel,
                                          ApplicationSupportContainerResolver resolveApplicationSupportContainer,
                                          SeatServiceClock now);

    // The user's Application Support container (unavailable when it cannot be
    // resolved) and the given clock, by default the system's wall clock.
    static ChatGPTFutureTaskSeatAdmissionService system(boundary::TessoryIdentityChannel channel,
                                                        SeatServiceClock now = {});

    ChatGPTFutureTaskSeatAdmissionPreparation prepare(const ChatGPTFutureTaskSeatAdmissionInput& input) const;
    ChatGPTFutureTaskSeatAdmissionResult commit(const ChatGPTFutureTaskSeatAdmissionCandidate& candidate) const;

private:
    boundary::TessoryIdentityChannel channel_;
    ApplicationSupportContainerResolver resolveContainer_;
    SeatServiceClock clock_;
};

} // namespace tessory::storage
