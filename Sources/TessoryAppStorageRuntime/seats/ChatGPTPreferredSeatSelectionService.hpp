#pragma once
// Makes one registered ChatGPT seat the registry's preferred seat in two
// steps with optimistic concurrency. prepare() reads the app-managed root's
// registry and the seat's verified, fresh status, simulates the change and
// returns a candidate pinned by revisions and payload digests, valid for 300
// seconds; it writes nothing and takes no lease. apply() (only with explicit
// confirmation, inside the window) reads both again, proves nothing changed,
// replays the change at the preparation time, and saves against the revision
// it read while holding the root's writer lease for at most 60 seconds.
// Existing task bindings never change; no login changes; nothing executes.
//
// An immutable value; prepare and apply may run on any thread. The clock is
// read once per operation.

#include "TessoryAppStorageRuntime/seats/ChatGPTAccountSeatStatus.hpp"
#include "TessoryPlatform/base/RawValueEnum.hpp"

#include "TessoryFoundation/seats/AccountSeatRegistryStoreBinding.hpp"
#include "TessoryFoundation/records/IntegrityMetadata.hpp"
#include "TessoryPlatform/base/CaseError.hpp"

#include <functional>
#include <variant>

namespace tessory::storage {

enum class ChatGPTPreferredSeatSelectionErrorCase {
    unavailable,
    recoveryRequired,
    unknownSeat,
    wrongIntegration,
    statusNotVerified,
    stale,
    confirmationRequired,
    conflict,
};

} // namespace tessory::storage

namespace tessory::platform {

template <>
struct RawValueTable<storage::ChatGPTPreferredSeatSelectionErrorCase> {
    static constexpr std::array<std::pair<storage::ChatGPTPreferredSeatSelectionErrorCase, std::string_view>, 8>
        entries{{
            {storage::ChatGPTPreferredSeatSelectionErrorCase::unavailable, "unavailable"},
            {storage::ChatGPTPreferredSeatSelectionErrorCase::recoveryRequired, "recoveryRequired"},
            {storage::ChatGPTPreferredSeatSelectionErrorCase::unknownSeat, "unknownSeat"},
            {storage::ChatGPTPreferredSeatSelectionErrorCase::wrongIntegration, "wrongIntegration"},
            {storage::ChatGPTPreferredSeatSelectionErrorCase::statusNotVerified, "statusNotVerified"},
            {storage::ChatGPTPreferredSeatSelectionErrorCase::stale, "stale"},
            {storage::ChatGPTPreferredSeatSelectionErrorCase::confirmationRequired, "confirmationRequired"},
            {storage::ChatGPTPreferredSeatSelectionErrorCase::conflict, "conflict"},
        }};
};

} // namespace tessory::platform

namespace tessory::storage {

class ChatGPTPreferredSeatSelectionError : public platform::CaseError<ChatGPTPreferredSeatSelectionErrorCase> {
public:
    using Case = ChatGPTPreferredSeatSelectionErrorCase;
    using CaseError::CaseError;
};

struct ChatGPTPreferredSeatSelectionProjection {
    std::string state;
    bool futureTasksOnly = true;
    bool existingTaskBindingsPreserved = true;
    bool changesCurrentChatGPTLogin = false;
    bool automaticQuotaRotationEnabled = false;
    bool explicitConfirmationRequired;
    std::int64_t maximumConfirmationAgeSeconds = 300;
    bool willExecute = false;

    // "confirmation_required" or "already_preferred".
    explicit ChatGPTPreferredSeatSelectionProjection(std::string state);

    nlohmann::json toJson() const;

    friend bool operator==(const ChatGPTPreferredSeatSelectionProjection&,
                           const ChatGPTPreferredSeatSelectionProjection&) = default;
};

struct ChatGPTPreferredSeatSelectionCandidate {
    ChatGPTPreferredSeatSelectionProjection projection;
    foundation::DomainID<foundation::ExecutionSeatDomain> seatID;
    foundation::FoundationDate proposedAt;
    foundation::FoundationDate validUntil;
    std::uint64_t registryRevision;
    foundation::IntegrityMetadata registryBinding;
    foundation::IntegrityMetadata expectedSuccessorBinding;
    std::uint64_t statusRevision;
    ChatGPTAccountSeatStatusSnapshot status;

    friend bool operator==(const ChatGPTPreferredSeatSelectionCandidate&,
                           const ChatGPTPreferredSeatSelectionCandidate&) = default;
};

struct ChatGPTPreferredSeatSelectionPreparation {
    struct AlreadyPreferred {
        ChatGPTPreferredSeatSelectionProjection projection;
    };
    std::variant<ChatGPTPreferredSeatSelectionCandidate, AlreadyPreferred> value;

    const ChatGPTPreferredSeatSelectionCandidate* candidate() const noexcept {
        return std::get_if<ChatGPTPreferredSeatSelectionCandidate>(&value);
    }
    bool alreadyPreferred() const noexcept { return std::holds_alternative<AlreadyPreferred>(value); }
};

struct ChatGPTPreferredSeatSelectionResult {
    enum class Kind { applied, duplicate };
    Kind kind;
    std::uint64_t registryRevision;
    friend bool operator==(const ChatGPTPreferredSeatSelectionResult&,
                           const ChatGPTPreferredSeatSelectionResult&) = default;
};

// Returns the current time; must be thread-safe.
using SeatServiceClock = std::function<foundation::FoundationDate()>;

class ChatGPTPreferredSeatSelectionService {
public:
    static const foundation::DomainID<foundation::RecordDomain>& registryRecordID();
    static const foundation::DomainID<foundation::IntegrationDomain>& chatGPTIntegrationID();

    ChatGPTPreferredSeatSelectionService(boundary::TessoryIdentityChannel channel,
                                         ApplicationSupportContainerResolver resolveApplicationSupportContainer,
                                         SeatServiceClock now);

    // The user's Application Support container (unavailable when it cannot be
    // resolved) and the given clock, by default the system's wall clock.
    static ChatGPTPreferredSeatSelectionService system(boundary::TessoryIdentityChannel channel,
                                                       SeatServiceClock now = {});

    ChatGPTPreferredSeatSelectionPreparation
    prepare(const foundation::DomainID<foundation::ExecutionSeatDomain>& seatID) const;
    ChatGPTPreferredSeatSelectionResult apply(const ChatGPTPreferredSeatSelectionCandidate& candidate,
                                              bool explicitlyConfirmed) const;

private:
    boundary::TessoryIdentityChannel channel_;
    ApplicationSupportContainerResolver resolveContainer_;
    SeatServiceClock clock_;
};

} // namespace tessory::storage
