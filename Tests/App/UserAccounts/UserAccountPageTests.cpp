// The account page's decisions: which block each state shows with its texts
// in both languages, the code row's countdown and hints, the feedback rows,
// the error texts, the summary, the initials and the refresh owner.

#include "UserAccounts/page/AccountPageRefreshOwner.hpp"
#include "UserAccounts/page/UserAccountPage.hpp"

#include "TessoryPlatform/text/Text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace tessory::useraccounts {
namespace {

using Action = AccountPageAction;
using Phase = AccountPhase;
using Case = AccountErrorCase;

// The clock of these tests. It is handed to the page as inputs.now and the flow's times are
// offsets from it, so countdowns and expiry come out the same whenever the tests run.
const platform::SwiftDate kNow{800'000'000.0};

// A negative offset gives a moment already past, which the resend rows use. The rounding of a
// double at this size is far below the tenths of a second those rows depend on, so 41.2 still
// counts up to 42.
platform::SwiftDate after(double seconds) { return platform::SwiftDate{kNow.secondsSinceReferenceDate + seconds}; }

// Fills in just what a phase needs to be believable: an address and a flow for the three phases
// that hold a code, a profile for signedIn. The remaining phases, startUnconfirmed among them, get
// nothing but the phase, so a test that needs an address there must set it itself.
UserAccountState stateIn(Phase phase) {
    UserAccountState state;
    state.phase = phase;
    if (phase == Phase::awaitingCode || phase == Phase::verifying || phase == Phase::verificationUnconfirmed) {
        state.email = "ada@example.com";
        // The flow ends 600 seconds after kNow and allows a resend after 42. A test that sets the
        // clock to after(600) stands exactly on the end, which counts as expired.
        state.flow = EmailFlow{"1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b", after(600), after(42)};
    }
    if (phase == Phase::signedIn) {
        // Later tests lean on these values: the user ID is the identity that pageAuthority and the
        // drafts are expected to report, and the part of the address before the @ is the name
        // shown when the display name isn't used.
        state.setProfile(UserProfile{.userID = "6f1c8a32-4a8e-4c1b-9d55-0b6f4f3ae7a1",
                                     .publicID = "qv_0123456789abcdef0123456789abcdef",
                                     .displayName = "Ada Lovelace",
                                     .email = "ada@example.com",
                                     .revision = 1});
    }
    return state;
}

// Leaves the inputs it doesn't name at their defaults. Under those a signed-in state shows its
// profile summary, so a test that wants the summary withheld has to switch a presentation input
// off.
AccountPageInputs inputsFor(bool english, bool compact = false) {
    return {.english = english, .compactLogin = compact, .now = kNow};
}

// Flattens the page row by row, left to right, which gives the order the tests below compare. The
// pointers lead into the page passed in, so that page must outlive the result and its rows must
// not change meanwhile.
std::vector<const AccountPageItem*> itemsOf(const AccountPageContent& page) {
    std::vector<const AccountPageItem*> items;
    for (const auto& row : page.rows)
        for (const auto& item : row) items.push_back(&item);
    return items;
}

// Returns the first match in page order, or nullptr. The pointer has the page's lifetime: with a
// page built inside the call it may be used within that same expression, while a pointer kept for
// later needs the page in a variable.
const AccountPageItem* find(const AccountPageContent& page, std::string_view identifier) {
    for (const auto* item : itemsOf(page))
        if (item->identifier == identifier) return item;
    return nullptr;
}

// Counts buttons and icon buttons but leaves out navigation items, although those carry actions
// too. That is why the signed-in row below lists copyPersonalID and logout without openFriends and
// openSharing between them.
std::vector<Action> actionsOf(const AccountPageContent& page) {
    std::vector<Action> actions;
    for (const auto* item : itemsOf(page))
        if (item->kind == AccountPageItem::Kind::button || item->kind == AccountPageItem::Kind::iconButton)
            actions.push_back(item->action);
    return actions;
}

// Compares whole texts, not parts: "Resend" isn't found in an item that reads "Resend in 42s".
bool hasText(const AccountPageContent& page, std::string_view text) {
    for (const auto* item : itemsOf(page))
        if (item->text == text) return true;
    return false;
}

// The ranges reach wider than Chinese characters. 0x3000 to 0x9FFF also takes in CJK punctuation
// such as the full stop 。 and 0xFF00 to 0xFFEF the full-width forms such as the comma ，, so a
// stray Chinese mark in an English text is caught. The ellipsis and the en dash that English texts
// use, as in "1–30", lie below 0x3000 and pass.
bool containsHan(std::string_view text) {
    for (const char32_t point : platform::codePoints(text)) {
        if ((point >= 0x3000 && point <= 0x9FFF) || (point >= 0xFF00 && point <= 0xFFEF)) return true;
    }
    return false;
}

TEST(UserAccountPageTests, EachStateShowsItsBlockWithItsActionsInBothLanguages) {
    struct Row {
        const char* name;
        // A function rather than a state, so each language gets a freshly built one.
        std::function<UserAccountState()> state;
        std::vector<Action> actions; // buttons of the main content, in order (compact form, host cancels)
        std::string chinese;
        std::string english;
    };
    const std::vector<Row> rows{
        {"signed out", [] { return stateIn(Phase::signedOut); }, {Action::start}, "获取验证码", "Get code"},
        {"starting",
         [] { return stateIn(Phase::starting); },
         {Action::start, Action::cancelLogin},
         "获取验证码",
         "Get code"},
        {"awaiting the code",
         [] { return stateIn(Phase::awaitingCode); },
         {Action::verify, Action::resend, Action::changeEmail},
         "改邮箱",
         "Edit email"},
        {"checking the code",
         [] { return stateIn(Phase::verifying); },
         {Action::cancelLogin},
         "正在确认登录…",
         "Checking sign-in…"},
        {"start unconfirmed",
         [] { return stateIn(Phase::startUnconfirmed); },
         {Action::retryStart, Action::cancelLogin},
         "核对发送结果",
         "Check send result"},
        {"verification unconfirmed",
         [] { return stateIn(Phase::verificationUnconfirmed); },
         {Action::recoverVerification, Action::cancelLogin},
         "核对登录结果",
         "Check sign-in result"},
        {"cancelled verification",
         [] {
             auto state = stateIn(Phase::verificationUnconfirmed);
             // The flag keeps recoverVerification as the first action but changes its wording from
             // checking the result to finishing the cancellation.
             state.loginCleanupPending = true;
             return state;
         },
         {Action::recoverVerification},
         "完成取消",
         "Finish cancellation"},
        {"session to check again",
         [] {
             auto state = stateIn(Phase::signedOut);
             // The phase stays signedOut, yet the flag puts restoring and signing out where the
             // email form's start button would be. Flags like this one are looked at before the
             // phase.
             state.sessionValidationRequired = true;
             return state;
         },
         {Action::restore, Action::logout},
         "重新核验会话",
         "Check session again"},
        {"local sign-out unconfirmed",
         [] {
             auto state = stateIn(Phase::signedOut);
             // Like the flag above, this one outranks the phase: the page leads with the retry of
             // the local sign-out instead of offering a new sign-in.
             state.localLogoutUnconfirmed = true;
             return state;
         },
         {Action::retryLocalLogout},
         "重试本机退出",
         "Retry local sign out"},
        {"signed in",
         [] { return stateIn(Phase::signedIn); },
         {Action::copyPersonalID, Action::logout},
         "退出当前设备",
         "Sign out of this device"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const bool english : {false, true}) {
            auto inputs = inputsFor(english, true);
            inputs.hostCancelsSignIn = true;
            inputs.inWorkspaceCard = true;
            const auto page = AccountPage::content(row.state(), inputs);
            auto actions = actionsOf(page);
            // Compares the leading buttons only, because feedback buttons may follow those of the
            // main content. A page with four buttons against a row of three is cut to three; a
            // page with two keeps its two and fails. Without the min, resize would pad a short
            // list with default actions and blur the failure message.
            actions.resize(std::min(actions.size(), row.actions.size()));
            EXPECT_EQ(actions, row.actions);
            EXPECT_TRUE(hasText(page, english ? row.english : row.chinese));
        }
    }
}

// The two forms label the same controls differently: changing the address reads "Cancel" here and
// "Edit email" in the short form of the table above. The identifiers stay the same in both, which
// is what lets the test look a control up first and check its wording afterwards.
TEST(UserAccountPageTests, TheFullFormHasTheHeaderAndTheLongerLabels) {
    const auto page = AccountPage::content(stateIn(Phase::awaitingCode), inputsFor(true));
    EXPECT_TRUE(hasText(page, "Create an account / Sign in"));
    EXPECT_EQ(find(page, "tessory.user.verify")->text, "Confirm");
    EXPECT_EQ(find(page, "tessory.user.change-email")->text, "Cancel");
    const auto compact = AccountPage::content(stateIn(Phase::awaitingCode), inputsFor(false, true));
    EXPECT_FALSE(hasText(compact, "注册 / 登录"));
    EXPECT_EQ(find(compact, "tessory.user.verify")->text, "验证");
}

TEST(UserAccountPageTests, TheCodeRowCountsDownToTheResendAndExplainsARefusedCode) {
    struct Row {
        double resendIn;
        std::string chinese;
        std::string english;
        bool enabled;
    };
    // The seconds left are rounded up: 41.2 reads 42 and 0.4 reads 1, so a button that is still
    // disabled doesn't claim 0 seconds. At exactly 0 the wait is over and the button is enabled,
    // and a time already past, as with -3, is treated the same and shows no negative count.
    for (const Row& row :
         {Row{41.2, "42 秒后重发", "Resend in 42s", false}, Row{0.4, "1 秒后重发", "Resend in 1s", false},
          Row{0, "重新发送", "Resend", true}, Row{-3, "重新发送", "Resend", true}}) {
        SCOPED_TRACE(row.resendIn);
        auto state = stateIn(Phase::awaitingCode);
        // Overrides the 42 seconds that stateIn sets; the flow's end at 600 is untouched, so
        // expiry plays no part in these rows.
        state.flow->resendAfter = after(row.resendIn);
        for (const bool english : {false, true}) {
            const auto page = AccountPage::content(state, inputsFor(english));
            const auto* resend = find(page, "tessory.user.resend");
            EXPECT_EQ(resend->text, english ? row.english : row.chinese);
            EXPECT_EQ(resend->enabled, row.enabled);
        }
    }
    struct Code {
        std::string typed;
        bool valid;
    };
    // A code is valid when, once the blanks around it are dropped, exactly eight ASCII digits
    // remain. The blank inside "1234 5678" isn't dropped, seven and nine digits both fail, and
    // full-width digits are refused although they read as digits.
    for (const Code& code : {Code{" 12345678 ", true}, Code{"1234 5678", false}, Code{"1234567", false},
                             Code{"123456789", false}, Code{"１２３４５６７８", false}}) {
        SCOPED_TRACE(code.typed);
        auto inputs = inputsFor(true);
        inputs.codeField = code.typed;
        const auto page = AccountPage::content(stateIn(Phase::awaitingCode), inputs);
        EXPECT_EQ(find(page, "tessory.user.verify")->enabled, code.valid);
        // The button, the hint and codeToSend below are checked against the same flag, so they
        // must agree: a code the button accepts is one that gets sent, and a refused one comes
        // with its explanation.
        EXPECT_EQ(find(page, "tessory.user.code-format") != nullptr, !code.valid);
        // For a valid code the hint is absent and find returns nullptr, so its style may be read
        // only in the refused rows.
        if (!code.valid) {
            EXPECT_EQ(find(page, "tessory.user.code-format")->style, AccountPageItem::Style::captionSecondary);
        }
        EXPECT_EQ(AccountPage::codeToSend(stateIn(Phase::awaitingCode), code.typed, kNow).has_value(), code.valid);
    }
    // What is sent is the trimmed code, not the text as typed.
    EXPECT_EQ(AccountPage::codeToSend(stateIn(Phase::awaitingCode), " 12345678 ", kNow), "12345678");
    auto inputs = inputsFor(true);
    // A well-formed code, so that the expiry alone can be what disables the button.
    inputs.codeField = "12345678";
    // Exactly the flow's end, not a moment later: a code is already expired at that instant.
    inputs.now = after(600);
    const auto expired = AccountPage::content(stateIn(Phase::awaitingCode), inputs);
    EXPECT_FALSE(find(expired, "tessory.user.verify")->enabled);
    ASSERT_NE(find(expired, "tessory.user.code-expired"), nullptr);
    // The hints take the small caption's size: orange once expired, secondary for the format.
    EXPECT_EQ(find(expired, "tessory.user.code-expired")->style, AccountPageItem::Style::captionOrange);
    // The address the code went to says itself under the pointer, however it is cut.
    const AccountPageItem* address = nullptr;
    // The address is recognised by being the first selectable text, as the test doesn't look it up
    // by an identifier. A selectable text placed before it would be picked instead.
    for (const auto* item : itemsOf(expired))
        if (item->kind == AccountPageItem::Kind::text && item->selectable && address == nullptr) address = item;
    ASSERT_NE(address, nullptr);
    EXPECT_FALSE(address->text.empty());
    EXPECT_EQ(address->help, address->text);
    // An expired flow with eight digits shows the expiry hint alone; the format hint isn't used as
    // a general sign that the button is disabled.
    EXPECT_EQ(find(expired, "tessory.user.code-format"), nullptr);
}

TEST(UserAccountPageTests, TheSignInsButtonsMoveUnderThePointerOnlyInTheUserCard) {
    // Inside this test Case means this struct and hides the file's alias for the error cases. Two
    // later tests do the same.
    struct Case {
        Phase phase;
        bool cleanupPending;
        std::vector<std::string> moving; // every other button stays still
    };
    const auto unconfirmedCleanup = [] {
        auto state = stateIn(Phase::verificationUnconfirmed);
        state.loginCleanupPending = true;
        return state;
    };
    // In the two unconfirmed phases only the cancel button moves; the button that checks the
    // result stays still. Once a cancellation is pending there is no moving button at all, hence
    // the empty list in the last row.
    for (const Case& row : {Case{Phase::signedOut, false, {"tessory.user.start"}},
                            Case{Phase::starting, false, {"tessory.user.start", "tessory.user.cancel-login"}},
                            Case{Phase::awaitingCode, false,
                                 {"tessory.user.verify", "tessory.user.resend", "tessory.user.change-email"}},
                            Case{Phase::startUnconfirmed, false, {"tessory.user.cancel-login"}},
                            Case{Phase::verificationUnconfirmed, false, {"tessory.user.cancel-login"}},
                            Case{Phase::verificationUnconfirmed, true, {}}}) {
        SCOPED_TRACE(static_cast<int>(row.phase));
        const auto state = row.cleanupPending ? unconfirmedCleanup() : stateIn(row.phase);
        for (const bool inCard : {false, true}) {
            auto inputs = inputsFor(true, true);
            inputs.inWorkspaceCard = inCard;
            inputs.hostCancelsSignIn = true;
            inputs.emailField = "ada@example.com";
            const auto page = AccountPage::content(state, inputs);
            std::vector<std::string> moving;
            // Counted so that an empty list of moving buttons means something: without the check
            // below, a page that had lost all its buttons would pass the rows and the forms that
            // expect none to move.
            int buttons = 0;
            for (const auto* item : itemsOf(page)) {
                if (item->kind != AccountPageItem::Kind::button) continue;
                ++buttons;
                if (item->pointerFeedback) moving.push_back(item->identifier);
            }
            EXPECT_GT(buttons, 0);
            // Outside the card the expected list is empty whatever the row says. Inside it the
            // lists are compared in page order, so swapping two buttons fails as well.
            EXPECT_EQ(moving, inCard ? row.moving : std::vector<std::string>{}) << inCard;
        }
    }
}

TEST(UserAccountPageTests, TheFeedbackShowsFlagsAndErrorsInTheirOrder) {
    auto both = stateIn(Phase::signedOut);
    both.error = Case::conflict;
    both.operationError = Case::rateLimited;
    // With both errors set the full form shows both texts. The short form has room for one and
    // gives it to operationError, so the conflict text is gone from it.
    const auto full = AccountPage::content(both, inputsFor(true));
    EXPECT_TRUE(hasText(full, "The state changed. Refresh and try again."));
    EXPECT_TRUE(hasText(full, "Too many attempts. Try again later."));
    const auto compact = AccountPage::content(both, inputsFor(true, true));
    EXPECT_FALSE(hasText(compact, "The state changed. Refresh and try again."));
    EXPECT_EQ(find(compact, "tessory.user.error")->text, "Too many attempts. Try again later.");

    // A pending revocation is told differently by the two forms. The short one drops the busy
    // error and ends with the button that retries the revocation; the full one keeps the error's
    // text beside the notice that the server hasn't confirmed the sign-out.
    auto revoking = stateIn(Phase::signedOut);
    revoking.revocationPending = true;
    revoking.error = Case::busy;
    const auto compactRevoking = AccountPage::content(revoking, inputsFor(false, true));
    EXPECT_EQ(find(compactRevoking, "tessory.user.error"), nullptr);
    // The last button is looked at because the feedback comes after the main content, whose own
    // start button stands first.
    EXPECT_EQ(actionsOf(compactRevoking).back(), Action::retryRevocations);
    const auto fullRevoking = AccountPage::content(revoking, inputsFor(false));
    EXPECT_TRUE(hasText(fullRevoking, "已退出本机，服务器退出尚未确认。"));
    EXPECT_TRUE(hasText(fullRevoking, "正在处理，请稍候。"));

    auto storage = stateIn(Phase::signedOut);
    storage.storageFailure = true;
    EXPECT_NE(find(AccountPage::content(storage, inputsFor(true, true)), "tessory.user.reset-storage"), nullptr);
    // A session that still has to be checked takes the storage reset away again, even though the
    // storage failure itself is still set.
    storage.sessionValidationRequired = true;
    EXPECT_EQ(find(AccountPage::content(storage, inputsFor(true, true)), "tessory.user.reset-storage"), nullptr);

    // In the user card the full form has no item under the error's identifier, even with both
    // errors set. The short form in the same card does show it, as the next test checks.
    auto inCard = inputsFor(true);
    inCard.inWorkspaceCard = true;
    EXPECT_EQ(find(AccountPage::content(both, inCard), "tessory.user.error"), nullptr);
}

TEST(UserAccountPageTests, TheFeedbackEdgeCasesInBothForms) {
    // Copies the texts out, so the result stays valid after a page built inside the call is gone.
    // The positions of the strings follow the page's order, which the comparison further down
    // needs.
    const auto texts = [](const AccountPageContent& page) {
        std::vector<std::string> all;
        for (const auto* item : itemsOf(page)) all.push_back(item->text);
        return all;
    };
    const auto count = [&](const AccountPageContent& page, const std::string& text) {
        const auto all = texts(page);
        return std::count(all.begin(), all.end(), text);
    };
    const std::string busy = "An operation is in progress.";
    // Both error slots hold the same case. Their text must appear once, not twice, in either form.
    auto twiceBusy = stateIn(Phase::signedOut);
    twiceBusy.error = Case::busy;
    twiceBusy.operationError = Case::busy;
    EXPECT_EQ(count(AccountPage::content(twiceBusy, inputsFor(true)), busy), 1) << "full form";
    EXPECT_EQ(count(AccountPage::content(twiceBusy, inputsFor(true, true)), busy), 1) << "short form";

    // Both texts, the error first.
    auto both = stateIn(Phase::signedOut);
    both.error = Case::conflict;
    both.operationError = Case::rateLimited;
    const auto all = texts(AccountPage::content(both, inputsFor(true)));
    const auto conflict = std::find(all.begin(), all.end(), "The state changed. Refresh and try again.");
    const auto rateLimited = std::find(all.begin(), all.end(), "Too many attempts. Try again later.");
    // Both texts must have been found before their positions are compared: an iterator at the end
    // would still yield a number, and the order check could pass for a text that isn't there.
    ASSERT_NE(conflict, all.end());
    ASSERT_NE(rateLimited, all.end());
    EXPECT_LT(conflict - all.begin(), rateLimited - all.begin());

    // Signed in without errors or flags: neither form adds anything to the summary.
    const auto clean = stateIn(Phase::signedIn);
    auto inCard = inputsFor(true);
    inCard.inWorkspaceCard = true;
    // The full form in the card serves as the yardstick, and whole rows are compared rather than
    // chosen texts, so any extra row or item in the other two forms fails.
    const auto summaryOnly = AccountPage::content(clean, inCard).rows;
    EXPECT_EQ(AccountPage::content(clean, inputsFor(true)).rows, summaryOnly);
    EXPECT_EQ(AccountPage::content(clean, inputsFor(true, true)).rows, summaryOnly);

    // The short form wins in the user card: its error shows there.
    auto shortInCard = inputsFor(true, true);
    shortInCard.inWorkspaceCard = true;
    auto refused = stateIn(Phase::signedOut);
    refused.error = Case::invalidEmail;
    EXPECT_EQ(find(AccountPage::content(refused, shortInCard), "tessory.user.error")->text, "Enter a valid email address.");

    // Two cases read as another's.
    for (const bool english : {true, false}) {
        EXPECT_EQ(AccountPage::message(Case::invalidSession, english), AccountPage::message(Case::unauthorized, english));
        EXPECT_EQ(AccountPage::message(Case::randomUnavailable, english), AccountPage::message(Case::unavailable, english));
    }
}

// The short form keeps each line to the card's height: the address on one
// line (the feedback's copy cut in its middle, so both ends stay), the error
// and the first-verification note on at most two; the full form limits none.
TEST(UserAccountPageTests, TheShortFormLimitsItsLinesAndTheFullFormDoesNot) {
    // Collects the limits of every item with this text, not just the first, because the short code
    // page shows the address twice. In page order the code form's own copy comes first and the
    // feedback's, cut in its middle, second.
    const auto linesOf = [](const AccountPageContent& page, std::string_view text) {
        std::vector<std::pair<int, bool>> limits;
        for (const auto* item : itemsOf(page))
            if (item->text == text) limits.emplace_back(item->lineLimit, item->truncatesMiddle);
        return limits;
    };
    using Limits = std::vector<std::pair<int, bool>>;
    const auto code = stateIn(Phase::awaitingCode);
    EXPECT_EQ(linesOf(AccountPage::content(code, inputsFor(true, true)), "ada@example.com"),
              (Limits{{1, false}, {1, true}}));
    const auto full = linesOf(AccountPage::content(code, inputsFor(true)), "ada@example.com");
    // Without this check the loop below would pass on a page that doesn't show the address at all.
    ASSERT_FALSE(full.empty());
    for (const auto& [limit, middle] : full) {
        // A line limit of 0 stands for no limit.
        EXPECT_EQ(limit, 0);
        EXPECT_FALSE(middle);
    }
    auto failed = stateIn(Phase::signedOut);
    failed.operationError = Case::rateLimited;
    EXPECT_EQ(find(AccountPage::content(failed, inputsFor(true, true)), "tessory.user.error")->lineLimit, 2);
    EXPECT_EQ(linesOf(AccountPage::content(stateIn(Phase::signedOut), inputsFor(true, true)),
                      "Your first verification creates an account."),
              (Limits{{2, false}}));
}

// The short form's cut texts (the error and the address) carry their whole
// text as their help; the full form, which cuts nothing, has no help but the
// code form's address, whose help is the address in either form.
TEST(UserAccountPageTests, TheShortFormsCutTextsCarryTheirHelp) {
    // Keeps one entry for each item with the text, so the number of entries is checked along with
    // their help: two in the short form, where the feedback repeats the address, and one in the
    // full form.
    const auto helpsOf = [](const AccountPageContent& page, std::string_view text) {
        std::vector<std::string> helps;
        for (const auto* item : itemsOf(page))
            if (item->text == text) helps.push_back(item->help);
        return helps;
    };
    using Helps = std::vector<std::string>;
    const auto code = stateIn(Phase::awaitingCode);
    EXPECT_EQ(helpsOf(AccountPage::content(code, inputsFor(true, true)), "ada@example.com"),
              (Helps{"ada@example.com", "ada@example.com"}));
    EXPECT_EQ(helpsOf(AccountPage::content(code, inputsFor(true)), "ada@example.com"), (Helps{"ada@example.com"}));
    auto failed = stateIn(Phase::signedOut);
    failed.operationError = Case::rateLimited;
    // Held in a variable because the pointer that find returns is used in the statements after it.
    const auto shortPage = AccountPage::content(failed, inputsFor(true, true));
    const auto* error = find(shortPage, "tessory.user.error");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->help, error->text);
    const auto fullPage = AccountPage::content(failed, inputsFor(true));
    // The full form isn't required to give its error this identifier, so the help is checked only
    // if such an item exists.
    if (const auto* fullError = find(fullPage, "tessory.user.error")) {
        EXPECT_EQ(fullError->help, "");
    }
}

