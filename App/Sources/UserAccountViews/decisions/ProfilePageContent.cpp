/*
 * Turns the profile editor's published state into rows of plain items that a view can draw: texts,
 * fields, buttons with an action and an identifier. `profilePage` picks a layout, and one builder
 * per layout assembles its rows from the small item makers at the top; nothing here draws or runs
 * an action. Sign-out questions, verification steps and feedback come from shared builders, so the
 * layouts differ mainly in which they call and in what order. A busy editor is shown by disabling
 * finished rows, so a row appended after that step keeps its own state. The short predicates at
 * the end decide whether an avatar read, a drop or an entry may still take effect.
 */
#include "UserAccountViews/decisions/ProfilePageContent.hpp"
#include "UserAccountViews/decisions/TextBreaks.hpp"

#include "UserAccountViews/decisions/AvatarFileIntake.hpp"
#include "UserAccountViews/decisions/WorkspaceBusinessCard.hpp"

#include <array>
#include <tuple>
#include <utility>

namespace tessory::app::profileviews {

namespace {

using Kind = ProfileItem::Kind;
using Style = ProfileItem::Style;
using Container = ProfileRow::Container;
using useraccounts::ProfileServiceErrorCase;

// Read in both directions by `toString` and `profileActionNamed`, each returning its first match.
// `none` stands in two pairs, so the pair that gives its printed name has to come first. A new
// action needs a pair here and a larger array size; without a pair it prints as "none" and can't
// be found by name.
constexpr std::array<std::pair<ProfileAction, std::string_view>, 26> kActionNames{{
    {ProfileAction::none, "none"},
    {ProfileAction::beginEdit, "beginEdit"},
    {ProfileAction::chooseAvatar, "chooseAvatar"},
    {ProfileAction::removeAvatar, "removeAvatar"},
    {ProfileAction::cancel, "cancel"},
    {ProfileAction::cancelChanges, "cancelChanges"},
    {ProfileAction::save, "save"},
    {ProfileAction::checkPending, "checkPending"},
    {ProfileAction::submitCode, "submitCode"},
    {ProfileAction::sendNewCode, "sendNewCode"},
    {ProfileAction::retryLoad, "retryLoad"},
    {ProfileAction::profileTab, "profileTab"},
    {ProfileAction::accountTab, "accountTab"},
    {ProfileAction::requestSignOut, "requestSignOut"},
    {ProfileAction::dismissSignOut, "dismissSignOut"},
    {ProfileAction::confirmSignOut, "confirmSignOut"},
    {ProfileAction::recoverySignOut, "recoverySignOut"},
    {ProfileAction::dismissRecoverySignOut, "dismissRecoverySignOut"},
    {ProfileAction::confirmRecoverySignOut, "confirmRecoverySignOut"},
    {ProfileAction::detailsTab, "detailsTab"},
    {ProfileAction::avatarTab, "avatarTab"},
    {ProfileAction::openFriends, "openFriends"},
    {ProfileAction::openSharing, "openSharing"},
    {ProfileAction::signOut, "signOut"},
    {ProfileAction::copyPersonalID, "copyPersonalID"},
    {ProfileAction::none, ""},
}};

// One text pair: Chinese first, as the product writes them.
std::string pick(bool english, std::string_view chinese, std::string_view englishText) {
    // Returns an owning string, so the items built from it don't depend on how long the two views
    // live.
    return std::string(english ? englishText : chinese);
}

// The base of several richer items: callers change `kind`, `title` or `lineLimit` on the result,
// as the personal ID row and the feedback lines do.
ProfileItem text(std::string value, Style style = Style::body, std::string identifier = {}) {
    ProfileItem item;
    item.kind = Kind::text;
    item.text = std::move(value);
    item.style = style;
    item.identifier = std::move(identifier);
    return item;
}

// An empty identifier is allowed, and Confirm uses it. Navigation entries are also made here and
// have their `kind` replaced afterwards.
ProfileItem button(std::string label, ProfileAction action, std::string identifier = {}, bool enabled = true) {
    ProfileItem item;
    item.kind = Kind::button;
    item.text = std::move(label);
    item.action = action;
    item.identifier = std::move(identifier);
    item.enabled = enabled;
    return item;
}

// Each icon button's frame: save and edit 20 x 18, remove 22 x 22, the pending
// title's sign-out 20 x 16.
std::pair<double, double> iconButtonFrame(std::string_view symbol) {
    // Compared by exact symbol name, so an icon button with a new symbol gets the 22 x 20 at the
    // end until it is given a line here.
    if (symbol == "checkmark" || symbol == "pencil") return {20, 18};
    if (symbol == "trash") return {22, 22};
    if (symbol == "rectangle.portrait.and.arrow.right") return {20, 16};
    return {22, 20};
}

// The disc of an icon button's pointer glyph: save and edit 18, remove 19; the
// pending title's sign-out has none.
double iconFeedbackDiameter(std::string_view symbol) {
    // Keep in step with `iconButtonFrame`: each disc fits the frame given there, 18 in 20 x 18 and
    // 19 in 22 x 22. 0 stands for no disc.
    if (symbol == "checkmark" || symbol == "pencil") return 18;
    if (symbol == "trash") return 19;
    return 0;
}

// An icon button has no visible label, so its help doubles as `text`.
ProfileItem iconButton(std::string symbol, std::string help, ProfileAction action, std::string identifier,
                       bool enabled = true) {
    ProfileItem item;
    item.kind = Kind::iconButton;
    // Frame and disc are looked up before `symbol` is moved into the item; after the move the
    // lookups would read a moved-from string and could fall through to the defaults.
    std::tie(item.frameWidth, item.frameHeight) = iconButtonFrame(symbol);
    item.feedbackDiameter = iconFeedbackDiameter(symbol);
    item.symbol = std::move(symbol);
    item.help = std::move(help);
    // Copied from the item, since the parameter `help` has just been moved from.
    item.text = item.help;
    item.action = action;
    item.identifier = std::move(identifier);
    item.enabled = enabled;
    return item;
}

// Each tab carries its own `selected`; callers derive both tabs of a pair from one flag and its
// negation, so exactly one is lit.
ProfileItem tab(std::string title, std::string symbol, bool selected, std::string identifier, ProfileAction action) {
    ProfileItem item;
    item.kind = Kind::tab;
    item.text = std::move(title);
    item.symbol = std::move(symbol);
    item.selected = selected;
    item.identifier = std::move(identifier);
    item.action = action;
    item.pointerFeedback = true;
    return item;
}

// A labelled value: the placeholder while the value is not known, and a
// context menu that copies it once there is one.
ProfileItem value(std::string title, std::optional<std::string> content, std::string symbol, std::string identifier,
                  bool wraps, bool english) {
    ProfileItem item;
    item.kind = Kind::value;
    item.title = std::move(title);
    // An absent value and an empty one differ: no content shows "Loading…", while known but empty
    // content shows an empty text. Neither gets a copy label, so the placeholder can't be copied
    // as though it were the value.
    item.text = content.value_or(pick(english, "正在获取\u2026", "Loading\u2026"));
    item.help = item.text;
    if (content && !content->empty()) item.copyLabel = pick(english, "复制", "Copy");
    item.symbol = std::move(symbol);
    item.identifier = std::move(identifier);
    item.wraps = wraps;
    return item;
}

// Placed between items to part a row's leading group from its trailing one, such as tabs from the
// buttons after them.
ProfileItem spacer() {
    ProfileItem item;
    item.kind = Kind::spacer;
    return item;
}

// `text` holds the placeholder here, not what the user typed; the draft isn't part of the item.
// `kind` tells name, email and code fields apart.
ProfileItem field(Kind kind, std::string placeholder, std::string identifier, bool enabled) {
    ProfileItem item;
    item.kind = kind;
    item.text = std::move(placeholder);
    item.identifier = std::move(identifier);
    item.enabled = enabled;
    return item;
}

// `text` carries the display name, not a caption. The item does nothing until a caller gives it an
// action, as the card's edit form does.
ProfileItem avatar(std::string displayName, double size, std::string identifier = {}) {
    ProfileItem item;
    item.kind = Kind::avatar;
    item.text = std::move(displayName);
    item.size = size;
    item.identifier = std::move(identifier);
    return item;
}

// The braces fill `ProfileRow` by position, so reordering its first four fields changes what is
// set here. Fields after them keep their defaults, `spacedRow` and the stacking loops setting some
// later.
ProfileRow row(std::vector<ProfileItem> items, Container container = Container::plain, std::string identifier = {}) {
    return {container, std::move(items), std::move(identifier), false};
}

// `spacing` is the distance between the items of this row; `spacingAbove`, set by the feedback and
// verification builders, is the distance to the row before it.
ProfileRow spacedRow(double spacing, std::vector<ProfileItem> items) {
    auto result = row(std::move(items));
    result.spacing = spacing;
    return result;
}

// Disables every item of the rows (a busy editor).
void disableAll(std::vector<ProfileRow>& rows, bool disabled) {
    // Only ever turns items off. An item that was disabled for its own reason, such as Save while
    // an image is read, therefore stays disabled when the editor isn't busy. Call it once the rows
    // are complete, since later additions aren't reached.
    if (!disabled) return;
    for (auto& each : rows)
        for (auto& item : each.items) item.enabled = false;
}

// Takes `more` by value and moves out of it, so callers pass a temporary or `std::move` a list
// they are done with.
void append(std::vector<ProfileRow>& rows, std::vector<ProfileRow> more) {
    for (auto& each : more) rows.push_back(std::move(each));
}

// The card form's title row of a pending change or confirmation, with its sign-out icon.
ProfileRow pendingTitle(std::string title, bool english) {
    // One line at most, because the title shares its row with the sign-out icon.
    auto heading = text(std::move(title), Style::semibold);
    heading.lineLimit = 1;
    // The icon asks for `recoverySignOut`, not the `requestSignOut` of the account page: the card
    // has a separate question for it, shown while `recoveryLogoutCurrent` is set.
    return spacedRow(4, {std::move(heading), spacer(),
                iconButton("rectangle.portrait.and.arrow.right", pick(english, "退出当前设备", "Sign out of this device"),
                           ProfileAction::recoverySignOut, "tessory.user.logout")});
}

// Made enabled; both verification builders leave the busy state to a later `disableAll`.
ProfileItem codeField(bool english) {
    return field(Kind::codeField, pick(english, "8 位验证码", "8-digit code"), "tessory.user.profile-code", true);
}

// Enabled by the code's length alone at this point. With a full code and a busy editor it is still
// switched off by the `disableAll` that runs over its row.
ProfileItem confirmButton(const ProfilePageInputs& inputs) {
    return button(pick(inputs.english, "确认", "Confirm"), ProfileAction::submitCode, {}, confirmEnabled(inputs.code));
}

// Sends `cancelChanges`, as does the full page's "Cancel changes". The full page's edit form sends
// the separate action `cancel` under the same identifier, so a handler has to tell them apart by
// action.
ProfileItem workspaceCancel(bool english) {
    auto cancel = button(pick(english, "取消", "Cancel"), ProfileAction::cancelChanges, "tessory.user.cancel-profile");
    cancel.pointerFeedback = true;
    return cancel;
}

// The card has room for the short label only, so the full wording goes into `help`.
ProfileItem workspaceCheck(bool english) {
    auto check = button(pick(english, "核对", "Check"), ProfileAction::checkPending, "tessory.user.profile-recover");
    check.help = pick(english, "核对并继续", "Check and continue");
    return check;
}

// The card's edit form is split over two tabs, with one of them built at a time. It ignores the
// busy state, which `workspaceCardRows` applies to the whole result.
std::vector<ProfileRow> workspaceEditForm(const ProfilePageInputs& inputs) {
    const bool english = inputs.english;
    std::vector<ProfileRow> rows;
    // Save waits for an image that is still being read, so the form can't be sent between choosing
    // a picture and having it.
    auto save = iconButton("checkmark", pick(english, "保存", "Save"), ProfileAction::save, "tessory.user.save-profile",
                           !inputs.avatarReadInFlight);
    rows.push_back(spacedRow(5, {tab(pick(english, "资料", "Details"), "person.crop.circle", !inputs.editsAvatar,
                            "tessory.user.edit-details-page", ProfileAction::detailsTab),
                        tab(pick(english, "头像", "Avatar"), "photo", inputs.editsAvatar,
                            "tessory.user.edit-avatar-page", ProfileAction::avatarTab),
                        spacer(), workspaceCancel(english), std::move(save)}));
    // The fields carry a symbol in place of the titles that the full page gives its rows.
    if (!inputs.editsAvatar) {
        auto name = field(Kind::nameField, pick(english, "显示名", "Display name"), "tessory.user.display-name", true);
        name.symbol = "person";
        auto email = field(Kind::emailField, pick(english, "邮箱", "Email"), "tessory.user.profile-email", true);
        email.symbol = "envelope";
        rows.push_back(row({std::move(name), std::move(email)}, Container::card));
    } else {
        // Drawn from the draft name, not the stored profile, so the picture follows the name being
        // edited. Giving the avatar an action is what makes it a button here; the hero's avatar
        // has none.
        auto picture = avatar(inputs.draftDisplayName, 34, "tessory.user.edit-choose-avatar");
        picture.action = ProfileAction::chooseAvatar;
        picture.help = pick(english, "选择头像", "Choose avatar");
        // A file dragged over the page stills the avatar button.
        picture.pointerFeedback = !inputs.avatarDropTargeted;
        picture.feedbackAvatar = true;
        auto prompt = text(inputs.avatarReadInFlight ? pick(english, "正在读取图片…", "Reading image…")
                                                     : pick(english, "选择或拖入图片", "Choose or drop"),
                           Style::semibold);
        prompt.lineLimit = 1;
        // The formats under the prompt, the same in both languages.
        prompt.caption = "PNG / JPEG";
        // The row itself is the drop area, so its container and identifier matter as much as its
        // items. Remove is off during a read, for the same reason as Save.
        ProfileRow drop = row({std::move(picture), std::move(prompt), spacer(),
                               iconButton("trash", pick(english, "移除头像", "Remove avatar"),
                                          ProfileAction::removeAvatar, "tessory.user.remove-avatar",
                                          !inputs.avatarReadInFlight)},
                              Container::drop, "tessory.user.avatar-drop");
        // Follows the same flag that stills the avatar: during a drag the row lights up as a whole
        // and the button within it doesn't.
        drop.highlighted = inputs.avatarDropTargeted;
        rows.push_back(std::move(drop));
    }
    return rows;
}

// The branches run from the most urgent to the plainest, and the first that fits supplies the
// body; file errors and feedback are then added below whichever was chosen.
std::vector<ProfileRow> workspaceCardRows(const ProfilePageInputs& inputs) {
    const bool english = inputs.english;
    const auto& editor = inputs.editor;
    std::vector<ProfileRow> rows;
    // Tested before the editor's mode, so the sign-out question replaces a verification or pending
    // page instead of standing beside it. It isn't disabled while the editor is busy.
    if (inputs.recoveryLogoutCurrent) {
        rows = signOutConfirmation(english, ProfileAction::dismissRecoverySignOut,
                                   ProfileAction::confirmRecoverySignOut);
    } else if (isConfirmMode(editor.mode)) {
        rows = workspaceVerificationRows(inputs);
        // Covers the title row too, so the sign-out icon of a verification step is off while the
        // editor is busy.
        disableAll(rows, editor.busy);
    } else if (editor.mode == EditorMode::editing) {
        rows = workspaceEditForm(inputs);
        disableAll(rows, editor.busy);
    } else if (editor.mode == EditorMode::viewing && !editor.hasPending) {
        // Busy reaches this page through `editDisabled` alone: the pencil goes off, while the tabs
        // and the account page's sign-out still respond.
        rows = profilePages({.english = english,
                             .profile = inputs.profile,
                             .details = inputs.details,
                             .hasEdit = true,
                             .editDisabled = editor.busy,
                             .showsAccountPage = inputs.pagesShowAccount,
                             .logoutCurrent = inputs.pagesLogoutCurrent});
    } else {
        // What is left: viewing with a change pending, `unconfirmed` and `recoveryRequired`. The
        // title is pushed before the actions are disabled and apart from them, so signing out
        // stays possible while a check runs.
        rows.push_back(pendingTitle(pick(english, "上次保存待核对", "Check the last save"), english));
        std::vector<ProfileRow> actions{spacedRow(5, {workspaceCheck(english), workspaceCancel(english)})};
        disableAll(actions, editor.busy);
        append(rows, std::move(actions));
    }
    if (inputs.avatarFileError)
        rows.push_back(row({text(pick(english, "无法读取图片。", "Could not read the image."), Style::secondary)}));
    // The page above already offers Check where one is needed, hence no recovery action. A file
    // error silences the messages but not the retry button, which doesn't depend on
    // `showsMessages`.
    append(rows, recoveryFeedback(editor,
                                  {.showsRecoveryAction = false,
                                   .compact = true,
                                   // Two lines: the panel's caption face is wider than one line
                                   // of the home's card holds ("The save result is unconfirmed.
                                   // Check the last save." needs 288 of its 215).
                                   .messageLineLimit = 2,
                                   .showsMessages = !inputs.avatarFileError},
                                  english));
    return rows;
}

// Builds one long page from top to bottom: hero, details, edit actions, verification, pending
// change, feedback, navigation, sign-out. Busy is applied block by block, so navigation and
// sign-out at the end stay enabled during an operation.
std::vector<ProfileRow> fullPageRows(const ProfilePageInputs& inputs) {
    const bool english = inputs.english;
    const auto& editor = inputs.editor;
    // Without a profile the name and email are empty strings, not the "Loading…" that `value`
    // would show; the page keeps its shape either way.
    const std::string name = inputs.profile ? inputs.profile->ownDisplayName() : std::string();
    const std::string email = inputs.profile ? inputs.profile->email : std::string();
    std::vector<ProfileRow> rows;

    auto heroName = text(name, Style::title);
    auto heroEmail = text(email, Style::secondaryCallout);
    heroEmail.wraps = true;
    std::vector<ProfileItem> hero{avatar(name, 64), std::move(heroName), std::move(heroEmail)};
    // Edit is offered just where a new edit can begin. With a change pending it is left out
    // altogether; with a busy editor it is shown disabled.
    if (editor.mode == EditorMode::viewing && !editor.hasPending)
        hero.push_back(button(pick(english, "编辑", "Edit"), ProfileAction::beginEdit, "tessory.user.edit-profile",
                              !editor.busy));
    rows.push_back(row(std::move(hero), Container::hero, "tessory.user.profile-hero"));

    const bool editing = editor.mode == EditorMode::editing;
    // The same row is a field while editing and a text otherwise. Title and selectability are set
    // after the choice, so they hold for both kinds.
    auto nameRow = editing ? field(Kind::nameField, pick(english, "显示名", "Display name"), "tessory.user.display-name",
                                   true)
                           : text(name);
    nameRow.title = pick(english, "名称", "Name");
    nameRow.selectable = !editing;
    auto emailRow = editing ? field(Kind::emailField, pick(english, "邮箱", "Email"), "tessory.user.profile-email", true)
                            : text(email);
    emailRow.title = pick(english, "邮箱", "Email");
    emailRow.selectable = !editing;
    // The personal ID with its copy button, which shows a check once copied
    // until the friend code changes.
    const auto shownID = personalID(inputs.details);
    // Starts as a text for its style and then becomes a `personalID`, the kind with the copy
    // button. Without an ID it shows "Pending" and is disabled, so there is nothing to copy.
    auto idRow = text(shownID.value_or(pick(english, "待获取", "Pending")), Style::monospacedCallout);
    idRow.kind = Kind::personalID;
    idRow.title = pick(english, "个人 ID", "Personal ID");
    idRow.identifier = "tessory.user.friend-code";
    idRow.selectable = true;
    idRow.action = ProfileAction::copyPersonalID;
    idRow.enabled = shownID.has_value();
    // Compares the code that was copied with the one in the current details: after copying A the
    // check shows while the details hold A, and goes once they hold B. It has to be set before
    // `help`, which reads it to choose between "Copied" and "Copy".
    idRow.selected = shownID && inputs.copiedFriendCode && inputs.details &&
        *inputs.copiedFriendCode == inputs.details->friendCode;
    idRow.help = pick(english, idRow.selected ? "已复制" : "复制", idRow.selected ? "Copied" : "Copy");
    idRow.actionLabel = pick(english, "复制个人 ID", "Copy personal ID");
    std::vector<ProfileRow> details{
        row({std::move(nameRow), std::move(emailRow), std::move(idRow)}, Container::details)};
    disableAll(details, editor.busy);
    append(rows, std::move(details));

    if (editing) {
        const bool reading = inputs.avatarReadInFlight;
        std::vector<ProfileRow> actions{
            row({button(pick(english, "选择头像", "Choose avatar"), ProfileAction::chooseAvatar,
                        "tessory.user.choose-avatar", !reading),
                 button(pick(english, "移除头像", "Remove avatar"), ProfileAction::removeAvatar,
                        "tessory.user.remove-avatar", !reading),
                 spacer(), button(pick(english, "取消", "Cancel"), ProfileAction::cancel, "tessory.user.cancel-profile"),
                 button(pick(english, "保存", "Save"), ProfileAction::save, "tessory.user.save-profile", !reading)})};
        // Relies on Save being the last item of the only row; a button added after it would become
        // the prominent one instead.
        actions.front().items.back().prominent = true;
        disableAll(actions, editor.busy);
        append(rows, std::move(actions));
    }
    // Adds nothing outside the three confirm modes, and comes already disabled for a busy editor.
    append(rows, verificationRows(inputs));
    // Depends on the pending change and not on the mode, so these buttons can stand under a
    // verification step as well as alone.
    if (editor.hasPending) {
        std::vector<ProfileRow> pending{
            row({button(pick(english, "核对并继续", "Check and continue"), ProfileAction::checkPending),
                 button(pick(english, "取消修改", "Cancel changes"), ProfileAction::cancelChanges)})};
        disableAll(pending, editor.busy);
        append(rows, std::move(pending));
    }
    if (inputs.avatarFileError)
        rows.push_back(
            row({text(pick(english, "无法读取所选图片。", "Could not read the selected image."), Style::secondaryCallout)}));
    // No line limit is passed, so a notice and an error may both appear here, unlike on the card.
    append(rows, recoveryFeedback(editor, {.showsRecoveryAction = false, .compact = false, .showsMessages = true},
                                  english));
    if (inputs.showsSocialNavigation) {
        auto friends = button(pick(english, "好友", "Friends"), ProfileAction::openFriends, "tessory.user.open-friends");
        // Built as a button for its label, action and identifier, then turned into a navigation
        // entry, which also has a symbol.
        friends.kind = Kind::navigation;
        friends.symbol = "person.2";
        auto sharing = button(pick(english, "好友账号共享", "Friend account sharing"), ProfileAction::openSharing,
                              "tessory.user.open-sharing");
        sharing.kind = Kind::navigation;
        sharing.symbol = "person.crop.circle.badge.checkmark";
        rows.push_back(row({std::move(friends), std::move(sharing)}, Container::column));
    }
    // Sends `signOut`, which is neither the compact pages' `requestSignOut` nor the card's
    // `recoverySignOut`; this page builds no confirmation rows of its own.
    auto signOut = button(pick(english, "退出当前设备", "Sign out of this device"), ProfileAction::signOut,
                          "tessory.user.logout");
    signOut.destructive = true;
    rows.push_back(row({std::move(signOut)}));
    return rows;
}

} // namespace

// The view refers to a string literal in the table, so it stays valid for the whole run. An action
// without a pair gives "none".
std::string_view toString(ProfileAction action) noexcept {
    for (const auto& [each, name] : kActionNames)
        if (each == action) return name;
    return "none";
}

// The inverse of `toString` for the actions in the table. Matching is exact and case-sensitive,
// and an unknown name gives `none` instead of failing.
ProfileAction profileActionNamed(std::string_view name) noexcept {
    for (const auto& [each, known] : kActionNames)
        if (known == name) return each;
    return ProfileAction::none;
}

// The card form wins over everything else. Without social navigation the layout follows the
// editor: compact pages while viewing with nothing pending, the full page once editing starts or a
// change is pending, and compact again afterwards. With social navigation it is the full page
// throughout.
ProfilePageContent::Layout profilePageLayout(const ProfilePageInputs& inputs) {
    using Layout = ProfilePageContent::Layout;
    if (inputs.inWorkspaceCard) return Layout::workspaceCard;
    if (!inputs.showsSocialNavigation && inputs.editor.mode == EditorMode::viewing && !inputs.editor.hasPending)
        return Layout::compactPages;
    return Layout::fullPage;
}

ProfilePageContent profilePage(const ProfilePageInputs& inputs) {
    using Layout = ProfilePageContent::Layout;
    ProfilePageContent content;
    content.layout = profilePageLayout(inputs);
    switch (content.layout) {
    case Layout::workspaceCard: content.rows = workspaceCardRows(inputs); break;
    case Layout::compactPages:
        // Compact pages are chosen just for viewing with nothing pending, so no edit form,
        // verification or pending rows are needed here. When the profile isn't loaded
        // `profilePages` may be empty, and the feedback below, with its retry button, is then the
        // whole page.
        content.rows = profilePages({.english = inputs.english,
                                     .profile = inputs.profile,
                                     .details = inputs.details,
                                     .hasEdit = true,
                                     .editDisabled = inputs.editor.busy,
                                     .showsAccountPage = inputs.pagesShowAccount,
                                     .logoutCurrent = inputs.pagesLogoutCurrent});
        append(content.rows,
               recoveryFeedback(inputs.editor, {.showsRecoveryAction = false, .compact = false, .showsMessages = true},
                                inputs.english));
        break;
    case Layout::fullPage: content.rows = fullPageRows(inputs); break;
    }
    return content;
}

// The caller supplies both actions, so one question serves the account page and the card's
// recovery sign-out. The identifiers are the same in both uses; the actions tell which was
// answered.
std::vector<ProfileRow> signOutConfirmation(bool english, ProfileAction dismiss, ProfileAction confirm) {
    auto signOut = button(pick(english, "退出", "Sign out"), confirm, "tessory.user.confirm-logout");
    signOut.destructive = true;
    return {row({text(pick(english, "退出此设备？", "Sign out of this device?"), Style::semibold)}),
            row({button(pick(english, "取消", "Cancel"), dismiss, "tessory.user.cancel-logout"), std::move(signOut)})};
}

std::vector<ProfileRow> profilePages(const ProfilePagesInputs& inputs) {
    const bool english = inputs.english;
    // Asked before the profile is looked at, so the question still shows when no profile is
    // loaded.
    if (inputs.logoutCurrent)
        return signOutConfirmation(english, ProfileAction::dismissSignOut, ProfileAction::confirmSignOut);
    // An empty list, not placeholders: the caller decides what stands there. It also guards the
    // dereference of `inputs.profile` below.
    if (!inputs.profile) return {};
    std::vector<ProfileRow> rows;
    std::vector<ProfileItem> tabs{tab(pick(english, "资料", "Profile"), "person.crop.circle", !inputs.showsAccountPage,
                                      "tessory.user.profile-page", ProfileAction::profileTab),
                                  tab(pick(english, "账号", "Account"), "person.badge.key", inputs.showsAccountPage,
                                      "tessory.user.account-page", ProfileAction::accountTab),
                                  spacer()};
    // `hasEdit` decides whether the pencil exists and `editDisabled` whether it can be pressed.
    // The same flag adds the personal ID on the account page.
    if (inputs.hasEdit)
        tabs.push_back(iconButton("pencil", pick(english, "编辑资料", "Edit profile"), ProfileAction::beginEdit,
                                  "tessory.user.edit-profile", !inputs.editDisabled));
    rows.push_back(row(std::move(tabs)));
    const auto& profile = *inputs.profile;
    if (!inputs.showsAccountPage) {
        rows.push_back(row({value(pick(english, "名称", "Name"), profile.ownDisplayName(), "person",
                                  "tessory.user.profile-name", false, english),
                            value(pick(english, "公开 ID", "Public ID"), profile.publicID, "number",
                                  "tessory.user.public-id", false, english),
                            value(pick(english, "性别", "Gender"), pick(english, "未填写", "Not specified"),
                                  "person.text.rectangle", "tessory.user.gender", false, english)},
                           Container::column));
        return rows;
    }
    auto email = value(pick(english, "邮箱", "Email"), profile.email, "envelope", "tessory.user.profile-email", true, english);
    // The break places go into `shownText`, while `text` keeps the address as it is, so what is
    // drawn can wrap without changing the value. This is done before `email` is moved into the
    // list.
    if (!profile.email.empty()) email.shownText = TextBreaks::addressBreaks(profile.email);
    std::vector<ProfileItem> account{std::move(email)};
    // `personalID` gives an optional, so until an ID is known the row shows the loading
    // placeholder and has no copy label.
    if (inputs.hasEdit)
        account.push_back(value(pick(english, "个人 ID", "Personal ID"), personalID(inputs.details), "number",
                                "tessory.user.friend-code", false, english));
    // Asks first: the action is `requestSignOut`, and the question replaces both tabs once
    // `logoutCurrent` is set. The short label is completed by `help`.
    auto signOut = button(pick(english, "退出", "Sign out"), ProfileAction::requestSignOut, "tessory.user.logout");
    signOut.destructive = true;
    signOut.symbol = "rectangle.portrait.and.arrow.right";
    signOut.help = pick(english, "退出当前设备", "Sign out of this device");
    signOut.pointerFeedback = true;
    account.push_back(std::move(signOut));
    rows.push_back(row(std::move(account), Container::column));
    return rows;
}

// No notice gives no text, and `recoveryFeedback` then adds no row. The switch has no default, so
// a compiler that checks enum switches can point out a notice without a text.
std::optional<std::string> noticeMessage(std::optional<EditorNotice> notice, bool english) {
    if (!notice) return std::nullopt;
    switch (*notice) {
    case EditorNotice::saved: return pick(english, "资料已保存。", "Profile saved.");
    case EditorNotice::cancelled: return pick(english, "已取消资料修改。", "Profile changes cancelled.");
    case EditorNotice::savedNeedsLogin:
        return pick(english, "资料已保存，请使用新邮箱重新登录。", "Profile saved. Sign in with your new email.");
    case EditorNotice::localCleanupPending:
        return pick(english, "资料结果已确认，本机安全收尾仍需重试。",
                    "Profile result confirmed. Retry local secure cleanup.");
    }
    return std::nullopt;
}

// Several failures share a sentence where the user's next step is the same: `notFound` and
// `unknownCommit` both ask to check the last save, `sessionInvalid` and `invalidBinding` to reopen
// the page. The return after the switch covers a value outside the listed cases with the text of
// `unavailable`.
std::string message(ProfileServiceErrorCase error, bool english) {
    switch (error) {
    case ProfileServiceErrorCase::invalidInput:
        return pick(english, "请检查名称或 8 位验证码。", "Check the name or 8-digit code.");
    case ProfileServiceErrorCase::invalidEmail: return pick(english, "邮箱格式不正确。", "The email format is invalid.");
    case ProfileServiceErrorCase::invalidAvatar:
        return pick(english, "请选择有效的 PNG 或 JPEG 图片，最大 5 MiB、4096×4096。",
                    "Choose a valid PNG or JPEG, up to 5 MiB and 4096×4096.");
    case ProfileServiceErrorCase::proofRefused:
        return pick(english, "验证码未通过，请核对后重新填写。", "The code was refused. Check it and try again.");
    case ProfileServiceErrorCase::sessionInvalid:
    case ProfileServiceErrorCase::invalidBinding:
        return pick(english, "当前会话已变化，请重新打开资料页。", "Your session changed. Reopen the profile page.");
    case ProfileServiceErrorCase::notFound:
    case ProfileServiceErrorCase::unknownCommit:
        return pick(english, "保存结果尚未确认，请核对上次保存。",
                    "The save result is unconfirmed. Check the last save.");
    case ProfileServiceErrorCase::conflict:
        return pick(english, "资料状态已变化，请取消后重新编辑。", "The profile changed. Cancel and edit again.");
    case ProfileServiceErrorCase::emailUnavailable:
        return pick(english, "该邮箱无法使用，请更换邮箱。", "That email is unavailable. Choose another.");
    case ProfileServiceErrorCase::rateLimited:
        return pick(english, "操作太频繁，请稍后重试。", "Too many attempts. Try again later.");
    case ProfileServiceErrorCase::deliveryUnconfirmed:
        return pick(english, "邮件发送结果未确认，请核对原请求，不要重复发送。",
                    "Email delivery is unconfirmed. Check the original request.");
    case ProfileServiceErrorCase::unavailable:
        return pick(english, "资料服务暂不可用，请稍后重试。", "The profile service is unavailable. Try again later.");
    case ProfileServiceErrorCase::storageUnavailable:
        return pick(english, "本机安全存储暂不可用，请重试核对。", "Secure local storage is unavailable. Retry reconciliation.");
    }
    return pick(english, "资料服务暂不可用，请稍后重试。", "The profile service is unavailable. Try again later.");
}

// Builds up to five rows in a fixed order: pending text, Check button, notice, error, retry. Each
// has its own condition, so the result may be empty, and callers append it without testing.
std::vector<ProfileRow> recoveryFeedback(const EditorFacts& editor, const FeedbackOptions& options, bool english) {
    const Style style = options.compact ? Style::caption : Style::callout;
    // An explicit limit wins; otherwise the compact form gets 2 and the other 0.
    const int lines = options.messageLineLimit.value_or(options.compact ? 2 : 0);
    const auto line = [&](std::string value, Style lineStyle, std::string identifier) {
        auto item = text(std::move(value), lineStyle, std::move(identifier));
        item.lineLimit = lines;
        // Keeps the whole message within reach when `lineLimit` cuts the drawn one.
        item.help = item.text;
        return item;
    };
    std::vector<ProfileRow> rows;
    if (editor.hasPending && options.showsRecoveryAction) {
        if (!options.compact)
            rows.push_back(row({line(pick(english, "上次资料保存尚需核对。", "Your last profile change needs reconciliation."),
                                     style, {})}));
        rows.push_back(row({button(pick(english, "核对上次保存", "Check last save"), ProfileAction::checkPending,
                                   "tessory.user.profile-recover", !editor.busy)}));
    }
    // An explicit `messageLineLimit` also means that room is short: a notice then gives way to an
    // error. With `saved` and `conflict` both set, the card shows the error alone and the full
    // page shows both. Dropping the card's explicit 2 would leave its line count the same but
    // bring the notice back beside the error. A `readError` doesn't displace the notice.
    const auto notice = noticeMessage(editor.notice, english);
    if (options.showsMessages && notice && (!editor.error || !options.messageLineLimit))
        rows.push_back(row({line(*notice, style, "tessory.user.profile-notice")}));
    // One error row at most: an operation's failure hides a read failure, though the retry button
    // below still looks at `readError` itself.
    const auto shown = editor.error ? editor.error : editor.readError;
    if (options.showsMessages && shown)
        rows.push_back(row({line(message(*shown, english),
                                 options.compact ? Style::secondaryCaption : Style::secondaryCallout,
                                 "tessory.user.profile-error")}));
    // Retrying is offered while plainly viewing, not in the middle of an edit or with a change
    // pending, and it doesn't depend on `showsMessages`.
    if (editor.readError && editor.mode == EditorMode::viewing && !editor.hasPending)
        rows.push_back(row({button(pick(english, "重试读取资料", "Retry loading profile"), ProfileAction::retryLoad,
                                   "tessory.user.retry-profile", !editor.busy)}));
    // The block's own stack: tight in the small type, roomier otherwise,
    // whatever the spacing of the page it stands on.
    for (std::size_t index = 1; index < rows.size(); ++index) rows[index].spacingAbove = options.compact ? 2 : 8;
    return rows;
}

bool clearsAvatarFileError(ProfileAction action, bool inWorkspaceCard) noexcept {
    // The full page keeps its line until the next read starts or the edit
    // ends; the card form's Save, Remove and Details tab clear it.
    if (!inWorkspaceCard) return false;
    return action == ProfileAction::save || action == ProfileAction::removeAvatar ||
        action == ProfileAction::detailsTab;
}

// Counts bytes: "1234567" gives false and "12345678" true. What the characters are isn't looked at
// here.
bool confirmEnabled(std::string_view code) noexcept { return code.size() == 8; }

// The full page's form of a verification step: a sentence, then the controls. The card's form is
// `workspaceVerificationRows`.
std::vector<ProfileRow> verificationRows(const ProfilePageInputs& inputs) {
    const bool english = inputs.english;
    const auto& editor = inputs.editor;
    std::vector<ProfileRow> rows;
    // Kept apart from the sentence, so a busy editor disables the controls and leaves the
    // instruction as it is.
    std::vector<ProfileRow> second;
    switch (editor.mode) {
    case EditorMode::confirmCurrent:
        rows.push_back(row({text(pick(english, "请填写当前邮箱收到的验证码。", "Enter the code sent to your current email."))}));
        second.push_back(row({codeField(english), confirmButton(inputs)}));
        break;
    case EditorMode::confirmNew:
        rows.push_back(row({text(pick(english, "请填写新邮箱收到的验证码。", "Enter the code sent to your new email."))}));
        second.push_back(row({codeField(english), confirmButton(inputs)}));
        break;
    case EditorMode::sendNew:
        rows.push_back(row({text(pick(english, "当前邮箱已验证，继续验证新邮箱。",
                                      "Current email verified. Continue with the new email."))}));
        second.push_back(row({button(pick(english, "发送新邮箱验证码", "Send code to new email"),
                                     ProfileAction::sendNewCode, "tessory.user.send-new-code")}));
        break;
    default: return rows;
    }
    disableAll(second, editor.busy);
    append(rows, std::move(second));
    return rows;
}

// Returns enabled rows even for a busy editor; `workspaceCardRows` disables them.
std::vector<ProfileRow> workspaceVerificationRows(const ProfilePageInputs& inputs) {
    const bool english = inputs.english;
    const auto mode = inputs.editor.mode;
    if (!isConfirmMode(mode)) return {};
    std::vector<ProfileRow> rows;
    // `sendNew` and `confirmNew` share the title about the new email, since both steps concern
    // that address.
    rows.push_back(pendingTitle(mode == EditorMode::confirmCurrent ? pick(english, "验证当前邮箱", "Verify current email")
                                                                   : pick(english, "验证新邮箱", "Verify new email"),
                                english));
    // While the code for the new address is still to be sent there is nothing to type, so Send
    // code takes the place of the field and of Confirm. For `confirmCurrent` with a change pending
    // the rows are title, code field, then Cancel, Check and Confirm.
    if (mode != EditorMode::sendNew) rows.push_back(row({codeField(english)}));
    std::vector<ProfileItem> actions{workspaceCancel(english)};
    if (inputs.editor.hasPending) actions.push_back(workspaceCheck(english));
    if (mode == EditorMode::sendNew)
        actions.push_back(
            button(pick(english, "发送验证码", "Send code"), ProfileAction::sendNewCode, "tessory.user.send-new-code"));
    else
        actions.push_back(confirmButton(inputs));
    rows.push_back(spacedRow(5, std::move(actions)));
    // The verification's rows stand 4 apart, in their own stack.
    for (std::size_t index = 1; index < rows.size(); ++index) rows[index].spacingAbove = 4;
    return rows;
}

// Looks at whether an authority was captured, not at what it holds; the caller has already
// compared it with the current one. All three must hold, so a run begun under an earlier authority
// stops.
bool runMayProceed(const std::optional<useraccounts::ProfileEditAuthority>& captured, bool capturedStillCurrent,
                   bool editorAcceptsToken) noexcept {
    return captured && capturedStillCurrent && editorAcceptsToken;
}

// An entry's avatar step waits until the edit has really begun. If beginning led to another mode,
// or the authority or selection went in the meantime, nothing follows, and a dropped file isn't
// read.
EntryFollowUp entryFollowUp(const ProfileEntry& entry, EditorMode modeAfterBegin, bool stillCurrent,
                            bool hasSelection) noexcept {
    if (modeAfterBegin != EditorMode::editing || !stillCurrent || !hasSelection) return EntryFollowUp::nothing;
    switch (entry.kind) {
    case ProfileEntry::Kind::droppedAvatar: return EntryFollowUp::readDroppedFile;
    case ProfileEntry::Kind::chooseAvatar: return EntryFollowUp::chooseAvatar;
    default: return EntryFollowUp::nothing;
    }
}

// Takes exactly one file: none or two are refused whole, not cut down to the first. The size test
// comes first because `front()` on an empty list is undefined.
bool avatarDropTaken(const std::vector<std::string>& urls, bool hasSelection, bool hasAuthority) {
    return urls.size() == 1 && avatarFilePath(urls.front()).has_value() && hasSelection && hasAuthority;
}

// A read can finish after a newer one has started or the selection has changed. Its result counts
// only when read, selection and authority are all still the same, so a late picture can't replace
// a newer choice.
bool avatarReadResultCurrent(bool sameRead, bool sameSelection, bool authorityCurrent) noexcept {
    return sameRead && sameSelection && authorityCurrent;
}

// The section's own authority is required in every case. An entry without an authority adds no
// demand; one that carries an authority must also have it current.
bool stableSectionOpens(const ProfileEntry& entry, bool panelAllowsFocus, bool sectionAuthorityCurrent,
                        bool entryAuthorityCurrent) noexcept {
    if (!panelAllowsFocus || !sectionAuthorityCurrent) return false;
    return !entry.authority || entryAuthorityCurrent;
}

// Lets the claim succeed once: after `alreadyClaimed` is set the answer stays false, even with a
// current authority.
bool stableSectionClaims(bool alreadyClaimed, bool sectionAuthorityCurrent) noexcept {
    return !alreadyClaimed && sectionAuthorityCurrent;
}

// Asked in this order: profile hidden gives the account content, whatever the other flags; then
// the card gives its own profile page; then social navigation gives the account content; what
// remains is the stable section.
AccountPageBody accountPageBody(bool inWorkspaceCard, bool showsSocialNavigation, bool profileShows) noexcept {
    if (!profileShows) return AccountPageBody::accountContent;
    if (inWorkspaceCard) return AccountPageBody::cardProfilePage;
    return showsSocialNavigation ? AccountPageBody::accountContent : AccountPageBody::stableSection;
}

// Filled by position: the signed-in status first, then the label of the way back.
StableSectionTexts stableSectionTexts(bool english) {
    return {pick(english, "已登录", "Signed in"), pick(english, "返回名片", "Back to profile card")};
}

} // namespace tessory::app::profileviews
