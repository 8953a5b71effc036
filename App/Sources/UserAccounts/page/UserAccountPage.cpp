/*
 * Builds the account page as rows of plain items from an account state and the page's inputs,
 * keeping no state of its own. content() picks a session check, a profile summary or a sign-in
 * body and then appends feedback rows that depend on the layout. Buttons and fields carry an
 * action value rather than a callback, so whoever shows the rows has to carry the action out. The
 * other functions answer questions around those rows: which code to send, which field takes focus,
 * whose drafts are kept and whether a captured action may still run. Wording and countdowns are
 * fixed when the rows are built, so a change of language or time shows only after building again.
 */
#include "UserAccounts/page/UserAccountPage.hpp"

#include "TessoryUserAccounts/wire/ProfileWire.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::useraccounts {

namespace {

using Item = AccountPageItem;
using Kind = AccountPageItem::Kind;
using Style = AccountPageItem::Style;
using Action = AccountPageAction;
using Phase = AccountPhase;

// Picks one of two wordings and returns an owned string. The Chinese text is the first argument
// and the English the second; both have the same type, so a swap would compile unnoticed.
struct Texts {
    bool english;
    std::string operator()(std::string_view chinese, std::string_view englishText) const {
        return std::string(english ? englishText : chinese);
    }
};

Item text(std::string value, Style style = Style::body, std::string identifier = {}) {
    return {.kind = Kind::text, .text = std::move(value), .identifier = std::move(identifier), .style = style};
}

// The two trailing flags are easy to mix up: enabled comes first, destructive second. A call
// ending in `{}, true, true` makes an enabled, destructive button without an identifier.
Item button(std::string label, Action action, std::string identifier = {}, bool enabled = true,
            bool destructive = false) {
    return {.kind = Kind::button,
            .text = std::move(label),
            .identifier = std::move(identifier),
            .enabled = enabled,
            .destructive = destructive,
            .action = action};
}

Item progress() { return {.kind = Kind::progress}; }

// A sign-in button that moves under the pointer while the page is the user card's form.
Item signInButton(const AccountPageInputs& inputs, std::string label, Action action, std::string identifier,
                  bool enabled = true) {
    Item item = button(std::move(label), action, std::move(identifier), enabled);
    item.pointerFeedback = inputs.inWorkspaceCard;
    return item;
}

Item cancelLoginButton(const AccountPageInputs& inputs, const Texts& t) {
    return signInButton(inputs, t("取消登录", "Cancel sign-in"), Action::cancelLogin, "tessory.user.cancel-login");
}

bool busyStarting(Phase phase) { return phase == Phase::starting || phase == Phase::restoring; }

// While a start or a restore is under way, the field and the button are disabled and a progress
// item joins the button's row. Cancelling is offered only for a start, and only when the host can
// cancel; a restore gets the progress item alone. The button also needs some text in the field,
// but whether that text is a valid address is not judged here.
std::vector<AccountPageRow> emailForm(const UserAccountState& state, const AccountPageInputs& inputs, const Texts& t) {
    Item field{.kind = Kind::emailField,
               .text = t("邮箱", "Email"),
               .identifier = "tessory.user.email",
               .enabled = !busyStarting(state.phase),
               .action = Action::start};
    AccountPageRow row{signInButton(inputs, t("获取验证码", "Get code"), Action::start, "tessory.user.start",
                                    !inputs.emailField.empty() && !busyStarting(state.phase))};
    if (busyStarting(state.phase)) row.push_back(progress());
    if (state.phase == Phase::starting && inputs.hostCancelsSignIn) row.push_back(cancelLoginButton(inputs, t));
    return {{field}, row};
}

// Rounds up, so 0.2 seconds left counts as 1 and a wait does not read as over too early. The
// result is negative once `to` lies a second or more in the past, which is why the caller clamps
// it at 0.
long long secondsUntil(platform::SwiftDate from, platform::SwiftDate to) {
    return static_cast<long long>(std::ceil(to.secondsSinceReferenceDate - from.secondsSinceReferenceDate));
}

// Builds the address, the code field, a row of three buttons and at most one hint. The code field
// is disabled while a code is being verified. The countdown comes from inputs.now, so it moves
// only when the page is built again with a later time.
std::vector<AccountPageRow> codeForm(const UserAccountState& state, const AccountPageInputs& inputs, const Texts& t) {
    std::vector<AccountPageRow> rows;
    Item address = text(state.email, Style::secondaryCallout);
    address.selectable = true;
    address.help = state.email;
    // The compact layout may cut the address to one line; the help text set above still holds all
    // of it.
    if (inputs.compactLogin) address.lineLimit = 1;
    rows.push_back({address});
    rows.push_back({Item{.kind = Kind::codeField,
                         .text = t("8 位验证码", "8-digit code"),
                         .identifier = "tessory.user.code",
                         .enabled = state.phase != Phase::verifying,
                         .action = Action::verify}});
    // codeToSend() makes the same call, so for the same text and time the confirm button is
    // enabled exactly when there is a code to send.
    const bool valid = state.verificationCode(inputs.codeField, inputs.now).has_value();
    // The limit itself counts as expired: at now == expiresAt the notice below is already due.
    const bool expired = state.flow && state.flow->expiresAt <= inputs.now;
    // Seconds until a new code may be asked for; 0 without a flow.
    const long long remaining = state.flow ? std::max(0LL, secondsUntil(inputs.now, state.flow->resendAfter)) : 0;
    std::string resendLabel = t("重新发送", "Resend");
    // With 12.3 seconds left, remaining is 13 and the English label reads "Resend in 13s". The
    // button below stays disabled until remaining reaches 0.
    if (remaining > 0) {
        resendLabel =
            inputs.english ? "Resend in " + std::to_string(remaining) + "s" : std::to_string(remaining) + " 秒后重发";
    }
    // The resend button tests state.flow as well as the countdown, because remaining is also 0
    // when there is no flow to resend for.
    rows.push_back({
        signInButton(inputs, inputs.compactLogin ? t("验证", "Verify") : t("确认", "Confirm"), Action::verify,
                     "tessory.user.verify", valid),
        signInButton(inputs, resendLabel, Action::resend, "tessory.user.resend",
                     state.phase != Phase::verifying && state.flow && remaining == 0),
        signInButton(inputs, inputs.compactLogin ? t("改邮箱", "Edit email") : t("取消", "Cancel"),
                     Action::changeEmail, "tessory.user.change-email"),
    });
    // Expiry takes precedence over the format hint, so the user is not told to correct a code that
    // has run out. The hint also needs a non-empty field; otherwise a form nobody has typed in
    // would already complain.
    if (expired && state.phase == Phase::awaitingCode) {
        rows.push_back({text(t("验证码已过期，请重新发送。", "This code has expired. Request another code."),
                             Style::captionOrange, "tessory.user.code-expired")});
    } else if (state.phase == Phase::awaitingCode && state.flow && !inputs.codeField.empty() && !valid) {
        rows.push_back({text(t("请输入邮件中的 8 位数字。", "Enter the 8 digits from your email."),
                             Style::captionSecondary, "tessory.user.code-format")});
    }
    return rows;
}

// The first matching branch wins, so their order is part of the behaviour. An unconfirmed local
// sign-out hides everything else, then comes a session that needs checking, then the unsettled
// requests, then the ordinary forms. The branch for a cancelled login must stay ahead of the plain
// verifying and verificationUnconfirmed ones, since it matches the same phases and would never be
// reached after them. A phase that no branch names ends at the email form.
std::vector<AccountPageRow> signInContent(const UserAccountState& state, const AccountPageInputs& inputs,
                                          const Texts& t) {
    std::vector<AccountPageRow> rows;
    // The compact layout leaves out this heading and explanation; its shorter note on the first
    // verification comes from compactFeedback().
    if (!inputs.compactLogin) {
        rows.push_back({text(t("注册 / 登录", "Create an account / Sign in"), Style::headline)});
        rows.push_back({text(t("首次验证邮箱后会创建 Tessory 账号。本机功能无需登录也可使用。",
                               "Your first email verification creates a Tessory account. Local features work "
                               "without signing in."),
                             Style::secondaryCallout)});
    }
    const Phase phase = state.phase;
    if (state.localLogoutUnconfirmed) {
        rows.push_back({button(t("重试本机退出", "Retry local sign out"), Action::retryLocalLogout)});
    } else if (state.sessionValidationRequired) {
        rows.push_back({text(t("需要重新核验当前设备的会话。本机功能不受影响。",
                               "Check this device's session again. Local features remain available."))});
        rows.push_back({button(t("重新核验会话", "Check session again"), Action::restore)});
        rows.push_back({button(t("退出当前设备", "Sign out of this device"), Action::logout, {}, true, true)});
    } else if (phase == Phase::startUnconfirmed) {
        rows.push_back({text(
            t("发送结果尚未确认，请核对原请求。", "The send result is unconfirmed. Reconcile the original request."))});
        rows.push_back(
            {button(t("核对发送结果", "Check send result"), Action::retryStart), cancelLoginButton(inputs, t)});
    } else if (state.loginCleanupPending && (phase == Phase::verifying || phase == Phase::verificationUnconfirmed)) {
        rows.push_back({text(t("登录已取消。请核对上次请求。", "Sign-in cancelled. Check the last request."))});
        // There is no cancel button here, as the login is already cancelled and only its last
        // request is open. While that request is still verifying, the button is disabled and a
        // progress item stands beside it.
        AccountPageRow row{button(t("完成取消", "Finish cancellation"), Action::recoverVerification,
                                  "tessory.user.finish-cancellation", phase != Phase::verifying)};
        if (phase == Phase::verifying) row.push_back(progress());
        rows.push_back(row);
    } else if (phase == Phase::verificationUnconfirmed) {
        rows.push_back({text(t("验证结果未确认。请核对或取消登录。",
                               "Verification is unconfirmed. Check the result or cancel sign-in."))});
        rows.push_back({button(t("核对登录结果", "Check sign-in result"), Action::recoverVerification,
                               "tessory.user.reconcile-login"),
                        cancelLoginButton(inputs, t)});
    } else if (phase == Phase::verifying && inputs.hostCancelsSignIn) {
        // With a host that can cancel, a wait row replaces the code form during verification.
        // Without one, the next branch keeps the code form on the page with its field disabled.
        rows.push_back({progress(), text(t("正在确认登录…", "Checking sign-in…")), cancelLoginButton(inputs, t)});
    } else if (phase == Phase::awaitingCode || phase == Phase::verifying) {
        for (auto& row : codeForm(state, inputs, t)) rows.push_back(std::move(row));
    } else {
        for (auto& row : emailForm(state, inputs, t)) rows.push_back(std::move(row));
    }
    return rows;
}

// Reduces two possible errors to one for the compact layout, the operation's own error winning.
// fullFeedback() does not use this, as it has room for both.
std::optional<AccountErrorCase> shownError(const UserAccountState& state) {
    return state.operationError ? state.operationError : state.error;
}

// The retry is held back while a local sign-out or a session check is outstanding. signInContent()
// offers its own button for each of those states, and for the session check it carries the same
// restore action.
bool offersStorageRetry(const UserAccountState& state) {
    return state.storageFailure && !state.localLogoutUnconfirmed && !state.sessionValidationRequired;
}

// Retrying the read cannot mend a document that is unreadable for good; the
// reset is the way out, offered beside the retry.
AccountPageRow storageRetryRow(const Texts& t) {
    return {button(t("重试读取登录状态", "Retry session storage"), Action::restore),
            button(t("清除无法读取的登录状态", "Clear the unreadable session"), Action::resetStorage,
                   "tessory.user.reset-storage", true, true)};
}

// Returns one row at most, so the order of the tests is a ranking: storage failure, pending server
// sign-out, error, then a hint for the phase. A lower entry appears only once those above it have
// cleared; an error during awaitingCode, for instance, takes the place of the address line.
std::vector<AccountPageRow> compactFeedback(const UserAccountState& state, const Texts& t) {
    if (offersStorageRetry(state)) return {storageRetryRow(t)};
    if (state.revocationPending) {
        return {{button(t("重试服务器退出", "Retry server sign-out"), Action::retryRevocations)}};
    }
    if (const auto error = shownError(state)) {
        Item message = text(AccountPage::message(*error, t.english), Style::captionOrange, "tessory.user.error");
        // The message may be cut after two lines, so the help text repeats it in full.
        message.lineLimit = 2;
        message.help = message.text;
        return {{message}};
    }
    switch (state.phase) {
    case Phase::verifying:
    case Phase::restoring:
    case Phase::starting: return {{text(t("处理中…", "Working…"), Style::captionSecondary)}};
    case Phase::awaitingCode: {
        Item address = text(state.email, Style::captionSecondary);
        address.lineLimit = 1;
        // Cutting in the middle keeps both the start of the address and the end of its domain in
        // view.
        address.truncatesMiddle = true;
        address.help = address.text;
        return {{address}};
    }
    case Phase::signedOut: {
        Item note =
            text(t("首次验证将创建账号。", "Your first verification creates an account."), Style::captionSecondary);
        note.lineLimit = 2;
        return {{note}};
    }
    // Phases such as startUnconfirmed and verificationUnconfirmed get no hint, because
    // signInContent() already explains them in its own rows.
    default: return {};
    }
}

// Unlike compactFeedback(), the tests here are independent, so several notices can stand below
// each other. With nothing to report the result is empty and the page gains no rows.
std::vector<AccountPageRow> fullFeedback(const UserAccountState& state, const Texts& t) {
    std::vector<AccountPageRow> rows;
    if (state.revocationPending) {
        rows.push_back(
            {text(t("已退出本机，服务器退出尚未确认。", "Signed out locally. Server sign-out is not yet confirmed."),
                  Style::secondary)});
        rows.push_back({button(t("重试服务器退出", "Retry server sign-out"), Action::retryRevocations)});
    }
    if (offersStorageRetry(state)) rows.push_back(storageRetryRow(t));
    if (state.localLogoutUnconfirmed) {
        rows.push_back({text(t("本机退出尚未完成，请重试；重开后的安全状态尚不能保证。",
                               "Local sign-out is incomplete. Retry before closing the app."),
                             Style::orange)});
    }
    if (state.error) {
        rows.push_back(
            {text(AccountPage::message(*state.error, t.english), Style::secondaryCallout, "tessory.user.error")});
    }
    // The comparison keeps one error from being shown twice: `busy` in both fields gives a single
    // row, while two different errors give two. The error identifier belongs to the row above, so
    // this row goes without one.
    if (state.operationError && state.operationError != state.error) {
        rows.push_back({text(AccountPage::message(*state.operationError, t.english), Style::secondaryCallout)});
    }
    return rows;
}

// Builds the hero row, the name, email and personal ID rows, the navigation rows and the sign-out.
// The state must hold a profile; content() checks that before calling. The profile details may be
// missing, in which case the personal ID shows as pending and cannot be copied.
std::vector<AccountPageRow> profileSummary(const UserAccountState& state, const AccountPageInputs& inputs,
                                           const Texts& t) {
    // The check stays until the friend code changes.
    const bool copiedID = inputs.copiedFriendCode && state.profileDetails &&
        *inputs.copiedFriendCode == state.profileDetails->friendCode;
    const UserProfile& profile = *state.profile();
    const std::string name = profile.ownDisplayName();
    std::vector<AccountPageRow> rows;
    // The summary never shows the stored picture: the initials, or the person icon.
    Item avatar{.kind = Kind::avatar,
                .text = AccountPage::initials(name),
                .identifier = "tessory.user.avatar",
                .label = t("默认头像", "Default avatar"),
                .rowIdentifier = "tessory.user.profile-hero"};
    Item heroName = text(name, Style::title, "tessory.user.profile-name");
    Item heroEmail = text(profile.email, Style::secondaryCallout);
    heroEmail.selectable = true;
    rows.push_back({avatar, heroName, heroEmail});
    // All the titles share one width, so the values beside them line up as a column.
    const auto title = [&](std::string label) {
        Item item = text(std::move(label), Style::secondary);
        item.width = 88;
        return item;
    };
    Item nameValue = text(name);
    nameValue.selectable = true;
    // The hero, the details card, the navigation card and the sign-out stand
    // 20 apart; the sign-out has 2 more above it.
    Item nameTitle = title(t("名称", "Name"));
    nameTitle.spacingAbove = 20;
    rows.push_back({nameTitle, nameValue});
    Item emailValue = text(profile.email);
    emailValue.selectable = true;
    rows.push_back({title(t("邮箱", "Email")), emailValue});
    std::optional<std::string> shownID;
    if (state.profileDetails) {
        // A friend code that cannot be formatted is treated like one not yet received. Letting the
        // exception through would cost the user the whole page, the sign-out button included, for
        // the sake of one row.
        try {
            shownID = ProfileWire::displayFriendCode(state.profileDetails->friendCode);
        } catch (...) {}
    }
    Item id = text(shownID.value_or(t("待获取", "Pending")), Style::monospacedCallout, "tessory.user.friend-code");
    id.selectable = true;
    Item copy = button(t(copiedID ? "已复制" : "复制", copiedID ? "Copied" : "Copy"), Action::copyPersonalID,
                       "tessory.user.copy-id", shownID.has_value());
    // The item starts as a text button and becomes an icon here. Its wording, "Copy" or "Copied",
    // lives on as the help text, while the label stays the same in both states.
    copy.kind = Kind::iconButton;
    copy.label = t("复制个人 ID", "Copy personal ID");
    copy.help = copy.text;
    copy.symbol = copiedID ? "check" : "copy";
    copy.trailing = true;
    rows.push_back({title(t("个人 ID", "Personal ID")), id, copy});
    const auto navigation = [&](std::string label, Action action, std::string symbol, std::string identifier) {
        Item item = button(std::move(label), action, std::move(identifier));
        item.kind = Kind::navigation;
        item.symbol = std::move(symbol);
        return item;
    };
    // One navigation card holding both rows.
    Item friends = navigation(t("好友", "Friends"), Action::openFriends, "person.2", "tessory.user.open-friends");
    // The gap is set on the first item of the row, as with the name title above and the sign-out
    // below.
    friends.spacingAbove = 20;
    rows.push_back({friends, navigation(t("好友账号共享", "Friend account sharing"), Action::openSharing,
                                        "person.crop.circle.badge.checkmark", "tessory.user.open-sharing")});
    Item signOut = button(t("退出当前设备", "Sign out of this device"), Action::logout, "tessory.user.logout", true, true);
    signOut.spacingAbove = 22;
    rows.push_back({signOut});
    return rows;
}

// The page in the profile's place, with `rows` as its content.
AccountPageContent profilePage(std::vector<AccountPageRow> rows) {
    // Sign-in and notice pages are built through here too, so this identifier does not show that a
    // profile is present. content() records the kind of body in page.main.
    AccountPageContent page;
    page.identifier = "tessory.user.profile";
    page.rows = std::move(rows);
    return page;
}

} // namespace