TEST(UserAccountPageTests, EveryErrorHasItsTextInBothLanguages) {
    EXPECT_EQ(AccountPage::message(Case::invalidSession, true), AccountPage::message(Case::unauthorized, true));
    EXPECT_EQ(AccountPage::message(Case::randomUnavailable, false), AccountPage::message(Case::unavailable, false));
    EXPECT_EQ(AccountPage::message(Case::invalidDisplayName, true), "Use 1–30 characters without control characters.");
    EXPECT_EQ(AccountPage::message(Case::invalidCode, false), "验证码不正确或已失效，请检查邮件中的 8 位验证码。");
    // Walks the raw-value table instead of a list written here, so an error case added to that
    // table is covered at once. An empty Chinese text would fail too, as it holds no character in
    // the ranges.
    for (const auto& [errorCase, name] : platform::RawValueTable<Case>::entries) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(containsHan(AccountPage::message(errorCase, false)));
        EXPECT_FALSE(containsHan(AccountPage::message(errorCase, true)));
    }
}

TEST(UserAccountPageTests, EnglishShowsNoChineseInAnyState) {
    std::vector<UserAccountState> states;
    // The phases are listed by hand, so a new one has to be added here to be covered. Eight phases
    // with sixteen flag combinations give 128 states, each shown in both forms.
    for (const Phase phase : {Phase::signedOut, Phase::starting, Phase::awaitingCode, Phase::startUnconfirmed,
                              Phase::verifying, Phase::verificationUnconfirmed, Phase::restoring, Phase::signedIn}) {
        // Each of the four low bits switches one condition, so counting from 0 to 15 gives every
        // combination. For example 5, binary 0101, means a pending revocation together with a
        // pending cleanup, without a storage failure or an error.
        for (int flags = 0; flags < 16; ++flags) {
            auto state = stateIn(phase);
            // A masked bit keeps its place value, such as 2 or 4; the conversion to bool turns
            // whatever isn't zero into true.
            state.revocationPending = flags & 1;
            state.storageFailure = flags & 2;
            state.loginCleanupPending = flags & 4;
            state.error = flags & 8 ? std::optional(Case::unknownCommit) : std::nullopt;
            states.push_back(state);
        }
    }
    for (const auto& state : states) {
        for (const bool compact : {false, true}) {
            const auto page = AccountPage::content(state, inputsFor(true, compact));
            for (const auto* item : itemsOf(page)) {
                EXPECT_FALSE(containsHan(item->text)) << item->text;
            }
        }
    }
    // The page for an unconfigured account has no state to vary, so it is checked once, outside
    // the table.
    for (const auto& row : AccountPage::unconfigured(true).rows)
        for (const auto& item : row) EXPECT_FALSE(containsHan(item.text)) << item.text;
}

