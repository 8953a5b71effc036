// What the friends page shows for a state: the send row, the four sections
// in order with their rows and buttons, disabled while a social write runs,
// the feedback and the removal question, in both languages.

#include "UserAccountViews/model/FriendsPageContent.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace tessory::app {
namespace {

using namespace useraccounts;
using Action = FriendsPageAction;

// Builds account states by hand and checks what the friends page derives from them, with no
// controller, service or window. The tests start from a signed-in state with a profile, add a
// friends graph where rows are needed, then change a field and ask for the content again. Sections
// are read by position: 0 friends, 1 incoming, 2 outgoing, 3 blocked, so a new order breaks the
// checks. The last test leaves the content aside and covers the width rule and the mapping between
// actions and their names.
UserAccountState signedInState() {
    UserAccountState state;
    state.phase = AccountPhase::signedIn;
    state.setProfile(UserProfile{.userID = "6f1c8a32-4a8e-4c1b-9d55-0b6f4f3ae7a1",
                                 .publicID = "qv_0123456789abcdef0123456789abcdef",
                                 .displayName = "Ada",
                                 .email = "ada@example.com",
                                 .revision = 1});
    return state;
}

// Gives all four sections a row, so loops over sections and rows have something to check. Grace
// comes before Alan, which would show up if the friends were sorted by name. Both also appear in a
// request under another record id, so a row's key cannot be confused with the person.
SocialSnapshot fullGraph() {
    const PublicUser grace{"qv_" + std::string(32, 'b'), "Grace"};
    const PublicUser alan{"qv_" + std::string(32, 'c'), "Alan"};
    SocialSnapshot social;
    social.friends = {{"f1", grace, 1, 1}, {"f2", alan, 1, 1}};
    social.incoming = {{"r1", alan, 2, {}}};
    social.outgoing = {{"r2", grace, 1, {}}};
    social.blocked = {{"qv_" + std::string(32, 'd'), "Mallory"}};
    return social;
}

// Comparing the names as one vector checks which buttons a row has and their order together.
std::vector<std::string> actionsOf(const FriendsPageRow& row) {
    std::vector<std::string> names;
    for (const auto& button : row.buttons) names.emplace_back(toString(button.action));
    return names;
}

TEST(FriendsPageContentTests, AnEmptyGraphShowsTheSendRowAndFourEmptySections) {
    for (const bool english : {false, true}) {
        const auto page = FriendsPage::content(signedInState(), {.english = english});
        EXPECT_EQ(page.idPlaceholder, english ? "Their personal ID" : "对方个人 ID");
        EXPECT_EQ(page.sendLabel, english ? "Add friend" : "添加好友");
        EXPECT_EQ(page.refreshLabel, english ? "Refresh" : "刷新");
        EXPECT_FALSE(page.sendEnabled);
        // Stops the test here on a wrong count, since the loop below indexes four sections.
        ASSERT_EQ(page.sections.size(), 4u);
        const std::vector<std::string> titles = english
            ? std::vector<std::string>{"Friends", "Incoming requests", "Outgoing requests", "Blocked"}
            : std::vector<std::string>{"好友", "收到的申请", "发出的申请", "已屏蔽"};
        for (std::size_t index = 0; index < 4; ++index) {
            EXPECT_EQ(page.sections[index].title, titles[index]);
            EXPECT_EQ(page.sections[index].emptyText, english ? "Nothing here yet" : "暂无内容");
            EXPECT_TRUE(page.sections[index].rows.empty());
        }
    }
}

TEST(FriendsPageContentTests, RowsKeepTheServicesOrderWithTheirButtons) {
    auto state = signedInState();
    state.social = fullGraph();
    // One character is enough to enable sending below: the content does not judge the form of an
    // ID.
    const auto page = FriendsPage::content(state, {.english = true, .targetID = "x"});
    const auto& friends = page.sections[0];
    ASSERT_EQ(friends.rows.size(), 2u);
    EXPECT_EQ(friends.rows[0].key, "f1");
    EXPECT_EQ(friends.rows[0].displayName, "Grace");
    EXPECT_EQ(friends.rows[1].key, "f2");
    EXPECT_EQ(actionsOf(friends.rows[0]), (std::vector<std::string>{"remove", "block"}));
    EXPECT_TRUE(friends.rows[0].buttons[0].destructive);
    EXPECT_EQ(friends.rows[0].buttons[0].text, "Remove");
    EXPECT_EQ(actionsOf(page.sections[1].rows[0]), (std::vector<std::string>{"accept", "decline", "block"}));
    EXPECT_EQ(page.sections[2].rows[0].buttons[0].text, "Cancel request");
    // A blocked user has no record id, so the public ID is the row's key.
    EXPECT_EQ(page.sections[3].rows[0].key, "qv_" + std::string(32, 'd'));
    EXPECT_EQ(page.sections[3].rows[0].buttons[0].text, "Unblock");
    for (const auto& section : page.sections) {
        EXPECT_FALSE(section.emptyText.has_value());
        EXPECT_TRUE(section.enabled);
    }
    EXPECT_TRUE(page.sendEnabled);
}

TEST(FriendsPageContentTests, WhatEnablesTheButtonsAndWhenThePageIsShown) {
    struct Row {
        const char* what;
        std::string typed;
        bool busy;
        bool sendEnabled;
    };
    // The typed text is taken as it is: three spaces are not empty, so sending is enabled for
    // them, while a running write disables it even with a full code.
    const Row rows[] = {
        {"empty field", "", false, false},
        {"spaces only", "   ", false, true},
        {"a code", "abcd2345", false, true},
        {"a write runs", "abcd2345", true, false},
    };
    for (const auto& row : rows) {
        auto state = signedInState();
        state.social = fullGraph();
        state.socialBusy = row.busy;
        const auto page = FriendsPage::content(state, {.targetID = row.typed});
        EXPECT_EQ(page.sendEnabled, row.sendEnabled) << row.what;
        // The sections depend on the running write alone; with an empty field they stay enabled
        // although sending is not.
        for (const auto& section : page.sections) EXPECT_EQ(section.enabled, !row.busy) << row.what;
    }

    auto state = signedInState();
    EXPECT_TRUE(FriendsPage::shown(state));
    state.sessionValidationRequired = true;
    EXPECT_FALSE(FriendsPage::shown(state));
    // Starting from a fresh state lets one condition fail at a time: validation pending, no
    // profile, or another phase.
    state = signedInState();
    state.setProfile(std::nullopt);
    EXPECT_FALSE(FriendsPage::shown(state));
    state = signedInState();
    state.phase = AccountPhase::restoring;
    EXPECT_FALSE(FriendsPage::shown(state));
}

TEST(FriendsPageContentTests, FeedbackAndTheRemovalQuestionInBothLanguagesAndNoChineseInEnglish) {
    auto state = signedInState();
    state.social = fullGraph();
    state.error = AccountErrorCase::busy;
    state.operationError = AccountErrorCase::conflict;
    const auto chinese = FriendsPage::content(state, {.english = false, .confirmingRemoval = true});
    // The two errors set above give one feedback line each.
    ASSERT_EQ(chinese.feedback.size(), 2u);
    ASSERT_TRUE(chinese.removal.has_value());
    EXPECT_EQ(chinese.removal->title, "删除这位好友？");
    EXPECT_EQ(chinese.removal->confirm, "删除好友");
    EXPECT_EQ(chinese.removal->cancel, "取消");

    state.social.friends[0].peer.displayName = "Grace";
    const auto english = FriendsPage::content(state, {.english = true, .confirmingRemoval = true});
    EXPECT_EQ(english.removal->title, "Remove this friend?");
    EXPECT_EQ(english.removal->confirm, "Remove friend");
    // Matches UTF-8 bytes, not characters: a lead byte E4 to E9 and two continuation bytes cover
    // U+4000 to U+9FFF. For example 好 is E5 A5 BD. Full-width punctuation such as ？ (EF BC 9F) is
    // outside the range.
    const std::regex han("[\xe4-\xe9][\x80-\xbf][\x80-\xbf]");
    std::vector<std::string> texts{english.idPlaceholder,  english.sendLabel,        english.refreshLabel,
                                   english.removal->title, english.removal->confirm, english.removal->cancel};
    for (const auto& line : english.feedback) texts.push_back(line);
    // Names of people are not collected, because they are the users' own text and may be in any
    // language.
    for (const auto& section : english.sections) {
        texts.push_back(section.title);
        for (const auto& row : section.rows)
            for (const auto& button : row.buttons) texts.push_back(button.text);
    }
    for (const auto& text : texts) EXPECT_FALSE(std::regex_search(text, han)) << text;
    EXPECT_FALSE(FriendsPage::content(state, {.english = true}).removal.has_value());
}

TEST(FriendsPageContentTests, ARowGoesNarrowWhenItsButtonsDoNotFitBesideTheLabel) {
    // The label and buttons take 292 of 300 here, which leaves 8 and still fits; one more leaves 7
    // and does not.
    EXPECT_TRUE(FriendsPage::fitsWide(300, 120, 172));
    EXPECT_FALSE(FriendsPage::fitsWide(300, 120, 173));
    EXPECT_FALSE(FriendsPage::fitsWide(100, 120, 0));
    for (const auto action : {Action::send, Action::refresh, Action::remove, Action::block, Action::accept,
                              Action::decline, Action::cancelRequest, Action::unblock}) {
        // The name must lead back to the same action, so an action added to one mapping alone
        // fails here.
        EXPECT_EQ(friendsPageAction(toString(action)), action);
    }
    EXPECT_EQ(friendsPageAction("delete"), Action::none);
}

} // namespace
} // namespace tessory::app
