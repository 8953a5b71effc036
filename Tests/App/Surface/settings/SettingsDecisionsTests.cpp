// The settings console's pure decisions: the content width and the
// arrangements it chooses, the readings of the faders, the pop-ups' choice
// tables and selection, the fader's arrow keys, the System section's
// attention rule with the typed permission flags, the diagnostics group's
// controls, the update rows with and without an update engine, the review
// result lines, the build baseline and the quit card.

#include "Surface/settings/DevBaseline.hpp"
#include "Surface/decisions/ProductUpdateStatus.hpp"
#include "Surface/settings/QuitConfirmationCard.hpp"
#include "Surface/settings/SettingsChoices.hpp"
#include "Surface/settings/SettingsDiagnosticsSection.hpp"
#include "Surface/settings/SettingsLayout.hpp"
#include "Surface/settings/SettingsSystemAttention.hpp"
#include "TessoryProductModel/preferences/ProductBundleInformation.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tessory::app {
namespace {

using product::ProductLanguage;
// Shorthand for the two languages the texts are checked in. Most expectations spell out the full
// wording, so a change of wording in a tested function has to be made here as well.
constexpr auto zh = ProductLanguage::simplifiedChinese;
constexpr auto en = ProductLanguage::english;

// Works in two steps: contentWidth gives the width left for content, and columns and
// systemArrangement each choose from that width on their own. They switch at different widths, so
// a change to one breakpoint leaves the other in place.
TEST(SettingsDecisionsTests, ContentWidthChoosesEachSectionsArrangement) {
    EXPECT_EQ(SettingsLayout::contentWidth(1000, 12), 860);
    // The result may be negative: contentWidth does not clamp, and code that needs a real width
    // has to go through framedWidth.
    EXPECT_EQ(SettingsLayout::contentWidth(50, 12), -47); // narrower than 44 + gap + 37
    // framedWidth raises a width that is too small to 1, so -47 becomes 1, while a usable width
    // such as 860 passes unchanged.
    EXPECT_EQ(SettingsLayout::framedWidth(-47), 1);
    EXPECT_EQ(SettingsLayout::framedWidth(860), 860);
    struct Case {
        double width;
        SettingsLayout::Columns columns;
        SettingsLayout::SystemArrangement system;
    };
    using C = SettingsLayout::Columns;
    using S = SettingsLayout::SystemArrangement;
    // Each breakpoint belongs to the wider arrangement: 649.99 is still narrow and 650 is medium,
    // 899 is stacked and 900 is side by side, 919.5 is medium and 920 is wide. From 900 up to 920
    // the columns already stand side by side while the System section is still medium. The
    // negative width checks that input straight from contentWidth chooses the narrowest forms.
    const Case cases[] = {
        {-47, C::stacked, S::narrow},  {649.99, C::stacked, S::narrow}, {650, C::stacked, S::medium},
        {899, C::stacked, S::medium},  {900, C::sideBySide, S::medium}, {919.5, C::sideBySide, S::medium},
        {920, C::sideBySide, S::wide}, {2000, C::sideBySide, S::wide},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(SettingsLayout::columns(testCase.width), testCase.columns) << testCase.width;
        EXPECT_EQ(SettingsLayout::systemArrangement(testCase.width), testCase.system) << testCase.width;
    }
}

// Only the first value follows the arrangement, going 3, 2, 1 from wide to narrow. Both gaps are
// returned each time, even for narrow, where the groups have no neighbour beside them.
TEST(SettingsDecisionsTests, TheSystemGroupsStand24ApartSideBySideAnd18ApartStacked) {
    using Arrangement = SettingsLayout::SystemArrangement;
    EXPECT_EQ(SettingsLayout::systemGrid(Arrangement::wide), (SettingsLayout::SystemGrid{3, 24, 18}));
    EXPECT_EQ(SettingsLayout::systemGrid(Arrangement::medium), (SettingsLayout::SystemGrid{2, 24, 18}));
    EXPECT_EQ(SettingsLayout::systemGrid(Arrangement::narrow), (SettingsLayout::SystemGrid{1, 24, 18}));
}

// Seconds keep two decimals whatever the value, so 0 reads 0.00. Panel widths lose their fraction.
TEST(SettingsDecisionsTests, ReadingsFormatSecondsAndWholePoints) {
    EXPECT_EQ(SettingsReadings::seconds(0.2, zh), "0.20 秒");
    EXPECT_EQ(SettingsReadings::seconds(0.2, en), "0.20 s");
    EXPECT_EQ(SettingsReadings::seconds(0, en), "0.00 s");
    EXPECT_EQ(SettingsReadings::seconds(1.5, zh), "1.50 秒");
    EXPECT_EQ(SettingsReadings::panelWidth(1800), "1800 pt");
    // The fraction is cut off, not rounded: 1249.9 reads 1249, where rounding would give 1250.
    EXPECT_EQ(SettingsReadings::panelWidth(1249.9), "1249 pt");
    // An infinite width has to be caught before it becomes an integer, because C++ leaves that
    // conversion undefined. The reading falls back to 0.
    EXPECT_EQ(SettingsReadings::panelWidth(std::numeric_limits<double>::infinity()), "0 pt");
    // The sentence cuts the width in the same way as the short reading, so 1130.7 is named as 1130
    // in both languages.
    EXPECT_EQ(SettingsReadings::panelWidthDetail(1130.7, zh), "当前屏幕上的面板宽度为 1130 pt。");
    EXPECT_EQ(SettingsReadings::panelWidthDetail(1130.7, en), "The panel is 1130 pt wide on this display.");
}

// The position of a choice in its list is the pop-up's item index. selectedIndex turns a value
// into that index and chosen turns an index back into a value, so reordering a list changes what
// an index selects.
TEST(SettingsDecisionsTests, PopUpsListTheirChoicesInCaseOrderAndChooseOnlyValidItems) {
    EXPECT_EQ(SettingsChoices::language().size(), 3u);
    EXPECT_EQ(SettingsChoices::symbolWeight().size(), 9u);
    EXPECT_EQ(SettingsChoices::symbolAnimation().size(), 7u);
    // Nine weights make 8 the last index, so this line together with the size check fixes the end
    // of the list.
    EXPECT_EQ(SettingsChoices::symbolWeight()[8].value, product::ProductSymbolWeight::black);
    EXPECT_EQ(SettingsChoices::symbolAnimation()[1].titleKey, "关闭");
    // Every title has its English row.
    for (const auto& choice : SettingsChoices::symbolAnimation()) {
        // The keys are the Chinese titles themselves. An English text equal to its key would
        // therefore show Chinese in the English console.
        EXPECT_NE(product::ProductStrings::text(choice.titleKey, en).view(), choice.titleKey) << choice.titleKey;
    }
    // A language is named in its own script, so this title stays Chinese even when English is
    // asked for.
    EXPECT_EQ(product::ProductStrings::text(SettingsChoices::language()[1].titleKey, en), "简体中文");

    const auto languages = SettingsChoices::language();
    // The order is system at 0, Simplified Chinese at 1 and English at 2.
    EXPECT_EQ(SettingsChoices::selectedIndex(languages, ProductLanguage::english), 2);
    // With no choices there is nothing to select, and the answer is -1 instead of an index that
    // could be used to read the list.
    const std::span<const SettingsChoice<ProductLanguage>> none;
    EXPECT_EQ(SettingsChoices::selectedIndex(none, ProductLanguage::english), -1);
    struct Case {
        int index;
        bool enabled;
        std::optional<ProductLanguage> expected;
    };
    // With three languages, index 3 is one past the end and -1 is the value selectedIndex gives
    // for no selection; both choose nothing. The last row has a valid index but a disabled pop-up,
    // which must also choose nothing.
    const Case cases[] = {
        {0, true, ProductLanguage::system}, {2, true, ProductLanguage::english}, {3, true, std::nullopt},
        {-1, true, std::nullopt},           {1, false, std::nullopt},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(SettingsChoices::chosen(languages, testCase.index, testCase.enabled), testCase.expected)
            << testCase.index << " " << testCase.enabled;
    }
}

// The symbol pop-ups read in English as the appearance section words them,
// also where the shared text table gives the same Chinese key another
// English ("关闭" is "Close" on a close button, "Off" for an animation).
TEST(SettingsDecisionsTests, SymbolPopUpsTitleTheirChoicesInEachLanguage) {
    // The generic parameter lets one helper read all four symbol lists, whose choices carry
    // different value types. It asks SettingsChoices::title and not the shared table, since the
    // two may word the same key differently.
    const auto titlesOf = [](auto choices, ProductLanguage language) {
        std::vector<std::string> titles;
        for (const auto& choice : choices) titles.push_back(SettingsChoices::title(choice, language));
        return titles;
    };
    struct Case {
        const char* popUp;
        std::vector<std::string> english;
        std::vector<std::string> chinese;
    };
    // Whole lists are compared, so a missing, added or moved choice fails as well as a wrong word.
    // The English and Chinese lists of a row must keep the same order, because both come from the
    // same choices.
    const Case cases[] = {
        {"fill", {"Filled", "Outline"}, {"实心", "描边"}},
        {"rendering", {"Multicolor", "Palette", "Hierarchical", "Monochrome"}, {"多色", "调色板", "分层", "单色"}},
        {"weight",
         {"Ultralight", "Thin", "Light", "Regular", "Medium", "Semibold", "Bold", "Heavy", "Black"},
         {"极细", "纤细", "细体", "常规", "中等", "半粗", "粗体", "加粗", "特粗"}},
        {"animation",
         {"Automatic", "Off", "Bounce", "Pulse", "Wiggle", "Rotate", "Breathe"},
         {"按图标自动", "关闭", "弹跳", "脉冲", "摇摆", "旋转", "呼吸"}},
    };
    // Picks the list by the row's name. A name that matches none of the three tests falls through
    // to the animation list, so a row for a new pop-up needs its own branch here.
    const auto shown = [&](std::string_view popUp, ProductLanguage language) {
        if (popUp == "fill") return titlesOf(SettingsChoices::symbolFill(), language);
        if (popUp == "rendering") return titlesOf(SettingsChoices::symbolRendering(), language);
        if (popUp == "weight") return titlesOf(SettingsChoices::symbolWeight(), language);
        return titlesOf(SettingsChoices::symbolAnimation(), language);
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(shown(testCase.popUp, en), testCase.english) << testCase.popUp;
        EXPECT_EQ(shown(testCase.popUp, zh), testCase.chinese) << testCase.popUp;
    }
    // The table's own wording of the key stays for the controls that close.
    EXPECT_EQ(product::ProductStrings::text("关闭", en), "Close");
}

// One arrow press moves the value by one step, here 0.05, and then holds it within 0.2 and 1.5.
TEST(SettingsDecisionsTests, FaderArrowsStepAndStopAtTheBounds) {
    struct Case {
        double value;
        bool increase;
        double expected;
    };
    // The last two rows start less than a step from a bound: 1.48 + 0.05 would be 1.53 and stops
    // at 1.5, and 0.22 - 0.05 would be 0.17 and stops at 0.2. A value already on a bound stays
    // there.
    const Case cases[] = {
        {0.5, true, 0.55}, {0.5, false, 0.45}, {1.5, true, 1.5}, {0.2, false, 0.2}, {1.48, true, 1.5},
        {0.22, false, 0.2},
    };
    for (const auto& testCase : cases) {
        // Steps such as 0.05 have no exact binary form, so the sum is compared within a tolerance.
        // An exact comparison could fail on the last bit.
        EXPECT_NEAR(SettingsChoices::faderStep(testCase.value, 0.05, 0.2, 1.5, testCase.increase), testCase.expected,
                    1e-9)
            << testCase.value;
    }
}

// Music and notes are judged apart, and either one is enough to ask for attention. A refusal
// counts only while its module is on.
TEST(SettingsDecisionsTests, PermissionsAttentionReadsTypedFlagsOfEnabledModulesOnly) {
    struct Case {
        const char* name;
        SettingsPermissionFacts facts;
        bool expected;
    };
    using M = MusicAuthorization;
    // The facts are filled by position: music module on, music authorization, notes module on,
    // notes refused. A permission not asked for yet is not a refusal, so notDetermined stays quiet
    // even with the module on.
    const Case cases[] = {
        {"music denied, module off", {false, M::denied, false, false}, false},
        {"music denied", {true, M::denied, false, false}, true},
        {"music restricted", {true, M::restricted, false, false}, true},
        {"music not asked yet", {true, M::notDetermined, false, false}, false},
        {"music allowed", {true, M::authorized, false, false}, false},
        {"notes refused", {false, M::notDetermined, true, true}, true},
        {"notes refused, module off", {false, M::notDetermined, false, true}, false},
        {"notes fine", {true, M::authorized, true, false}, false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(settingsPermissionNeedsAttention(testCase.facts), testCase.expected) << testCase.name;
    }
}

// Several facts can hold at once, but the section shows one item. The rows with two facts fix the
// precedence: account recovery goes before a failed update, and startup goes before permissions.
TEST(SettingsDecisionsTests, SystemAttentionTakesTheFirstItemThatNeedsTheUser) {
    using Item = SettingsSystemItem;
    using boundary::LaunchAtLoginNotice;
    using boundary::LaunchAtLoginStatus;
    // Each row changes a fresh set of facts through a function, so it names just the facts it
    // depends on and the rest keep their defaults.
    struct Case {
        const char* name;
        std::function<void(SettingsAttentionFacts&)> change;
        std::optional<Item> expected;
    };
    const Case cases[] = {
        {"nothing", [](auto&) {}, std::nullopt},
        {"waiting observed", [](auto& f) { f.updateAccountRecoveryWaitingObserved = true; }, Item::accountRecovery},
        {"desktop recovery", [](auto& f) { f.desktopRecoveryAvailable = true; }, Item::accountRecovery},
        {"isolated ignores live facts",
         [](auto& f) {
             // Isolation switches off both live signals, desktop recovery and the observed wait.
             // Each of them alone would give accountRecovery in the rows above.
             f.isolated = true;
             f.desktopRecoveryAvailable = true;
             f.updateAccountRecoveryWaitingObserved = true;
         },
         std::nullopt},
        {"isolated still sees the update's wait",
         [](auto& f) {
             // This wait is part of the update snapshot and not a live observation, so isolation
             // does not hide it.
             f.isolated = true;
             f.update.waitsForAccountRecovery = true;
         },
         Item::accountRecovery},
        {"failed update with the wait observed",
         [](auto& f) {
             // A failed update alone gives the updates item. With the wait observed too, recovery
             // wins.
             f.update.phase = ProductUpdatePhase::failed;
             f.updateAccountRecoveryWaitingObserved = true;
         },
         Item::accountRecovery},
        {"failed update", [](auto& f) { f.update.phase = ProductUpdatePhase::failed; }, Item::updates},
        {"installable", [](auto& f) {
             // The available phase needs a candidate beside it to count. The following row sets
             // the phase alone and gets no item.
             f.update.phase = ProductUpdatePhase::available;
             f.update.candidate = ProductUpdateCandidate{"2.0", "7", "https://example.invalid/u.zip"};
         }, Item::updates},
        {"available without a candidate", [](auto& f) { f.update.phase = ProductUpdatePhase::available; },
         std::nullopt},
        {"relaunch to retry", [](auto& f) { f.update.canRetryRelaunch = true; }, Item::updates},
        {"approval", [](auto& f) { f.launchAtLoginStatus = LaunchAtLoginStatus::requiresApproval; }, Item::startup},
        {"registration failed", [](auto& f) { f.launchAtLoginNotice = LaunchAtLoginNotice::registrationFailed; },
         Item::startup},
        {"not confirmed", [](auto& f) { f.launchAtLoginNotice = LaunchAtLoginNotice::changeNotConfirmed; },
         Item::startup},
        {"unavailable service alone", [](auto& f) { f.launchAtLoginNotice = LaunchAtLoginNotice::serviceUnavailable; },
         std::nullopt},
        {"not supported alone", [](auto& f) { f.launchAtLoginNotice = LaunchAtLoginNotice::notSupported; },
         std::nullopt},
        {"permissions", [](auto& f) { f.permissions = {true, MusicAuthorization::restricted, false, false}; },
         Item::permissions},
        {"start at login before permissions",
         [](auto& f) {
             // A denied music permission alone would ask for attention, but the failed
             // unregistration is a startup matter and is taken first.
             f.permissions = {true, MusicAuthorization::denied, false, false};
             f.launchAtLoginNotice = LaunchAtLoginNotice::unregistrationFailed;
         },
         Item::startup},
    };
    for (const auto& testCase : cases) {
        SettingsAttentionFacts facts;
        // A known, quiet login status is set before the row's change, so a startup result can come
        // only from what the row itself sets. Swapping these two steps would overwrite the status
        // in the approval row.
        facts.launchAtLoginStatus = LaunchAtLoginStatus::notRegistered;
        testCase.change(facts);
        EXPECT_EQ(settingsSystemAttention(facts), testCase.expected) << testCase.name;
    }
}

// The title follows the phase alone. Isolation and the lock turn the controls off without changing
// the words.
TEST(SettingsDecisionsTests, ExportControlsFollowThePhase) {
    using P = ProductDiagnosticExportPhase;
    struct Case {
        P phase;
        bool isolated;
        bool locked;
        SettingsExportControls expected;
    };
    // Of the three flags after the title, the first is true only for idle with neither isolation
    // nor lock. The second is true while preparing and while choosing a destination, and the third
    // only while choosing. Once writing or recovering, all three are false.
    const Case cases[] = {
        {P::idle, false, false, {"导出诊断", true, false, false}},
        {P::idle, true, false, {"导出诊断", false, false, false}},
        {P::idle, false, true, {"导出诊断", false, false, false}},
        {P::preparing, false, false, {"正在准备导出…", false, true, false}},
        {P::choosingDestination, false, false, {"请选择保存位置…", false, true, true}},
        {P::writing, false, false, {"正在保存诊断…", false, false, false}},
        {P::recovering, false, false, {"正在结束上次导出…", false, false, false}},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(settingsExportControls(testCase.phase, testCase.isolated, testCase.locked, zh), testCase.expected)
            << static_cast<int>(testCase.phase);
    }
    // English comes from the product table.
    EXPECT_EQ(settingsExportControls(P::idle, false, false, en).title,
              product::ProductStrings::text("导出诊断", en).view());
}

// Three answers are checked for each set of facts: whether review can be started, whether it is
// the diagnostics route, and which lines are shown. The button and the lines are decided
// separately, so a result can stay on show whether or not review is enabled.
TEST(SettingsDecisionsTests, RepairControlsEnableReviewAndWordTheResult) {
    struct Case {
        const char* name;
        std::function<void(SettingsRepairFacts&)> change;
        bool enabled;
        bool fromDiagnostics;
        std::vector<std::string> status;
    };
    // Review is on by default in this table, and each of a busy controller, a launching app, an
    // installing update or a running review is enough to turn it off. Only the running review adds
    // a line of its own.
    const Case cases[] = {
        {"nothing to review", [](auto& f) { f.canReviewAccountDiagnostics = false; }, false, true, {}},
        {"may review", [](auto&) {}, true, true, {}},
        {"controller busy", [](auto& f) { f.controllerIdle = false; }, false, true, {}},
        {"app launching", [](auto& f) { f.appLaunchInProgress = true; }, false, true, {}},
        {"update installing", [](auto& f) { f.updateInstallationLocked = true; }, false, true, {}},
        {"reviewing",
         [](auto& f) { f.reviewingAccountRecovery = true; },
         false,
         true,
         {"正在核对账号保护记录…"}},
        {"wait observed",
         [](auto& f) {
             // With the held operation's review on show, the button no longer counts as coming
             // from diagnostics, and fromDiagnostics turns false.
             f.showsUpdateAccountRecoveryReview = true;
             f.updateAccountRecoveryWaitingObserved = true;
         },
         true,
         false,
         {"有账号操作需要核对。"}},
        {"desktop recovery",
         [](auto& f) {
             f.showsUpdateAccountRecoveryReview = true;
             f.desktopRecoveryAvailable = true;
         },
         true,
         false,
         {"有账号操作需要核对。"}},
        {"isolated", [](auto& f) {
             // Isolation hides the desktop recovery here as it does for the attention rule: no
             // status line, and nothing left to review.
             f.isolated = true;
             f.desktopRecoveryAvailable = true;
             f.canReviewAccountDiagnostics = false;
         }, false, true, {}},
        {"result beats the wait",
         [](auto& f) {
             // Both a wait and a result exist, and only the result is worded. A held result has
             // two lines, first the step that failed and then what happened to the record.
             f.updateWaitsForAccountRecovery = true;
             f.review = UpdateAccountRecoveryReview::stillHeld(UpdateAccountRecoveryCheckpoint::stateRecheck);
         },
         true,
         true,
         {"复核时账号操作或交接记录发生变化。", "无法确认原操作已结束。保护记录已保留。可导出诊断。"}},
        {"no hold, diagnostics off",
         [](auto& f) {
             // Switching diagnostics off does not suppress the result. It adds a second line
             // saying that logging is off.
             f.review = UpdateAccountRecoveryReview::noHold();
             f.diagnosticsEnabled = false;
         },
         true,
         true,
         {"当前没有等待核对的账号操作。", "本机诊断记录当前未启用，本次核对结果仍在此显示。"}},
        {"settled with gaps",
         [](auto& f) {
             // Gaps in the saved diagnostics are reported after the result and do not alter its
             // wording.
             f.review = UpdateAccountRecoveryReview::settled();
             f.diagnosticsHaveGaps = true;
         },
         true,
         true,
         {"已核对并结案。若已取消更新，请重新检查更新。", "部分诊断未能保存，导出包会注明缺段。"}},
        {"kept the command line's login",
         [](auto& f) {
             f.review = UpdateAccountRecoveryReview::originalRetained(storage::DesktopRetainedLogin::otherProgram);
         },
         true,
         true,
         {"已保留其他程序（如 Codex 命令行）写入的登录并结案。可正常打开 ChatGPT，并重新检查更新。"}},
        {"kept no login",
         [](auto& f) { f.review = UpdateAccountRecoveryReview::originalRetained(storage::DesktopRetainedLogin::none); },
         true,
         true,
         {"已结案，Codex 当前没有登录。可在账号页切换到已保存的账号，并重新检查更新。"}},
        {"another program's login with nothing to keep",
         [](auto& f) {
             // This checkpoint replaces the common second line with its own instructions, unlike
             // stateRecheck above, because the user has to sign out elsewhere first.
             f.review = UpdateAccountRecoveryReview::stillHeld(UpdateAccountRecoveryCheckpoint::otherProgramLogin);
         },
         true,
         true,
         {"交接开始时没有可保留的登录，之后其他程序（如 Codex 命令行）写入了登录。",
          "请先在 Codex 命令行中退出该登录（codex logout），再在账号页重新切换。保护记录已保留。"}},
    };
    for (const auto& testCase : cases) {
        SettingsRepairFacts facts;
        // Starts from a state in which review is possible, so a disabled button must come from the
        // row's change. The rows that test having nothing to review clear this flag themselves.
        facts.canReviewAccountDiagnostics = true;
        testCase.change(facts);
        const auto controls = settingsRepairControls(facts, zh);
        EXPECT_EQ(controls.enabled, testCase.enabled) << testCase.name;
        EXPECT_EQ(controls.fromDiagnostics, testCase.fromDiagnostics) << testCase.name;
        EXPECT_EQ(controls.status, testCase.status) << testCase.name;
    }
}

// The snapshot decides the install, retry and cancel buttons. The engine flag adds only the check
// button and the automatic checks switch.
TEST(SettingsDecisionsTests, UpdateRowsWithoutAnEngineDrawTheButtonsTheSnapshotAsksFor) {
    const auto none = productUpdateStatusRows(unconfiguredUpdateSnapshot(), false, en);
    EXPECT_EQ(none.statusLine, "Update configuration is not ready.");
    EXPECT_FALSE(none.installButton || none.retryButton || none.cancelButton || none.checkButton ||
                 none.automaticChecksSwitch);
    // A snapshot that asks for buttons has them drawn without an engine too
    // (pressing one does nothing); the about group's check and switch need
    // an engine behind them.
    ProductUpdateSnapshot asking;
    // This one snapshot asks for all three buttons: an available phase with a candidate for
    // install, and one flag each for retry and cancel.
    asking.phase = ProductUpdatePhase::available;
    asking.candidate = ProductUpdateCandidate{"2.0", "9", "https://example.invalid/u.zip"};
    asking.canRetryRelaunch = true;
    asking.canCancel = true;
    const auto noEngine = productUpdateStatusRows(asking, false, zh);
    // The offered name is the product name and the candidate's version, 2.0. The second candidate
    // value, 9, is not shown.
    EXPECT_EQ(noEngine.offeredVersion, "Tessory 2.0");
    EXPECT_TRUE(noEngine.installButton && noEngine.retryButton && noEngine.cancelButton);
    EXPECT_FALSE(noEngine.checkButton || noEngine.automaticChecksSwitch);
    // The status line is the snapshot's own: none without a detail.
    EXPECT_FALSE(noEngine.statusLine.has_value());
    const auto engine = productUpdateStatusRows(asking, true, zh);
    EXPECT_TRUE(engine.installButton && engine.retryButton && engine.cancelButton && engine.checkButton);
    EXPECT_TRUE(engine.automaticChecksEnabled);
    EXPECT_FALSE(engine.statusLine.has_value());
    // Offered without a candidate: nothing to name, nothing to install.
    ProductUpdateSnapshot noCandidate = asking;
    noCandidate.candidate.reset();
    // Run with and without an engine, since having one must not bring back an offer that has no
    // candidate.
    for (const bool hasEngine : {false, true}) {
        const auto rows = productUpdateStatusRows(noCandidate, hasEngine, zh);
        EXPECT_FALSE(rows.offeredVersion.has_value()) << "engine " << hasEngine;
        EXPECT_FALSE(rows.installButton) << "engine " << hasEngine;
    }

    struct Progress {
        ProductUpdatePhase phase;
        std::uint64_t expected;
        std::uint64_t received;
        std::optional<double> progress;
        std::string share;
    };
    // Progress needs the downloading phase, a known size and no more bytes than that size. An
    // expected size of 0 gives no value instead of a division by zero, and 101 of 100 gives none
    // instead of more than 100%. The share is cut, not rounded: 2 of 3 is 66.67% and reads 66%.
    const Progress cases[] = {
        {ProductUpdatePhase::downloading, 400, 100, 0.25, "25%"}, {ProductUpdatePhase::downloading, 0, 0, std::nullopt, ""},
        {ProductUpdatePhase::downloading, 100, 101, std::nullopt, ""},
        {ProductUpdatePhase::validating, 400, 100, std::nullopt, ""},
        {ProductUpdatePhase::downloading, 400, 400, 1.0, "100%"}, {ProductUpdatePhase::downloading, 3, 2, 2.0 / 3.0, "66%"},
    };
    for (const auto& testCase : cases) {
        ProductUpdateSnapshot snapshot;
        snapshot.phase = testCase.phase;
        snapshot.expectedBytes = testCase.expected;
        snapshot.receivedBytes = testCase.received;
        const auto rows = productUpdateStatusRows(snapshot, true, en);
        EXPECT_EQ(rows.downloadProgress, testCase.progress) << testCase.received << "/" << testCase.expected;
        EXPECT_EQ(rows.downloadShare, testCase.share) << testCase.received << "/" << testCase.expected;
    }
    ProductUpdateSnapshot disabled; // phase disabled: no check can run
    const auto disabledRows = productUpdateStatusRows(disabled, true, en);
    EXPECT_FALSE(disabledRows.automaticChecksEnabled);
    EXPECT_FALSE(disabledRows.checkEnabled);
}

// The accounts card's review block: the button while a held operation is
// offered (off while the controller is busy), the last result's lines (the
// diagnostics line apart, as only it is drawn secondary), and nothing while
// an update installs.
TEST(SettingsDecisionsTests, TheAccountsCardsReviewBlockFollowsTheHeldOperation) {
    using Review = UpdateAccountRecoveryReview;
    // The second line shared by held results, kept here so that the row below shows which line is
    // specific to its step.
    const std::string h = "无法确认原操作已结束。保护记录已保留。可导出诊断。";
    // Fields left out of a row keep their defaults, so the facts and the expected controls list
    // only what matters. Diagnostics count as on by default: the row with no hold sets nothing
    // about them and expects no diagnostics line. It also shows that a result can appear without
    // the button.
    const struct {
        const char* name;
        UpdateAccountRecoveryReviewFacts facts;
        UpdateAccountRecoveryReviewControls controls;
    } rows[] = {
        {"nothing held", {}, {}},
        {"offered", {.showsUpdateAccountRecoveryReview = true}, {.reviewShown = true, .reviewEnabled = true}},
        {"offered while busy", {.showsUpdateAccountRecoveryReview = true, .controllerBusy = true},
         {.reviewShown = true, .reviewEnabled = false}},
        {"a step failed: its line, then the common one",
         {.showsUpdateAccountRecoveryReview = true,
          .review = Review::stillHeld(UpdateAccountRecoveryCheckpoint::stateRecheck)},
         {.reviewShown = true, .reviewEnabled = true, .result = {"复核时账号操作或交接记录发生变化。", h}}},
        {"no hold, diagnostics on without gaps: one line", {.review = Review::noHold()},
         {.result = {"当前没有等待核对的账号操作。"}}},
        {"diagnostics off", {.review = Review::busy(), .diagnosticsEnabled = false},
         {.result = {"正在处理其他操作，请稍后再核对。"}, .diagnostics = "本机诊断记录当前未启用，本次核对结果仍在此显示。"}},
        {"diagnostics with gaps", {.review = Review::settled(), .diagnosticsHaveGaps = true},
         {.result = {"已核对并结案。若已取消更新，请重新检查更新。"}, .diagnostics = "部分诊断未能保存，导出包会注明缺段。"}},
        {"an installation hides the button and the result",
         {.showsUpdateAccountRecoveryReview = true, .updateInstallationLocked = true, .review = Review::noHold()},
         {}},
    };
    // The whole set of controls is compared, so an extra line or an unexpectedly shown button
    // fails the row too.
    for (const auto& row : rows)
        EXPECT_EQ(updateAccountRecoveryReviewControls(row.facts, zh), row.controls) << row.name;
}

// Goes from bundle to projection to summary: fromBundle reads the identity values and fills gaps
// with placeholders, and devBaselineSummary turns the projection into lines and button state.
TEST(SettingsDecisionsTests, BuildBaselineReadsTheBundleAndWordsItsRollback) {
    // A bundle without identifier or values still gives a complete baseline. Each missing value
    // gets a placeholder text, and rollback starts as unavailable.
    const auto bare = DevBaselineProjection::fromBundle(product::productBundle(std::nullopt, {}));
    EXPECT_EQ(bare.identity.devName, "Preview 历史夹具");
    EXPECT_EQ(bare.identity.candidateVersion, "未标记构建");
    EXPECT_EQ(bare.identity.buildTimeUTC, "未记录");
    EXPECT_EQ(bare.identity.candidateHashSummary, "未记录");
    EXPECT_EQ(bare.rollbackState, DevBaselineRollbackState::unavailable);

    product::ProductBundle numbers;
    // The key exists but holds an integer. Only text is accepted as a candidate version, so this
    // reads the same as a missing key.
    numbers.infoDictionary.emplace("TessoryCandidate", platform::UserDefaultsValue::integer(3));
    EXPECT_EQ(DevBaselineProjection::fromBundle(numbers).identity.candidateVersion, "未标记构建");

    const auto built = DevBaselineProjection::fromBundle(product::productBundle(
        "tessory.mac.stable", {.displayName = "Tessory", .candidate = "0.1.0+gabc", .buildTimeUTC = "2026-12-19T07:00:00Z",
                               .sourceSHA256 = "ab12"}));
    const auto summary = devBaselineSummary(built);
    EXPECT_EQ(summary.lines[0], "DEV · Tessory");
    EXPECT_EQ(summary.lines[1], "候选 0.1.0+gabc · 构建 2026-12-19T07:00:00Z");
    EXPECT_EQ(summary.lines[2], "哈希 ab12 · 本地开发构建 · 验证结论见对应候选报告");
    EXPECT_EQ(summary.lines[4], "无上一有效产物，回退不可用");
    // The button follows the rollback state, which stays unavailable even for a bundle with all
    // its values set.
    EXPECT_FALSE(summary.rollbackButtonEnabled);
    EXPECT_EQ(summary.accessibilityLabel, "唯一 DEV 目标 Tessory；候选 0.1.0+gabc；验证 本地开发构建 · 验证结论见对应候选报告；"
                                          "回退状态 无上一有效产物，回退不可用；不发布");

    // In English the fixed texts are English; the bundle's values stay.
    const auto english = devBaselineSummary(built, product::ProductLanguage::english);
    EXPECT_EQ(english.lines[1], "Candidate 0.1.0+gabc · built 2026-12-19T07:00:00Z");
    EXPECT_EQ(english.lines[2], "hash ab12 · Local development build · validation in the candidate's report");
    EXPECT_EQ(english.lines[3], "Previous candidate No previous valid build saved · Unavailable");
    EXPECT_EQ(english.lines[4], "No previous valid build; rollback unavailable");
    EXPECT_EQ(english.rollbackButtonTitle, "Prepare rollback to the previous candidate");
    // The values in this bundle are plain ASCII, so Chinese found in these texts could come only
    // from a fixed text that was not translated.
    for (const auto& text : {english.lines[0], english.lines[1], english.lines[2], english.lines[3], english.lines[4],
                             english.accessibilityLabel, english.rollbackButtonLabel}) {
        EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](char c) {
            // char may be signed, and a byte such as 0xE4 would then be negative and miss the
            // range below. In UTF-8 the lead bytes 0xE3 to 0xE9 cover U+3000 to U+9FFF, which
            // holds the common Chinese characters. The middle dot is encoded as 0xC2 0xB7 and
            // passes.
            const auto byte = static_cast<unsigned char>(c);
            return byte >= 0xE3 && byte <= 0xE9;
        })) << text;
    }

    // Preparing has an effect only from the available state. From unavailable it returns an equal
    // projection, so the call needs no check beforehand.
    EXPECT_EQ(built.preparingRollback(), built);
    auto available = built;
    available.rollbackState = DevBaselineRollbackState::available;
    // Returns a new projection and leaves the one it is called on as it was. A second call on the
    // prepared result changes nothing.
    const auto prepared = available.preparingRollback();
    EXPECT_EQ(prepared.rollbackState, DevBaselineRollbackState::prepared);
    EXPECT_EQ(prepared.preparingRollback(), prepared);
    EXPECT_EQ(devBaselineSummary(prepared).rollbackText, "已准备回退");
    // Prepared keeps the button on, so unavailable is the state here that turns it off.
    EXPECT_TRUE(devBaselineSummary(prepared).rollbackButtonEnabled);
    // Raw names are matched exactly, including case. A capital letter gives no value and not a
    // default state.
    EXPECT_EQ(platform::fromRaw<DevBaselineRollbackState>("prepared"), DevBaselineRollbackState::prepared);
    EXPECT_EQ(platform::fromRaw<DevBaselineRollbackState>("Prepared"), std::nullopt);
    // The running build's baseline comes from the configured constants.
    EXPECT_EQ(DevBaselineProjection::current().identity.buildTimeUTC, product::configuredBuildConstants().buildTimeUTC);
}

