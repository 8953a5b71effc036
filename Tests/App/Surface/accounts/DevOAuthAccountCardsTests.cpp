// The development cards of the OAuth simulation: what each step of the flow
// shows (gate line, plan line, seat lines, the section under the add button)
// in both languages, the quota label and the plan's host.

#include "Surface/accounts/DevOAuthAccountCards.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tessory::app {
namespace {

using Language = product::ProductLanguage;
using Action = DevOAuthCardButton::Action;
using AddOutcome = CodexOAuthAddAccountOutcome;
using SeatOutcome = CodexOAuthSimulationOutcome;

// Both the setup steps and the simulated outcomes get this one fixed instant, so no expected text
// depends on the machine's clock.
const platform::SwiftDate kCardsNow = platform::SwiftDate::fromUnixSeconds(1'767'225'600);

// Keeps the buttons' order, so one vector comparison checks their number, order and wording
// together.
std::vector<std::string> titles(const std::vector<DevOAuthCardButton>& buttons) {
    std::vector<std::string> result;
    for (const auto& button : buttons) result.push_back(button.title);
    return result;
}

CodexOAuthShellModel startingShell() { return CodexOAuthShellModel::localPreview(kCardsNow); }
// Two steps are needed: preparing alone leaves the gate waiting for the user's confirmation with
// no plan line. Confirming brings the plan and the simulate buttons, the state from which the add
// outcomes below are applied.
CodexOAuthShellModel preparedShell() {
    return startingShell().preparingAddAccount(CodexOAuthEndpointMode::test, kCardsNow).confirmingAddAccount(kCardsNow);
}

TEST(DevOAuthAccountCardsTests, EachStepOfTheFlowShowsItsGatePlanSeatsAndSection) {
    struct Case {
        const char* name;
        // A function rather than a ready shell, so each shell is built inside the loop, under its
        // case's trace.
        std::function<CodexOAuthShellModel()> shell;
        std::string gate;
        // Says only whether a plan line is present; its wording is the same wherever it appears
        // and is checked once in the loop.
        bool plan;
        std::vector<std::string> seats;
        std::vector<std::string> section;
    };
    const std::string unknownSeatA = "OAuth 模拟席位 A · 未知 · 套餐 unknown · 额度 unknown · 重置 unknown";
    const std::string unknownSeatB = "OAuth 模拟席位 B · 未知 · 套餐 unknown · 额度 unknown · 重置 unknown";
    const std::vector<Case> cases = {
        {"the start", startingShell, "授权门控：未准备 · 回调 未收到", false, {unknownSeatA, unknownSeatB}, {}},
        {"after add",
         [] { return startingShell().preparingAddAccount(CodexOAuthEndpointMode::test, kCardsNow); },
         "授权门控：等待用户确认 · 回调 未收到",
         false,
         {unknownSeatA, unknownSeatB},
         {"确认并生成授权计划"}},
        {"after confirming",
         preparedShell,
         "授权门控：等待用户授权 · 回调 未收到",
         true,
         {unknownSeatA, unknownSeatB},
         {"模拟取消", "模拟拒绝", "模拟 state mismatch", "模拟过期", "模拟超时", "模拟失败", "模拟添加成功"}},
        {"a timeout",
         [] { return preparedShell().simulatingAddAccount(AddOutcome::timeout, kCardsNow); },
         "授权门控：失败，可重试 · 回调 模拟超时",
         true,
         {unknownSeatA, unknownSeatB},
         {"重试添加账号"}},
        {"a success",
         [] { return preparedShell().simulatingAddAccount(AddOutcome::success, kCardsNow); },
         "授权门控：已添加占位 · 回调 模拟添加成功",
         true,
         {unknownSeatA, unknownSeatB, "third"},
         {}},
        {"a seat signed in",
         [] { return startingShell().simulating(SeatOutcome::success, "oauth-seat-a", kCardsNow); },
         "授权门控：未准备 · 回调 未收到",
         false,
         {"OAuth 模拟席位 A · 已授权占位 · 套餐 preview-plan · 额度 42% · 重置 3600", unknownSeatB},
         {}},
        {"then refreshed",
         [] {
             // Both outcomes go to the same seat at the same instant, so the change from 42% to
             // 38% and from 3600 to 3300 comes from the refresh outcome, not from time passing.
             // Seat B must stay unknown.
             return startingShell()
                 .simulating(SeatOutcome::success, "oauth-seat-a", kCardsNow)
                 .simulating(SeatOutcome::refreshSuccess, "oauth-seat-a", kCardsNow);
         },
         "授权门控：未准备 · 回调 未收到",
         false,
         {"OAuth 模拟席位 A · 已授权占位 · 套餐 preview-plan · 额度 38% · 重置 3300", unknownSeatB},
         {}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto shell = entry.shell();
        const auto text = devOAuthAccountCards(shell, Language::simplifiedChinese);
        EXPECT_EQ(text.title, "OAuth 账号卡片 · 本地模拟");
        EXPECT_EQ(text.gateLine, entry.gate);
        EXPECT_EQ(text.planLine.has_value(), entry.plan);
        // The expectation above does not stop the test, so an absent plan must be skipped here
        // rather than dereferenced.
        if (text.planLine) {
            EXPECT_EQ(*text.planLine, "浏览器计划：待执行 · oauth.tessory.invalid · 需用户主动确认");
        }
        // Stops the test on a wrong count, because the loop below indexes the cards by the
        // expected size.
        ASSERT_EQ(text.seats.size(), entry.seats.size());
        for (std::size_t i = 0; i < entry.seats.size(); ++i) {
            // "third" is a marker, not expected text: the line of the seat added by a successful
            // flow is not compared, while its buttons and id still are.
            if (entry.seats[i] != "third") {
                EXPECT_EQ(text.seats[i].line, entry.seats[i]);
            }
            EXPECT_EQ(titles(text.seats[i].buttons),
                      (std::vector<std::string>{"刷新", "刷新成功", "刷新失败", "移除"}));
            // The card at index i must carry the id of the shell's seat at index i, so removing
            // acts on the seat whose line is shown.
            EXPECT_EQ(text.seats[i].buttons[3].seatID, shell.seats[i].id);
        }
        EXPECT_EQ(text.add.title, "添加 Codex 账号");
        EXPECT_EQ(text.add.action, Action::prepare);
        EXPECT_EQ(titles(text.section), entry.section);
        EXPECT_EQ(text.sectionText.has_value(), shell.addAccountStatus == CodexOAuthAddAccountStatus::prepared);
    }
}

TEST(DevOAuthAccountCardsTests, ButtonsCarryTheirCallsAndEnglishShowsNoChinese) {
    const auto text = devOAuthAccountCards(preparedShell(), Language::simplifiedChinese);
    EXPECT_EQ(*text.sectionText,
              "回调模拟选项：模拟取消 · 模拟拒绝 · 模拟 state mismatch · 模拟过期 · 模拟超时 · 模拟失败");
    // Guards the fixed indexes below: the six unsuccessful outcomes come first and success is
    // last, at index 6. The section text above lists only those six.
    ASSERT_EQ(text.section.size(), 7u);
    EXPECT_EQ(text.section[0].action, Action::simulateAddAccount);
    EXPECT_EQ(text.section[0].addAccountOutcome, AddOutcome::cancelled);
    EXPECT_EQ(text.section[6].addAccountOutcome, AddOutcome::success);
    // The second seat is used on purpose: buttons wired to the first seat would fail the id check.
    const auto& seat = text.seats[1].buttons;
    EXPECT_EQ(seat[0].seatOutcome, SeatOutcome::refreshing);
    EXPECT_EQ(seat[1].seatOutcome, SeatOutcome::refreshSuccess);
    EXPECT_EQ(seat[2].seatOutcome, SeatOutcome::refreshFailed);
    EXPECT_EQ(seat[0].seatID, "oauth-seat-b");
    EXPECT_EQ(seat[3].action, Action::removeSeat);

    // Han characters and CJK punctuation are three-byte UTF-8 from E3 to E9.
    const auto hasChinese = [](const std::string& value) {
        return std::any_of(value.begin(), value.end(), [](char c) {
            // Plain char may be signed, which would make byte 0xE4 compare as -28 and miss the
            // range. Continuation bytes (0x80 to 0xBF) and the separator "·" (0xC2 0xB7) lie below
            // the range, so they do not count as Chinese.
            const auto byte = static_cast<unsigned char>(c);
            return byte >= 0xE3 && byte <= 0xE9;
        });
    };
    for (const auto& shell : {preparedShell(), preparedShell().simulatingAddAccount(AddOutcome::failed, kCardsNow),
                              startingShell().preparingAddAccount(CodexOAuthEndpointMode::test, kCardsNow)}) {
        const auto english = devOAuthAccountCards(shell, Language::english);
        // Absent optional texts become empty strings, which hold no bytes and so pass the scan.
        std::vector<std::string> all = {english.title,
                                        english.explanation,
                                        english.gateLine,
                                        english.planLine.value_or(""),
                                        english.sectionText.value_or(""),
                                        english.add.title,
                                        english.accessibilityLabel};
        for (const auto& row : english.seats) {
            all.push_back(row.line);
            for (const auto& button : row.buttons) all.push_back(button.title);
        }
        for (const auto& button : english.section) all.push_back(button.title);
        for (const auto& value : all) EXPECT_FALSE(hasChinese(value)) << value;
    }
    // The scan would also accept empty text, so one whole English line is compared as well.
    EXPECT_EQ(devOAuthAccountCards(startingShell(), Language::english).seats[0].line,
              "OAuth simulated seat A · Unknown · plan unknown · quota unknown · reset unknown");
}

TEST(DevOAuthAccountCardsTests, TheQuotaIsCutTowardZeroAndThePlanNamesItsHost) {
    CodexOAuthSeat seat;
    EXPECT_EQ(devOAuthQuotaLabel(seat), "unknown");
    // 42.9 gives 42%, where rounding would give 43%. -0.5 gives 0%, where rounding down would give
    // -1%; the label must not read "-0%" either.
    for (const auto& [used, label] :
         std::vector<std::pair<double, std::string>>{{42.9, "42%"}, {0.4, "0%"}, {100, "100%"}, {-0.5, "0%"}}) {
        seat.usage.usedPercent = used;
        EXPECT_EQ(devOAuthQuotaLabel(seat), label) << used;
    }
    // User info and port are dropped, and an IPv6 host loses its brackets: the colons inside
    // "[::1]" belong to the host, while the one before 1455 starts the port. An empty host and
    // text without a scheme both give "unknown".
    for (const auto& [url, host] : std::vector<std::pair<std::string, std::string>>{
             {"https://oauth.tessory.invalid/oauth/authorize?x=1", "oauth.tessory.invalid"},
             {"https://user@host.example:8443/path", "host.example"},
             {"http://[::1]:1455/cb", "::1"},
             {"https://", "unknown"},
             {"not a url", "unknown"}}) {
        EXPECT_EQ(devOAuthURLHost(url), host) << url;
    }
}

} // namespace
} // namespace tessory::app
