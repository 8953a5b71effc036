/*
 * Answers two questions about a command by visiting its variant: which flow it names, and whether
 * a given response is the kind that belongs to it. Both are decided per payload type at compile
 * time, so a new command type must be considered in each visitor. Printing ignores the contents,
 * which keeps codes and verifiers out of streams.
 */
#include "TessoryUserAccounts/profile/ProfileCommand.hpp"

#include <ostream>
#include <type_traits>

namespace tessory::useraccounts {

std::optional<platform::Uuid> ProfileCommand::flowID() const noexcept {
    return std::visit(
        [](const auto& payload) -> std::optional<platform::Uuid> {
            // The test is for a member called flowID, not for a list of types: a new payload with
            // that member is picked up by itself, and renaming the member in one would silently
            // turn its result into nullopt.
            if constexpr (requires { payload.flowID; }) {
                return payload.flowID;
            } else {
                return std::nullopt;
            }
        },
        case_);
}

std::ostream& operator<<(std::ostream& stream, const ProfileCommand&) { return stream << ProfileCommand::description(); }

std::ostream& operator<<(std::ostream& stream, const ProfileAvatarContent&) {
    return stream << ProfileAvatarContent::description();
}

bool answers(const ProfileResponse& response, const ProfileCommand& command) noexcept {
    using namespace profilecommand;
    return std::visit(
        [&](const auto& payload) {
            using Payload = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Payload, Activity>) {
                return std::holds_alternative<ProfileActivityDays>(response);
            } else if constexpr (std::is_same_v<Payload, PeerDetails>) {
                return std::holds_alternative<ProfilePeerDetails>(response);
            } else if constexpr (std::is_same_v<Payload, PeerAvatar> || std::is_same_v<Payload, Avatar>) {
                // Both avatar requests share one answer type, and whose avatar it is plays no part
                // in the match.
                return std::holds_alternative<ProfileAvatarContent>(response);
            } else if constexpr (std::is_same_v<Payload, Details>) {
                return std::holds_alternative<UserProfileDetails>(response);
            } else if constexpr (std::is_same_v<Payload, Invite>) {
                return std::holds_alternative<FriendRequest>(response);
            } else if constexpr (std::is_same_v<Payload, Commit>) {
                const auto* result = std::get_if<ProfileCommitResult>(&response);
                // get_if gives null for another case, so the null test must come before the flow
                // is compared. The operation identifiers are not compared.
                return result != nullptr && result->flowID == payload.flowID;
            } else if constexpr (std::is_same_v<Payload, Reconcile>) {
                const auto* result = std::get_if<ProfileRecoveryResult>(&response);
                return result != nullptr && result->flowID == payload.flowID;
            } else {
                // What remains is Start, Flow, ConfirmCurrent, SendNew, ConfirmNew and Cancel, all
                // answered by the flow itself. A new payload without a flowID does not compile
                // here until it gets its own branch above.
                const auto* flow = std::get_if<ProfileChangeFlow>(&response);
                return flow != nullptr && flow->flowID == payload.flowID;
            }
        },
        command.value());
}

} // namespace tessory::useraccounts
