#pragma once
// Who the workspace shows as its user: the application's own account turned
// into an identity (signed in with a profile, signed out, restoring, or a
// session that needs validation) and into what the user card and the compact
// identity button show (name, status, the name to fall back to, guest and
// authenticated flags, whether the avatar is shown). Pure; any thread.

#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tessory::app {

enum class UserAccountPhase {
    signedOut,
    starting,
    awaitingCode,
    startUnconfirmed,
    verifying,
    verificationUnconfirmed,
    restoring,
    signedIn
};

struct UserProfileFacts {
    std::string userID{};
    std::string publicID{};
    std::string displayName{};
    std::string email{};
    std::int64_t revision = 0;
    // The name the application shows the user under, as the account layer
    // derives it (the display name, or the mail's local part).
    std::string ownDisplayName{};
    friend bool operator==(const UserProfileFacts&, const UserProfileFacts&) = default;
};

// Proves that an edit was started by the current session of the current
// account controller.
struct ProfileEditAuthority {
    std::string actorUserID;
    std::string controllerID;
    std::uint64_t generation = 0;
    friend bool operator==(const ProfileEditAuthority&, const ProfileEditAuthority&) = default;
};

// The profile editor's state, as the pointer-exit rule reads it.
struct UserProfileEditorFacts {
    enum class Mode : std::uint8_t { viewing, editing, other };
    Mode mode = Mode::viewing;
    bool busy = false;
    bool hasPending = false;
    friend bool operator==(const UserProfileEditorFacts&, const UserProfileEditorFacts&) = default;
};

struct UserAccountStateFacts {
    UserAccountPhase phase = UserAccountPhase::signedOut;
    std::optional<UserProfileFacts> profile;
    bool storageFailure = false;
    bool sessionValidationRequired = false;
    bool localLogoutUnconfirmed = false;
    // The application has a controller of its own account.
    bool present = false;
    // A cancelled sign-in's server cleanup is still to be finished.
    bool loginCleanupPending = false;
    // The current session's profile-edit authority, and whether its profile
    // editor shows the profile idle with no change held (an avatar drop may open it).
    std::optional<ProfileEditAuthority> editAuthority{};
    bool profileEditorViewingIdle = false;
    // The controller's profile editor, when it has one.
    std::optional<UserProfileEditorFacts> profileEditor{};
    // The controller's own answer whether its profile may be shown as
    // authenticated (a confirmed, unexpired session on a clock that has not
    // jumped); none: decided from the state above.
    std::optional<bool> presentationAuthenticated{};
};

struct Dev2UserIdentity {
    enum class Kind { signedIn, signedOut, restoring, requiresValidation };
    Kind kind = Kind::signedOut;
    // signedIn.
    std::optional<UserProfileFacts> profile;

    static Dev2UserIdentity from(const UserAccountStateFacts& state);
    // The profile's public identifier when signed in and not blank.
    std::optional<std::string> personalID() const;
    friend bool operator==(const Dev2UserIdentity&, const Dev2UserIdentity&) = default;
};

struct Dev2UserPresentation {
    std::string name;
    std::string status;
    std::string fallbackName;
    bool isGuest = false;
    bool isAuthenticated = false;
    // The avatar is shown only for an authenticated profile.
    bool showsAvatar = false;

    static Dev2UserPresentation from(const Dev2UserIdentity& identity, bool authenticated, bool hasAvatar,
                                          product::ProductLanguage language);
    friend bool operator==(const Dev2UserPresentation&, const Dev2UserPresentation&) = default;
};

} // namespace tessory::app
