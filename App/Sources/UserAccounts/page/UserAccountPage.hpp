#pragma once
// What the account page and the workspace user card's account form show for
// one account state: rows of texts, fields, buttons and progress marks, each
// with its text in the chosen language, its identifier, whether it is enabled
// and the controller operation it starts. The views draw the rows in order
// and call back with the action; they decide nothing. Pure; any thread.

#include "TessoryUserAccounts/errors/LockRefusal.hpp"
#include "TessoryUserAccounts/state/UserAccountState.hpp"

#include "TessoryPlatform/base/JsonDate.hpp"
#include "TessoryPlatform/text/Uuid.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::useraccounts {

enum class AccountPageAction {
    none,
    start, // controller.start(email field, "Tessory")
    resend, // controller.start(state.email, "Tessory")
    verify, // the code field's valid code, for the shown flow
    retryStart,
    recoverVerification,
    cancelLogin, // then the host's cancel action, when it has one
    changeEmail, // cancelLogin without the host's action
    retryLocalLogout,
    restore,
    logout,
    retryRevocations,
    refresh,
    resetStorage,
    copyPersonalID,
    retrySetup, // the host builds the account stack again
    openFriends, // the host's; both hosts give none
    openSharing,
};

std::string_view toString(AccountPageAction action) noexcept;

struct AccountPageItem {
    // navigation: a full-width row with its symbol and a chevron; iconButton:
    // the product icon of `symbol` (an icon role's name), `help` under the pointer.
    enum class Kind { text, button, emailField, codeField, progress, avatar, navigation, iconButton };
    // captionOrange, captionSecondary: the small caption's size in that colour (the code form's hints);
    // secondaryCallout: the callout size, secondary; monospacedCallout: the callout size, monospaced.
    enum class Style { body, headline, title, callout, caption, secondary, orange, monospacedCallout, captionOrange,
                       captionSecondary, secondaryCallout };

    Kind kind = Kind::text;
    std::string text{}; // the label, the field's placeholder, the avatar's initials
    std::string identifier{};
    std::string label{}; // the accessible name where it differs from the text
    std::string symbol{}; // a navigation row's system symbol
    double width = 0; // a fixed width (a labelled row's title); 0: as wide as its content
    Style style = Style::body;
    bool enabled = true;
    bool destructive = false;
    bool selectable = false;
    int lineLimit = 0; // at most this many lines, the rest elided; 0: as many as it needs
    bool truncatesMiddle = false; // a one-line text elided in its middle (an address keeps both ends)
    bool trailing = false; // stands at its row's end, what the row leaves before it empty
    std::string rowIdentifier{}; // the identifier of the whole row this item starts (the hero line)
    // The room above the row this item starts, where it differs from the page's
    // spacing (the summary's blocks stand in a stack of their own); < 0: the page's.
    double spacingAbove = -1;
    std::string help{}; // shown while the pointer rests on the item (a cut text's whole text)
    // The button moves under the pointer as the workspace's buttons do (the
    // sign-in's buttons in the user card); false: it stays still.
    bool pointerFeedback = false;
    AccountPageAction action = AccountPageAction::none;

    friend bool operator==(const AccountPageItem&, const AccountPageItem&) = default;
};

// Items drawn side by side; the page stacks its rows.
using AccountPageRow = std::vector<AccountPageItem>;

struct AccountPageInputs {
    bool english = false;
    bool compactLogin = false; // the short form: no header, shorter labels, compact feedback
    bool inWorkspaceCard = false;
    bool hostCancelsSignIn = false; // the host has an action to run after a cancelled sign-in
    bool profilePresentationAllowed = true;
    // The controller vouches for showing the signed-in profile now (its
    // session valid and the clocks in step since the profile was read).
    bool profilePresentationAuthenticated = true;
    std::string emailField{};
    std::string codeField{};
    // The friend code whose personal ID was last copied, while the copy took.
    std::optional<std::string> copiedFriendCode{};
    platform::SwiftDate now;
};

struct AccountPageContent {
    enum class Main { checkSession, profileSummary, signIn };
    Main main = Main::signIn;
    std::vector<AccountPageRow> rows; // the main content, then the feedback rows
    std::string identifier; // "tessory.user.profile"