TEST(UserAccountPageTests, EveryFormOfThePageStandsInTheProfilesPlace) {
    const struct {
        const char* name;
        AccountPageContent page;
    } cases[] = {
        {"signed out", AccountPage::content(stateIn(Phase::signedOut), inputsFor(true))},
        {"signed in", AccountPage::content(stateIn(Phase::signedIn), inputsFor(false))},
        {"unconfigured", AccountPage::unconfigured(true)},
        {"setup unavailable", AccountPage::setupUnavailable(false)},
    };
    // The identifier belongs to the page, not to one of its items. Because it is the same for each
    // form here, a lookup by it keeps working while the content changes underneath.
    for (const auto& entry : cases) EXPECT_EQ(entry.page.identifier, "tessory.user.profile") << entry.name;
}

TEST(UserAccountPageTests, TheSummaryShowsTheOwnNameAndThePersonalIDOnceLoaded) {
    auto state = stateIn(Phase::signedIn);
    state.modifyProfile([](UserProfile& profile) { profile.displayName = "Tessory user"; });
    auto page = AccountPage::content(state, inputsFor(true));
    EXPECT_EQ(page.main, AccountPageContent::Main::profileSummary);
    EXPECT_EQ(find(page, "tessory.user.profile-name")->text, "ada");
    // The personal ID comes with the profile details, which aren't loaded yet. Until then a
    // placeholder stands in its row and there is nothing to copy.
    EXPECT_EQ(find(page, "tessory.user.friend-code")->text, "Pending");
    EXPECT_FALSE(find(page, "tessory.user.copy-id")->enabled);
    state.profileDetails = UserProfileDetails{};
    // The details carry a profile of their own, copied here from the state so that the two
    // describe the same user.
    state.profileDetails->profile = *state.profile();
    state.profileDetails->friendCode = "QV-ABCD-2345";
    page = AccountPage::content(state, inputsFor(true));
    // The shown ID leaves out the prefix and the dashes: "QV-ABCD-2345" becomes "ABCD2345". The
    // state keeps the full form, and that form is also what the copied check compares with in the
    // next test.
    EXPECT_EQ(find(page, "tessory.user.friend-code")->text, "ABCD2345");
    EXPECT_TRUE(find(page, "tessory.user.copy-id")->enabled);

    // The loaded profile and details are still there, but the flag alone is enough to replace the
    // summary by the session check.
    state.sessionValidationRequired = true;
    EXPECT_EQ(AccountPage::content(state, inputsFor(true)).main, AccountPageContent::Main::checkSession);
    auto hidden = inputsFor(true);
    // The host can withhold the profile through the inputs as well, with a state that has no flag
    // set.
    hidden.profilePresentationAllowed = false;
    EXPECT_EQ(AccountPage::content(stateIn(Phase::signedIn), hidden).main, AccountPageContent::Main::checkSession);
}

