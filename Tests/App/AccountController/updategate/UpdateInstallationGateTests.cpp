// The update-installation gate's decisions: every block rule in its order, the
// lease's refusals, and the recovery holds asking their probes lazily.

#include "AccountController/updategate/UpdateInstallationGate.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessory::testing {
namespace {

using app::UpdateGateFacts;

using Setter = std::function<void(UpdateGateFacts&)>;

struct Rule {
    const char* name;
    Setter set;
    const char* reason;
};

// The rules in the order the gate checks them; each setter makes exactly one
// condition of its rule hold.
const std::vector<Rule>& rules() {
    static const std::vector<Rule> table = {
        {"review", [](UpdateGateFacts& f) { f.reviewingUpdateAccountRecovery = true; }, "账号操作仍需恢复"},
        {"preparing refresh", [](UpdateGateFacts& f) { f.preparingRefresh = true; }, "正在刷新账号资料"},
        {"refresh task", [](UpdateGateFacts& f) { f.refreshTaskRunning = true; }, "正在刷新账号资料"},
        {"import form", [](UpdateGateFacts& f) { f.importFormPresented = true; }, "正在处理账号登录"},
        {"configuration selection", [](UpdateGateFacts& f) { f.configurationSelectionPresented = true; },
         "正在处理账号登录"},
        {"sign-in task", [](UpdateGateFacts& f) { f.authTaskRunning = true; }, "正在处理账号登录"},
        {"desktop recovery", [](UpdateGateFacts& f) { f.desktopUpdateRecoveryHeld = true; }, "账号操作仍需恢复"},
        {"deletion", [](UpdateGateFacts& f) { f.deletionInProgress = true; }, "账号操作仍需恢复"},
        {"desktop task", [](UpdateGateFacts& f) { f.desktopTaskRunning = true; }, "正在执行桌面账号操作"},
        {"discovery task", [](UpdateGateFacts& f) { f.discoveryTaskRunning = true; }, "正在识别当前账号"},
        {"enabled, not restored", [](UpdateGateFacts& f) { f.enabled = true; }, "正在恢复账号列表"},
        {"phase", [](UpdateGateFacts& f) { f.phaseIdle = false; }, "账号操作正在完成"},
        {"launch", [](UpdateGateFacts& f) { f.appLaunchInProgress = true; }, "账号操作正在完成"},
        {"published review", [](UpdateGateFacts& f) { f.reviewingAccountRecovery = true; }, "账号操作正在完成"},
        {"account recovery", [](UpdateGateFacts& f) { f.updateAccountRecoveryHeld = true; }, "账号操作仍需恢复"},
    };
    return table;
}

UpdateGateFacts quiet() {
    UpdateGateFacts facts;
    facts.restored = true;
    return facts;
}

TEST(UpdateInstallationGateTests, NothingRunningLetsTheInstallationProceed) {
    EXPECT_EQ(app::updateInstallationBlockReason(quiet()), std::nullopt);
    EXPECT_FALSE(app::updateInstallationLeaseRefused(quiet()));
    UpdateGateFacts disabled;
    // A disabled feature that was never restored holds nothing back.
    EXPECT_EQ(app::updateInstallationBlockReason(disabled), std::nullopt);
}

TEST(UpdateInstallationGateTests, EachRuleAloneGivesItsText) {
    for (const auto& rule : rules()) {
        auto facts = quiet();
        rule.set(facts);
        if (std::string(rule.name) == "enabled, not restored") facts.restored = false;
        EXPECT_EQ(app::updateInstallationBlockReason(facts), std::optional<std::string>(rule.reason)) << rule.name;
    }
}

TEST(UpdateInstallationGateTests, AnEarlierRuleWinsOverEveryLaterOne) {
    const auto& table = rules();
    for (std::size_t first = 0; first < table.size(); ++first) {
        UpdateGateFacts facts; // not restored, so the restore rule holds as well
        for (std::size_t rule = first; rule < table.size(); ++rule) table[rule].set(facts);
        const char* expected = table[first].reason;
        EXPECT_EQ(app::updateInstallationBlockReason(facts), std::optional<std::string>(expected)) << table[first].name;
    }
}

TEST(UpdateInstallationGateTests, TheLeaseIsRefusedWhileAnyAccountWorkOrHoldRemains) {
    const std::vector<std::pair<const char*, Setter>> refusals = {
        {"review", [](UpdateGateFacts& f) { f.reviewingUpdateAccountRecovery = true; }},
        {"preparing refresh", [](UpdateGateFacts& f) { f.preparingRefresh = true; }},
        {"import form", [](UpdateGateFacts& f) { f.importFormPresented = true; }},
        {"configuration selection", [](UpdateGateFacts& f) { f.configurationSelectionPresented = true; }},
        {"phase", [](UpdateGateFacts& f) { f.phaseIdle = false; }},
        {"launch", [](UpdateGateFacts& f) { f.appLaunchInProgress = true; }},
        {"published review", [](UpdateGateFacts& f) { f.reviewingAccountRecovery = true; }},
        {"sign-in task", [](UpdateGateFacts& f) { f.authTaskRunning = true; }},
        {"refresh task", [](UpdateGateFacts& f) { f.refreshTaskRunning = true; }},
        {"desktop task", [](UpdateGateFacts& f) { f.desktopTaskRunning = true; }},
        {"discovery task", [](UpdateGateFacts& f) { f.discoveryTaskRunning = true; }},
        {"enabled, not restored", [](UpdateGateFacts& f) { f.enabled = true, f.restored = false; }},
        {"account recovery", [](UpdateGateFacts& f) { f.updateAccountRecoveryHeld = true; }},
    };
    for (const auto& [name, set] : refusals) {
        auto facts = quiet();
        set(facts);
        EXPECT_TRUE(app::updateInstallationLeaseRefused(facts)) << name;
    }
    auto enabledAndRestored = quiet();
    enabledAndRestored.enabled = true;
    EXPECT_FALSE(app::updateInstallationLeaseRefused(enabledAndRestored));
}

TEST(UpdateInstallationGateTests, DesktopRecoveryHoldAsksItsProbesOnlyWhenNeeded) {
    struct Case {
        const char* name;
        bool explicitHold;
        bool published;
        bool switcher;
        bool replacementStored;
        bool held;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"nothing", false, false, false, false, false, {"switcher", "defaults"}},
        {"explicit hold", true, false, false, false, true, {}},
        {"published recovery", false, true, false, false, true, {}},
        {"switcher recovery", false, false, true, false, true, {"switcher"}},
        {"stored replacement operation", false, false, false, true, true, {"switcher", "defaults"}},
    };
    for (const auto& test : cases) {
        std::vector<std::string> asked;
        const bool held = app::desktopUpdateRecoveryHeld(
            test.explicitHold, test.published,
            {.switcherHoldsRecovery = [&] { return asked.push_back("switcher"), test.switcher; },
             .replacementOperationStored = [&] { return asked.push_back("defaults"), test.replacementStored; }});
        EXPECT_EQ(held, test.held) << test.name;
        EXPECT_EQ(asked, test.asked) << test.name;
    }
}

TEST(UpdateInstallationGateTests, AccountRecoveryHoldCoversDeletionsAndAnUnreadableLedger) {
    struct Case {
        const char* name;
        bool deletionInProgress;
        bool desktopHeld;
        std::function<std::size_t()> intents;
        bool held;
    };
    const Case cases[] = {
        {"nothing", false, false, [] { return std::size_t{0}; }, false},
        {"deletion running", true, false, [] { return std::size_t{0}; }, true},
        {"desktop recovery", false, true, [] { return std::size_t{0}; }, true},
        {"stored deletion intent", false, false, [] { return std::size_t{1}; }, true},
        {"unreadable ledger", false, false, []() -> std::size_t { throw std::runtime_error("locked"); }, true},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(app::updateAccountRecoveryHeld(
                      test.deletionInProgress, [&] { return test.desktopHeld; }, test.intents),
                  test.held)
            << test.name;
    }
}

} // namespace
} // namespace tessory::testing
