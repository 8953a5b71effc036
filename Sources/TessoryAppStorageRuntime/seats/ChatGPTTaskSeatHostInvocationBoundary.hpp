#pragma once
// Before a host is started for a task, establishes which seat it runs on:
// only the task's durable binding in the seat registry counts (never the
// preferred seat, a fallback or quota rotation). prepare() pins the binding,
// the seat, its root and the registry by value, revision and digest for 300
// seconds; prepareHost() proves every pinned fact unchanged, opens the seat's
// storage, admits its host and hands the acceptance to a host client, whose
// answer becomes the result. Reads only: no lease, no save, no host started.
//
// An immutable value; the host client must be safe to call from the caller's
// thread. The clock is read once per operation.

#include "TessoryAppStorageRuntime/seats/ChatGPTAccountSeatHost.hpp"
#include "TessoryAppStorageRuntime/seats/ChatGPTPreferredSeatSelectionService.hpp"
#include "TessoryPlatform/base/CaseError.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include <memory>

namespace tessory::storage {

enum class ChatGPTTaskSeatHostInvocationErrorCase {
    unavailable,
    recoveryRequired,
    missingTaskBinding,
    taskBindingMismatch,
    unknownSeat,
    retiredSeat,
    wrongIntegration,
    rootBindingMismatch,
    registryConflict,
    stale,
};

} // namespace tessory::storage

namespace tessory::platform {

template <>
struct RawValueTable<storage::ChatGPTTaskSeatHostInvocationErrorCase> {
    static constexpr std::array<std::pair<storage::ChatGPTTaskSeatHostInvocationErrorCase, std::string_view>, 10>
        entries{{
            {storage::ChatGPTTaskSeatHostInvocationErrorCase::unavailable, "unavailable"},
            {storage::ChatGPTTaskSeatHostInvocationErrorCase::recoveryRequired, "recoveryRequired"},
            {storage::ChatGPTTaskSeatHostInvocationErrorCase::missingTaskBinding, "missingTaskBinding"},
            {storage::ChatGPTTaskSeatHostInvocationErrorCase::taskBindingMismatch, "taskBindingMismatch"},
            {storage::ChatGPTTaskSeatHostInvocationErrorCase::unknownSeat, "unknownSeat"},
            {storage::ChatGPTTaskSeatHostInvocationErrorCase::retiredSeat, "retiredSeat"},
            {storage::ChatGPTTaskSeatHostInvocationErrorCase::wrongIntegration, "wrongIntegration"},
            {storage::ChatGPTTaskSeatHostInvocationErrorCase::rootBindingMismatch, "rootBindingMismatch"},
            {storage::ChatGPTTaskSeatHostInvocationErrorCase::registryConflict, "registryConflict"},
            {storage::ChatGPTTaskSeatHostInvocationErrorCase::stale, "stale"},
        }};
};

} // namespace tessory::platform

namespace tessory::storage {

class ChatGPTTaskSeatHostInvocationError : public platform::CaseError<ChatGPTTaskSeatHostInvocationErrorCase> {
public:
    using Case = ChatGPTTaskSeatHostInvocationErrorCase;
    using CaseError::CaseError;
};

struct ChatGPTTaskSeatHostInvocationInput {
    foundation::DomainID<foundation::TaskDomain> taskID;
    foundation::DomainID<foundation::ProjectDomain> projectID;
};

struct ChatGPTTaskSeatHostInvocationProjection {
    // "prepared", "host_preflight_prepared" or "host_unavailable".
    std::string state;
    bool usesDurableTaskBinding = true;
    bool immutableForTaskLifetime = true;
    bool readsPreferredSeatAtExecution = false;
    bool automaticFallbackEnabled = false;
    bool automaticQuotaRotationEnabled = false;
    bool hostStarted = false;
    bool willExecute = false;
    bool liveAdapterDeferred = true;