TEST(UserAccountPageTests, TheSummaryNavigatesLabelsItsAvatarAndShowsTheCopiedCheck) {
    auto state = stateIn(Phase::signedIn);
    state.profileDetails = UserProfileDetails{};
    state.profileDetails->profile = *state.profile();
    state.profileDetails->friendCode = "QV-ABCD-2345";
    for (const bool english : {true, false}) {
        const auto page = AccountPage::content(state, inputsFor(english));
        EXPECT_EQ(find(page, "tessory.user.avatar")->label, english ? "Default avatar" : "默认头像");
        const auto* friends = find(page, "tessory.user.open-friends");
        const auto* sharing = find(page, "tessory.user.open-sharing");
        ASSERT_NE(friends, nullptr);
        ASSERT_NE(sharing, nullptr);
        EXPECT_EQ(friends->kind, AccountPageItem::Kind::navigation);
        EXPECT_EQ(friends->text, english ? "Friends" : "好友");
        EXPECT_EQ(friends->action, AccountPageAction::openFriends);
        EXPECT_EQ(sharing->text, english ? "Friend account sharing" : "好友账号共享");
        EXPECT_EQ(sharing->action, AccountPageAction::openSharing);
        EXPECT_EQ(find(page, "tessory.user.copy-id")->text, english ? "Copy" : "复制");
        // The text is the short word for the eye, while the label says what is copied, as an icon
        // alone wouldn't tell.
        EXPECT_EQ(find(page, "tessory.user.copy-id")->label, english ? "Copy personal ID" : "复制个人 ID");
        // The product's copy icon with its help, not a text button.
        EXPECT_EQ(find(page, "tessory.user.copy-id")->kind, AccountPageItem::Kind::iconButton);
        EXPECT_EQ(find(page, "tessory.user.copy-id")->help, english ? "Copy" : "复制");
    }
    auto copied = inputsFor(false);
    // The page remembers which code was copied, not just that something was. The check shows while
    // this value equals the current friend code, compared in its full form with prefix and dashes.
    copied.copiedFriendCode = "QV-ABCD-2345";
    EXPECT_EQ(find(AccountPage::content(state, copied), "tessory.user.copy-id")->text, "已复制");
    EXPECT_EQ(find(AccountPage::content(state, copied), "tessory.user.copy-id")->symbol, "check");
    // Another friend code brings the copy button back.
    state.profileDetails->friendCode = "QV-WXYZ-2345";
    EXPECT_EQ(find(AccountPage::content(state, copied), "tessory.user.copy-id")->text, "复制");
    // The hero holds the avatar, the name and the address side by side.
    const auto page = AccountPage::content(state, inputsFor(true));
    ASSERT_FALSE(page.rows.empty());
    // An ASSERT, since the lines below index the three items directly.
    ASSERT_EQ(page.rows.front().size(), 3u);
    EXPECT_EQ(page.rows.front()[0].kind, AccountPageItem::Kind::avatar);
    // The hero's identifier names the whole line, not one of its texts.
    EXPECT_EQ(page.rows.front()[0].rowIdentifier, "tessory.user.profile-hero");
    EXPECT_EQ(find(page, "tessory.user.profile-hero"), nullptr);
    EXPECT_EQ(page.rows.front()[2].text, state.profile()->email);
    // The name in the title face, the address under it in the callout size, secondary.
    EXPECT_EQ(page.rows.front()[1].style, AccountPageItem::Style::title);
    EXPECT_EQ(page.rows.front()[2].style, AccountPageItem::Style::secondaryCallout);
    EXPECT_TRUE(page.rows.front()[2].selectable);
    // The personal ID in the monospaced callout face, its copy at the row's end.
    EXPECT_EQ(find(page, "tessory.user.friend-code")->style, AccountPageItem::Style::monospacedCallout);
    EXPECT_TRUE(find(page, "tessory.user.copy-id")->trailing);
    EXPECT_FALSE(find(page, "tessory.user.friend-code")->trailing);
    // The hero, the details card, the navigation card and the sign-out stand 20
    // apart in a stack of their own, the sign-out 2 further down; the details
    // card's rows keep the page's spacing.
    ASSERT_GE(page.rows.size(), 6u);
    std::vector<double> spacings;
    for (std::size_t row = 0; row < 6; ++row) spacings.push_back(page.rows[row].front().spacingAbove);
    // A row's spacing is read from its first item, and -1 leaves the page's own spacing in place.
    // Read in order: the hero, the details card 20 below it, two more rows of that card, the
    // navigation card at 20, and the sign-out at 22, which is the 20 plus the extra 2.
    EXPECT_EQ(spacings, (std::vector<double>{-1, 20, -1, -1, 20, 22}));
    EXPECT_EQ(page.rows[4].front().identifier, "tessory.user.open-friends");
    EXPECT_EQ(page.rows[5].front().identifier, "tessory.user.logout");
}

