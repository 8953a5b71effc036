#pragma once
// The one owner of the application's own signed-in account at the maker's
// account service: the session and the sign-in in progress in memory, the one
// published UserAccountState, and the only path from the views to the service
// and to the session vault.
//
// Threads: every operation blocks its caller until it is done and may be
// called from any thread, several at once. One lock stands for the main
// thread the controller was designed for: it is held while the controller
// reads or changes its fields and released only while a service call runs,
// so operations interleave only at those calls. Counters recorded before each
// call (the session generation and the refresh epoch) make a completion that
// was overtaken change nothing.
//
// Operations never throw: every outcome is published in the state. The
// observer is called with each published state, in order, on the thread that
// published it and under the lock: it copies or posts, never calls back.

#include "TessorySharing/permits/SharingPermits.hpp"

#include "TessoryUserAccounts/input/AccountEnvironment.hpp"
#include "TessoryUserAccounts/profile/ProfileCommand.hpp"
#include "TessoryUserAccounts/state/ProfilePending.hpp"
#include "TessoryUserAccounts/service/ProfilePendingVault.hpp"
#include "TessoryUserAccounts/service/ProtectedSessionVault.hpp"
#include "TessoryUserAccounts/service/UserAccountService.hpp"
#include "TessoryUserAccounts/state/UserAccountState.hpp"

#include "TessoryPlatform/runtime/Clock.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace tessory::useraccounts {

class ProfileGateway;
class UserProfileEditor;

class UserAccountController {
public:
    using Observer = std::function<void(const UserAccountState&)>;
    // Clears a stored session document that can no longer be read and answers
    // whether anything was cleared (the vault's resetUnreadableStorage).
    using StorageReset = std::function<bool()>;

    // Touches no storage and calls no server: restore() reads the vault first.
    UserAccountController(std::shared_ptr<UserAccountService> service, std::shared_ptr<ProtectedSessionVault> vault,
                          AccountEnvironment environment, platform::Uuid deviceID, const platform::Clock& clock,
                          StorageReset resetStorage = {},
                          std::shared_ptr<ProfilePendingVault> profilePendingVault = {});
    // Ends the service calls still running; they change nothing afterwards.
    ~UserAccountController();

    UserAccountController(const UserAccountController&) = delete;
    UserAccountController& operator=(const UserAccountController&) = delete;

    static constexpr bool localFeaturesAvailable = true;

    UserAccountState state() const;
    const AccountEnvironment& environment() const noexcept { return environment_; }
    // Replaces the observer; it is not called with the current state.
    void setObserver(Observer observer);

    void resetFeedback();

    // Session custody.
    void restore();
    void refresh();

    // The display name through the account service's profile update. A save
    // whose outcome is unknown blocks further saves in its session
    // (profileSaveNeedsReconciliation). The authority and the revision the
    // caller saw bind saveDisplayName; updateDisplayName goes without them.
    void updateDisplayName(std::string_view name);
    ProfileSaveResult saveDisplayName(std::string_view name, const ProfileEditAuthority& authority,
                                      std::int64_t expectedRevision);

    // E-mail code sign-in.
    void start(std::string_view email, std::string_view deviceLabel);
    void retryStart();
    void verify(std::string_view code, std::optional<std::string> expectedFlowID = std::nullopt);
    void recoverVerification();
    void cancelLogin();

    // Logout and revocations.
    void logout();
    void retryLocalLogout();
    void retryRevocations();

    // The way out of a damaged stored document: offered while the vault
    // cannot be read. Clears it and restores again; nothing otherwise.
    void resetUnreadableStorage();

    // Friends and blocks: one social write at a time; the lists are replaced
    // by what the service answers.
    void sendRequest(std::string_view target); // a friend code or public id as typed
    void acceptRequest(const FriendRequest& request);
    void declineRequest(const FriendRequest& request);
    void cancelRequest(const FriendRequest& request);
    void deleteFriend(const Friend& friendship);
    void block(std::string_view publicID);
    void unblock(std::string_view publicID);

    // The gate of credential sharing (development channel only). An authority
    // binds the signed-in actor, this device, this controller, the session
    // generation and the sharing epoch, until its two deadlines; commands run
    // only while it is current, and a reply is taken only when it belongs to
    // its actor and device. resolveSharingAuthority throws AccountError
    // (invalidSession); performSharing throws SharingError (invalidBinding),
    // the transport's SharingServiceFailure, AccountError (unauthorized,
    // invalidSession, after logging out) or platform::CancellationError.
    SharingAuthority resolveSharingAuthority();
    std::optional<SharingAuthority> currentSharingAuthority();
    bool isCurrent(const SharingAuthority& authority);
    void invalidateSharingAuthority();
    sharing::SharingResponse performSharing(const sharing::SharingCommand& command, const SharingAuthority& authority,
                                            std::stop_token stop = {});
    // The controller as the sharing permits see it; it lives as long as the controller.
    std::shared_ptr<sharing::SharingPermitIssuer> sharingPermitIssuer();

