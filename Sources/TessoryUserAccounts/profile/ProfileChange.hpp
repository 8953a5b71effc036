#pragma once
// A change of the own profile (display name, avatar, e-mail address) as a
// flow at the service: the values it asks for, the flow's state as the
// service reports it, and what committing and recovering a commit give.
// Immutable values; only the edit values check anything.

#include "TessoryUserAccounts/avatar/ProfileAvatar.hpp"
#include "TessoryUserAccounts/profile/UserProfileDetails.hpp"

#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/json/JsonDecoding.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tessory::useraccounts {

// What a change does with the avatar.
struct ProfileAvatarKeep {};
struct ProfileAvatarRemove {};
using ProfileAvatarEdit = std::variant<ProfileAvatarKeep, ProfileAvatarRemove, ProfileAvatarPixels>;

class ProfileEditValues {
public:
    // The name must pass AccountInput::displayName and is kept as given; a new
    // address is kept as AccountInput::email returns it. Their AccountError
    // passes through.
    ProfileEditValues(std::string displayName, std::optional<std::string> newEmail, ProfileAvatarEdit avatar);

    const std::string& displayName() const noexcept { return displayName_; }
    const std::optional<std::string>& newEmail() const noexcept { return newEmail_; }
    const ProfileAvatarEdit& avatar() const noexcept { return avatar_; }

    static constexpr std::string_view description() noexcept { return "<profile-edit-values>"; }

private:
    std::string displayName_;
    std::optional<std::string> newEmail_;
    ProfileAvatarEdit avatar_;
};

std::ostream& operator<<(std::ostream& stream, const ProfileEditValues& values);

enum class ProfileFlowState { currentPending, currentVerified, newPending, ready, applied, cancelled, expired };

enum class ProfileDeliveryState { reserved, accepted, queued, uncertain, failed };

enum class ProfileCommitOutcome { applied, reauthenticationRequired };

enum class ProfileRecoveryOutcome { applied, reauthenticationRequired, cancelled };

} // namespace tessory::useraccounts

template <>
struct tessory::platform::RawValueTable<tessory::useraccounts::ProfileFlowState> {
    using Case = useraccounts::ProfileFlowState;
    static constexpr std::array<std::pair<Case, std::string_view>, 7> entries{{
        {Case::currentPending, "current_pending"},
        {Case::currentVerified, "current_verified"},
        {Case::newPending, "new_pending"},
        {Case::ready, "ready"},
        {Case::applied, "applied"},
        {Case::cancelled, "cancelled"},
        {Case::expired, "expired"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::useraccounts::ProfileDeliveryState> {
    using Case = useraccounts::ProfileDeliveryState;
    static constexpr std::array<std::pair<Case, std::string_view>, 5> entries{{
        {Case::reserved, "reserved"},
        {Case::accepted, "accepted"},
        {Case::queued, "queued"},
        {Case::uncertain, "uncertain"},
        {Case::failed, "failed"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::useraccounts::ProfileCommitOutcome> {
    using Case = useraccounts::ProfileCommitOutcome;
    static constexpr std::array<std::pair<Case, std::string_view>, 2> entries{{
        {Case::applied, "applied"},
        {Case::reauthenticationRequired, "applied_reauthentication_required"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::useraccounts::ProfileRecoveryOutcome> {
    using Case = useraccounts::ProfileRecoveryOutcome;
    static constexpr std::array<std::pair<Case, std::string_view>, 3> entries{{
        {Case::applied, "applied"},
        {Case::reauthenticationRequired, "applied_reauthentication_required"},
        {Case::cancelled, "cancelled"},
    }};
};

namespace tessory::useraccounts {

constexpr bool isTerminal(ProfileFlowState state) noexcept {
    return state == ProfileFlowState::applied || state == ProfileFlowState::cancelled ||
           state == ProfileFlowState::expired;
}

// Only these two mean a code is on its way to the user.
constexpr bool isCodeOnItsWay(ProfileDeliveryState state) noexcept {
    return state == ProfileDeliveryState::accepted || state == ProfileDeliveryState::queued;
}

struct ProfileChangeFlow {
    platform::Uuid flowID;
    ProfileFlowState state = ProfileFlowState::currentPending;
    std::int64_t expectedRevision = 0;
    platform::SwiftDate expiresAt;
    std::optional<ProfileDeliveryState> currentDelivery{};
    std::optional<ProfileDeliveryState> newDelivery{};

    friend bool operator==(const ProfileChangeFlow&, const ProfileChangeFlow&) = default;
};

// The six keys; absent deliveries are left out. The UUID is written in upper
// case and the date as seconds since 2001 (the stored records' forms).
// Reading checks the types only; an unknown state text is a read error.
nlohmann::ordered_json toJson(const ProfileChangeFlow& flow);
ProfileChangeFlow readProfileChangeFlow(platform::JsonValueReader value);

struct ProfileCommitResult {
    platform::Uuid flowID;
    platform::Uuid operationID;
    ProfileCommitOutcome outcome = ProfileCommitOutcome::applied;
    std::optional<UserProfileDetails> profile;
};

struct ProfileRecoveryResult {
    platform::Uuid flowID;
    platform::Uuid commitOperationID;
    ProfileRecoveryOutcome outcome = ProfileRecoveryOutcome::applied;
};

} // namespace tessory::useraccounts