TEST(UserAccountPageTests, AProfileTheControllerDoesNotVouchForAsksForASessionCheck) {
    auto inputs = inputsFor(true);
    // The phase is signedIn and the profile is present; only the controller's confirmation is
    // missing. The page must then ask for a check and not show the name, so a profile can't appear
    // on the strength of the state alone.
    inputs.profilePresentationAuthenticated = false;
    const auto page = AccountPage::content(stateIn(Phase::signedIn), inputs);
    EXPECT_EQ(page.main, AccountPageContent::Main::checkSession);
    EXPECT_EQ(find(page, "tessory.user.profile-name"), nullptr);
    bool offersCheck = false;
    for (const auto& row : page.rows)
        for (const auto& item : row) offersCheck |= item.text == "Check session again";
    EXPECT_TRUE(offersCheck);
}

// Each text at its own font's size, in the full page and in the user card's
// short form alike: the header's title at the headline's, its line and the
// code form's address at the callout's, the hints and the short feedback at
// the small caption's; a state's own text at the page's: the body's, the
// caption's in the short form and the card.
TEST(UserAccountPageTests, EachTextTakesItsFontsSizeInEveryForm) {
    // Looks the text up and sizes its style as the page would, with the small sizes used for the
    // short form and the card alike. A text that isn't on the page gives 0, which no row expects,
    // so a missing text fails too.
    const auto sizeOf = [](const AccountPageContent& page, std::string_view text, const AccountPageInputs& inputs) {
        for (const auto* item : itemsOf(page))
            if (item->text == text)
                return AccountPage::pointSize(item->style, inputs.compactLogin || inputs.inWorkspaceCard);
        return 0.0;
    };
    auto awaiting = stateIn(Phase::awaitingCode);
    auto refused = stateIn(Phase::signedOut);
    refused.error = Case::rateLimited;
    auto checkSession = stateIn(Phase::signedOut);
    checkSession.sessionValidationRequired = true;
    auto wrongCode = inputsFor(true);
    // Two digits are enough to bring up the format hint that some of the rows look for; an
    // eight-digit code would hide it.
    wrongCode.codeField = "12";
    auto cardForm = inputsFor(true, true);
    cardForm.inWorkspaceCard = true;
    cardForm.codeField = "12";
    // Reading the sizes in pairs shows what shrinks. The session check goes from 13 to 11 in the
    // card because its style follows the page's size, whereas the address stays at 13 and the hint
    // at 11 because their styles have a size of their own.
    const struct Row {
        const char* what;
        UserAccountState state;
        AccountPageInputs inputs;
        const char* text;
        double size;
    } rows[] = {
        {"header title", stateIn(Phase::signedOut), inputsFor(true), "Create an account / Sign in", 15},
        {"header line", stateIn(Phase::signedOut), inputsFor(true),
         "Your first email verification creates a Tessory account. Local features work without signing in.", 13},
        {"address", awaiting, wrongCode, "ada@example.com", 13},
        {"address in the card", awaiting, cardForm, "ada@example.com", 13},
        {"format hint", awaiting, wrongCode, "Enter the 8 digits from your email.", 11},
        {"format hint in the card", awaiting, cardForm, "Enter the 8 digits from your email.", 11},
        {"session check", checkSession, inputsFor(true), "Check this device's session again. Local features remain available.", 13},
        {"session check in the card", checkSession, cardForm,
         "Check this device's session again. Local features remain available.", 11},
        {"full feedback error", refused, inputsFor(true), "Too many attempts. Try again later.", 13},
        {"short feedback error", refused, inputsFor(true, true), "Too many attempts. Try again later.", 11},
        {"short feedback note", stateIn(Phase::signedOut), inputsFor(true, true),
         "Your first verification creates an account.", 11},
    };
    for (const auto& row : rows)
        EXPECT_EQ(sizeOf(AccountPage::content(row.state, row.inputs), row.text, row.inputs), row.size) << row.what;
    auto expired = stateIn(Phase::awaitingCode);
    // Moves the flow's end back to the present instead of moving the clock. Being equal to now is
    // enough to count as expired.
    expired.flow->expiresAt = kNow;
    EXPECT_EQ(sizeOf(AccountPage::content(expired, cardForm), "This code has expired. Request another code.", cardForm),
              11);
    // Never under 9 points, whatever the style.
    for (const auto style : {AccountPageItem::Style::body, AccountPageItem::Style::headline, AccountPageItem::Style::title,
                             AccountPageItem::Style::callout, AccountPageItem::Style::caption,
                             AccountPageItem::Style::secondary, AccountPageItem::Style::orange,
                             AccountPageItem::Style::monospacedCallout, AccountPageItem::Style::captionOrange,
                             AccountPageItem::Style::captionSecondary, AccountPageItem::Style::secondaryCallout})
        for (const bool small : {false, true}) EXPECT_GE(AccountPage::pointSize(style, small), 9);
}

