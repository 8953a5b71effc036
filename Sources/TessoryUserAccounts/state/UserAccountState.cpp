#include "TessoryUserAccounts/state/UserAccountState.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <tuple>

namespace tessory::useraccounts {

void UserAccountState::profileChanged() {
    const std::optional<UserProfile> detailed =
        profileDetails ? std::optional<UserProfile>(profileDetails->profile) : std::nullopt;
    if (!detailed && !profile_) return;
    if (detailed && profile_ && *detailed == *profile_) return;
    profileDetails.reset();
    profileAvatarData.reset();
}

std::optional<VerificationCode> UserAccountState::verificationCode(std::string_view typed,
                                                                   platform::SwiftDate at) const {
    if (phase != AccountPhase::awaitingCode) return std::nullopt;
    if (!flow || !(flow->expiresAt.secondsSinceReferenceDate > at.secondsSinceReferenceDate)) return std::nullopt;
    if (!platform::isValidUtf8(typed)) return std::nullopt;
    const std::string_view trimmed = platform::trimWhitespaceAndNewlines(typed);
    if (trimmed.empty()) return std::nullopt;
    try {
        return VerificationCode(trimmed);
    } catch (const AccountError&) {
        return std::nullopt;
    }
}

bool operator==(const UserAccountState& left, const UserAccountState& right) {
    const auto fields = [](const UserAccountState& state) {
        return std::tie(state.phase, state.email, state.flow, state.profile_, state.profileDetails,
                        state.profileAvatarData, state.social, state.error, state.operationError, state.profileBusy,
                        state.socialBusy, state.revocationPending, state.loginCleanupPending, state.storageFailure,
                        state.sessionValidationRequired, state.localLogoutUnconfirmed);
    };
    return fields(left) == fields(right);
}

} // namespace tessory::useraccounts
