#pragma once
// A profile change that survives a crash, a lost answer or a quit: the record
// the editor writes to the pending vault before every server step, the
// receipt that replaces it once the outcome is known, what the vault returns,
// the binding of an edit to its session and device, and the controller's
// answer to a command sent under that binding.
//
// The record fixes, at creation, the identifiers under which the start and
// the commit are sent, and keeps each action's identifier until the service
// refuses it, so a step repeated after a failure is the same operation. The
// types check nothing; the vault refuses a record that breaks the invariants
// (seven version-4 identifiers, flow/start/commit pairwise different, action
// identifiers distinct from them and from each other, every refused action
// with an identifier, a flow of the record's flowID and expectedRevision).

#include "TessoryUserAccounts/errors/AccountError.hpp"
#include "TessoryUserAccounts/input/FlowVerifier.hpp"
#include "TessoryUserAccounts/profile/ProfileChange.hpp"
#include "TessoryUserAccounts/profile/ProfileCommand.hpp"
#include "TessoryUserAccounts/state/UserAccountState.hpp"

#include "TessoryPlatform/base/RawValueEnum.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

namespace tessory::useraccounts {

// The server step the record was last written for.
enum class ProfilePendingStage { start, staged, currentConfirm, newSend, newConfirm, commit, cancel };

// The steps whose identifier is chosen when the step is taken.
enum class ProfilePendingAction { currentConfirm, newSend, newConfirm, cancel };

} // namespace tessory::useraccounts

template <>
struct tessory::platform::RawValueTable<tessory::useraccounts::ProfilePendingStage> {
    using Case = useraccounts::ProfilePendingStage;
    static constexpr std::array<std::pair<Case, std::string_view>, 7> entries{{
        {Case::start, "start"},
        {Case::staged, "staged"},
        {Case::currentConfirm, "currentConfirm"},
        {Case::newSend, "newSend"},
        {Case::newConfirm, "newConfirm"},
        {Case::commit, "commit"},
        {Case::cancel, "cancel"},
    }};
};

template <>
struct tessory::platform::RawValueTable<tessory::useraccounts::ProfilePendingAction> {
    using Case = useraccounts::ProfilePendingAction;
    static constexpr std::array<std::pair<Case, std::string_view>, 4> entries{{
        {Case::currentConfirm, "currentConfirm"},
        {Case::newSend, "newSend"},
        {Case::newConfirm, "newConfirm"},
        {Case::cancel, "cancel"},
    }};
};

namespace tessory::useraccounts {

struct ProfilePendingRecord {
    // Fixed at creation.
    platform::Uuid actorUserID;
    platform::Uuid deviceID;
    platform::Uuid originalSessionID;
    platform::Uuid ownerNonce; // tells the editor's own record from an earlier run's
    platform::Uuid flowID;
    platform::Uuid startOperationID;
    platform::Uuid commitOperationID;
    std::int64_t expectedRevision = 0; // the profile revision the change applies to
    ProfileEditValues values;
    FlowVerifier verifier;
    // Changed on a copy that is then written.
    ProfilePendingStage stage = ProfilePendingStage::start;
    std::optional<ProfileChangeFlow> flow;
    std::map<ProfilePendingAction, platform::Uuid> actionIDs;
    std::set<ProfilePendingAction> refusedActions; // the next attempt takes a new identifier

    // start under startOperationID, never the commit's.
    ProfileCommand startCommand() const;
    // reconcile with the device and the commit's identifier, and no values.
    ProfileCommand recoveryCommand() const;

    static constexpr std::string_view description() noexcept { return "<profile-pending-record>"; }
};

std::ostream& operator<<(std::ostream& stream, const ProfilePendingRecord& record);

struct ProfilePendingReceipt {
    platform::Uuid actorUserID;
    platform::Uuid originalSessionID;
    platform::Uuid flowID;
    platform::Uuid commitOperationID;
    ProfileRecoveryOutcome outcome = ProfileRecoveryOutcome::applied;
};

// The vault's state: its document revision (absent when nothing was ever
// stored) and at most one of a record and a receipt; neither means nothing is pending.
struct ProfilePendingSnapshot {
    std::optional<platform::Uuid> revision;
    std::optional<ProfilePendingRecord> record;
    std::optional<ProfilePendingReceipt> receipt;
};

struct ProfileSessionBinding {
    ProfileEditAuthority authority;
    platform::Uuid sessionInstanceID;
    platform::Uuid deviceID;

    friend bool operator==(const ProfileSessionBinding&, const ProfileSessionBinding&) = default;
};

struct ProfileGatewayResponse {
    ProfileResponse value;
    // True only when the controller applied the answer and the command's authority is still current.
    bool canPublish = false;
    std::optional<AccountErrorCase> localFailure;
};

} // namespace tessory::useraccounts
