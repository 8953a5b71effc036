#pragma once
// What the profile page shows for one editor and account state: which of its
// three forms (the workspace card form, the compact profile pages, the full
// page), and for it the rows of texts, fields, tabs and buttons, each with
// its text in the chosen language, identifier, enabled state and the action
// it starts. The recovery feedback block, the e-mail confirmation rows, the
// two-tab profile pages and their sign-out confirmation are built here too.
// The views draw the rows in order and call back with the action; they
// decide nothing. Pure; any thread.

#include "UserAccountViews/decisions/ProfileEditorFacts.hpp"

#include "TessoryUserAccounts/profile/UserProfile.hpp"
#include "TessoryUserAccounts/profile/UserProfileDetails.hpp"
#include "TessoryUserAccounts/state/UserAccountState.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app::profileviews {

enum class ProfileAction {
    none,
    beginEdit,
    chooseAvatar,
    removeAvatar,
    cancel, // the full page's Cancel: the editor's cancel()
    cancelChanges, // the code emptied, then cancel() (also the card form's Cancel)
    save,
    checkPending,
    submitCode,
    sendNewCode,
    retryLoad,
    profileTab,
    accountTab,
    requestSignOut, // the pages' sign-out: asks for confirmation
    dismissSignOut,
    confirmSignOut,
    recoverySignOut, // the pending title's icon: asks for confirmation
    dismissRecoverySignOut,
    confirmRecoverySignOut,
    detailsTab,
    avatarTab,
    openFriends,
    openSharing,
    signOut, // the full page's: no confirmation
    copyPersonalID,
};

std::string_view toString(ProfileAction action) noexcept;
ProfileAction profileActionNamed(std::string_view name) noexcept;

struct ProfileItem {
    // personalID: the personal ID with its copy button at the row's end.
    enum class Kind { text, button, iconButton, tab, nameField, emailField, codeField, value, avatar, spacer, navigation,
                      personalID };
    // secondaryCallout, secondaryCaption: that size in the secondary colour;
    // monospacedCallout: the callout size in the monospaced face.
    enum class Style { body, title, semibold, callout, caption, secondary, secondaryCallout, secondaryCaption,
                       monospacedCallout };

    Kind kind = Kind::text;
    std::string text{}; // label, value, placeholder, the avatar's display name
    std::string title{}; // a value row's title
    std::string caption{}; // a second line under a text, in the small caption's size, secondary
    std::string help{}; // tooltip and accessible name where it differs from the text
    std::string copyLabel{}; // a value row's context menu item that copies its value; empty: no menu
    std::string actionLabel{}; // the accessible name of a value row's own button (the personal ID's copy)
    std::string identifier{};
    std::string symbol{}; // system symbol name
    Style style = Style::body;
    bool enabled = true;
    bool selected = false;
    bool destructive = false;
    bool prominent = false;
    bool wraps = false;
    // The text as a wrapping value lays it out (an address breaks only at
    // its "@" and the dots of its domain); empty: `text`.
    std::string shownText{};
    bool selectable = false;
    int lineLimit = 0; // 0: unlimited
    double size = 0; // an avatar's diameter
    double frameWidth = 0; // an icon button's frame
    double frameHeight = 0;
    // An icon button's pointer glyph: the disc's diameter under the pointer; 0: none.
    double feedbackDiameter = 0;
    // The control moves under the pointer as the workspace's profile controls
    // do (`feedbackAvatar`: the round avatar button's larger motion).
    bool pointerFeedback = false;
    bool feedbackAvatar = false;
    ProfileAction action = ProfileAction::none;

    friend bool operator==(const ProfileItem&, const ProfileItem&) = default;
};

struct ProfileRow {
    // plain: items side by side; column: items stacked; card: the card form's
    // details (value items under each other); drop: the avatar page that
    // takes a dropped file; hero: the full page's head; details: the full
    // page's details card (titled rows parted by dividers).
    enum class Container { plain, column, card, drop, hero, details };
    Container container = Container::plain;
    std::vector<ProfileItem> items;
    std::string identifier{};
    bool highlighted = false; // the drop area while a drag hovers
    double spacing = 6; // between the items of a plain or drop row
    // The room above this row where it differs from the page's spacing (the
    // card form's verification stands in a stack of its own); < 0: the page's.
    double spacingAbove = -1;

    friend bool operator==(const ProfileRow&, const ProfileRow&) = default;
};

struct ProfilePageInputs {
    bool english = false;
    EditorFacts editor{};
    std::optional<useraccounts::UserProfile> profile{};
    std::optional<useraccounts::UserProfileDetails> details{};
    bool showsSocialNavigation = false;
    bool inWorkspaceCard = false;
    // The page's own state.
    std::string code{};
    bool avatarFileError = false;
    bool editsAvatar = false;
    bool avatarDropTargeted = false;
    bool avatarReadInFlight = false;
    bool recoveryLogoutCurrent = false; // a recovery sign-out asked for under the current authority
    bool pagesLogoutCurrent = false; // the pages' sign-out asked for under the current authority
    bool pagesShowAccount = false; // the pages' Account tab is selected
    std::string draftDisplayName{};
    // The friend code whose personal ID was last copied, while the copy took.
    std::optional<std::string> copiedFriendCode{};
};