    nlohmann::json toJson() const;
    friend bool operator==(const ChatGPTTaskSeatHostInvocationProjection&,
                           const ChatGPTTaskSeatHostInvocationProjection&) = default;
};

struct ChatGPTTaskSeatHostInvocationCandidate {
    ChatGPTTaskSeatHostInvocationProjection projection;
    foundation::DomainID<foundation::TaskDomain> taskID;
    foundation::DomainID<foundation::ProjectDomain> projectID;
    foundation::AccountSeatTaskBinding binding;
    foundation::IntegrityMetadata bindingDigest;
    foundation::AccountSeatRecord seat;
    foundation::IntegrityMetadata seatDigest;
    foundation::StorageRootReference rootReference;
    std::uint64_t registryRevision;
    foundation::IntegrityMetadata registryDigest;
    foundation::FoundationDate preparedAt;
    foundation::FoundationDate validUntil;
};

struct ChatGPTTaskSeatHostInvocationAcceptance {
    foundation::DomainID<foundation::TaskDomain> taskID;
    foundation::DomainID<foundation::ProjectDomain> projectID;
    foundation::DomainID<foundation::ExecutionSeatDomain> seatID;
    foundation::StorageRootReference rootReference;
    std::uint64_t registryRevision;
    foundation::IntegrityMetadata registryDigest;
    ChatGPTAccountSeatHostAdmission admission;
    AccountSeatStorageSession session;
};

struct ChatGPTTaskSeatHostInvocationResult {
    ChatGPTTaskSeatHostInvocationProjection projection;
    friend bool operator==(const ChatGPTTaskSeatHostInvocationResult&,
                           const ChatGPTTaskSeatHostInvocationResult&) = default;
};

enum class ChatGPTTaskSeatHostInvocationClientResult { prepared, unavailable };

class ChatGPTTaskSeatHostInvocationClient {
public:
    virtual ~ChatGPTTaskSeatHostInvocationClient() = default;
    // May throw; its errors pass unchanged.
    virtual ChatGPTTaskSeatHostInvocationClientResult
    prepareHost(const ChatGPTTaskSeatHostInvocationAcceptance& acceptance) = 0;
};

class UnavailableChatGPTTaskSeatHostInvocationClient final : public ChatGPTTaskSeatHostInvocationClient {
public:
    ChatGPTTaskSeatHostInvocationClientResult prepareHost(const ChatGPTTaskSeatHostInvocationAcceptance&) override {
        return ChatGPTTaskSeatHostInvocationClientResult::unavailable;
    }
};

class ChatGPTTaskSeatHostInvocationBoundary {
public:
    ChatGPTTaskSeatHostInvocationBoundary(boundary::TessoryIdentityChannel channel,
                                          ApplicationSupportContainerResolver resolveApplicationSupportContainer,
                                          SeatServiceClock now,
                                          std::shared_ptr<ChatGPTTaskSeatHostInvocationClient> hostClient);

    // The user's Application Support container, the given clock (by default
    // the system's wall clock) and the unavailable host client.
    static ChatGPTTaskSeatHostInvocationBoundary system(boundary::TessoryIdentityChannel channel,
                                                        SeatServiceClock now = {});

    ChatGPTTaskSeatHostInvocationCandidate prepare(const ChatGPTTaskSeatHostInvocationInput& input) const;
    ChatGPTTaskSeatHostInvocationResult prepareHost(const ChatGPTTaskSeatHostInvocationCandidate& candidate) const;

private:
    struct RegistryContext {
        foundation::AccountSeatRegistry registry;
        std::uint64_t revision;
    };
    RegistryContext loadRegistry(foundation::FoundationDate at) const;
    AccountSeatStorageSession openSeatStorage(const foundation::AccountSeatRegistry& registry,
                                              const ChatGPTTaskSeatHostInvocationCandidate& candidate,
                                              foundation::FoundationDate at) const;

    boundary::TessoryIdentityChannel channel_;
    ApplicationSupportContainerResolver resolveContainer_;
    SeatServiceClock clock_;
    std::shared_ptr<ChatGPTTaskSeatHostInvocationClient> hostClient_;
};

} // namespace tessory::storage