// The drafts belong to one identity under one authority: a sign-in, a
// sign-out, another account or a new authority clears them (a new nonce);
// the same pair keeps them, as a session restore under the authority the
// controller still owns does.
TEST(UserAccountPageTests, TheDraftsFollowTheSignedInIdentityAndItsAuthority) {
    const ProfileEditAuthority first{"6f1c8a32-4a8e-4c1b-9d55-0b6f4f3ae7a1", platform::Uuid::random(), 1};
    // Copied from the first authority so that the random Uuid stays equal and the generation is
    // all that differs. Two authorities built separately would differ in the Uuid as well and
    // prove less.
    ProfileEditAuthority renewed = first;
    renewed.generation = 2;
    const auto ada = stateIn(Phase::signedIn);
    // Another signed-in account: the same phase and the same flags as ada, with only the profile
    // exchanged.
    auto grace = ada;
    UserProfile graceProfile;
    graceProfile.userID = "0c3f3a52-7a1d-4e0b-8f0e-6a1b2c3d4e5f";
    graceProfile.email = "grace@example.com";
    grace.setProfile(graceProfile);
    auto unchecked = ada;
    unchecked.sessionValidationRequired = true;
    auto unconfirmedLogout = ada;
    unconfirmedLogout.localLogoutUnconfirmed = true;
    const std::string adaID = ada.profile()->userID;
    // The first two values are what the drafts are bound to beforehand. The state, current and
    // owns describe the moment of binding, owns being whether the controller still holds the
    // drafts' authority. The last two are the outcome. The restoring rows show what owns decides:
    // the state has no profile to compare with, so the drafts are kept under an owned authority
    // and cleared otherwise.
    const struct Row {
        const char* what;
        std::optional<std::string> identity;
        std::optional<ProfileEditAuthority> authority;
        UserAccountState state;
        std::optional<ProfileEditAuthority> current;
        bool owns;
        bool cleared;
        std::optional<std::string> identityAfter;
    } rows[] = {
        {"signing in", std::nullopt, std::nullopt, ada, first, false, true, adaID},
        {"the same pair", adaID, first, ada, first, true, false, adaID},
        {"a new authority", adaID, first, ada, renewed, false, true, adaID},
        {"another account", adaID, first, grace, first, false, true, grace.profile()->userID},
        {"signed out", adaID, first, stateIn(Phase::signedOut), std::nullopt, false, true, std::nullopt},
        {"still signed out", std::nullopt, std::nullopt, stateIn(Phase::signedOut), std::nullopt, false, false,
         std::nullopt},
        {"a session to check", adaID, first, unchecked, first, true, true, std::nullopt},
        {"a local sign-out unconfirmed", adaID, first, unconfirmedLogout, first, true, true, std::nullopt},
        {"restoring under the owned authority", adaID, first, stateIn(Phase::restoring), std::nullopt, true, false,
         adaID},
        {"restoring after the authority went", adaID, first, stateIn(Phase::restoring), std::nullopt, false, true,
         std::nullopt},
        {"restoring without drafts", std::nullopt, std::nullopt, stateIn(Phase::restoring), std::nullopt, false, false,
         std::nullopt},
    };
    for (const auto& row : rows) {
        AccountPageDrafts drafts{row.identity, row.authority};
        // Saved first, because bindDrafts changes the drafts in place.
        const auto nonce = drafts.nonce;
        EXPECT_EQ(AccountPage::bindDrafts(drafts, row.state, row.current, row.owns), row.cleared) << row.what;
        // The nonce changes exactly when the drafts are cleared. An action that remembered the old
        // nonce can tell from this that its drafts are gone, which is what the guarded action in
        // the next test relies on.
        EXPECT_EQ(drafts.nonce != nonce, row.cleared) << row.what;
        // A session to check or an unconfirmed sign-out leaves no identity behind, although the
        // state still holds ada's profile and owns is true in those rows.
        EXPECT_EQ(drafts.identity, row.identityAfter) << row.what;
        // The authority is compared after a clear only. In the restoring row that keeps its drafts
        // there is no current authority, so comparing with it would say nothing about what was
        // kept.
        if (row.cleared) {
            EXPECT_EQ(drafts.authority, row.current) << row.what;
        }
    }
    // Clearing directly needs no state: both halves of the binding go and a new nonce is issued,
    // just as in a clear made by bindDrafts.
    AccountPageDrafts gone{adaID, first};
    const auto before = gone.nonce;
    AccountPage::clearIdentityDrafts(gone);
    EXPECT_NE(gone.nonce, before);
    EXPECT_FALSE(gone.identity);
    EXPECT_FALSE(gone.authority);
}