    // Profile editing: the profile editor's, the business card's and the
    // panel's only way to the profile service. The authority names who is
    // signed in, under which controller and session generation; a binding
    // ties a step to the stored session instance. Only these two and
    // performProfile/recoverProfile/finishProfileSession throw
    // (ProfileServiceError, ProfileServiceFailure or the session vault's error).
    std::optional<ProfileEditAuthority> currentProfileEditAuthority() const;
    bool isCurrent(const ProfileEditAuthority& authority) const;
    // More lenient than isCurrent: holds while the session is being validated.
    bool ownsProfileEdit(const ProfileEditAuthority& authority) const;
    ProfileSessionBinding resolveProfileBinding();
    ProfileGatewayResponse performProfile(const ProfileCommand& command, const ProfileSessionBinding& binding);
    ProfileRecoveryResult recoverProfile(const ProfileCommand& command);
    bool finishProfileSession(platform::Uuid originalInstanceID);
    // `cancel` is the asking view's: once it stops (the view gone, its authority
    // replaced) no activity command is sent for it.
    void updateProfileActivity(bool recordToday, const ProfileEditAuthority& expectedAuthority, bool refresh,
                               std::stop_token cancel = {});
    bool profilePresentationIsAuthenticated() const;
    bool profileSaveNeedsReconciliation() const;
    std::optional<std::int64_t> profileActiveDays() const;
    // Made on first use when the controller has a pending vault; the same one afterwards.
    std::shared_ptr<UserProfileEditor> profileEditor();

private:
    using Lock = std::unique_lock<std::mutex>;
    using Instant = std::chrono::nanoseconds; // on the continuous clock

    // Internals shared by every part of the controller; the caller holds the lock.
    platform::SwiftDate now() const;
    Instant continuousNow() const { return clock_.continuous(); }
    void publish();
    static AccountErrorCase safe(std::exception_ptr error) noexcept;
    void report(AccountErrorCase error);
    void report(std::exception_ptr error) { report(safe(std::move(error))); }
    bool sameSession(const ProtectedSession& left, const ProtectedSession& right) const;
    void hidePersonalState(AccountPhase phase);
    void resetState(); // the initial state
    PendingRevocation revocationOf(const ProtectedSession& session) const;
    bool sameEnvironment(const AccountEnvironment& other) const { return other == environment_; }

    // Runs `call` with the lock released; the lock is held again afterwards.
    template <class Call>
    auto unlocked(Lock& lock, Call&& call) {
        struct Relock {
            Lock& lock;
            ~Relock() { lock.lock(); }
        };
        lock.unlock();
        Relock relock{lock};
        return call(stop_.get_token());
    }

    // Session custody.
    bool hasAbsoluteLifetime(const ProtectedSession& session) const;
    bool canRetainAuthenticatedBusiness() const;
    std::optional<ProtectedSession> readCandidate();
    void fenceInvalidSession(const ProtectedSession& session);
    std::optional<ProtectedSession> applyActivity(const SessionActivity& activity, const ProtectedSession& expected,
                                                  std::uint64_t generation);
    std::optional<AccountErrorCase> adoptFailureActivity(std::exception_ptr error, const ProtectedSession& expected,
                                                         std::uint64_t generation);
    void handleSessionReadFailure(Lock& lock, AccountErrorCase code, std::uint64_t generation);
    void handleAuthenticatedError(Lock& lock, AccountErrorCase code, std::uint64_t generation);
    void restoreStorageFailure(bool localLogoutUnconfirmed);
    void restoreLocked(Lock& lock);
    // The session an authenticated write may use, or nothing when it must not
    // run (what made the session unusable is then in the state). Signed in
    // with the idle expiry ahead it answers from memory; otherwise (or when
    // forced, for the sharing clock) the service validates the session first,
    // one validation per generation, which concurrent writers join.
    std::optional<ProtectedSession> sessionForWrite(Lock& lock, bool forceValidation);

    // Display name.
    ProfileSaveResult saveDisplayNameLocked(Lock& lock, std::string_view name,
                                            const std::optional<ProfileEditAuthority>& authority,
                                            std::optional<std::int64_t> expectedRevision);
    bool profileSaveNeedsReconciliationLocked() const;

    // Friends and blocks.
    void mutateSocial(Lock& lock, const SocialMutation& mutation);
    void inviteFriend(Lock& lock, std::string_view target);
    std::optional<ProfileEditAuthority> socialInviteAuthority() const;
    bool ownsSocialInvite(const ProfileEditAuthority& authority) const;
    std::optional<std::string> checkedSocialIdentifier(std::string_view text);

    // Credential sharing.
    std::optional<SharingAuthority> currentSharingAuthorityLocked();
    bool isCurrentLocked(const SharingAuthority& authority);
    void validateSharingResponse(const sharing::SharingResponse& response, const sharing::SharingCommand& command,
                                 const SharingAuthority& authority) const;

