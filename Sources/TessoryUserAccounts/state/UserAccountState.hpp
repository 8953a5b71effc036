#pragma once
// The one published value of the application's own account: the phase, the
// sign-in waiting for its code, the profile with its details and avatar bytes,
// the social graph, the failures to show and the flags of unfinished or unsafe
// conditions. The account controller owns the live instance on its main thread
// and publishes each change; views and the panel model read copies.
//
// Every field is public but `profile`, which has one rule: whenever it is set
// (or changed in place) to something other than the profile inside
// `profileDetails`, the details and the avatar bytes are dropped, so they never
// outlive the profile they were fetched for.

#include "TessoryUserAccounts/errors/AccountError.hpp"
#include "TessoryUserAccounts/input/VerificationCode.hpp"
#include "TessoryUserAccounts/profile/SocialGraph.hpp"
#include "TessoryUserAccounts/profile/UserProfile.hpp"
#include "TessoryUserAccounts/profile/UserProfileDetails.hpp"
#include "TessoryUserAccounts/session/EmailFlow.hpp"
#include "TessoryUserAccounts/state/AccountPhase.hpp"

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tessory::useraccounts {

class UserAccountState {
public:
    AccountPhase phase = AccountPhase::signedOut;
    std::string email; // the validated address of the sign-in in progress
    std::optional<EmailFlow> flow;
    std::optional<UserProfileDetails> profileDetails;
    std::optional<platform::Bytes> profileAvatarData; // the PNG that profileDetails->avatar describes
    SocialSnapshot social;
    std::optional<AccountErrorCase> error; // the account's failure as a whole
    std::optional<AccountErrorCase> operationError; // one operation's, while the session is in question
    bool profileBusy = false;
    bool socialBusy = false;
    bool revocationPending = false; // survives a new sign-in start
    bool loginCleanupPending = false;
    bool storageFailure = false;
    bool sessionValidationRequired = false;
    bool localLogoutUnconfirmed = false;

    const std::optional<UserProfile>& profile() const noexcept { return profile_; }
    void setProfile(std::optional<UserProfile> profile) {
        profile_ = std::move(profile);
        profileChanged();
    }
    // Changes the profile in place; the rule runs afterwards. Requires: a profile is set.
    template <class Change>
    void modifyProfile(Change&& change) {
        change(*profile_);
        profileChanged();
    }

    // The code the typed text gives at `at`: only while awaiting a code for a
    // flow that has not expired (a flow expiring at `at` has), trimmed of white
    // space, and only when VerificationCode takes it. Never throws.
    std::optional<VerificationCode> verificationCode(std::string_view typed, platform::SwiftDate at) const;

    friend bool operator==(const UserAccountState& left, const UserAccountState& right);

private:
    void profileChanged();

    std::optional<UserProfile> profile_;
};

// The right to edit the profile for one session of one controller.
struct ProfileEditAuthority {
    std::string actorUserID;
    platform::Uuid controllerID;
    std::uint64_t generation = 0;

    friend bool operator==(const ProfileEditAuthority&, const ProfileEditAuthority&) = default;
};

// The right to act in credential sharing for one session (development channel).
struct SharingAuthority {
    std::string actorUserID; // UUID text
    std::string deviceID; // lower-case UUID text
    platform::Uuid controllerID;
    std::uint64_t generation = 0;
    std::uint64_t authorityEpoch = 0;
    platform::SwiftDate wallDeadline; // the session's idle expiry at issue
    std::chrono::nanoseconds continuousDeadline{0}; // the same on the continuous clock, never past a service deadline

    friend bool operator==(const SharingAuthority&, const SharingAuthority&) = default;
};

// The answer to a display-name save.
struct ProfileSaveResult {
    struct Confirmed {
        UserProfile profile;
        friend bool operator==(const Confirmed&, const Confirmed&) = default;
    };
    struct Rejected {
        AccountErrorCase error;
        friend bool operator==(const Rejected&, const Rejected&) = default;
    };
    struct Unknown {
        AccountErrorCase error;
        friend bool operator==(const Unknown&, const Unknown&) = default;
    };
    struct Invalidated {
        friend bool operator==(const Invalidated&, const Invalidated&) = default;
    };

    std::variant<Confirmed, Rejected, Unknown, Invalidated> outcome;

    friend bool operator==(const ProfileSaveResult&, const ProfileSaveResult&) = default;
};

} // namespace tessory::useraccounts
