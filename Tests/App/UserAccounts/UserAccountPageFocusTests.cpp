// Where the account page puts the keyboard focus, and the page shown while
// the account stack could not be built (its notice and its retry, in both
// languages).

#include "UserAccounts/page/UserAccountPage.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tessory::useraccounts {
namespace {

using Field = AccountPage::LoginField;

// Each row departs in one respect from a state in which a field may take the focus, so a failing
// row names the rule that broke. Two empty-looking answers differ here: Field::none is expected
// where the facts allow the focus but the phase has nothing to type into, nullopt where a fact or
// a session flag rules the choice out.
TEST(UserAccountPageFocusTests, TheFocusGoesToTheFieldThePhaseAwaitsOnlyWhileThePanelIsKeyAndAllowsIt) {
    const AccountPage::LoginFocusFacts open{
        .visible = true, .panelAllowsLoginFocus = true, .friendsPage = false, .panelIsKey = true};
    struct Row {
        const char* what;
        AccountPhase phase;
        AccountPage::LoginFocusFacts facts;
        bool validationRequired = false;
        bool logoutUnconfirmed = false;
        std::optional<Field> expected;
    };
    // Copies the open facts by value before changing them, so a change made for one row can't leak
    // into the next.
    auto with = [&](auto change) {
        auto facts = open;
        change(facts);
        return facts;
    };
    // The blocked rows use signedOut or awaitingCode on purpose: with the open facts both phases
    // name a field, so a nullopt there can come only from the fact or flag that was changed.
    const std::vector<Row> rows{
        {"signed out", AccountPhase::signedOut, open, false, false, Field::email},
        {"a code awaited", AccountPhase::awaitingCode, open, false, false, Field::code},
        {"verifying", AccountPhase::verifying, open, false, false, Field::none},
        {"signed in", AccountPhase::signedIn, open, false, false, Field::none},
        {"starting", AccountPhase::starting, open, false, false, Field::none},
        {"off screen", AccountPhase::signedOut, with([](auto& f) { f.visible = false; }), false, false, std::nullopt},
        {"the panel forbids it", AccountPhase::signedOut, with([](auto& f) { f.panelAllowsLoginFocus = false; }), false,
         false, std::nullopt},
        {"the friends list", AccountPhase::awaitingCode, with([](auto& f) { f.friendsPage = true; }), false, false,
         std::nullopt},
        {"another window is key", AccountPhase::awaitingCode, with([](auto& f) { f.panelIsKey = false; }), false, false,
         std::nullopt},
        {"the session needs a check", AccountPhase::signedOut, open, true, false, std::nullopt},
        {"a sign-out unconfirmed", AccountPhase::signedOut, open, false, true, std::nullopt},
    };
    for (const auto& row : rows) {
        UserAccountState state;
        state.phase = row.phase;
        state.sessionValidationRequired = row.validationRequired;
        state.localLogoutUnconfirmed = row.logoutUnconfirmed;
        // The comparison is between optionals, so an engaged Field::none doesn't satisfy a row
        // that expects nullopt.
        EXPECT_EQ(AccountPage::loginFocus(state, row.facts), row.expected) << row.what;
    }
    EXPECT_EQ(AccountPage::fieldIdentifier(Field::email), "tessory.user.email");
    EXPECT_EQ(AccountPage::fieldIdentifier(Field::code), "tessory.user.code");
    EXPECT_EQ(AccountPage::fieldIdentifier(Field::none), "");
}

TEST(UserAccountPageFocusTests, AStackThatCouldNotBeBuiltSaysSoAndOffersARetry) {
    struct Row {
        bool english;
        const char* notice;
        const char* retry;
    };
    for (const auto& row : std::vector<Row>{
             {false, "暂时无法打开本机的安全账号存储。", "重试"},
             {true, "Could not open secure account storage on this device.", "Retry"},
         }) {
        const auto page = AccountPage::setupUnavailable(row.english);
        // The size checks are ASSERTs because the lines below index into the rows; going on after
        // a wrong size would read past the end.
        ASSERT_EQ(page.rows.size(), 2u);
        ASSERT_EQ(page.rows[0].size(), 1u);
        EXPECT_EQ(page.rows[0][0].text, row.notice);
        EXPECT_EQ(page.rows[0][0].style, AccountPageItem::Style::secondary);
        ASSERT_EQ(page.rows[1].size(), 1u);
        const auto& retry = page.rows[1][0];
        EXPECT_EQ(retry.kind, AccountPageItem::Kind::button);
        EXPECT_EQ(retry.text, row.retry);
        // The identifier and the action are the same in both languages, so whoever looks the
        // button up by them need not know the language.
        EXPECT_EQ(retry.identifier, "tessory.user.retry-setup");
        EXPECT_EQ(retry.action, AccountPageAction::retrySetup);
        EXPECT_TRUE(retry.enabled);
    }
    EXPECT_EQ(toString(AccountPageAction::retrySetup), "retrySetup");
}

// The two size checks carry the "no retry" half of this test: with exactly one row holding exactly
// one item, and that item a text, there is no place left for a button. Adding anything to this
// page means revisiting them.
TEST(UserAccountPageFocusTests, AStorageHeldByAnotherTessorySaysSoAndOffersNoRetry) {
    struct Row {
        bool english;
        const char* notice;
    };
    for (const auto& row : std::vector<Row>{
             {false, "Tessory 已在本机运行，请在已打开的 Tessory 中使用你的账号。"},
             {true, "Tessory is already running on this device. Use your account in the Tessory that is open."},
         }) {
        const auto page = AccountPage::alreadyRunning(row.english);
        ASSERT_EQ(page.rows.size(), 1u);
        ASSERT_EQ(page.rows[0].size(), 1u);
        EXPECT_EQ(page.rows[0][0].text, row.notice);
        EXPECT_EQ(page.rows[0][0].identifier, "tessory.user.already-running");
        EXPECT_EQ(page.rows[0][0].kind, AccountPageItem::Kind::text);
    }
}

} // namespace
} // namespace tessory::useraccounts
