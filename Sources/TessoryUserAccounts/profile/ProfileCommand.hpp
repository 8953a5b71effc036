#pragma once
// Every request to the profile service is one ProfileCommand, every
// successful answer one ProfileServiceResponse: a ProfileResponse with the
// session activity that came with the reply. Each command has exactly one
// answer case (see answers()); the client refuses any other pairing, so the
// controller and the editor may rely on it. Commands, codes, verifiers and
// pixels never print: every command is "<profile-command>".

#include "TessoryUserAccounts/input/FlowVerifier.hpp"
#include "TessoryUserAccounts/input/VerificationCode.hpp"
#include "TessoryUserAccounts/profile/ProfileChange.hpp"
#include "TessoryUserAccounts/profile/SocialGraph.hpp"
#include "TessoryUserAccounts/session/SessionActivity.hpp"

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tessory::useraccounts {

namespace profilecommand {

struct Activity {
    bool recordToday = false;
};
struct PeerDetails {
    std::string canonicalPublicID;
};
struct PeerAvatar {
    std::string canonicalPublicID;
};
struct Invite {
    std::string target; // as ProfileWire::inviteTarget returns it
    platform::Uuid operationID;
};
struct Start {
    platform::Uuid flowID;
    platform::Uuid operationID;
    std::int64_t expectedRevision = 0;
    ProfileEditValues values;
    FlowVerifier verifier;
};
struct Flow {
    platform::Uuid flowID;
};
struct ConfirmCurrent {
    platform::Uuid flowID;
    platform::Uuid operationID;
    FlowVerifier verifier;
    VerificationCode code;
};
struct SendNew {
    platform::Uuid flowID;
    platform::Uuid operationID;
    FlowVerifier verifier;
};
struct ConfirmNew {
    platform::Uuid flowID;
    platform::Uuid operationID;
    FlowVerifier verifier;
    VerificationCode code;
};
struct Commit {
    platform::Uuid flowID;
    platform::Uuid operationID;
    FlowVerifier verifier;
};
struct Cancel {
    platform::Uuid flowID;
    platform::Uuid operationID;
    FlowVerifier verifier;
};
struct Reconcile {
    platform::Uuid flowID;
    platform::Uuid deviceID;
    FlowVerifier verifier;
    platform::Uuid commitOperationID;
};
struct Details {};
struct Avatar {};

} // namespace profilecommand

class ProfileCommand {
public:
    using Case = std::variant<profilecommand::Activity, profilecommand::PeerDetails, profilecommand::PeerAvatar,
                              profilecommand::Invite, profilecommand::Start, profilecommand::Flow,
                              profilecommand::ConfirmCurrent, profilecommand::SendNew, profilecommand::ConfirmNew,
                              profilecommand::Commit, profilecommand::Cancel, profilecommand::Reconcile,
                              profilecommand::Details, profilecommand::Avatar>;

    template <class Payload>
    requires std::constructible_from<Case, Payload&&>
    ProfileCommand(Payload&& payload) : case_(std::forward<Payload>(payload)) {} // NOLINT: a command is its case

    const Case& value() const noexcept { return case_; }
    template <class Payload>
    const Payload* as() const noexcept {
        return std::get_if<Payload>(&case_);
    }

    // True exactly for reconcile, the one command sent without the session's credential.
    bool isRecovery() const noexcept { return std::holds_alternative<profilecommand::Reconcile>(case_); }

    // The flow a flow command names (start, flow, the confirmations, sendNew,
    // commit, cancel, reconcile); nothing for the others.
    std::optional<platform::Uuid> flowID() const noexcept;

    static constexpr std::string_view description() noexcept { return "<profile-command>"; }

private:
    Case case_;
};

std::ostream& operator<<(std::ostream& stream, const ProfileCommand& command);

// The avatar PNG with its description; both present or both absent (no avatar).
struct ProfileAvatarContent {
    std::optional<ProfileAvatarMetadata> metadata;
    std::optional<platform::Bytes> png;

    static constexpr std::string_view description() noexcept { return "<profile-avatar-content>"; }
};

std::ostream& operator<<(std::ostream& stream, const ProfileAvatarContent& content);

struct ProfileActivityDays {
    std::int64_t activeDays = 0;
};

using ProfileResponse = std::variant<UserProfileDetails, ProfilePeerDetails, ProfileAvatarContent, ProfileActivityDays,
                                     ProfileChangeFlow, ProfileCommitResult, ProfileRecoveryResult, FriendRequest>;

// True when `response` is of the one case that answers `command`, and, for a
// flow command, names the command's flow (an outgoing request for invite is
// the client's own check: FriendRequest carries no direction).
bool answers(const ProfileResponse& response, const ProfileCommand& command) noexcept;

struct ProfileServiceResponse {
    ProfileResponse value;
    std::optional<SessionActivity> activity;
};

} // namespace tessory::useraccounts
