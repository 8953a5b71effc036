#pragma once
// The model behind the profile page of the application's own account: the
// page's state, the drafts (display name, new address, avatar pixels or its
// removal) and every operation of the page: loading, editing, choosing an
// avatar, saving, the two-step e-mail change, checking and cancelling a
// pending change.
//
// A change survives a crash, a lost answer and a quit: each step is written
// to the pending vault (compare-and-swap on the revision just read) before
// its command leaves, and each answer is written back before the page moves
// on. A record this editor did not write in this run is never continued step
// by step, only reconciled with the service.
//
// The editor talks to the service and the session only through the account
// controller's profile operations, which it holds weakly (the controller owns
// the editor).
//
// Threads: every operation blocks its caller until it is done and may be
// called from any thread. One lock guards the editor's fields; it is
// released only while a controller call that reaches the service runs, or while
// a chosen image is normalised, so operations interleave only there. `busy`
// admits one page operation at a time; nonces, action tokens and re-checked
// authorities recognise results that were overtaken.
//
// Operations never throw; failures are ProfileServiceError cases in the
// state. The observer is called with each published snapshot, in order,
// under the lock: it copies or posts, never calls back.

#include "UserAccounts/editor/ProfileGateway.hpp"

#include "TessoryUserAccounts/avatar/ProfileAvatar.hpp"
#include "TessoryUserAccounts/session/ProfileServiceError.hpp"
#include "TessoryUserAccounts/input/VerificationCode.hpp"
#include "TessoryUserAccounts/state/ProfilePending.hpp"
#include "TessoryUserAccounts/profile/UserProfile.hpp"
#include "TessoryUserAccounts/service/ProfilePendingVault.hpp"
#include "TessoryUserAccounts/state/UserAccountState.hpp"

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace tessory::useraccounts {

namespace editorsupport {
struct BusyScope;
} // namespace editorsupport

enum class ProfileEditorMode {
    viewing, // the profile is shown; nothing is being edited
    editing, // the drafts are open
    confirmCurrent, // a code went to the current address; the page asks for it
    sendNew, // the current address is confirmed; the page offers to send a code to the new one
    confirmNew, // a code went to the new address; the page asks for it
    unconfirmed, // a change is pending and its last step's outcome is not known; the page offers a check
    recoveryRequired, // a pending change this editor cannot continue; the page offers to reconcile it
};

enum class ProfileEditorNotice {
    saved,
    cancelled,
    savedNeedsLogin, // applied; sign in again with the new address
    localCleanupPending, // confirmed, the local clean-up must be retried (no operation sets it)
};

struct ProfileEditorState {
    ProfileEditorMode mode = ProfileEditorMode::viewing;
    bool busy = false; // an operation runs; page operations refuse to start
    bool hasPending = false; // the vault holds a pending change or a receipt
    std::optional<ProfileServiceErrorCase> error; // the last failure of a page operation
    std::optional<ProfileServiceErrorCase> readError; // loading failed while nothing was edited
    std::optional<ProfileEditorNotice> notice; // the outcome of a finished change
    std::optional<std::int64_t> retryAfterSeconds; // the wait the service last asked for

    friend bool operator==(const ProfileEditorState&, const ProfileEditorState&) = default;
};

// Captured by a view when it draws an action and presented when the user
// triggers it: a press whose draft, pending owner, session or mode moved on
// since is dropped.
struct ProfileEditorActionToken {
    platform::Uuid draft;
    std::optional<platform::Uuid> owner;
    std::optional<ProfileEditAuthority> authority;
    ProfileEditorMode mode = ProfileEditorMode::viewing;

    friend bool operator==(const ProfileEditorActionToken&, const ProfileEditorActionToken&) = default;
};

// Everything a view draws from, taken together under the lock.
struct ProfileEditorSnapshot {
    ProfileEditorState state;
    std::string displayName;
    std::string email;
    std::optional<ProfileAvatarPixels> avatarPixels; // a newly chosen avatar, normalised
    bool avatarRemovalRequested = false;
    std::optional<platform::Uuid> avatarSelectionID; // what a chosen image must be passed with
    ProfileEditorActionToken actionToken;
};

class UserProfileEditor {
public:
    using Observer = std::function<void(const ProfileEditorSnapshot&)>;
    // Picked image bytes to normalised pixels; throws when it refuses them.
    // Runs without the editor's lock, on the calling thread.
    using AvatarNormalizer = std::function<ProfileAvatarPixels(platform::ByteView)>;

    // No side effect: nothing is read or sent until appear().
    UserProfileEditor(std::weak_ptr<ProfileGateway> controller, std::shared_ptr<ProfilePendingVault> vault,
                      const platform::Clock& clock, AvatarNormalizer normalize);

    UserProfileEditor(const UserProfileEditor&) = delete;
    UserProfileEditor& operator=(const UserProfileEditor&) = delete;

    ProfileEditorState state() const;
    ProfileEditorSnapshot snapshot() const;
    // Replaces the observer; it is not called with the current snapshot.
    void setObserver(Observer observer);

    // The drafts; the views write the two texts directly while editing.
    std::string displayName() const;
    std::string email() const;
    void setDisplayName(std::string displayName);
    void setEmail(std::string email);
    std::optional<ProfileAvatarPixels> avatarPixels() const;
    bool avatarRemovalRequested() const;

    ProfileEditorActionToken actionToken() const;
    bool acceptsAction(const ProfileEditorActionToken& token) const;

    // The page was left: drafts dropped, a pending change of this editor
    // becomes foreign (it can only be reconciled from now on).
    void leavePage();
    // Resets the page when the controller no longer owns the editor's
    // session; called by the page whenever the controller's state changes.
    void synchronizeIdentity();

    // Loads the pending flag, the details and the avatar; false when another
    // operation was running and nothing was loaded.
    bool appear();
    void beginEdit();

    // Present only while editing and not busy.
    std::optional<platform::Uuid> avatarSelectionID() const;
    void selectAvatar(platform::Bytes data, platform::Uuid selectionID);
    void removeAvatar();

    void save();
    void confirmCurrent(std::string_view code);
    void confirmNew(std::string_view code);
    void sendNewCode();
    void checkPending();
    void cancel();


private:
    using Lock = std::unique_lock<std::mutex>;
    using Instant = std::chrono::nanoseconds; // on the continuous clock

    struct HeldConfirmation {
        ProfilePendingAction action;
        platform::Uuid operation;
        VerificationCode code;
    };
    struct Context {
        ProfilePendingSnapshot snapshot;
        ProfilePendingRecord record;
        ProfileSessionBinding binding;
    };

    void publish();
    ProfileEditorSnapshot snapshotLocked() const;
    ProfileEditorActionToken actionTokenLocked() const;
    bool isPendingMode() const;
    void resetToViewingOrRecovery();

    void synchronizeIdentityLocked();
    // Marks the editor busy and says so; the scope clears it and says so
    // again when the operation ends, however it ends.
    editorsupport::BusyScope enterBusyLocked();
    void clearDraft();
    void fail(std::exception_ptr error);
    static ProfileServiceErrorCase profileError(std::exception_ptr error) noexcept;

    // Controller calls that reach the service, with the lock released.
    ProfileSessionBinding resolveBinding(Lock& lock, ProfileGateway& controller);
    ProfileGatewayResponse perform(Lock& lock, ProfileGateway& controller, const ProfileCommand& command,
                                   const ProfileSessionBinding& binding);
    ProfileRecoveryResult recover(Lock& lock, ProfileGateway& controller, const ProfileCommand& command);

    // Saving.
    bool cooldownAllowsWrite();
    void refreshPendingFlag();
    void startOriginal(Lock& lock, const ProfilePendingRecord& record, const ProfileSessionBinding& binding,
                       bool continueSave, bool firstAttempt);

    // Confirming.
    void confirm(ProfilePendingAction action, std::string_view text);
    Context originalContext();
    void sendHeldConfirmation(Lock& lock, const ProfilePendingRecord& record, const ProfileSessionBinding& binding);
    void acceptFlow(Lock& lock, const ProfileGatewayResponse& response, const ProfilePendingRecord& original,
                    const ProfileSessionBinding& binding, bool continueSave);

    // Recovery.
    void commit(Lock& lock, const ProfilePendingRecord& record, const ProfileSessionBinding& binding);
    void reconcile(Lock& lock, const ProfilePendingRecord& record);
    void finish(Lock& lock, const ProfilePendingRecord& record, ProfileRecoveryOutcome outcome);
    void settleReceipt(Lock& lock, const ProfilePendingReceipt& receipt, const ProfilePendingSnapshot& snapshot);
    bool isOriginal(const ProfilePendingRecord& record, const ProfileSessionBinding& binding) const;
    ProfilePendingSnapshot matchingSnapshot(const ProfilePendingRecord& record);
    ProfilePendingSnapshot write(const ProfilePendingRecord* record, const ProfilePendingReceipt* receipt,
                                 const ProfilePendingSnapshot& against);

    mutable std::mutex mutex_;
    Observer observer_;

    ProfileEditorState state_;
    std::string displayName_;
    std::string email_;
    std::optional<ProfileAvatarPixels> avatarPixels_;
    bool avatarRemovalRequested_ = false;

    const std::weak_ptr<ProfileGateway> controller_;
    const std::shared_ptr<ProfilePendingVault> vault_;
    const platform::Clock& clock_;
    const AvatarNormalizer normalize_;
    std::optional<ProfileSessionBinding> binding_;
    std::optional<UserProfile> editBaseline_;
    std::optional<platform::Uuid> liveOwner_; // the owner nonce of the record this editor wrote in this run
    platform::Uuid draftNonce_;
    platform::Uuid selectionNonce_;
    std::optional<Instant> retryDeadline_;
    std::optional<HeldConfirmation> heldConfirmation_; // a code sent whose answer did not arrive
};

} // namespace tessory::useraccounts