    // Sign-in.
    void performStart(Lock& lock, const ProtectedLoginContext& context, bool recovering, std::uint64_t generation);
    void adopt(Lock& lock, const AuthenticationResult& result, std::uint64_t generation);
    void verificationFailed(AccountErrorCase code, std::uint64_t generation);
    void finishClosedVerification();
    bool quarantine(Lock& lock, const ProtectedSession& session);
    bool flowIsAcceptable(const EmailFlow& flow) const;
    bool sessionIsAcceptable(const ProtectedSession& session) const;
    void cancelLoginLocked();

    // Logout.
    void logoutLocked(Lock& lock);
    void retryLocalLogoutLocked(Lock& lock);
    void retryRevocationsLocked(Lock& lock);
    void refreshRevocationIndicator();
    static bool revocationIsDone(std::exception_ptr failure) noexcept;

    // Profile editing.
    std::optional<ProfileEditAuthority> currentProfileEditAuthorityLocked() const;
    bool isCurrentLocked(const ProfileEditAuthority& authority) const;
    bool ownsProfileEditLocked(const ProfileEditAuthority& authority) const;
    ProfileSessionBinding resolveProfileBindingLocked(Lock& lock);
    ProfileGatewayResponse performProfileLocked(Lock& lock, const ProfileCommand& command,
                                                const ProfileSessionBinding& binding);
    void publishProfileDetails(const UserProfileDetails& details, const ProfileSessionBinding& binding);
    bool finishProfileSessionLocked(platform::Uuid originalInstanceID);

    // Sharing clock: kept for credential sharing, which reads it.
    bool sharingClockIsConsistent();
    bool adoptSharingClockProbe(const SessionActivity& activity, Instant sentAt);

    // The one validation in flight: its outcome, shared with the writers that
    // join it, and what it was started for. Cleared only by a call that holds
    // its id.
    struct ValidationOutcome {
        std::optional<AuthenticatedResponse<UserProfile>> response;
        std::exception_ptr failure;
    };
    struct ValidationTask {
        std::shared_future<ValidationOutcome> outcome;
        platform::Uuid id;
        std::uint64_t generation = 0;
        Instant sentAt{0};
        std::uint64_t sharingEpoch = 0;
    };

    mutable std::mutex mutex_;
    std::stop_source stop_;
    Observer observer_;

    UserAccountState state_;
    const AccountEnvironment environment_;
    const std::shared_ptr<UserAccountService> service_;
    const std::shared_ptr<ProtectedSessionVault> vault_;
    const platform::Clock& clock_;
    const platform::Uuid deviceID_;
    const StorageReset resetStorage_;

    const platform::Uuid sharingControllerID_ = platform::Uuid::random();
    std::uint64_t sharingAuthorityEpoch_ = 0;
    platform::SwiftDate sharingWallAnchor_;
    Instant sharingContinuousAnchor_{0};
    bool sharingClockValidationRequired_ = false;
    std::optional<Instant> sharingServerDeadline_;

    std::optional<ProtectedSession> session_;
    std::optional<ProtectedLoginContext> login_;
    std::uint64_t generation_ = 0;
    platform::SwiftDate profileDisplayWallAnchor_;
    Instant profileDisplayContinuousAnchor_{0};
    std::uint64_t profileEpoch_ = 0;
    std::uint64_t socialEpoch_ = 0;
    std::uint64_t refreshEpoch_ = 0;
    bool revokeBusy_ = false;
    std::optional<PendingRevocation> pendingLocalLogout_;
    std::map<platform::Uuid, PendingRevocation> memoryRevocations_;
    bool verificationRecoveryInFlight_ = false;
    std::optional<ValidationTask> validationTask_;
    std::optional<platform::Uuid> profileInviteBusyID_;
    std::shared_ptr<sharing::SharingPermitIssuer> sharingIssuer_;

    // Profile editing.
    struct ProfileInstance {
        platform::Uuid id;
        std::uint64_t generation = 0;
    };
    enum class ProfileActivityKind { days, unsupported };
    struct ProfileActivityStatus {
        ProfileEditAuthority authority;
        ProfileActivityKind kind = ProfileActivityKind::days;
        std::int64_t days = 0;
    };
    const std::shared_ptr<ProfilePendingVault> profilePendingVault_;
    std::optional<ProfileActivityStatus> profileActivity_;
    std::optional<ProfileEditAuthority> profileActivityWrite_;
    std::optional<ProfileInstance> profileRuntimeInstance_;
    std::optional<ProfileInstance> profileCleanupInstance_;
    std::optional<ProtectedSession> unconfirmedProfileEditSession_; // a display-name save of unknown outcome
    std::optional<platform::Uuid> profileWriteID_; // the write that mark stands for
    std::optional<platform::Uuid> profileBusyID_; // the write that holds state_.profileBusy
    std::shared_ptr<ProfileGateway> profileGatewayLink_; // what the editor holds weakly
    std::shared_ptr<UserProfileEditor> profileEditor_;

    friend struct UserAccountControllerProbe; // the tests' view of the sharing clock
    friend struct UserAccountWriteGateProbe; // the tests' way to the write gate
};

} // namespace tessory::useraccounts
