#pragma once
// The workspace user card: the plain summary (avatar, name, status, the
// profile button) and the profile detail, as pure functions of the user's
// presentation and the panel's state, so the view draws only what these say.
//
// This build has no account controller of the application's own yet: the
// detail then shows the presentation and the notice that the account service
// is paused, and nothing offers a sign-in that cannot run. The controller's
// facts (`hasAccountController`, `signedIn`, `loginCleanupPending`) are kept
// so the faces read right once it exists.
//
// Texts are Chinese source texts for the product strings, except the two
// the card chooses inline by the resolved language. Pure values; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace tessory::app {

struct WorkspaceUserCardFacts {
    double width = 0;
    double height = 0;
    bool isGuest = true;
    bool isAuthenticated = false;
    std::optional<std::string> personalID;
    bool english = false;
    bool hasAccountController = false;
    bool signedIn = false;
    bool loginCleanupPending = false;
    bool profilePresented = false;
    // The own account's form shows the profile page's edit form.
    bool formEditing = false;
    // The user module is the dashboard's expanded card.
    bool expanded = false;
    bool canOpenProfile = false;
    // The controller has a profile editor and the business card may draw
    // (its profile is the signed-in session's).
    bool businessCardDraws = false;
    // Any of these makes the summary inert.
    bool arrangementUnlocked = false;
    bool naturalModal = false;
    bool quitConfirming = false;
    bool updateInstalling = false;
    bool accountInteraction = false;
    bool accountRecoveryReview = false;
};

struct WorkspaceUserSummary {
    double avatarSide = 0;          // max(0, min(56, 0.28 w, h - 8, w - 108))
    bool showsAvatar = false;       // a side of at least 32
    bool interactive = false;       // the avatar's idle motion and feedback
    // The status line replaced by the pending cleanup (inline text), else empty.
    std::string_view statusOverride;
    std::string_view buttonLabel;   // a source text, or an inline one
    bool buttonTranslated = true;   // false: buttonLabel is already in the language
    bool buttonEnabled = false;
    // Signed in with a profile editor: the face is the business card, not
    // the plain summary above.
    bool showsBusinessCard = false;

    friend bool operator==(const WorkspaceUserSummary&, const WorkspaceUserSummary&) = default;
};

WorkspaceUserSummary workspaceUserSummary(const WorkspaceUserCardFacts& facts) noexcept;

struct WorkspaceUserProfileDetail {
    std::string_view title;          // source text
    bool showsAccountForm = false;   // with a controller: its form
    bool compactLogin = false;       // the form's sign-in is compact
    bool showsIdentityRows = false;  // public id and gender, for a signed-in presentation
    // The public identifier, or "未分配" (a source text) when there is none.
    std::string publicID;
    bool publicIDTranslated = false;
    bool showsServicePaused = false; // "Tessory 账户服务已暂停"
    bool backEnabled = false;
    // The detail takes the card's place: while the profile is presented, and
    // while the card is expanded, where the summary's profile button could
    // not open it (the expanded card counts as the profile's text entry) and
    // the card's own Collapse stands for the back button.
    bool shown = false;
    bool backShown = true;

    friend bool operator==(const WorkspaceUserProfileDetail&, const WorkspaceUserProfileDetail&) = default;
};

WorkspaceUserProfileDetail workspaceUserProfileDetail(const WorkspaceUserCardFacts& facts);

} // namespace tessory::app