struct ProfilePageContent {
    enum class Layout { workspaceCard, compactPages, fullPage };
    Layout layout = Layout::fullPage;
    std::vector<ProfileRow> rows;

    friend bool operator==(const ProfilePageContent&, const ProfilePageContent&) = default;
};

ProfilePageContent::Layout profilePageLayout(const ProfilePageInputs& inputs);
ProfilePageContent profilePage(const ProfilePageInputs& inputs);

// The two-tab pages (Profile, Account) with the sign-out confirmation in their place while one is asked for.
struct ProfilePagesInputs {
    bool english = false;
    std::optional<useraccounts::UserProfile> profile{};
    std::optional<useraccounts::UserProfileDetails> details{};
    bool hasEdit = false;
    bool editDisabled = false;
    bool showsAccountPage = false;
    bool logoutCurrent = false;
};
std::vector<ProfileRow> profilePages(const ProfilePagesInputs& inputs);
std::vector<ProfileRow> signOutConfirmation(bool english, ProfileAction dismiss, ProfileAction confirm);

// The recovery feedback block under the profile views.
struct FeedbackOptions {
    bool showsRecoveryAction = false;
    bool compact = false;
    std::optional<int> messageLineLimit{};
    bool showsMessages = true;
};
std::vector<ProfileRow> recoveryFeedback(const EditorFacts& editor, const FeedbackOptions& options, bool english);
std::optional<std::string> noticeMessage(std::optional<EditorNotice> notice, bool english);
// Whether pressing `action` clears the line that says the chosen avatar file
// could not be read: only in the workspace card's form.
bool clearsAvatarFileError(ProfileAction action, bool inWorkspaceCard) noexcept;
std::string message(useraccounts::ProfileServiceErrorCase error, bool english);

// The e-mail confirmation rows of the full page and of the card form.
std::vector<ProfileRow> verificationRows(const ProfilePageInputs& inputs);
std::vector<ProfileRow> workspaceVerificationRows(const ProfilePageInputs& inputs);
// The Confirm button takes exactly eight UTF-8 bytes; the editor judges them.
bool confirmEnabled(std::string_view code) noexcept;

// The page's runner: a press is carried out only when the authority taken at
// the press is still current and the editor still accepts the press's token.
bool runMayProceed(const std::optional<useraccounts::ProfileEditAuthority>& captured, bool capturedStillCurrent,
                   bool editorAcceptsToken) noexcept;

// Why the workspace profile was opened; the first three carry the authority they were asked under.
struct ProfileEntry {
    enum class Kind { edit, chooseAvatar, droppedAvatar, profile, account };
    Kind kind = Kind::profile;
    std::optional<useraccounts::ProfileEditAuthority> authority{};
    std::string droppedURL{}; // droppedAvatar

    friend bool operator==(const ProfileEntry&, const ProfileEntry&) = default;
};

// After the edit began for an entry: what the page does with it.
enum class EntryFollowUp { nothing, chooseAvatar, readDroppedFile };
EntryFollowUp entryFollowUp(const ProfileEntry& entry, EditorMode modeAfterBegin, bool stillCurrent,
                            bool hasSelection) noexcept;

// A drop on the card form's avatar page is taken when it is one file URL while
// the editor has a draft selection and the controller an authority.
bool avatarDropTaken(const std::vector<std::string>& urls, bool hasSelection, bool hasAuthority);

// The result of an avatar file read is applied only while it is still the
// newest read, of the same draft, under the same authority.
bool avatarReadResultCurrent(bool sameRead, bool sameSelection, bool authorityCurrent) noexcept;

// The account page's stable profile section (the business card, or the
// profile page for the entry the card opened). An entry opens only while the
// panel may take focus, the section's authority is current and, for an entry
// that carries one, its own authority is current too; it is claimed once.
bool stableSectionOpens(const ProfileEntry& entry, bool panelAllowsFocus, bool sectionAuthorityCurrent,
                        bool entryAuthorityCurrent) noexcept;
bool stableSectionClaims(bool alreadyClaimed, bool sectionAuthorityCurrent) noexcept;
struct StableSectionTexts {
    std::string status; // the card's status line
    std::string back; // the back button
};
StableSectionTexts stableSectionTexts(bool english);

// What the account page shows of a signed-in profile that may be presented
// and edited (`profileShows`): outside the workspace card, without the social
// navigation, the stable section in the place of the whole page; in the
// workspace card the profile page itself, in its card form, with no business
// card of its own (the card's face already is one); otherwise the account
// page's own content.
enum class AccountPageBody { accountContent, stableSection, cardProfilePage };
AccountPageBody accountPageBody(bool inWorkspaceCard, bool showsSocialNavigation, bool profileShows) noexcept;

} // namespace tessory::app::profileviews
