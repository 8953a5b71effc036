// The market card's words, indicator and actions for each catalogue state,
// and the layout thresholds of the card and the plugin grid.
#include "PluginMarketplace/presentation/CalvessaMarketCardRules.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tessory::app::CalvessaMarketCardRules {
namespace {

using Kind = CalvessaMarketplace::State::Case;
using Status = CalvessaOfficialRelease::Status;
using Comparison = CalvessaOfficialRelease::Comparison;
using Action = OfficialPluginCatalog::Action;

// Fills in the facts the tests vary most and leaves the others at their defaults; tests then set
// fields such as progress or releasePublished on the returned value. A default release status is
// expected to read "Checking for the latest release…".
CatalogFacts facts(CalvessaMarketplace::State state, Status release = {},
                   std::optional<Comparison> comparison = std::nullopt) {
    CatalogFacts value;
    value.state = std::move(state);
    value.releaseStatus = std::move(release);
    value.releaseComparison = comparison;
    return value;
}
// For states that carry no version; installed ones come from State::installed, which takes it.
CalvessaMarketplace::State plain(Kind kind) { return {kind, {}}; }

// The line is built from parts joined by " · ": the local state, then the comparison if there is
// one, then the release. Installed 1.2.0 against a verified 1.3.0 with Comparison::older gives
// "Installed 1.2.0 · Update available · Latest stable 1.3.0".
TEST(CalvessaMarketCardRulesTest, TheStatusLineSumsUpInstallationAndRelease) {
    auto installing = facts(plain(Kind::ready));
    // An empty Progress is enough: its presence alone replaces the whole line, release part
    // included, although the state is still ready.
    installing.progress = OfficialPluginCatalog::Progress{};
    auto reading = facts(CalvessaMarketplace::State::installed("1.2.0"), Status::verified("1.3.0"));
    // While the installation is being read again, the known 1.2.0 is withheld and the local part
    // says it is checking; the release part stays.
    reading.isReadingInstallation = true;
    auto managementFailed =
        facts(CalvessaMarketplace::State::installed("1.2.0"), Status::verified("1.3.0"), Comparison::older);
    // With a plugin installed, the failure is added as a last part and the update notice before it
    // is kept.
    managementFailed.managementOpenFailed = true;
    auto readyAfterFailure = facts(plain(Kind::ready), Status::unknown(std::nullopt));
    // The same flag in the ready state must leave no trace, since the expected line reads as if
    // management had never been opened.
    readyAfterFailure.managementOpenFailed = true;
    struct Case {
        CatalogFacts facts;
        const char* english;
        const char* chinese;
    };
    // An unconfirmed release still names the version last verified, if there was one. The last
    // three rows, openFailed, installFailed and confirmationRequired, show a single message
    // without the release part; the openFailed row has a verified 1.3.0 to prove that it is left
    // out.
    const Case cases[] = {
        {installing, "Preparing installation…", "正在准备安装…"},
        {facts(plain(Kind::checking)), "Checking local installation… · Checking for the latest release…",
         "正在检查本机… · 正在检查最新版本…"},
        {reading, "Checking local installation… · Latest stable 1.3.0", "正在检查本机… · 最新稳定版 1.3.0"},
        {facts(CalvessaMarketplace::State::installed("1.4.0"), Status::unknown("1.4.0")),
         "Installed 1.4.0 · Latest release unconfirmed · Last verified 1.4.0", "本机 1.4.0 · 最新版本未确认 · 上次确认 1.4.0"},
        {facts(CalvessaMarketplace::State::installed("1.2.0"), Status::verified("1.3.0"), Comparison::older),
         "Installed 1.2.0 · Update available · Latest stable 1.3.0", "本机 1.2.0 · 可更新 · 最新稳定版 1.3.0"},
        {facts(CalvessaMarketplace::State::installed("2.0.0"), Status::verified("1.9.9"), Comparison::newer),
         "Installed 2.0.0 · Installed version is newer · Latest stable 1.9.9", "本机 2.0.0 · 本机版本较新 · 最新稳定版 1.9.9"},
        {facts(CalvessaMarketplace::State::installed("1.3.0"), Status::verified("1.3.0"), Comparison::same),
         "Installed 1.3.0 · Up to date · Latest stable 1.3.0", "本机 1.3.0 · 已是最新版 · 最新稳定版 1.3.0"},
        {managementFailed, "Installed 1.2.0 · Update available · Latest stable 1.3.0 · Could not open management",
         "本机 1.2.0 · 可更新 · 最新稳定版 1.3.0 · 管理页打开失败"},
        {readyAfterFailure, "Not installed · Latest release unconfirmed", "未安装 · 最新版本未确认"},
        {facts(plain(Kind::unconfirmed)), "Awaiting Codex status · Checking for the latest release…",
         "等待 Codex 回读 · 正在检查最新版本…"},
        {facts(plain(Kind::missingHost)), "Local Codex unavailable · Checking for the latest release…",
         "本机 Codex 不可用 · 正在检查最新版本…"},
        {facts(plain(Kind::sourceConflict)), "Plugin source needs verification · Checking for the latest release…",
         "插件来源待核对 · 正在检查最新版本…"},
        {facts(plain(Kind::unavailable)), "Local version unconfirmed · Checking for the latest release…",
         "本机版本未确认 · 正在检查最新版本…"},
        {facts(plain(Kind::openFailed), Status::verified("1.3.0")), "Could not open Codex", "无法打开 Codex"},
        {facts(plain(Kind::installFailed)), "Installation failed", "安装失败"},
        {facts(plain(Kind::confirmationRequired)), "Awaiting Codex confirmation", "等待 Codex 确认"},
    };
    for (const Case& item : cases) {
        // The second argument picks the language, true for English and false for Chinese.
        EXPECT_EQ(status(item.facts, true), item.english);
        EXPECT_EQ(status(item.facts, false), item.chinese);
    }
}

// Covers the coloured indicator, the update badge, the management title and the buttons, all
// derived from the same facts, so that they cannot drift apart for one state.
TEST(CalvessaMarketCardRulesTest, IndicatorManagementTitleAndActionsFollowTheState) {
    const auto installedOlder =
        facts(CalvessaMarketplace::State::installed("1.2.0"), Status::verified("1.3.0"), Comparison::older);
    const auto installedSame = facts(CalvessaMarketplace::State::installed("1.3.0"), Status::verified("1.3.0"),
                                     Comparison::same);
    EXPECT_EQ(catalogIndicator(installedOlder), Indicator::orange);
    EXPECT_EQ(catalogIndicator(installedSame), Indicator::green);
    // Installed without any comparison yet is green as well: orange needs a known older version,
    // not just a missing answer.
    EXPECT_EQ(catalogIndicator(facts(CalvessaMarketplace::State::installed("1.3.0"))), Indicator::green);
    EXPECT_EQ(catalogIndicator(facts(plain(Kind::confirmationRequired))), Indicator::orange);
    // These states have no installed version to judge, and the failures among them get no warning
    // colour either; their message is left to the status line.
    for (const Kind kind : {Kind::checking, Kind::ready, Kind::unconfirmed, Kind::missingHost, Kind::sourceConflict,
                            Kind::unavailable, Kind::openFailed, Kind::installFailed}) {
        EXPECT_EQ(catalogIndicator(facts(plain(kind))), Indicator::clear);
    }
    EXPECT_TRUE(showsUpdateBadge(installedOlder));
    EXPECT_FALSE(showsUpdateBadge(installedSame));

    EXPECT_EQ(managementTitle(installedOlder, true), "Update in Codex");
    EXPECT_EQ(managementTitle(installedSame, false), "在 Codex 中管理");
    // A copy, so that the failure flag does not leak into installedOlder. The retry title takes
    // precedence over "Update in Codex", although the installed version is still older.
    auto failed = installedOlder;
    failed.managementOpenFailed = true;
    EXPECT_EQ(managementTitle(failed, true), "Retry opening management");

    // Reduces the buttons to action and identifier in display order, so the comparisons below also
    // fail on a swapped, extra or missing button.
    const auto actionsOf = [](const CatalogFacts& value) {
        std::vector<std::pair<Action, std::string>> found;
        for (const auto& button : actionControls(value, true)) found.emplace_back(button.action, button.identifier);
        return found;
    };
    using Row = std::vector<std::pair<Action, std::string>>;
    // The one button expected where neither installing nor managing makes sense yet; a failed
    // installation also leads back to a check and not straight to another install.
    const Row checkAgain{{Action::refresh, "tessory.market.calvessa.refresh"}};
    for (const Kind kind : {Kind::unconfirmed, Kind::missingHost, Kind::sourceConflict, Kind::unavailable,
                            Kind::installFailed}) {
        EXPECT_EQ(actionsOf(facts(plain(kind))), checkAgain);
    }
    // When Codex could not be opened, the step to repeat is the confirmation, so this state gets
    // confirm and no refresh.
    EXPECT_EQ(actionsOf(facts(plain(Kind::openFailed))), (Row{{Action::confirm, "tessory.market.calvessa.confirm"}}));
    EXPECT_EQ(actionsOf(facts(plain(Kind::ready))), (Row{{Action::install, "tessory.market.calvessa.install"}}));
    // Manage comes before refresh, and the title checks further down index the buttons by that
    // order.
    EXPECT_EQ(actionsOf(installedSame), (Row{{Action::manage, "tessory.market.calvessa.manage"},
                                             {Action::refresh, "tessory.market.calvessa.refresh"}}));
    // No buttons while the first check runs, which keeps a second check from being started by
    // hand.
    EXPECT_TRUE(actionControls(facts(plain(Kind::checking)), true).empty());
    const auto installedButtons = actionControls(installedSame, true);
    EXPECT_EQ(installedButtons[0].title, "Manage in Codex");
    EXPECT_EQ(installedButtons[1].title, "Check for updates");
    EXPECT_EQ(actionControls(facts(plain(Kind::ready)), false)[0].symbol, "arrow.down.circle");
    // Refresh counts as a release check asked for by the user; install does not.
    EXPECT_TRUE(manualReleaseCheck(Action::refresh));
    EXPECT_FALSE(manualReleaseCheck(Action::install));
}

// Without a published release to pin, the card says so where it would have
// offered the install or asked for the source to be verified, and offers
// only a fresh check.
TEST(CalvessaMarketCardRulesTest, WithoutAPinnedReleaseTheCardSaysWhyAndOffersNoInstall) {
    // These are the two states whose usual text would promise an install or a source check,
    // neither of which is possible without pins. Both get the same sentence, and the release part
    // still follows it.
    for (const Kind kind : {Kind::ready, Kind::sourceConflict}) {
        auto value = facts(plain(kind), Status::unknown(std::nullopt));
        value.releasePublished = false;
        EXPECT_EQ(status(value, true), "This build pins no plugin release to verify against · Latest release unconfirmed");
        EXPECT_EQ(status(value, false), "此版本未固定插件发布，无法核对来源 · 最新版本未确认");
        const auto buttons = actionControls(value, true);
        // An assertion that ends the test, because the next line reads the first button and would
        // be out of range on an empty list.
        ASSERT_EQ(buttons.size(), 1u);
        EXPECT_EQ(buttons[0].action, Action::refresh);
    }
    // Other states say what they always say.
    auto missing = facts(plain(Kind::missingHost), Status::unknown(std::nullopt));
    // An unavailable Codex is the more basic obstacle, so its message stays although no release is
    // published.
    missing.releasePublished = false;
    EXPECT_EQ(status(missing, true), "Local Codex unavailable · Latest release unconfirmed");
}

// Probes the values on both sides of a threshold: the bound itself belongs to the larger layout,
// and a tenth below it falls back to the smaller one.
TEST(CalvessaMarketCardRulesTest, LayoutThresholdsAreStrict) {
    const auto idle = facts(plain(Kind::ready));
    auto installing = idle;
    installing.progress = OfficialPluginCatalog::Progress{};
    // 300 by 300 would be ample for the roomy layout, so this shows that a running installation is
    // decided before the size.
    EXPECT_EQ(expandedLayout(installing, CardStyle::dashboard, 300, 300), ExpandedLayout::installing);
    EXPECT_EQ(expandedLayout(idle, CardStyle::dashboard, 93.9, 200), ExpandedLayout::narrowest);
    EXPECT_EQ(expandedLayout(idle, CardStyle::dashboard, 94, 200), ExpandedLayout::middle);
    // Roomy needs all three at once: the dashboard style, a width of 145 and a height of 88. The
    // two lines below take away the style and then 0.1 of the height, and each drops to middle.
    EXPECT_EQ(expandedLayout(idle, CardStyle::dashboard, 145, 88), ExpandedLayout::roomy);
    EXPECT_EQ(expandedLayout(idle, CardStyle::compact, 145, 88), ExpandedLayout::middle);
    EXPECT_EQ(expandedLayout(idle, CardStyle::dashboard, 145, 87.9), ExpandedLayout::middle);
    // Shares the 145 bound with the roomy layout, so a middle card that is wide enough but too low
    // still has room for button titles.
    EXPECT_TRUE(middleActionsIconOnly(144.9));
    EXPECT_FALSE(middleActionsIconOnly(145));
    EXPECT_TRUE(directoryNarrow(99.9));
    EXPECT_FALSE(directoryNarrow(100));

    EXPECT_EQ(logoTileSide(120, 90), 36);
    EXPECT_EQ(logoTileSide(30, 90), 6);
    // A tiny area must still give a positive side: 10 by 90 yields 1 here, and 0 by 0 yields 1 for
    // the icons-only cell.
    EXPECT_EQ(logoTileSide(10, 90), 1);
    EXPECT_EQ(iconsOnlyCellSide(30, 100), 30);
    EXPECT_EQ(iconsOnlyCellSide(0, 0), 1);
    EXPECT_EQ(allEntriesColumnMinimum(57), 57);
    // 57 is the last width shown as icons alone and 58 the first with more; entryTile is tested
    // against the same pair in the grid test.
    EXPECT_TRUE(allEntriesIconOnly(57));
    EXPECT_FALSE(allEntriesIconOnly(58));
}

TEST(CalvessaMarketCardRulesTest, CollapsedTileAndRingFollowTheirBounds) {
    // The dashboard style ignores the size, so even 10 by 10 is a launcher. Compact tiles need
    // both 72 in width and 50 in height for a label; missing either by 0.1 leaves them bare.
    EXPECT_EQ(collapsedTile(CardStyle::dashboard, 10, 10), CollapsedTile::launcher);
    EXPECT_EQ(collapsedTile(CardStyle::compact, 72, 50), CollapsedTile::labelled);
    EXPECT_EQ(collapsedTile(CardStyle::compact, 71.9, 50), CollapsedTile::bare);
    EXPECT_EQ(collapsedTile(CardStyle::compact, 72, 49.9), CollapsedTile::bare);

    // Finite values are clamped to 0 through 1, so 1.7 fills the ring. Values that are not finite
    // give an empty ring, and that includes positive infinity, which a plain clamp would turn into
    // a full one.
    const struct {
        double value;
        double arc;
    } fractions[] = {{-0.5, 0}, {0.4, 0.4}, {1.7, 1}, {std::nan(""), 0}, {INFINITY, 0}, {-INFINITY, 0}};
    for (const auto& fraction : fractions) EXPECT_EQ(ringFraction(fraction.value), fraction.arc) << fraction.value;
    EXPECT_DOUBLE_EQ(ringSpinDegrees(0, false), -90);
    // Half of the 1.1 s turn is 180 degrees, added to the start at -90, which gives 90.
    EXPECT_DOUBLE_EQ(ringSpinDegrees(0.55, false), 90);
    // 1.375 s is one full turn plus a quarter, so -90 + 90 = 0. The tolerance is there because 1.1
    // and 0.275 have no exact binary form.
    EXPECT_NEAR(ringSpinDegrees(1.1 + 0.275, false), 0, 1e-9); // one turn a 1.1 s
    EXPECT_DOUBLE_EQ(ringSpinDegrees(0.55, true), -90);         // held still at 12 o'clock
}

TEST(CalvessaMarketCardRulesTest, TheGridShowsTheFormItsPresentationAndHostAllow) {
    using P = Presentation;
    // The rows follow the order of precedence. A selected entry wins even with both flags set;
    // showing all comes before the empty form, as the compact row with 0 entries proves; then come
    // empty, icons only, and the single tile of the icon presentation, which applies even with 2
    // entries. What is left shows logos.
    const struct {
        bool selected;
        P presentation;
        bool showsAll, iconsOnly;
        std::size_t entries;
        GridForm form;
    } forms[] = {
        {true, P::icon, true, true, 1, GridForm::card},
        {false, P::expanded, false, false, 1, GridForm::allEntries},
        {false, P::compact, true, true, 0, GridForm::allEntries},
        {false, P::normal, false, false, 0, GridForm::empty},
        {false, P::normal, false, true, 1, GridForm::iconsOnly},
        {false, P::icon, false, false, 2, GridForm::single},
        {false, P::compact, false, false, 2, GridForm::logos},
        {false, P::normal, false, false, 1, GridForm::logos},
    };
    for (const auto& row : forms) {
        EXPECT_EQ(gridForm(row.selected, row.presentation, row.showsAll, row.iconsOnly, row.entries), row.form)
            << static_cast<int>(row.presentation) << " " << row.entries;
    }
    EXPECT_EQ(cardStyle(P::compact), CardStyle::compact);
    EXPECT_EQ(cardStyle(P::icon), CardStyle::compact);
    EXPECT_EQ(cardStyle(P::normal), CardStyle::dashboard);
    EXPECT_EQ(cardStyle(P::expanded), CardStyle::dashboard);

    // Read together with the back button below: normal with true asks the host and has no back
    // button, while compact with true does not ask and gets one, since it has to lead out of the
    // full list itself.
    EXPECT_TRUE(showAllAsksHost(P::normal, true));
    EXPECT_FALSE(showAllAsksHost(P::compact, true)); // shows all itself, with a way back
    EXPECT_FALSE(showAllAsksHost(P::icon, true));
    EXPECT_FALSE(showAllAsksHost(P::normal, false));
    EXPECT_FALSE(allEntriesBackButton(P::expanded, true));
    EXPECT_FALSE(allEntriesBackButton(P::normal, true));
    EXPECT_TRUE(allEntriesBackButton(P::compact, true));
    EXPECT_TRUE(allEntriesBackButton(P::expanded, false));

    // At 57 the width decides and the presentation does not matter; from 58 on, compact gives the
    // small tile and expanded the launcher.
    EXPECT_EQ(entryTile(P::normal, 57), EntryTile::iconOnly);
    EXPECT_EQ(entryTile(P::compact, 58), EntryTile::small);
    EXPECT_EQ(entryTile(P::expanded, 58), EntryTile::launcher);
    // Of these three combinations, the artwork moves just in the last, where the first argument is
    // true and the third false. The middle argument is false throughout.
    EXPECT_TRUE(artworkHoldsStill(false, false, false));
    EXPECT_TRUE(artworkHoldsStill(true, false, true));
    EXPECT_FALSE(artworkHoldsStill(true, false, false));
}

} // namespace
} // namespace tessory::app::CalvessaMarketCardRules
