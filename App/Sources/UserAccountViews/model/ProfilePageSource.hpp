#pragma once
// What the profile views need of the account controller and its profile
// editor, in one interface: a snapshot of both to draw from, the editor's
// operations, the controller's authority checks and sign-out. The views'
// models hold it; an adapter over the real controller and editor implements
// it, and tests implement it with a scripted stand-in.
//
// Operations block like the controller's and the editor's and may be called
// from any thread; the observer is called on the thread that published, with
// nothing locked that the model takes.

#include "UserAccountViews/decisions/ProfileEditorFacts.hpp"

#include "TessoryUserAccounts/avatar/ProfileAvatar.hpp"
#include "TessoryUserAccounts/state/UserAccountState.hpp"

#include "TessoryPlatform/base/Bytes.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace tessory::app::profileviews {

struct ProfilePageSnapshot {
    // The editor's.
    EditorFacts editor{};
    std::string draftDisplayName{};
    std::string draftEmail{};
    std::optional<useraccounts::ProfileAvatarPixels> avatarPixels{};
    bool avatarRemovalRequested = false;
    std::optional<platform::Uuid> avatarSelectionID{};
    // The controller's.
    useraccounts::UserAccountState account{};
    std::optional<useraccounts::ProfileEditAuthority> authority{};
    bool presentationAuthenticated = false;
    std::optional<std::int64_t> activeDays{};
};

class ProfilePageSource {
public:
    virtual ~ProfilePageSource() = default;

    virtual ProfilePageSnapshot snapshot() const = 0;
    // `changed` is called after every change of the controller's or the
    // editor's state, for each owner that set one; none removes the owner's.
    virtual void setObserver(const void* owner, std::function<void()> changed) = 0;

    // The editor's page operations.
    virtual void appear() = 0;
    virtual void beginEdit() = 0;
    virtual void setDraftDisplayName(std::string name) = 0;
    virtual void setDraftEmail(std::string email) = 0;
    virtual void selectAvatar(platform::Bytes data, platform::Uuid selectionID) = 0;
    virtual void removeAvatar() = 0;
    virtual void save() = 0;
    virtual void confirmCurrent(std::string code) = 0;
    virtual void confirmNew(std::string code) = 0;
    virtual void sendNewCode() = 0;
    virtual void checkPending() = 0;
    virtual void cancel() = 0;
    virtual void leavePage() = 0;
    virtual void synchronizeIdentity() = 0;

    // A press taken now: later, whether the editor still accepts it and the
    // authority taken with it (if any is required) is still current.
    using Press = std::function<bool()>;
    virtual Press capturePress(bool requiresAuthority) const = 0;

    // The controller's.
    virtual bool isCurrent(const useraccounts::ProfileEditAuthority& authority) const = 0;
    virtual void refreshAccount() = 0;
    virtual void logout() = 0;
    // `cancel` stops a load its view no longer wants before its command is sent.
    virtual void updateProfileActivity(bool recordToday, const useraccounts::ProfileEditAuthority& authority,
                                       bool refresh, std::stop_token cancel = {}) = 0;
};

} // namespace tessory::app::profileviews