std::string_view toString(AccountPageAction action) noexcept {
    switch (action) {
    case Action::none: return "none";
    case Action::start: return "start";
    case Action::resend: return "resend";
    case Action::verify: return "verify";
    case Action::retryStart: return "retryStart";
    case Action::recoverVerification: return "recoverVerification";
    case Action::cancelLogin: return "cancelLogin";
    case Action::changeEmail: return "changeEmail";
    case Action::retryLocalLogout: return "retryLocalLogout";
    case Action::restore: return "restore";
    case Action::logout: return "logout";
    case Action::retryRevocations: return "retryRevocations";
    case Action::refresh: return "refresh";
    case Action::resetStorage: return "resetStorage";
    case Action::copyPersonalID: return "copyPersonalID";
    case Action::retrySetup: return "retrySetup";
    case Action::openFriends: return "openFriends";
    case Action::openSharing: return "openSharing";
    }
    // Reached only by a value that matches no case above. Without a default label, compilers can
    // warn when a new action is added but not named here.
    return "none";
}

namespace AccountPage {

// Some errors share a text: unauthorized reads like invalidSession, and randomUnavailable like
// unavailable. The text therefore cannot be used to tell errors apart. A value without a case gets
// the wording for unavailable at the end.
std::string message(AccountErrorCase error, bool english) {
    const Texts t{english};
    switch (error) {
    case AccountErrorCase::invalidEmail: return t("请输入有效邮箱。", "Enter a valid email address.");
    case AccountErrorCase::invalidDisplayName:
        return t("显示名须为 1–30 个字符，不能含控制字符。", "Use 1–30 characters without control characters.");
    case AccountErrorCase::invalidCode:
        return t("验证码不正确或已失效，请检查邮件中的 8 位验证码。",
                 "The code is incorrect or no longer valid. Check the 8-digit code in your email.");
    case AccountErrorCase::invalidIdentifier: return t("个人 ID 格式不正确。", "The personal ID format is invalid.");
    case AccountErrorCase::selfRequest:
        return t("不能对自己执行此操作。", "You cannot perform this action on yourself.");
    case AccountErrorCase::unauthorized:
    case AccountErrorCase::invalidSession:
        return t("登录已失效，请重新登录。", "Your session has expired. Sign in again.");
    case AccountErrorCase::notFound: return t("未找到该项目，或当前无权访问。", "This item is unavailable.");
    case AccountErrorCase::conflict:
        return t("状态已变化，请刷新后重试。", "The state changed. Refresh and try again.");
    case AccountErrorCase::rateLimited: return t("操作太频繁，请稍后重试。", "Too many attempts. Try again later.");
    case AccountErrorCase::unavailable:
    case AccountErrorCase::randomUnavailable:
        return t("账号服务暂不可用。本机功能不受影响。",
                 "The account service is unavailable. Local features remain available.");
    case AccountErrorCase::unknownCommit:
        return t("请求结果尚未确认，请核对原请求。",
                 "The request result is unconfirmed. Reconcile the original request.");
    case AccountErrorCase::storageUnavailable:
        return t("无法安全保存本机登录状态，请重试。", "Could not safely save the session. Try again.");
    case AccountErrorCase::busy: return t("正在处理，请稍候。", "An operation is in progress.");
    case AccountErrorCase::reauthenticationRequired:
        return t("原请求已确认，请重新获取验证码登录。",
                 "The original request was confirmed. Request a new code to sign in.");
    }
    return t("账号服务暂不可用。本机功能不受影响。",
             "The account service is unavailable. Local features remain available.");
}

AccountPageContent content(const UserAccountState& state, const AccountPageInputs& inputs) {
    const Texts t{inputs.english};
    auto page = profilePage({});
    const bool signedIn = state.phase == Phase::signedIn;
    // The signed-in phase alone does not reveal the profile: both input flags and
    // authenticatedIdentity() must agree. For example, a signed-in state with a profile but
    // sessionValidationRequired has no authenticated identity, so the branch below shows the
    // session check instead of the summary.
    const bool shown = inputs.profilePresentationAllowed && inputs.profilePresentationAuthenticated &&
        authenticatedIdentity(state).has_value();
    if (signedIn && state.profile() && !shown) {
        page.main = AccountPageContent::Main::checkSession;
        page.rows.push_back(
            {text(t("请重新核验登录状态。", "Check this device’s sign-in status again."), Style::secondary)});
        page.rows.push_back({button(t("重新核验会话", "Check session again"), Action::refresh)});
    } else if (signedIn && state.profile()) {
        page.main = AccountPageContent::Main::profileSummary;
        page.rows = profileSummary(state, inputs, t);
    } else {
        // A signed-in phase whose profile has not been read also lands here, since both branches
        // above need a profile.
        page.main = AccountPageContent::Main::signIn;
        page.rows = signInContent(state, inputs, t);
    }
    std::vector<AccountPageRow> feedback;
    // Compact login is tested first, so it gets its single feedback row even inside the workspace
    // card. A card that is not compact gets no feedback rows at all.
    if (inputs.compactLogin) {
        feedback = compactFeedback(state, t);
    } else if (!inputs.inWorkspaceCard) {
        feedback = fullFeedback(state, t);
    }
    for (auto& row : feedback) page.rows.push_back(std::move(row));
    return page;
}

// Offers a notice and no button, because trying again on this page would not give the build an
// address.
AccountPageContent unconfigured(bool english) {
    const Texts t{english};
    return profilePage({
        {text(t("Tessory 账户服务未配置", "The Tessory account service is not configured"), Style::headline,
              "tessory.user.unconfigured")},
        {text(t("这个版本没有账户服务的地址，无法登录。本机功能无需登录也可使用。",
                "This build names no account service, so signing in is not possible. Local "
                "features work without signing in."),
              Style::secondary)},
    });
}

AccountPageContent setupUnavailable(bool english) {
    // Chosen here, not through the string table, as the page's other texts.
    const Texts t{english};
    return profilePage({
        {text(t("暂时无法打开本机的安全账号存储。", "Could not open secure account storage on this device."),
              Style::secondary, "tessory.user.setup-unavailable")},
        {button(t("重试", "Retry"), Action::retrySetup, "tessory.user.retry-setup")},
    });
}

AccountPageContent alreadyRunning(bool english) {
    // Another Tessory holds this device's account storage: trying again here
    // cannot succeed while it runs, so nothing is offered but the notice.
    const Texts t{english};
    return profilePage({
        {text(t("Tessory 已在本机运行，请在已打开的 Tessory 中使用你的账号。",
                "Tessory is already running on this device. Use your account in the Tessory that is open."),
              Style::secondary, "tessory.user.already-running")},
    });
}

// Joins a sentence about the particular fault to advice that is the same for all of them. Unlike
// alreadyRunning(), it offers a retry, since the user can mend or remove the file while the page
// is open.
AccountPageContent damagedLock(bool english, LockFault fault) {
    const Texts t{english};
    std::string what;
    switch (fault) {
    case LockFault::otherOwner:
        what = t("账号存储的锁文件 main.lock 属于另一个用户。",
                 "The account storage's lock file main.lock belongs to another user.");
        break;
    case LockFault::notRegularFile:
        what = t("账号存储的锁文件 main.lock 不是普通文件。",
                 "The account storage's lock file main.lock is not a regular file.");
        break;
    case LockFault::extraLinks:
        what = t("账号存储的锁文件 main.lock 有多个硬链接。",
                 "The account storage's lock file main.lock has more than one hard link.");
        break;
    case LockFault::openToOthers:
        what = t("账号存储的锁文件 main.lock 对其他用户开放。",
                 "The account storage's lock file main.lock is open to other users.");
        break;
    // These two faults are worded alike, so the page does not tell them apart.
    case LockFault::replaced:
    case LockFault::heldElsewhere:
        what = t("账号存储的锁文件 main.lock 在使用中被替换。",
                 "The account storage's lock file main.lock was replaced while in use.");
        break;
    }
    // The English advice starts with a space because it is appended to a finished sentence; the
    // Chinese text needs none. If no case matched, `what` is still empty and the advice stands
    // alone.
    what += t("这不是另一个正在运行的 Tessory：修复或删除该文件后重试。",
              " This is not another running Tessory: mend or remove the file, then retry.");
    return profilePage({
        {text(what, Style::secondary, "tessory.user.damaged-lock")},
        {button(t("重试", "Retry"), Action::retrySetup, "tessory.user.retry-setup")},
    });
}

std::optional<std::string> codeToSend(const UserAccountState& state, std::string_view typed, platform::SwiftDate now) {
    const auto code = state.verificationCode(typed, now);
    if (!code) return std::nullopt;
    // The digits are copied inside the callback, so the view is not used after withValue()
    // returns. The caller receives an ordinary string of its own.
    return code->withValue([](std::string_view value) { return std::string(value); });
}

// The two empty-looking results differ. No value means the page is in no position to direct login
// focus: it is hidden, not key, on the friends page, or held up by a sign-out or session check.
// LoginField::none means it could, but the phase has no field to type in, as during verifying.
std::optional<LoginField> loginFocus(const UserAccountState& state, const LoginFocusFacts& facts) {
    if (!facts.visible || !facts.panelAllowsLoginFocus || facts.friendsPage || !facts.panelIsKey ||
        state.localLogoutUnconfirmed || state.sessionValidationRequired) {
        return std::nullopt;
    }
    if (state.phase == Phase::awaitingCode) return LoginField::code;
    if (state.phase == Phase::signedOut) return LoginField::email;
    return LoginField::none;
}

// These strings must stay equal to the identifiers that emailForm() and codeForm() give their
// fields, or a focus request would name a field that is not on the page.
std::string_view fieldIdentifier(LoginField field) noexcept {
    switch (field) {
    case LoginField::email: return "tessory.user.email";
    case LoginField::code: return "tessory.user.code";
    case LoginField::none: break;
    }
    return {};
}

// Written as the negation of "fully signed in", so a single doubt is enough for the compact login.
// It asks for more than authenticatedIdentity(): a signed-in user with a storage failure still has
// an identity there, yet gets the compact login here.
bool compactLoginForWorkspace(const UserAccountState& state) {
    return !(state.phase == Phase::signedIn && state.profile() && !state.profile()->userID.empty() &&
             !state.sessionValidationRequired && !state.localLogoutUnconfirmed && !state.storageFailure);
}

// Gives the user's id only when phase, session and local sign-out all agree. Callers should use
// this rather than the phase, which can still say signedIn while the session needs checking.
std::optional<std::string> authenticatedIdentity(const UserAccountState& state) {
    if (state.phase != Phase::signedIn || state.sessionValidationRequired || state.localLogoutUnconfirmed ||
        !state.profile()) {
        return std::nullopt;
    }
    return state.profile()->userID;
}

// `small` matters only to body, secondary and orange, which drop from 13 to 11. The other styles
// keep their size: a callout is 13 and a caption 11 either way.
double pointSize(AccountPageItem::Style style, bool small) noexcept {
    switch (style) {
    case Style::title: return 20;
    case Style::headline: return 15;
    case Style::caption:
    case Style::captionOrange:
    case Style::captionSecondary: return 11;
    case Style::callout:
    case Style::secondaryCallout:
    case Style::monospacedCallout: return 13;
    case Style::body:
    case Style::secondary:
    case Style::orange: return small ? 11 : 13;
    }
    return small ? 11 : 13;
}

// The fresh nonce cuts off actions captured earlier: authenticatedActionMayRun() refuses them even
// if the same user is bound again afterwards.
void clearIdentityDrafts(AccountPageDrafts& drafts) {
    drafts.nonce = platform::Uuid::random();
    drafts.identity.reset();
    drafts.authority.reset();
}

// Keeps the drafts tied to one user and one edit authority, and returns true only when they were
// cleared and bound anew. Say user A is signed in: a restore under way leaves the drafts alone if
// their authority is still owned, and coming back as A with the same authority changes nothing.
// Coming back as B clears them, binds them to B and returns true.
bool bindDrafts(AccountPageDrafts& drafts, const UserAccountState& state,
                const std::optional<ProfileEditAuthority>& current, bool ownsDraftAuthority) {
    std::optional<std::string> identity;
    if (state.phase == Phase::signedIn) {
        if (!state.sessionValidationRequired && !state.localLogoutUnconfirmed && state.profile())
            identity = state.profile()->userID;
    } else if (state.phase == Phase::restoring && drafts.authority && ownsDraftAuthority) {
        return false;
    }
    // Both parts must match; a new authority for the same user is enough to clear the drafts.
    if (identity == drafts.identity && current == drafts.authority) return false;
    // Clearing comes before the assignments, as it empties the very fields they fill.
    clearIdentityDrafts(drafts);
    drafts.identity = std::move(identity);
    drafts.authority = current;
    return true;
}

// Checks that the user an action was captured for is still the current one. Two missing identities
// do not count as a match, so nothing runs while signed out. The nonce covers what the identity
// cannot: after a change from A to B and back to A the ids are equal again, but the nonce is not.
bool authenticatedActionMayRun(const std::optional<std::string>& capturedIdentity, const platform::Uuid& capturedNonce,
                               const std::optional<std::string>& currentIdentity,
                               const platform::Uuid& currentNonce) noexcept {
    return capturedIdentity && currentIdentity == capturedIdentity && currentNonce == capturedNonce;
}

// Takes the start of the first and the last word, or the first two characters of a single word, in
// upper case. "Anna Maria Berg" gives "AB" and "anna" gives "AN". An empty or blank name gives an
// empty string, so the caller needs something else to show.
std::string initials(std::string_view name) {
    std::vector<std::string_view> words;
    std::size_t offset = 0;
    std::size_t wordStart = std::string_view::npos;
    while (offset < name.size()) {
        const auto decoded = platform::decodeCodePoint(name, offset);
        // A byte that cannot be decoded counts as one non-space byte, so the loop still moves
        // forward on malformed text and the byte stays part of its word.
        const std::size_t length = decoded ? decoded->length : 1;
        const bool space = decoded && platform::isWhitespaceOrNewline(decoded->value);
        if (space && wordStart != std::string_view::npos) {
            words.push_back(name.substr(wordStart, offset - wordStart));
            wordStart = std::string_view::npos;
        } else if (!space && wordStart == std::string_view::npos) {
            wordStart = offset;
        }
        offset += length;
    }
    // The loop closes a word only at the whitespace after it, so a name that ends in a letter
    // still has its last word open here.
    if (wordStart != std::string_view::npos) words.push_back(name.substr(wordStart));
    if (words.empty()) return {};
    std::string picked = words.size() == 1 ? std::string(platform::characterPrefix(words.front(), 2))
                                           : std::string(platform::characterPrefix(words.front(), 1)) +
            std::string(platform::characterPrefix(words.back(), 1));
    // Upper-casing can lengthen a text in Unicode, as when "ß" becomes "SS", so the result is cut
    // to two characters once more.
    return std::string(platform::characterPrefix(platform::uppercased(picked), 2));
}

} // namespace AccountPage

} // namespace tessory::useraccounts