// The summary is read on a page of its own: its facts at the caption size
// (at 9 their ink read as 6 to 8 pixels), the build's name a step above.
TEST(SettingsDecisionsTests, BaselineSummaryLinesKeepToTheReadableFloorInEachLanguage) {
    struct Case {
        product::ProductLanguage language;
        std::vector<double> lines;
        double button;
    };
    const DevBaselineProjection built = DevBaselineProjection::fromBundle(product::productBundle("tessory.mac.stable", {}));
    // Both languages expect the same sizes, so a longer translation must not be fitted by
    // shrinking its text.
    for (const auto& [language, lines, button] : {Case{en, {12, 11, 11, 11, 11}, 11}, Case{zh, {12, 11, 11, 11, 11}, 11}}) {
        // Names the language in a failure message, since the checks below are the same for both
        // passes.
        SCOPED_TRACE(language == en ? "en" : "zh");
        const auto summary = devBaselineSummary(built, language);
        EXPECT_EQ(summary.linePixels, lines);
        // Sizes and lines are separate lists matched by index. Adding a line to the summary means
        // adding its size as well.
        EXPECT_EQ(summary.linePixels.size(), summary.lines.size());
        EXPECT_EQ(summary.rollbackButtonPixels, button);
    }
}

// Follows one confirmation through its states in order: hidden, asking, quitting. The card is
// computed afresh from the confirmation after each step and keeps no state of its own.
TEST(SettingsDecisionsTests, QuitCardFollowsTheConfirmationsState) {
    UserQuitConfirmation confirmation;
    EXPECT_FALSE(quitConfirmationCard(confirmation, false, zh).visible);
    // Asserted, not just expected, because the later checks mean nothing if the request was not
    // accepted. The same holds for confirm below, which follows a request.
    ASSERT_TRUE(confirmation.request());
    const auto asking = quitConfirmationCard(confirmation, false, zh);
    EXPECT_TRUE(asking.visible);
    EXPECT_EQ(asking.question, "要退出 Tessory 吗？");
    EXPECT_TRUE(asking.buttonsEnabled);
    EXPECT_FALSE(asking.notesWarning.has_value());
    // The warning depends on the second argument alone; the confirmation is in the same state as
    // in the call above.
    EXPECT_TRUE(quitConfirmationCard(confirmation, true, en).notesWarning.has_value());
    ASSERT_TRUE(confirmation.confirm());
    const auto quitting = quitConfirmationCard(confirmation, false, en);
    EXPECT_TRUE(quitting.visible);
    EXPECT_EQ(quitting.question, "Quitting Tessory…");
    // After confirming, the card stays visible but its buttons go off, so the choice cannot be
    // made a second time.
    EXPECT_FALSE(quitting.buttonsEnabled);
}

// The summary joins the event count with the range of saved events, and adds a note when the flag
// for gaps is set.
TEST(SettingsDecisionsTests, CoverageSummaryCountsEventsAndNamesTheRange) {
    const ProductDiagnosticCoverage empty;
    EXPECT_EQ(empty.summary(en), "Prepared diagnostics: 0 events · No saved events yet");
    EXPECT_EQ(empty.summary(zh), "已准备的诊断: 0 条事件 · 尚无已保存事件");
    // The two time values differ, so the range has a start and an end to show. The last value sets
    // the note about gaps.
    ProductDiagnosticCoverage ranged{12, 1'700'000'000'000, 1'700'000'360'000, true};
    const auto text = ranged.summary(en);
    // rfind with position 0 can match only at the very start, which makes this a prefix check. The
    // dates themselves are not compared; the next check looks only for the dash between them.
    EXPECT_EQ(text.rfind("Prepared diagnostics: 12 events · ", 0), 0u) << text;
    EXPECT_NE(text.find(" – "), std::string::npos) << text;
    EXPECT_NE(text.find("Includes gaps or unfinished operations"), std::string::npos) << text;
}

} // namespace
} // namespace tessory::app