// The signed-in summary's sign-out (a guarded action) runs only for the
// identity signed in at the click, with the drafts of the click.
TEST(UserAccountPageTests, AGuardedActionRunsOnlyForTheSameIdentityWithTheSameDrafts) {
    const auto nonce = platform::Uuid::random();
    const auto other = platform::Uuid::random();
    const std::optional<std::string> ada = "6f1c8a32-4a8e-4c1b-9d55-0b6f4f3ae7a1";
    const std::optional<std::string> grace = "0c3f3a52-7a1d-4e0b-8f0e-6a1b2c3d4e5f";
    // An empty identity. Two empty optionals compare equal, so "nobody" at both moments would pass
    // a plain comparison; the row for it makes sure that such an action is still refused.
    const std::optional<std::string> nobody;
    const struct Row {
        const char* what;
        std::optional<std::string> captured;
        std::optional<std::string> now;
        platform::Uuid nonceNow;
        bool runs;
    } rows[] = {
        {"unchanged", ada, ada, nonce, true},
        {"signed out since", ada, nobody, nonce, false},
        {"another account since", ada, grace, nonce, false},
        {"the drafts reset since", ada, ada, other, false},
        {"nobody signed in at the click", nobody, nobody, nonce, false},
        {"nobody at the click, someone now", nobody, ada, nonce, false},
    };
    // The captured nonce is the same in each row and only the present one varies. The row with
    // reset drafts has the right account but a new nonce, as after signing out and in again
    // between the click and the action.
    for (const auto& row : rows)
        EXPECT_EQ(AccountPage::authenticatedActionMayRun(row.captured, nonce, row.now, row.nonceNow), row.runs)
            << row.what;
}

TEST(UserAccountPageTests, InitialsTakeTheFirstAndLastWordOrTheFirstTwoCharacters) {
    struct Row {
        std::string name;
        std::string initials;
    };
    // Several words give the first character of the first and of the last, skipping those between:
    // "alpha beta gamma" is AG. A single word gives its first two characters, and blanks alone
    // give nothing. Upper-casing comes before the cut: "x ßy" gives X and SS, together XSS, cut to
    // XS. The last row is parted by an em space, which separates words like an ordinary one.
    for (const Row& row : {Row{"alpha beta", "AB"}, Row{"alpha", "AL"}, Row{"alpha beta gamma", "AG"}, Row{"   ", ""},
                           Row{"", ""}, Row{"ß", "SS"}, Row{"王小明", "王小"},
                           // Upper-casing lengthens ß; the result is cut to two afterwards.
                           Row{"ßx", "SS"}, Row{"x ßy", "XS"},
                           // Whole user-perceived characters: a family emoji and a letter with its mark.
                           Row{"\U0001F468\u200D\U0001F469\u200D\U0001F467 ada", "\U0001F468\u200D\U0001F469\u200D\U0001F467A"},
                           Row{"e\u0301va", "E\u0301V"}, Row{"ada\u2003lovelace", "AL"}}) {
        EXPECT_EQ(AccountPage::initials(row.name), row.initials) << row.name;
    }
}

TEST(UserAccountPageTests, TheRefreshOwnerRunsOneReloadAtATimeAndDropsSupersededOnes) {
    AccountPageRefreshOwner owner;
    std::vector<platform::Uuid> started;
    // The launcher only records the ID and does no work, so a reload counts as running until the
    // test reports it with finished.
    owner.appear([&](platform::Uuid id, std::stop_token) { started.push_back(id); });
    // The first user after the page appeared starts a reload without anyone asking for it.
    owner.update(AccountPageRefreshOwner::Authority::authenticated("ada"), false);
    ASSERT_EQ(started.size(), 1u);
    owner.reload();
    owner.reload();
    EXPECT_EQ(started.size(), 1u); // owed once, however often asked
    // Ending the run starts the owed reload from within this call. The two requests above were
    // merged into one, so nothing is owed after it.
    owner.finished(started[0]);
    EXPECT_EQ(started.size(), 2u);
    owner.finished(started[1]);
    owner.update(AccountPageRefreshOwner::Authority::authenticated("ada"), false);
    EXPECT_EQ(started.size(), 2u); // same user and route: nothing new
    owner.update(AccountPageRefreshOwner::Authority::authenticated("ada"), true);
    EXPECT_EQ(started.size(), 3u); // another route
    // Unlike a changed route, which waits for the run in progress, a new user starts at once
    // although the third reload hasn't ended.
    owner.update(AccountPageRefreshOwner::Authority::authenticated("grace"), true);
    ASSERT_EQ(started.size(), 4u); // a new user supersedes the running one
    // A late report from the superseded reload. Its ID isn't that of the current run, so it must
    // not end grace's reload.
    owner.finished(started[2]);
    EXPECT_TRUE(owner.running());
    owner.update(AccountPageRefreshOwner::Authority::unavailable(), true);
    EXPECT_FALSE(owner.running());
    // With no user there is nobody to reload for, so the request starts nothing.
    owner.reload();
    EXPECT_EQ(started.size(), 4u);
}

// The flags come first: a session to check or an unconfirmed sign-out makes the authority
// unavailable even while signedIn with a profile. After them signedIn with a profile is
// authenticated, signedIn without one and restoring are pending, and the remaining phases are
// unavailable.
TEST(UserAccountPageTests, ThePageTellsItsRefreshOwnerTheFirstAuthorityRuleThatHolds) {
    using Kind = AccountPageRefreshOwner::Authority::Kind;
    const std::string ada = "6f1c8a32-4a8e-4c1b-9d55-0b6f4f3ae7a1";
    struct Row {
        const char* what;
        std::function<UserAccountState()> state;
        Kind kind;
        // Filled for an authenticated row only; the other kinds must not carry an identity along.
        std::string identity;
    };
    // Returns a function that holds its own copies of the phase and the change. The state is built
    // when the row is run, not when the table is.
    const auto with = [](Phase phase, auto change) {
        return [phase, change] {
            auto state = stateIn(phase);
            change(state);
            return state;
        };
    };
    const auto same = [](UserAccountState&) {};
    const Row rows[] = {
        {"signed in with the profile", with(Phase::signedIn, same), Kind::authenticated, ada},
        {"signed in before the profile is read", with(Phase::signedIn, [](UserAccountState& s) { s.setProfile(std::nullopt); }),
         Kind::pending, ""},
        {"restoring", with(Phase::restoring, same), Kind::pending, ""},
        {"a session to check", with(Phase::signedIn, [](UserAccountState& s) { s.sessionValidationRequired = true; }),
         Kind::unavailable, ""},
        {"restoring a session to check", with(Phase::restoring, [](UserAccountState& s) { s.sessionValidationRequired = true; }),
         Kind::unavailable, ""},
        {"an unconfirmed sign-out", with(Phase::signedIn, [](UserAccountState& s) { s.localLogoutUnconfirmed = true; }),
         Kind::unavailable, ""},
        {"signed out", with(Phase::signedOut, same), Kind::unavailable, ""},
        {"starting", with(Phase::starting, same), Kind::unavailable, ""},
        {"awaiting the code", with(Phase::awaitingCode, same), Kind::unavailable, ""},
        {"start unconfirmed", with(Phase::startUnconfirmed, same), Kind::unavailable, ""},
        {"verifying", with(Phase::verifying, same), Kind::unavailable, ""},
        {"verification unconfirmed", with(Phase::verificationUnconfirmed, same), Kind::unavailable, ""},
    };
    for (const auto& row : rows) {
        const auto authority = pageAuthority(row.state());
        EXPECT_EQ(authority.kind, row.kind) << row.what;
        EXPECT_EQ(authority.identity, row.identity) << row.what;
    }
}

