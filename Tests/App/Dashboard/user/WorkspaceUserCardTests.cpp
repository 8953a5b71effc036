// The workspace user card: the avatar's side for the card's size, when the
// summary is inert, the profile button's label and state, the status line of
// a pending cleanup, and what the profile detail shows with and without an
// account controller.

#include "Dashboard/user/WorkspaceUserCard.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

WorkspaceUserCardFacts sized(double width, double height) {
    WorkspaceUserCardFacts facts;
    facts.width = width;
    facts.height = height;
    // Opening the profile must be allowed here, or the profile button would be disabled from the
    // start. All other facts keep their defaults, so each test sets just what it is about.
    facts.canOpenProfile = true;
    return facts;
}

TEST(WorkspaceUserCardTests, TheAvatarTakesTheSmallestSideAndShowsFrom32) {
    struct Case {
        double width;
        double height;
        double side;
        bool shows;
    };
    // The side is the smallest of 56, 0.28 of the width, the width less 108 and the height less 8,
    // and never below 0. At 300 by 200 these are 56, 84, 192 and 192, so 56. At 139 by 200 the
    // width less 108 is 31, one short of the 32 from which the avatar shows. At 100 it would be -8
    // and becomes 0.
    const Case cases[] = {
        {300, 200, 56, true},     // capped at 56
        {150, 200, 42, true},     // 0.28 w = 42 = w - 108
        {150, 40, 32, true},      // h - 8
        {150, 39, 31, false},
        {139, 200, 31, false},    // w - 108 < 32
        {100, 200, 0, false},     // never below nothing
        {0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const auto summary = workspaceUserSummary(sized(c.width, c.height));
        // 0.28 has no exact binary form, so the product with the width is compared within a few
        // rounding steps and not bit for bit.
        EXPECT_DOUBLE_EQ(summary.avatarSide, c.side);
        EXPECT_EQ(summary.showsAvatar, c.shows);
    }
}

TEST(WorkspaceUserCardTests, TheSummaryIsInertWhileAnythingHoldsThePanel) {
    using Set = void (*)(WorkspaceUserCardFacts&);
    const std::pair<const char*, Set> holds[] = {
        {"arrangement unlocked", [](WorkspaceUserCardFacts& f) { f.arrangementUnlocked = true; }},
        {"profile open", [](WorkspaceUserCardFacts& f) { f.profilePresented = true; }},
        {"a modal", [](WorkspaceUserCardFacts& f) { f.naturalModal = true; }},
        {"the quit dialog", [](WorkspaceUserCardFacts& f) { f.quitConfirming = true; }},
        {"an update installing", [](WorkspaceUserCardFacts& f) { f.updateInstalling = true; }},
        {"an account dialog", [](WorkspaceUserCardFacts& f) { f.accountInteraction = true; }},
        {"the recovery review", [](WorkspaceUserCardFacts& f) { f.accountRecoveryReview = true; }},
    };
    // Checked first, so that a false result in the loop can only come from the one fact that the
    // row sets.
    EXPECT_TRUE(workspaceUserSummary(sized(300, 200)).interactive);
    for (const auto& [name, set] : holds) {
        SCOPED_TRACE(name);
        // Fresh facts for every row keep the holds from adding up; otherwise the first one would
        // make all later rows pass.
        auto facts = sized(300, 200);
        set(facts);
        EXPECT_FALSE(workspaceUserSummary(facts).interactive);
    }
}

TEST(WorkspaceUserCardTests, TheProfileButtonSaysWhatOpeningTheProfileWillDo) {
    struct Case {
        const char* name;
        bool guest;
        bool controller;
        bool cleanup;
        bool english;
        std::string_view label;
        // False for the cleanup labels, which already come in the language chosen by the english
        // fact, and true for labels that are still to be translated.
        bool translated;
        // An empty text means there is no override and the usual status line stays.
        std::string_view status;
    };
    // A pending cleanup comes first, but only with an account controller to finish it. Without
    // one, as in the last row, the button falls back to the ordinary profile label and no status
    // is set. After that, a guest with a controller is offered the mail sign-in, and everyone else
    // the profile.
    const Case cases[] = {
        {"a guest without the account service", true, false, false, false, "个人资料", true, ""},
        {"a guest with it", true, true, false, false, "邮件登录", true, ""},
        {"signed in", false, true, false, false, "个人资料", true, ""},
        {"a cleanup pending, Chinese", true, true, true, false, "完成取消", false, "上次登录待清理"},
        {"a cleanup pending, English", false, true, true, true, "Finish cancellation", false,
         "Sign-in cleanup pending"},
        {"no controller, no cleanup to finish", true, false, true, true, "个人资料", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto facts = sized(300, 200);
        facts.isGuest = c.guest;
        facts.hasAccountController = c.controller;
        facts.loginCleanupPending = c.cleanup;
        facts.english = c.english;
        const auto summary = workspaceUserSummary(facts);
        EXPECT_EQ(summary.buttonLabel, c.label);
        EXPECT_EQ(summary.buttonTranslated, c.translated);
        EXPECT_EQ(summary.statusOverride, c.status);
    }
    auto facts = sized(300, 200);
    EXPECT_TRUE(workspaceUserSummary(facts).buttonEnabled);
    facts.profilePresented = true;
    EXPECT_FALSE(workspaceUserSummary(facts).buttonEnabled) << "the shortcut does nothing while the profile is open";
    facts = sized(300, 200);
    // Permission to open the profile is a separate condition: without it the button is disabled
    // even though the profile is closed and nothing else holds the panel.
    facts.canOpenProfile = false;
    EXPECT_FALSE(workspaceUserSummary(facts).buttonEnabled);
}

// Signed in with a profile editor, the collapsed card is the business card;
// in every other case the plain summary.
TEST(WorkspaceUserCardTests, TheSummaryIsTheBusinessCardOnceSignedInWithAProfile) {
    // Three facts are needed together: being authenticated, having a controller, and a card that
    // draws. Each of the later rows lacks at least one, and the guest whose card would draw shows
    // that the drawing fact alone does not decide.
    const struct {
        const char* name;
        bool authenticated;
        bool controller;
        bool cardDraws;
        bool businessCard;
    } cases[] = {
        {"signed in, profile loaded", true, true, true, true},
        {"a guest", false, true, false, false},
        {"a guest whose card would draw", false, true, true, false},
        {"signed in, profile not loaded yet", true, true, false, false},
        {"no account controller", true, false, true, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto facts = sized(300, 130);
        // Guest, authenticated and signed in are separate facts that do not follow from each
        // other, so the test has to set all three to agree.
        facts.isGuest = !each.authenticated;
        facts.isAuthenticated = each.authenticated;
        facts.hasAccountController = each.controller;
        facts.signedIn = each.authenticated;
        facts.businessCardDraws = each.cardDraws;
        EXPECT_EQ(workspaceUserSummary(facts).showsBusinessCard, each.businessCard);
    }
}

TEST(WorkspaceUserCardTests, TheDetailShowsThePausedServiceUntilThereIsAnAccountController) {
    struct Case {
        const char* name;
        bool controller;
        bool signedIn;
        bool authenticated;
        // Empty for an account with no id assigned yet, which the detail shows as a text of its
        // own instead of leaving the place blank.
        std::optional<std::string> personalID;
        WorkspaceUserProfileDetail detail;
    };
    // The mail sign-in title appears only with a controller and nobody signed in. Without a
    // controller, an authenticated user sees the personal id, or the placeholder text if there is
    // none. With a controller the id text stays empty even though the last row supplies "T-1".
    const Case cases[] = {
        {"a guest, no service", false, false, false, std::nullopt, {"个人资料", false, false, false, "", false, true, true, true, true}},
        {"authenticated, no id yet", false, false, true, std::nullopt,
         {"个人资料", false, false, true, "未分配", true, true, true, true, true}},
        {"authenticated with an id", false, false, true, "T-1234",
         {"个人资料", false, false, true, "T-1234", false, true, true, true, true}},
        {"the service, signed out: compact sign-in", true, false, false, std::nullopt,
         {"邮件登录", true, true, false, "", false, false, true, true, true}},
        {"the service, signed in", true, true, true, "T-1", {"个人资料", true, false, false, "", false, false, true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto facts = sized(300, 200);
        // The profile is open in all rows, because the back button is enabled only then and the
        // expected details count on it.
        facts.profilePresented = true;
        facts.hasAccountController = c.controller;
        facts.signedIn = c.signedIn;
        facts.isAuthenticated = c.authenticated;
        facts.isGuest = !c.authenticated;
        facts.personalID = c.personalID;
        // The whole detail is compared, so a field added to it has to be considered in every row
        // above.
        EXPECT_EQ(workspaceUserProfileDetail(facts), c.detail);
    }
    EXPECT_FALSE(workspaceUserProfileDetail(sized(300, 200)).backEnabled) << "back only while the profile is open";
}

// The expanded card holds the profile detail in the summary's place (its
// profile button could not open it there) without the detail's back button,
// which the card's Collapse stands for; the presented profile keeps its back.
TEST(WorkspaceUserCardTests, TheExpandedCardShowsTheDetailWithoutItsBackButton) {
    struct Case {
        const char* name;
        bool presented;
        bool expanded;
        bool shown;
        bool backShown;
        bool backEnabled;
    };
    // The detail is shown if the profile is presented or the card expanded. Back is enabled only
    // while presented. It is hidden in one case, an expanded card whose profile is not presented.
    // In the first row backShown is true although the detail is not shown, so backShown must not
    // be read as a sign that the detail is visible.
    const Case cases[] = {
        {"collapsed, profile closed: the summary", false, false, false, true, false},
        {"collapsed, profile presented", true, false, true, true, true},
        {"expanded, profile closed", false, true, true, false, false},
        {"expanded, profile presented", true, true, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row runs with and without an account controller, as the controller must have no say
        // in these three results.
        for (const bool controller : {false, true}) {
            auto facts = sized(400, 300);
            facts.profilePresented = c.presented;
            facts.expanded = c.expanded;
            facts.hasAccountController = controller;
            const auto detail = workspaceUserProfileDetail(facts);
            EXPECT_EQ(detail.shown, c.shown);
            EXPECT_EQ(detail.backShown, c.backShown);
            EXPECT_EQ(detail.backEnabled, c.backEnabled);
        }
    }
}

// The own account's form shows the profile page itself, with no back of its
// own: the detail's back stands beside it whenever it would without the form,
// beside the page's edit form too.
TEST(WorkspaceUserCardTests, TheFormsProfilePageLeavesTheDetailsBackStandingBesideItsEditFormToo) {
    struct Case {
        const char* name;
        bool controller;
        bool presented;
        bool expanded;
        bool editing;
        bool backShown;
    };
    // The same rule for back holds with a form: it is missing only for the expanded card without a
    // presented profile. Rows one and four differ only in editing and expect the same result, so
    // the edit form must not hide it.
    const Case cases[] = {
        {"the presented profile's form", true, true, false, false, true},
        {"the presented profile in the expanded card", true, true, true, false, true},
        {"the expanded card's form, its Collapse going back", true, false, true, false, false},
        {"the presented profile's edit form", true, true, false, true, true},
        {"no form", false, true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto facts = sized(400, 300);
        facts.profilePresented = c.presented;
        facts.expanded = c.expanded;
        facts.hasAccountController = c.controller;
        facts.formEditing = c.editing;
        const auto detail = workspaceUserProfileDetail(facts);
        // Every row presents the profile or expands the card, so the detail is visible in all of
        // them and backShown describes a button that can really be seen.
        EXPECT_TRUE(detail.shown);
        EXPECT_EQ(detail.backShown, c.backShown);
    }
}

} // namespace
} // namespace tessory::app