    friend bool operator==(const AccountPageContent&, const AccountPageContent&) = default;
};

// The page's drafts (the code field and what a click captured) belong to one
// signed-in identity under one profile-edit authority; `nonce` is renewed
// each time they are cleared, so a click made before cannot run after.
struct AccountPageDrafts {
    std::optional<std::string> identity;
    std::optional<ProfileEditAuthority> authority;
    platform::Uuid nonce = platform::Uuid::random();
};

namespace AccountPage {

// The text of every account error in the chosen language.
std::string message(AccountErrorCase error, bool english);

// The whole page for the state.
AccountPageContent content(const UserAccountState& state, const AccountPageInputs& inputs);

// The page of a build without an account service: it says so and offers nothing.
AccountPageContent unconfigured(bool english);

// The page while the account stack could not be built (its secure storage
// could not be opened): it says so and offers a retry.
AccountPageContent setupUnavailable(bool english);
// The account storage is held by another running Tessory.
AccountPageContent alreadyRunning(bool english);
// The account storage's lock file is not intact (`fault` is not
// heldElsewhere): the page says what is wrong with it, that this is no other
// Tessory, and offers a retry for once it is mended.
AccountPageContent damagedLock(bool english, LockFault fault);

// The code to send for the typed text now, as the verify action takes it.
std::optional<std::string> codeToSend(const UserAccountState& state, std::string_view typed, platform::SwiftDate now);

// Where the page puts the keyboard focus when it appears, when the phase
// changes and when the panel window becomes key: nowhere (unchanged) unless
// the page is on screen, the panel allows it, the friends list is not shown,
// the panel window is the key window and the session needs no check; then
// the code field while a code is awaited, the e-mail field while signed out,
// no field otherwise.
enum class LoginField { none, email, code };
struct LoginFocusFacts {
    bool visible = false;
    bool panelAllowsLoginFocus = false;
    bool friendsPage = false;
    bool panelIsKey = false;
};
std::optional<LoginField> loginFocus(const UserAccountState& state, const LoginFocusFacts& facts);
// The field's identifier ("tessory.user.email", "tessory.user.code"), empty for none.
std::string_view fieldIdentifier(LoginField field) noexcept;

// The workspace form's short form: anything but a clean signed-in identity.
bool compactLoginForWorkspace(const UserAccountState& state);

// The signed-in user's identifier while the session is confirmed, else nothing.
std::optional<std::string> authenticatedIdentity(const UserAccountState& state);

// Up to two upper-case initials of the name: first and last word, or the first two characters of one word.
std::string initials(std::string_view name);

// The point size the page draws a text of each style at: a text with a font
// of its own keeps it wherever the page stands (the headline 15, the callout
// 13, the small caption 11, also in the user card's form); a text without
// takes the page's, the caption's 11 in the short form and in the user
// card (`small`), the body's 13 elsewhere.
double pointSize(AccountPageItem::Style style, bool small) noexcept;

// Binds the drafts to `state`: true when they were cleared (a new nonce, no
// identity nor authority, then those of now) and the code field goes too;
// false when they stay: the same identity under the same authority, or a
// session restore under the authority the drafts were bound to (which the
// controller still owns: `ownsDraftAuthority`).
bool bindDrafts(AccountPageDrafts& drafts, const UserAccountState& state,
                const std::optional<ProfileEditAuthority>& current, bool ownsDraftAuthority);
// Clears the drafts (the page disappeared, or their binding changed).
void clearIdentityDrafts(AccountPageDrafts& drafts);
// A guarded action captured at a click (the signed-in identity and the
// drafts' nonce) runs only when someone was signed in then, and the same
// identity is signed in now with the drafts unchanged.
bool authenticatedActionMayRun(const std::optional<std::string>& capturedIdentity, const platform::Uuid& capturedNonce,
                               const std::optional<std::string>& currentIdentity,
                               const platform::Uuid& currentNonce) noexcept;

} // namespace AccountPage

} // namespace tessory::useraccounts