TEST(UserAccountPageTests, TheRefreshOwnerOwesReloadsAcrossSettlingAndForgetsWhenHidden) {
    using Authority = AccountPageRefreshOwner::Authority;
    // One page's life with its refresh owner. The launcher keeps a pointer to this object, so a
    // Run must stay where it is after appear; the cases therefore work on it by reference.
    struct Run {
        AccountPageRefreshOwner owner;
        std::vector<platform::Uuid> started;
        std::vector<bool> routes; // the route each reload was started for
        bool friendsPage = false;
        void appear() {
            owner.appear([this](platform::Uuid id, std::stop_token) {
                started.push_back(id);
                routes.push_back(friendsPage);
            });
        }
        void update(const Authority& authority, bool route) {
            // Set before the owner is told, because update may start a reload within the call and
            // the launcher notes this route.
            friendsPage = route;
            owner.update(authority, route);
        }
        // Reports the newest reload. When that one started another, a second call reports the new
        // one, which is how the cases below empty the queue.
        void finishLast() { owner.finished(started.back()); }
    };
    struct Case {
        const char* what;
        std::function<void(Run&)> steps;
        std::size_t reloads;
        std::vector<bool> routes;
    };
    const auto ada = Authority::authenticated("ada");
    const Case cases[] = {
        {"hidden, nothing is taken", [&](Run& r) {
             r.update(ada, false);
             r.owner.reload();
         }, 0, {}},
        {"after leaving, nothing is taken", [&](Run& r) {
             r.appear();
             r.update(ada, false);
             r.finishLast();
             r.owner.disappear();
             r.update(ada, true);
             r.owner.reload();
         }, 1, {false}},
        {"the other route while one runs is owed and runs once it ends", [&](Run& r) {
             r.appear();
             r.update(ada, false);
             // The route changes while the first reload runs, so nothing starts yet. The owed
             // reload starts when the first ends and is for the route current by then, hence false
             // followed by true.
             r.update(ada, true);
             r.finishLast();
         }, 2, {false, true}},
        {"three reloads during one run give one more", [&](Run& r) {
             r.appear();
             r.update(ada, false);
             r.owner.reload();
             r.owner.reload();
             r.owner.reload();
             r.finishLast();
             // Ends the reload that the line above started. The count staying at 2 shows that the
             // three requests left nothing more behind.
             r.finishLast();
         }, 2, {false, false}},
        {"settling keeps the user: the same route starts nothing, the other reloads", [&](Run& r) {
             r.appear();
             r.update(ada, false);
             r.finishLast();
             // Pending is not a sign-out: the owner still knows ada and the route she was last
             // reloaded for. Her return on that route starts nothing, while the return on the
             // other one below does.
             r.update(Authority::pending(), false);
             r.update(ada, false);
             r.update(Authority::pending(), false);
             r.update(ada, true);
         }, 2, {false, true}},
        {"a route changed while settling is caught up at the run's end", [&](Run& r) {
             r.appear();
             r.update(ada, false);
             // The route goes to the friends page and comes back, ending where it began, yet a
             // reload is owed. Going back doesn't cancel the debt, so ending the run starts a
             // second one, for the first route.
             r.update(Authority::pending(), true);
             r.update(Authority::pending(), false);
             r.update(ada, false);
             r.finishLast();
         }, 2, {false, false}},
        {"a run that ends while settling owes, and waits for the user", [&](Run& r) {
             r.appear();
             r.update(ada, false);
             r.owner.reload();
             r.update(Authority::pending(), false);
             // The reload owed from above can't start here, because the authority is still pending
             // when the run ends. The count stays at 1.
             r.finishLast();
         }, 1, {false}},
        {"unavailable forgets the user, who then reloads again", [&](Run& r) {
             r.appear();
             r.update(ada, false);
             // Arrives while the first reload still runs. It drops that run and forgets the user,
             // so ada's return starts a reload at once, with no finished in between.
             r.update(Authority::unavailable(), false);
             r.update(ada, false);
         }, 2, {false, false}},
        {"a run left by the page is dropped, the next appearance reloads", [&](Run& r) {
             r.appear();
             r.update(ada, false);
             // Kept now, because after the second appearance the newest ID is another one.
             const auto first = r.started.back();
             r.owner.disappear();
             r.appear();
             r.update(ada, false);
             // A report from the first appearance, which the owner must ignore. If it ended the
             // present run, the reload asked for next would start a third; as it is, that request
             // is merely owed and the count stays at 2.
             r.owner.finished(first);
             r.owner.reload();
         }, 2, {false, false}},
        {"the application becoming active reloads, or owes one while a run goes", [&](Run& r) {
             r.appear();
             r.update(ada, false);
             r.finishLast();
             // Nothing runs at this point, so this request starts a reload at once. The next one
             // finds it running and is owed until finishLast, which brings the count to 3.
             r.owner.reload();
             r.owner.reload();
             r.finishLast();
         }, 3, {false, false, false}},
    };
    for (const auto& c : cases) {
        Run run;
        c.steps(run);
        EXPECT_EQ(run.started.size(), c.reloads) << c.what;
        EXPECT_EQ(run.routes, c.routes) << c.what;
    }
}

// The page's launcher hands each reload to another thread; here the test
// holds the handed jobs and runs them when it chooses.
TEST(UserAccountPageTests, AReloadStoppedBeforeItsThreadBeganNeitherRefreshesNorReports) {
    struct Case {
        const char* name;
        std::function<void(AccountPageRefreshOwner&)> stop; // between the start and the thread
        int refreshes;
    };
    const Case cases[] = {
        {"left running", [](AccountPageRefreshOwner&) {}, 1},
        {"signed out", [](AccountPageRefreshOwner& o) { o.update(AccountPageRefreshOwner::Authority::unavailable(), false); }, 0},
        {"page left", [](AccountPageRefreshOwner& o) { o.disappear(); }, 0},
        {"another user", [](AccountPageRefreshOwner& o) { o.update(AccountPageRefreshOwner::Authority::authenticated("grace"), false); }, 0},
    };
    for (const auto& c : cases) {
        // These are declared before the owner because its launcher refers to them; locals are
        // destroyed in reverse order, so they outlive it.
        std::vector<std::function<void()>> handed;
        int refreshes = 0;
        std::vector<platform::Uuid> reported;
        AccountPageRefreshOwner owner;
        // The launcher takes three functions: one that hands a job to a thread, one that
        // refreshes, and one that reports the ID afterwards. Here the first merely stores the job,
        // which holds open the gap between the start and the thread.
        owner.appear(makeRefreshLauncher([&](std::function<void()> job) { handed.push_back(std::move(job)); },
                                         [&] { ++refreshes; }, [&](platform::Uuid id) { reported.push_back(id); }));
        owner.update(AccountPageRefreshOwner::Authority::authenticated("ada"), false);
        // Stops the test if nothing was handed over, as taking the front of an empty vector is
        // undefined.
        ASSERT_EQ(handed.size(), 1u) << c.name;
        // The stop falls after the job was handed over and before it runs. The job can't be taken
        // back at that point, so it has to notice the stop itself when it begins.
        c.stop(owner);
        // Only the first, stopped or not, runs here: another user's own reload stays held.
        handed.front()();
        EXPECT_EQ(refreshes, c.refreshes) << c.name;
        // A stopped job doesn't report either. The expected number of refreshes, 0 or 1, therefore
        // serves as the expected number of reports too.
        EXPECT_EQ(reported.size(), static_cast<std::size_t>(c.refreshes)) << c.name;
    }
}

} // namespace
} // namespace tessory::useraccounts
