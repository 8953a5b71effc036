#pragma once
// The user's own profile, opened over the home page from the workspace user
// card: what it was opened for (an edit, the avatar chooser, a dropped avatar
// image, the plain profile, the account view), when it may open or resume,
// when a dragged file is an avatar for it, and which text entries of the
// surface count as open and protected. Pure decisions over values.

#include "Surface/decisions/WorkspaceNavigationGates.hpp"
#include "Surface/decisions/WorkspaceUserIdentity.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {

struct WorkspaceAvatarDrop {
    // The dropped file, as a local path.
    std::string path;
    ProfileEditAuthority authority;
    friend bool operator==(const WorkspaceAvatarDrop&, const WorkspaceAvatarDrop&) = default;
};

struct WorkspaceProfileEntry {
    enum class Kind { edit, chooseAvatar, droppedAvatar, profile, account };
    Kind kind = Kind::profile;
    // edit, chooseAvatar and droppedAvatar.
    std::optional<ProfileEditAuthority> authority;
    // droppedAvatar.
    std::string droppedPath;

    static WorkspaceProfileEntry edit(ProfileEditAuthority authority) { return {Kind::edit, std::move(authority), {}}; }
    static WorkspaceProfileEntry chooseAvatar(ProfileEditAuthority authority) {
        return {Kind::chooseAvatar, std::move(authority), {}};
    }
    static WorkspaceProfileEntry droppedAvatar(WorkspaceAvatarDrop drop) {
        return {Kind::droppedAvatar, std::move(drop.authority), std::move(drop.path)};
    }
    static WorkspaceProfileEntry profile() { return {}; }
    static WorkspaceProfileEntry account() { return {Kind::account, std::nullopt, {}}; }
    friend bool operator==(const WorkspaceProfileEntry&, const WorkspaceProfileEntry&) = default;
};

// What the profile's rules read, besides the workspace's navigation facts.
struct WorkspaceProfileFacts {
    WorkspaceNavigationFacts navigation;
    std::string productPage = "home";
    bool controlCenter = false;
    bool quitConfirmationInactive = true;
    bool workspaceDetailPresented = false;
    bool naturalModalShown = false;
    // The account controller is idle, not launching the desktop application
    // and not reviewing a recovery.
    bool accountControllerIdle = true;
    // The own sign-in waits for its code and lets the surface collapse.
    bool accountLoginAllowsPassiveCollapse = false;
    bool userAccountsPresent = false;
    // The own account's sign-in phase (when `userAccountsPresent`).
    UserAccountPhase userAccountPhase = UserAccountPhase::signedOut;
    bool profilePresentationAuthenticated = false;
    std::optional<ProfileEditAuthority> currentAuthority;
    // The profile editor shows the profile, is not busy and holds no change.
    bool profileEditorViewingIdle = false;
    bool sessionValidationRequired = false;
    std::optional<UserProfileEditorFacts> profileEditor;
    // The authority of the entry the profile was opened for, and the
    // one-time authority of a sign-out from the user card.
    std::optional<ProfileEditAuthority> entryAuthority;
    std::optional<ProfileEditAuthority> signOutAuthority;
    // Text entries of their own.
    bool notesTextEntryPresented = false;
    bool iconColorEditorPresented = false;
    bool accountJSONPresented = false;
};

class WorkspaceProfileRules {
public:
    WorkspaceProfileRules() = delete;

    // Pages whose text fields are always protected.
    static bool isProtectedPage(const std::string& page);

    static bool canOpen(const WorkspaceProfileFacts& facts);
    // Whether losing the keyboard may collapse the panel: only while the own
    // account's sign-in (on the profile or its page) waits for its code or
    // its check, and nothing else of the surface is open or running.
    static bool accountLoginAllowsPassiveCollapse(const WorkspaceProfileFacts& facts);
    static bool canResume(const WorkspaceProfileFacts& facts);
    // Whether the pointer leaving the panel may collapse it while the
    // profile is open: not when the profile could not be taken up again as
    // it is, nor while an edit it was opened for or a sign-out it allowed is
    // still the session's, nor while its editor saves, holds a change or
    // asks for anything but the edit itself.
    static bool userProfileAllowsHoverCollapse(const WorkspaceProfileFacts& facts);

    // A dragged file list is an avatar for the profile: exactly one PNG or
    // JPEG file (by its extension) while the user card can take it.
    static std::optional<WorkspaceAvatarDrop> avatarDrop(const WorkspaceProfileFacts& facts,
                                                         const std::vector<std::string>& paths);

    static bool protectedTextEntryOutsideProfile(const WorkspaceProfileFacts& facts, bool includingNotes);
    static bool surfaceTextEntryOutsideProfile(const WorkspaceProfileFacts& facts, bool includingNotes);
    // Every surface text entry but the add-account choice, which callers
    // test apart.
    static bool surfaceTextEntryExceptAccountAddChoice(const WorkspaceProfileFacts& facts, bool includingNotes);
};

// Where the avatar's open dialog is shown. From the workspace card it is a
// sheet of the first visible panel window, and not shown at all while that
// window is hidden or already carries a sheet; elsewhere it stands on its own.
struct ChooserWindow {
    std::string identifier;
    bool visible = false;
};
struct AvatarChooserPlacement {
    enum class Kind { none, sheet, onItsOwn };
    Kind kind = Kind::none;
    std::size_t window = 0; // sheet: the index of the window it belongs to
    friend bool operator==(const AvatarChooserPlacement&, const AvatarChooserPlacement&) = default;
};
AvatarChooserPlacement avatarChooserPlacement(bool inWorkspaceCard, const std::vector<ChooserWindow>& windows,
                                              std::string_view panelIdentifier, bool sheetAttached);

} // namespace tessory::app
