// The shell body's lengths and gates, the product content frame's page
// switch, widths, rail and quit card, the account dialogs' choice, and the
// compact strip's texts.

#include "Surface/shell/AccountInteractionChoice.hpp"
#include "Surface/shell/CompactLayerRules.hpp"
#include "Surface/shell/ProductContentFrameRules.hpp"
#include "Surface/shell/SurfaceMorphShellRules.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace tessory::app {
namespace {

using boundary::SurfaceFocusTarget;
using boundary::SurfaceStage;
using boundary::VisibleSurfaceStage;
namespace Shell = SurfaceMorphShellRules;
namespace Frame = ProductContentFrameRules;

// The rows tie four results together. Content width is the expanded width less 24 and twice the
// padding, and content height is the expanded height less twice the padding. The padding is 5 on
// the home and 10 elsewhere, so 600 by 400 gives 566 by 390 on the home and 556 by 380 on the
// settings.
TEST(SurfaceMorphShellRulesTests, HomeSitsCloserToTheEdgesThanOtherPages) {
    struct Row {
        const char* name;
        // The facts are filled by position: whether the page is the home, the expanded size, the
        // compact width budget, the maximum width and an extra height. That last one is added to
        // the fallback's height alone: 390 + 10 + 8 = 408 on the home.
        SurfaceShellMetricsFacts facts;
        ShellSize content;
        // The layer's height counts the padding once, not twice: 380 + 10 = 390 on the settings,
        // and 390 + 5 = 395 on the home.
        double layer;
        double padding;
        // The fallback is rebuilt from the content after its floor of 1, so a 10 by 5 input gives
        // 1 + 24 + 20 = 45 by 1 + 20 = 21. Its width is the larger of that sum and the compact
        // budget, then cut to the maximum: a budget of 400 stays 400 under 800 and becomes 300
        // under 300.
        ShellSize fallback;
    };
    const Row rows[] = {
        {"home", {true, {600, 400}, 300, 800, 8}, {566, 390}, 395, 5, {600, 408}},
        {"settings", {false, {600, 400}, 300, 800, 8}, {556, 380}, 390, 10, {600, 408}},
        {"tiny expanded size never below 1", {false, {10, 5}, 0, 800, 0}, {1, 1}, 11, 10, {45, 21}},
        {"compact budget wider than the content", {false, {100, 100}, 400, 800, 0}, {56, 80}, 90, 10, {400, 100}},
        {"compact budget capped by the maximum", {false, {100, 100}, 400, 300, 0}, {56, 80}, 90, 10, {300, 100}},
    };
    for (const auto& row : rows) {
        const auto metrics = Shell::metrics(row.facts);
        // Sizes are compared with their own equality, which suits these rows because the sums are
        // whole numbers; the single lengths below use the tolerant floating-point check.
        EXPECT_EQ(metrics.fullContent, row.content) << row.name;
        EXPECT_DOUBLE_EQ(metrics.layerHeight, row.layer) << row.name;
        EXPECT_DOUBLE_EQ(metrics.outerPadding, row.padding) << row.name;
        EXPECT_EQ(metrics.fallback, row.fallback) << row.name;
    }
    // The height is rounded up to a whole point and never goes below 18: 13.2 would round to 14
    // and is raised to 18, while 18.4 becomes 19.
    EXPECT_DOUBLE_EQ(Shell::compactLayerHeight(13.2), 18);
    EXPECT_DOUBLE_EQ(Shell::compactLayerHeight(18.4), 19);
}

TEST(SurfaceMorphShellRulesTests, IconMotionStopsOnlyForASettledOrIncomingControlCentre) {
    using Phase = SurfaceContentTransitionPhase;
    // Arriving at the control centre counts like having settled there, from whichever stage the
    // change began. Leaving it counts like the stage being shown next, so motion may run again
    // from the start of the way out.
    EXPECT_FALSE(Shell::compactIconMotionAllowed(Phase::stable(VisibleSurfaceStage::controlCenter)));
    EXPECT_FALSE(Shell::compactIconMotionAllowed(Phase::toControlCenter(VisibleSurfaceStage::presence)));
    EXPECT_FALSE(Shell::compactIconMotionAllowed(Phase::toControlCenter(VisibleSurfaceStage::quick)));
    EXPECT_TRUE(Shell::compactIconMotionAllowed(Phase::stable(VisibleSurfaceStage::presence)));
    EXPECT_TRUE(Shell::compactIconMotionAllowed(Phase::fromControlCenter(VisibleSurfaceStage::presence)));
    EXPECT_TRUE(Shell::compactIconMotionAllowed(Phase::revealingQuick()));

    // The stage argument alone does not decide: it is controlCenter in all four calls. On the way
    // out the phase already hides the page, and on the way in it already shows it. The page name
    // and the flag after it must also agree.
    EXPECT_FALSE(Shell::aiPageVisible("aiWorkspace", true, SurfaceStage::controlCenter,
                                      Phase::fromControlCenter(VisibleSurfaceStage::quick)));
    EXPECT_TRUE(Shell::aiPageVisible("aiWorkspace", true, SurfaceStage::controlCenter,
                                     Phase::toControlCenter(VisibleSurfaceStage::quick)));
    EXPECT_FALSE(Shell::aiPageVisible("home", true, SurfaceStage::controlCenter,
                                      Phase::stable(VisibleSurfaceStage::controlCenter)));
    EXPECT_FALSE(Shell::aiPageVisible("aiWorkspace", false, SurfaceStage::controlCenter,
                                      Phase::stable(VisibleSurfaceStage::controlCenter)));
}

// A switch target stays while another seat is shown, and goes once the
// displayed seat is the target, the page changes, or the desktop host stops
// outside a switch.
TEST(SurfaceMorphShellRulesTests, TheSwitchTargetGoesOnlyOnItsThreeObservations) {
    using Seen = AccountSwitchTargetObservation;
    // The earlier observation, with seat \"a\" shown while the rows aim for \"b\". The
    // commandLineHost flag is left at its default, and the rows for the command line set it
    // themselves.
    const Seen base{.page = "home", .displayedSeat = "a", .hostRunning = true, .switching = false};
    // Copies the base and lets the row change the copy, so a row differs from the earlier
    // observation just in the fields it names. The copy can be changed because auto drops the
    // const of base.
    const auto with = [&](auto change) {
        auto seen = base;
        change(seen);
        return seen;
    };
    // A missing value is not a change that clears: no displayed seat and an unknown host both keep
    // the target, whereas a host known to be stopped clears it unless a switch is under way. On
    // the command line, seeing the target seat does not clear it, but a page change still does.
    const struct {
        const char* name;
        // With no target there is nothing to clear, so the answer is false even where the page has
        // changed.
        std::optional<std::string> target;
        Seen now;
        bool clears;
    } rows[] = {
        {"nothing changed", "b", base, false},
        {"another seat shown", "b", with([](Seen& s) { s.displayedSeat = "c"; }), false},
        {"the target shown", "b", with([](Seen& s) { s.displayedSeat = "b"; }), true},
        {"no seat shown", "b", with([](Seen& s) { s.displayedSeat.reset(); }), false},
        {"page changed", "b", with([](Seen& s) { s.page = "settings"; }), true},
        {"host stopped", "b", with([](Seen& s) { s.hostRunning = false; }), true},
        {"host stopped in a switch", "b", with([](Seen& s) { s.hostRunning = false; s.switching = true; }), false},
        {"host no longer known", "b", with([](Seen& s) { s.hostRunning.reset(); }), false},
        {"no target", std::nullopt, with([](Seen& s) { s.page = "settings"; }), false},
        {"the target shown on the command line", "b",
         with([](Seen& s) { s.displayedSeat = "b"; s.commandLineHost = true; }), false},
        {"page changed on the command line", "b",
         with([](Seen& s) { s.page = "settings"; s.commandLineHost = true; }), true},
    };
    for (const auto& row : rows) {
        // The rule compares two observations, base before and row.now after. A page change can be
        // seen only as a difference between them, which is why the earlier one is passed as well.
        EXPECT_EQ(Shell::clearsAccountSwitchTarget(row.target, base, row.now), row.clears) << row.name;
    }
}

TEST(SurfaceMorphShellRulesTests, HoverScalesOnlyWithMotionAndBrightensEitherWay) {
    // The first argument says whether the pointer is over the surface and the second whether
    // motion is reduced. Scale 1.008 is a growth of 0.8 percent.
    const auto standard = Shell::hoverEffect(true, false);
    EXPECT_DOUBLE_EQ(standard.scale, 1.008);
    EXPECT_DOUBLE_EQ(standard.brightness, 0.025);
    EXPECT_DOUBLE_EQ(standard.animationSeconds, 0.18);
    // Reduced motion holds the scale at 1 but keeps the same brightness, so hovering still has a
    // visible answer. The change also runs shorter, 0.08 seconds against 0.18, and eases out.
    const auto reduced = Shell::hoverEffect(true, true);
    EXPECT_DOUBLE_EQ(reduced.scale, 1);
    EXPECT_DOUBLE_EQ(reduced.brightness, 0.025);
    EXPECT_DOUBLE_EQ(reduced.animationSeconds, 0.08);
    EXPECT_TRUE(reduced.easeOut);
    EXPECT_DOUBLE_EQ(Shell::hoverEffect(false, false).brightness, 0);
}

// The stages are climbed one step at a time: presence leads to quick, and quick to the control
// centre. A hidden surface performs neither action, and no stage performs both.
TEST(SurfaceMorphShellRulesTests, StageActionsPerformOnlyFromTheStageBelowTheirTarget) {
    const struct {
        SurfaceStage stage;
        bool quick;
        bool controlCenter;
    } rows[] = {{SurfaceStage::hidden, false, false},
                {SurfaceStage::presence, true, false},
                {SurfaceStage::quick, false, true},
                {SurfaceStage::controlCenter, false, false}};
    for (const auto& row : rows) {
        // Both contracts are built for every stage, including those where they must not perform.
        // The refusal is carried in the contract itself, and performs reads it from there.
        const auto quick = Shell::openQuickAction(row.stage);
        const auto controlCenter = Shell::openControlCenterAction(row.stage);
        EXPECT_EQ(Shell::performs(quick), row.quick) << row.stage;
        EXPECT_EQ(Shell::performs(controlCenter), row.controlCenter) << row.stage;
        // The hand-built contracts agree with the catalogue's entries.
        EXPECT_EQ(quick, SurfaceVisibleActionSafetyCatalog::navigationEntry(SurfaceVisibleActionID::axPrimaryActivation,
                                                                            row.stage, true));
        EXPECT_EQ(controlCenter, SurfaceVisibleActionSafetyCatalog::navigationEntry(
                                     SurfaceVisibleActionID::axNamedOpenControlCenter, row.stage, true));
    }
    // Starts from a contract that does perform, so each refusal below comes from the one field
    // just changed.
    auto contract = Shell::openQuickAction(SurfaceStage::presence);
    contract.semantics = SurfaceVisibleActionSemantics::confirmationPlan;
    EXPECT_FALSE(Shell::performs(contract));
    // Puts back semantics that perform before the binding is touched. Without this step the
    // read-only check below would pass because of the confirmation plan and prove nothing about
    // the binding.
    contract.semantics = SurfaceVisibleActionSemantics::sessionOnlySelection;
    EXPECT_TRUE(Shell::performs(contract));
    // Semantics and binding must both allow the action: the semantics still permit it here, and
    // the read-only binding alone stops it.
    contract.binding.action = SurfaceActionAvailability::readOnly;
    EXPECT_FALSE(Shell::performs(contract));
}

TEST(SurfaceMorphShellRulesTests, TheSurfaceOffersItsDefaultActionInPresenceAndTheNamedOneInQuickOnly) {
    using Action = Shell::SurfaceStageAccessibilityAction;
    using Shell::SurfaceStageAccessibilityOffer;
    // The offer holds the action, whether it is the default one, and its spoken name. The default
    // action in presence has an empty name, while the named one in quick carries its text; the
    // hidden and control centre stages offer nothing.
    const struct {
        SurfaceStage stage;
        std::optional<SurfaceStageAccessibilityOffer> offer;
    } rows[] = {{SurfaceStage::hidden, std::nullopt},
                {SurfaceStage::presence, SurfaceStageAccessibilityOffer{Action::openQuick, true, {}}},
                {SurfaceStage::quick, SurfaceStageAccessibilityOffer{Action::openControlCenter, false, "打开控制中心"}},
                {SurfaceStage::controlCenter, std::nullopt}};
    for (const auto& row : rows) {
        const auto offer = Shell::stageAccessibilityOffer(row.stage);
        // An optional is compared whole, so a stage that should offer nothing fails here if it
        // offers anything.
        EXPECT_EQ(offer, row.offer) << row.stage;
        // What is offered is what the stage's safety contract lets through.
        if (!offer) continue;
        // Picks the contract that belongs to the offered action. Offer and contract come from
        // separate functions, and this keeps a screen reader from being offered something the
        // stage would then refuse.
        const auto contract = offer->action == Action::openQuick ? Shell::openQuickAction(row.stage)
                                                                 : Shell::openControlCenterAction(row.stage);
        EXPECT_TRUE(Shell::performs(contract)) << row.stage;
    }
    // The name is stored as its Chinese text, which also serves as the lookup key for the English.
    // Changing the wording in one place and not the other would break this lookup.
    EXPECT_EQ(product::ProductStrings::text("打开控制中心", product::ProductLanguage::english), "Open Control Center");
}

// One press closes one dialog, in the order quit, account removal, account card, import. With a
// card and the import both open, the card collapses and the import waits for the next press.
TEST(SurfaceMorphShellRulesTests, EscapeClosesTheFirstOpenDialogOnly) {
    using Action = SurfaceEscapeAction;
    const struct {
        const char* name;
        // Filled by position: whether the notch is visible, then quit, removal, card and import.
        // The first flag comes before all the others: when it is false, four open dialogs still
        // give no action.
        SurfaceEscapeFacts facts;
        Action action;
    } rows[] = {
        {"notch hidden ignores everything", {false, true, true, true, true}, Action::none},
        {"quit wins over a removal", {true, true, true, false, false}, Action::cancelUserQuit},
        {"removal before a card", {true, false, true, true, true}, Action::cancelAccountRemoval},
        {"card before the import", {true, false, false, true, true}, Action::collapseAccountCard},
        {"import", {true, false, false, false, true}, Action::closeJSONImport},
        {"nothing open", {true, false, false, false, false}, Action::none},
    };
    for (const auto& row : rows) EXPECT_EQ(Shell::escapeAction(row.facts), row.action) << row.name;
}

TEST(SurfaceMorphShellRulesTests, AccessibleTextsAndFocusAnchor) {
    // The texts are the Chinese source strings, compared exactly, punctuation included. The
    // development channel changes the product name as well as the suffix, while the release
    // channel keeps the plain name.
    EXPECT_EQ(Shell::stageHint(SurfaceStage::quick), "悬停展开完整面板；移出收起");
    EXPECT_EQ(Shell::channelText("正式版"), "Tessory · 正式版");
    EXPECT_EQ(Shell::channelText("开发版"), "Tessory Dev · 本地开发版");
    using boundary::TessoryBoundaryEnvelope;
    using boundary::TessoryBoundaryProjection;
    using boundary::TessoryIdentityChannel;
    EXPECT_EQ(Shell::surfaceIdentifier(TessoryBoundaryProjection::preview()), "tessory.surface.preview");
    for (const auto& [channel, identifier] :
         {std::pair{TessoryIdentityChannel::final, "tessory.surface.final"},
          std::pair{TessoryIdentityChannel::stable, "tessory.surface.stable"}}) {
        // The projection is built from an envelope holding the channel and a fixture root, so the
        // identifier follows the channel under test. The preview above has its own factory and its
        // own identifier.
        const TessoryBoundaryProjection projection(
            TessoryBoundaryEnvelope(channel, boundary::SyntheticRoot::projectionFixture()));
        EXPECT_EQ(Shell::surfaceIdentifier(projection), identifier);
    }

    // The list of targets the surface can focus at the moment; collapse is left out on purpose so
    // that the second call below asks for a target that is not there.
    const std::vector order{SurfaceFocusTarget::expand, SurfaceFocusTarget::hide};
    // While the surface is hidden, the last focus is kept if it is still in the list. Here hide is
    // listed, so it wins over the fallback expand.
    const auto kept = Shell::restoreFocusAnchor(SurfaceStage::hidden, SurfaceFocusTarget::hide, order,
                                                SurfaceFocusTarget::expand);
    EXPECT_EQ(kept.anchor, SurfaceFocusTarget::hide);
    // A target no longer in the list cannot take the focus back. The fallback then becomes the
    // anchor and is also reported, so the caller's record agrees with where the focus will return.
    const auto fallback = Shell::restoreFocusAnchor(SurfaceStage::hidden, SurfaceFocusTarget::collapse, order,
                                                    SurfaceFocusTarget::expand);
    EXPECT_EQ(fallback.anchor, SurfaceFocusTarget::expand);
    EXPECT_EQ(fallback.reported, SurfaceFocusTarget::expand);
    // A visible stage leaves the focus alone: both results are empty although hide is in the list,
    // so nothing is moved or reported.
    const auto visible = Shell::restoreFocusAnchor(SurfaceStage::quick, SurfaceFocusTarget::hide, order,
                                                   SurfaceFocusTarget::expand);
    EXPECT_FALSE(visible.anchor);
    EXPECT_FALSE(visible.reported);
}

// The order of the tests inside the rule matters. The launch-at-login choice comes before the
// home, and the home before an account interaction, so the home with an interaction open is still
// the home's body, while the settings in the same state give way to it.
TEST(ProductContentFrameRulesTests, PageSwitchFirstMatchWins) {
    using Body = ProductPageBody;
    const struct {
        // The page, then whether the launch-at-login choice is offered, then whether an account
        // interaction is shown. The last row has an unknown page, which falls to the measured
        // settings body instead of failing.
        ProductPageFacts facts;
        Body body;
    } rows[] = {
        {{"home", true, true}, Body::launchAtLoginChoice},
        {{"home", false, true}, Body::home},
        {{"settings", false, true}, Body::accountInteraction},
        {{"aiWorkspace", false, false}, Body::aiWorkspace},
        {{"settings", false, false}, Body::settingsFixed},
        {{"files", false, false}, Body::settingsFixed},
        {{"clipboard", false, false}, Body::settingsMeasured},
        {{"accountOverview", false, false}, Body::settingsMeasured},
        {{"nonsense", false, false}, Body::settingsMeasured},
    };
    for (const auto& row : rows) EXPECT_EQ(Frame::pageBody(row.facts), row.body) << row.facts.page;
    EXPECT_TRUE(Frame::isKnownPage("marketCalvessa"));
    // Page names are matched by exact case, so \"Home\" is not the page \"home\".
    EXPECT_FALSE(Frame::isKnownPage("Home"));
    EXPECT_EQ(Frame::pageComponentName("accountOverview"), "AccountOverviewPage");
    EXPECT_EQ(Frame::pageComponentName("home"), "HomePage");
    // The name is looked up, not assembled from the page's text, so an unknown string gives an
    // empty name and cannot form a component path.
    EXPECT_EQ(Frame::pageComponentName("../secrets"), "") << "only a known page names a component";
    EXPECT_EQ(Frame::fallbackPageComponentName("friends"), "FriendsStatePage");
    EXPECT_EQ(Frame::fallbackPageComponentName("sharing"), "SharingStatePage");
    EXPECT_EQ(Frame::fallbackPageComponentName("plugins"), "") << "a page of its own has no stand-in";
    EXPECT_EQ(Frame::pageTitle("clipboard"), "剪贴板");
    EXPECT_EQ(Frame::pageTitle("nonsense"), "设置") << "a page without a title of its own is the settings'";
    EXPECT_TRUE(Frame::accountCardsPageEligible("accountOverview"));
    EXPECT_FALSE(Frame::accountCardsPageEligible("accounts"));
}

// Every page but the home and the AI page stands in the page frame, whose
// back button leads one level up; its body scrolls unless the page sizes
// itself.
TEST(ProductContentFrameRulesTests, PageFrameTitlesBodiesAndTheWayBack) {
    using Kind = PageBackNavigation::Kind;
    using Layout = PageBodyLayout;
    // Following the way back from row to row ends at the home: accounts leads to plugins, plugins
    // to settings, settings to home. From friends and sharing it leads to myTessory, whose back
    // button cancels the account entry and so names no page.
    const struct {
        std::string_view page;
        std::string_view title;
        // Scrolling is the usual layout; settings, files and clipboard each have their own.
        // accountQueue has no title of its own here and shows the settings' title, yet it still
        // goes back to the settings and not to the home.
        Layout layout;
        PageBackNavigation back;
    } rows[] = {
        {"accounts", "已保存授权管理", Layout::scrolling, {Kind::openPage, "plugins"}},
        {"friends", "好友", Layout::scrolling, {Kind::openPage, "myTessory"}},
        {"sharing", "好友账号共享", Layout::scrolling, {Kind::openPage, "myTessory"}},
        {"myTessory", "我的 Tessory", Layout::scrolling, {Kind::cancelAccountEntry, {}}},
        {"moduleSettings", "模块", Layout::scrolling, {Kind::openPage, "settings"}},
        {"aiServices", "AI 服务", Layout::scrolling, {Kind::openPage, "settings"}},
        {"permissions", "系统权限", Layout::scrolling, {Kind::openPage, "settings"}},
        {"settings", "设置", Layout::console, {Kind::openPage, "home"}},
        {"files", "文件暂存", Layout::files, {Kind::openPage, "home"}},
        {"market", "官方插件", Layout::scrolling, {Kind::openPage, "home"}},
        {"marketCalvessa", "官方插件", Layout::scrolling, {Kind::openPage, "home"}},
        {"clipboard", "剪贴板", Layout::clipboard, {Kind::openPage, "home"}},
        {"accountOverview", "ChatGPT", Layout::scrolling, {Kind::openPage, "home"}},
        {"compactFacts", "紧凑栏详情", Layout::scrolling, {Kind::openPage, "home"}},
        {"plugins", "ChatGPT 插件", Layout::scrolling, {Kind::openPage, "settings"}},
        {"diagnostics", "开发诊断", Layout::scrolling, {Kind::openPage, "settings"}},
        {"accountQueue", "设置", Layout::scrolling, {Kind::openPage, "settings"}},
    };
    for (const auto& row : rows) {
        // The checks below print no page themselves, so the trace adds it to whichever of them
        // fails.
        SCOPED_TRACE(std::string(row.page));
        EXPECT_TRUE(Frame::hasPageFrame(row.page));
        EXPECT_EQ(Frame::pageTitle(row.page), row.title);
        EXPECT_EQ(Frame::pageBodyLayout(row.page), row.layout);
        EXPECT_EQ(Frame::backNavigation(row.page), row.back);
    }
    // These two pages fill the frame without a title bar, so their layout is none, not scrolling.
    for (const std::string_view page : {"home", "aiWorkspace"}) {
        EXPECT_FALSE(Frame::hasPageFrame(page)) << page;
        EXPECT_EQ(Frame::pageBodyLayout(page), Layout::none) << page;
    }
}

// The page and the rail stand apart by the gap the panel is sized with: the
// home and the AI page sit right at the rail unless a modal sized by its
// content is shown.
TEST(ProductContentFrameRulesTests, NavigationGapOpensOnlyBesidePagesAndModals) {
    // The flag says that a modal sized by its content is shown. It matters for the home and the AI
    // page, where it turns 0 into 12; a framed page has the gap of 12 with or without it.
    EXPECT_DOUBLE_EQ(Frame::navigationGap("home", false), 0);
    EXPECT_DOUBLE_EQ(Frame::navigationGap("aiWorkspace", false), 0);
    EXPECT_DOUBLE_EQ(Frame::navigationGap("home", true), 12);
    EXPECT_DOUBLE_EQ(Frame::navigationGap("aiWorkspace", true), 12);
    EXPECT_DOUBLE_EQ(Frame::navigationGap("settings", false), 12);
    EXPECT_DOUBLE_EQ(Frame::navigationGap("plugins", true), 12);
}

TEST(ProductContentFrameRulesTests, WidthsReservedHeightsRailAndQuitCard) {
    // Widths have 44 and then 48 taken off: 800 - 44 - 48 = 708. The fixed settings width below
    // would be negative for 50 and is held at 1, so a layout never receives a zero or negative
    // width.
    EXPECT_DOUBLE_EQ(Frame::pageMaximumWidth(800, 12), 800 - 44 - 48);
    EXPECT_DOUBLE_EQ(Frame::fixedSettingsWidth(50, 12), 1);
    // The clipboard takes the height given for it, 333, and ignores the rest. The market page uses
    // its measured height, capped by the room: 700 - 100 = 600 cuts 900 down, while 250 fits and
    // stays. Before anything has been measured it is 1.
    EXPECT_DOUBLE_EQ(Frame::reservedBodyHeight("clipboard", 333, 700, 100, 50), 333);
    EXPECT_DOUBLE_EQ(Frame::reservedBodyHeight("market", 333, 700, 100, std::nullopt), 1);
    EXPECT_DOUBLE_EQ(Frame::reservedBodyHeight("market", 333, 700, 100, 900), 600);
    EXPECT_DOUBLE_EQ(Frame::reservedBodyHeight("market", 333, 700, 100, 250), 250);
    // The rail gets the height less the reserved part and a further 16: 300 - 60 - 16 = 224. With
    // 50 and 60 the result would be negative, so it stops at 0.
    EXPECT_DOUBLE_EQ(Frame::railHeight(300, 60), 224);
    EXPECT_DOUBLE_EQ(Frame::railHeight(50, 60), 0);
    // A page is never lower than its rail: the five buttons and quit fill
    // the least 256; the update's item above them asks 40 more.
    EXPECT_DOUBLE_EQ(Frame::leastContentHeight(false), 256);
    EXPECT_DOUBLE_EQ(Frame::leastContentHeight(true), 296);
    // The right side adds up the rail from top to bottom: an inset of 4, six items of 32, five
    // gaps of 8, a gap of 8, quit at 32 and an inset of 4, together 280. The left side is 296 - 16
    // = 280, so changing an item or a gap means changing the least height too.
    EXPECT_DOUBLE_EQ(Frame::railHeight(Frame::leastContentHeight(true), 0), 4 + 6 * 32 + 5 * 8 + 8 + 32 + 4);

    // With no reason set the rail is usable. A single reason is enough to disable it, as the first
    // and the last flag show on their own.
    EXPECT_FALSE(Frame::railDisabled({}));
    EXPECT_TRUE(Frame::railDisabled({true, false, false, false}));
    EXPECT_TRUE(Frame::railDisabled({false, false, false, true}));

    // The base for the offset checks; the later cases copy it and change one or two fields. The
    // home's offset comes to (5 - 24) * 0.5 = -9.5.
    ProductRailOffsetFacts home{"home", false, false, 12, 1000, false, 20, 30};
    EXPECT_DOUBLE_EQ(Frame::railOffset(home), (5 - (12 + 12)) * 0.5);
    auto ai = home;
    ai.page = "aiWorkspace";
    ai.hasInlinePlugins = true; // cap 15, r = min(25, 15)
    // The AI page starts from 10 where the home starts from 5, and its inline plugins bring in the
    // capped 15: (10 - 27) * 0.5 = -8.5.
    EXPECT_DOUBLE_EQ(Frame::railOffset(ai), (10 - (12 + 15)) * 0.5);
    auto choice = home;
    // The launch-at-login choice replaces the home's body, so the home's shift no longer applies,
    // although the page is still \"home\".
    choice.offersLaunchAtLoginChoice = true;
    EXPECT_DOUBLE_EQ(Frame::railOffset(choice), 0);
    auto settings = home;
    settings.page = "settings";
    EXPECT_DOUBLE_EQ(Frame::railOffset(settings), 0);

    // The scrim covers the height less the reserved 60, so 500 gives 440. The card stops growing
    // at 326 however wide the panel is.
    const auto wide = Frame::quitCard(800, 500, 60);
    EXPECT_DOUBLE_EQ(wide.cardWidth, 326);
    EXPECT_DOUBLE_EQ(wide.scrimHeight, 440);
    // A narrow panel makes the card follow its width, here 100 - 28 = 72. At width 10 that would
    // be negative and is held at 1, and a scrim of 50 - 60 is held at 0.
    EXPECT_DOUBLE_EQ(Frame::quitCard(100, 50, 60).cardWidth, 72);
    EXPECT_DOUBLE_EQ(Frame::quitCard(10, 50, 60).scrimHeight, 0);
    EXPECT_DOUBLE_EQ(Frame::quitCard(10, 50, 60).cardWidth, 1);
}

// Too little room hides whatever the notice would say, so its text replaces the notice and is
// shown even when there is none. The flag in the status is true for that text and false for a
// passing notice.
TEST(ProductContentFrameRulesTests, OnlyTheOverviewHasAnInlineStatusAndNoRoomComesFirst) {
    using Status = Frame::InlineStatus;
    const std::optional<std::string> notice = "A switch is in progress. Please wait.";
    struct Case {
        const char* page;
        bool noRoom;
        // An empty string is treated like no notice, so the overview does not show a blank status
        // line.
        std::optional<std::string> home;
        std::optional<Status> expected;
    };
    const Case cases[] = {
        {"accountOverview", false, notice, Status{*notice, false}},
        {"accountOverview", true, notice, Status{"当前可用空间不足，请扩大面板后重试。", true}},
        {"accountOverview", true, std::nullopt, Status{"当前可用空间不足，请扩大面板后重试。", true}},
        {"accountOverview", false, std::nullopt, std::nullopt},
        {"accountOverview", false, std::string(), std::nullopt},
        {"settings", false, notice, std::nullopt},
        {"home", true, notice, std::nullopt},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(Frame::inlineStatus(entry.page, entry.noRoom, entry.home), entry.expected)
            << entry.page << " " << entry.noRoom;
    }
}

TEST(ProductContentFrameRulesTests, ThePermissionGuideReturnsToTheSettingsOnlyFromItsPage) {
    const struct {
        const char* page;
        // The page is compared by exact case, so \"Permissions\" and an empty page merely mark the
        // guide finished. Going to the settings from any other page would pull the user away from
        // where they are.
        Frame::PermissionGuideCompletion completion;
    } cases[] = {
        {"permissions", Frame::PermissionGuideCompletion::openSettings},
        {"settings", Frame::PermissionGuideCompletion::markFinished},
        {"home", Frame::PermissionGuideCompletion::markFinished},
        {"Permissions", Frame::PermissionGuideCompletion::markFinished},
        {"", Frame::PermissionGuideCompletion::markFinished},
    };
    for (const auto& entry : cases) EXPECT_EQ(Frame::permissionGuideCompletion(entry.page), entry.completion) << entry.page;
}

TEST(ProductContentFrameRulesTests, LanguageGuideOnlyOnAQuietHome) {
    // The page alone is given and the flags keep their defaults, under which the guide may appear.
    // That is the starting point the loop needs: a flag already set here would hide the effect of
    // the others.
    const LanguageGuideFacts quiet{"home"};
    EXPECT_TRUE(Frame::languageGuideMayAppear(quiet));
    // Pointers to members let one loop set the flags by turn. A new flag in the struct is tested
    // once it is listed here.
    bool LanguageGuideFacts::*const blockers[] = {
        &LanguageGuideFacts::moduleExpanded,           &LanguageGuideFacts::hasNaturalModal,
        &LanguageGuideFacts::arrangementUnlocked,      &LanguageGuideFacts::departureBlocked,
        &LanguageGuideFacts::textEntryActive,          &LanguageGuideFacts::accountAddPresented,
        &LanguageGuideFacts::updateInstallationLocked, &LanguageGuideFacts::quitConfirmationOpen,
        &LanguageGuideFacts::accountInteractionPresented,
    };
    for (const auto blocker : blockers) {
        // A fresh copy each time, so exactly one flag is set and each must be enough to stop the
        // guide on its own.
        auto facts = quiet;
        facts.*blocker = true;
        EXPECT_FALSE(Frame::languageGuideMayAppear(facts));
    }
    auto settings = quiet;
    settings.page = "settings";
    EXPECT_FALSE(Frame::languageGuideMayAppear(settings));
}

TEST(AccountInteractionChoiceTests, RemovalBeforeImportBeforeAddChoice) {
    using I = AccountInteraction;
    const struct {
        // Removal, import and add choice, in that order. Several may be true at once and the first
        // one decides; the later rows drop them one by one to show what comes next.
        AccountInteractionFacts facts;
        I choice;
    } rows[] = {{{true, true, true}, I::removalConfirmation},
                {{false, true, true}, I::jsonImport},
                {{false, false, true}, I::addChoice},
                {{false, false, false}, I::none}};
    for (const auto& row : rows) {
        EXPECT_EQ(AccountInteractionChoice::choice(row.facts), row.choice);
        // Whether a dialog is shown must follow from which one is chosen, or the frame could make
        // way for a dialog that is not there.
        EXPECT_EQ(AccountInteractionChoice::presented(row.facts), row.choice != I::none);
    }
    // The first argument has to be true and the other two false for the choice to be usable; the
    // three lines below break one condition at a time.
    EXPECT_FALSE(AccountInteractionChoice::addChoiceDisabled(true, false, false));
    EXPECT_TRUE(AccountInteractionChoice::addChoiceDisabled(false, false, false));
    EXPECT_TRUE(AccountInteractionChoice::addChoiceDisabled(true, true, false));
    EXPECT_TRUE(AccountInteractionChoice::addChoiceDisabled(true, false, true));
}

TEST(AccountInteractionChoiceTests, UpdatedSeatIsNamedOrCalledTheCurrentAccount) {
    // One set of facts is changed step by step, and the order counts: the import's reason is
    // checked before a seat to update is set, because setting it turns the same dialog into an
    // update.
    AccountImportFacts facts;
    facts.accounts = {{"a", "Alice"}, {"b", std::nullopt}};
    facts.importBlockReason = "import";
    facts.authorizationUpdateBlockReason = "update";
    // Without a seat to update there is no name at all, which differs from a seat whose name is
    // unknown.
    EXPECT_FALSE(AccountInteractionChoice::updatingName(facts));
    EXPECT_EQ(AccountInteractionChoice::blockReason(facts), "import");
    facts.authorizationUpdateSeatID = "a";
    EXPECT_EQ(AccountInteractionChoice::updatingName(facts), "Alice");
    // Both reasons are present throughout, so the seat ID alone picks which one is shown.
    EXPECT_EQ(AccountInteractionChoice::blockReason(facts), "update");
    // A seat without a name and a seat that is not in the list get the same general wording, so
    // the dialog never shows an empty name or a raw ID.
    facts.authorizationUpdateSeatID = "b";
    EXPECT_EQ(AccountInteractionChoice::updatingName(facts), "当前账号");
    facts.authorizationUpdateSeatID = "missing";
    EXPECT_EQ(AccountInteractionChoice::updatingName(facts), "当前账号");
}

TEST(CompactLayerRulesTests, FactDetailSpellsOutAPendingRefresh) {
    // The space belongs to the marker and goes with it, so \"42%\" plus the marker becomes \"42% ·
    // Awaiting update\" with no doubled space.
    const std::string mark = " \u27F3";
    // Quota, reset and account spell the marker out; plan keeps it as it is. A detail that already
    // says it is waiting is not told twice. For the account, a notch value with the marker adds
    // the words to a different detail, but a notch equal to the detail leaves it unchanged.
    const struct {
        const char* name;
        const char* id;
        std::string detail;
        std::string notch;
        std::string expected;
    } rows[] = {
        {"quota: marker alone", "quota", mark, "", "Awaiting update"},
        {"quota: waiting text and marker", "quota", "等待更新" + mark, "", "Awaiting update"},
        {"reset: value and marker", "reset", "42%" + mark, "", "42% · Awaiting update"},
        {"count without marker", "count", "3", "3", "3"},
        {"account with a pending notch value", "account", "a@b", "a" + mark, "a@b · Awaiting update"},
        {"account whose notch equals its detail", "account", "a" + mark, "a" + mark, "a" + mark},
        {"another fact keeps its marker", "plan", "Pro" + mark, "", "Pro" + mark},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CompactLayerRules::factDetail(row.id, row.detail, row.notch, "Awaiting update"), row.expected)
            << row.name;
    EXPECT_EQ(CompactLayerRules::factLabel("Quota", "42%"), "Quota: 42%");
}

TEST(CompactLayerRulesTests, IdentityStatusMusicAndWidth) {
    // 4 + 4 + 18 + (40 + 3) + (30 + 3) = 102
    EXPECT_TRUE(CompactLayerRules::showsStatus({false, 102, 40, 30}));
    // The limit itself is enough and a tenth less is not. In the line after, the true flag hides
    // the status even with 500 points of room.
    EXPECT_FALSE(CompactLayerRules::showsStatus({false, 101.9, 40, 30}));
    EXPECT_FALSE(CompactLayerRules::showsStatus({true, 500, 40, 30}));
    EXPECT_EQ(CompactLayerRules::identityHelp(true, "Ann", "Guest"), "Ann");
    EXPECT_EQ(CompactLayerRules::identityHelp(false, "Ann", "Guest"), "Ann · Guest");
    EXPECT_TRUE(CompactLayerRules::showsMusic(true, true, true, 1));
    // Music needs some width as well as its flags: 1 is enough and 0 is not.
    EXPECT_FALSE(CompactLayerRules::showsMusic(true, true, true, 0));
    EXPECT_FALSE(CompactLayerRules::showsMusic(false, true, true, 10));
    EXPECT_FALSE(CompactLayerRules::showsMusic(true, true, false, 10));
    // The strip is the smaller of the two widths less 44: 300 - 44 = 256, then 200 - 44 = 156. For
    // 10 the result would be negative and is held at 1.
    EXPECT_DOUBLE_EQ(CompactLayerRules::stripWidth(300, 800), 256);
    EXPECT_DOUBLE_EQ(CompactLayerRules::stripWidth(300, 200), 156);
    EXPECT_DOUBLE_EQ(CompactLayerRules::stripWidth(10, 800), 1);
}

// What the strip asks its width budget for, and what the budget then gives:
// the identity's name, avatar and (unless signed in) status, capped at 204
// and giving way to 114 only for a long name; the playing title with its
// icon and equaliser, never less than 58.
TEST(CompactLayerRulesTests, BudgetFitsIdentityFactsAndThePlayingTitle) {
    using Item = boundary::CompactMeasuredItem;
    struct Row {
        const char* name;
        // Filled by position: the room, the name's width, the status's width, signed in, the
        // title's width if one plays, and the facts. A guest's identity asks for 60 + 3 + 22 + 70
        // + 7 = 162, and the surface adds 44 to make 206.
        CompactBudgetFacts facts;
        // The identity's minimum is its name plus 25, at most 114. The title's preferred width is
        // rounded up, 100.2 + 40 giving 141, and its minimum is 58 or the preferred width if that
        // is less, as with 50.
        double identityPreferred, identityMinimum, trailingPreferred, trailingMinimum;
        // With 300 of room the title gets 300 - 44 - 85 - 16 = 155. With 180 it would get 35,
        // below its minimum of 58, so it is dropped together with its gap and the surface shrinks
        // to 85 + 44 = 129.
        double identityWidth, trailingWidth, surfaceWidth;
    };
    const Row rows[] = {
        {"a guest alone: name + 3 + 22 + status + 7", {1200, 60, 70, false, std::nullopt, {}},
         162, 85, 0, 0, 162, 0, 206},
        {"signed in: no status", {1200, 60, 70, true, std::nullopt, {}}, 85, 85, 0, 0, 85, 0, 129},
        {"a long name and status are capped at 204", {1200, 150, 90, false, std::nullopt, {}},
         204, 114, 0, 0, 204, 0, 248},
        {"a name of 88 still asks for all of it", {1200, 88, 0, true, std::nullopt, {}}, 113, 113, 0, 0, 113, 0, 157},
        {"a name of 89 gives way to 114", {1200, 89, 0, true, std::nullopt, {}}, 114, 114, 0, 0, 114, 0, 158},
        {"a title: its width + 40, after a 16 gap", {1200, 60, 0, true, 100.2, {}}, 85, 85, 141, 58, 85, 141, 286},
        {"a short title asks for less than 58", {1200, 60, 0, true, 10, {}}, 85, 85, 50, 50, 85, 50, 195},
        {"too little room: the title gets what is left", {300, 60, 0, true, 300, {}}, 85, 85, 340, 58, 85, 155, 300},
        {"less than 58 left: no title", {180, 60, 0, true, 300, {}}, 85, 85, 340, 58, 85, 0, 129},
        {"facts sit between, 16 apart", {1200, 60, 0, true, std::nullopt, {Item("quota", 40, false), Item("reset", 50, false)}},
         85, 85, 0, 0, 85, 0, 85 + 16 + 40 + 16 + 50 + 44},
    };
    for (const auto& row : rows) {
        const auto request = CompactLayerRules::budgetRequest(row.facts);
        EXPECT_DOUBLE_EQ(request.identityPreferred, row.identityPreferred) << row.name;
        EXPECT_DOUBLE_EQ(request.identityMinimum, row.identityMinimum) << row.name;
        EXPECT_DOUBLE_EQ(request.trailingPreferred, row.trailingPreferred) << row.name;
        EXPECT_DOUBLE_EQ(request.trailingMinimum, row.trailingMinimum) << row.name;
        EXPECT_EQ(request.typography, boundary::CompactWidthBudget::Typography::formalNotch) << row.name;
        // The request goes through the real budget, so a row checks both what is asked for and
        // what comes of it. A failure above points to the request; one just below points to the
        // budget.
        const boundary::CompactWidthBudget budget(request);
        EXPECT_DOUBLE_EQ(budget.identityWidth, row.identityWidth) << row.name;
        EXPECT_DOUBLE_EQ(budget.trailingWidth, row.trailingWidth) << row.name;
        EXPECT_DOUBLE_EQ(budget.surfaceWidth, row.surfaceWidth) << row.name;
    }
}

TEST(CompactLayerRulesTests, VisibleFactsKeepTheirOwnOrderAndTheMusicRowItsLabel) {
    // Reuses the id for the texts, since these checks look at which facts are kept and in what
    // order.
    const auto fact = [](const char* id) {
        return boundary::CompactAccountFact::make(id, id, id, id, std::nullopt, std::nullopt,
                                                  boundary::CompactAccountFact::Ink::neutral(), true);
    };
    // The wanted ids are given in the opposite order on purpose: the list says which facts to
    // keep, and the order comes from the facts themselves.
    const auto shown = CompactLayerRules::visibleFacts({fact("account"), fact("quota"), fact("reset")},
                                                       {"reset", "account"});
    // Stops the test on a wrong count, since reading the two elements below would otherwise go
    // past the end.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].id, "account");
    EXPECT_EQ(shown[1].id, "reset");
    // An empty choice means no facts, not all of them.
    EXPECT_TRUE(CompactLayerRules::visibleFacts({fact("quota")}, {}).empty());
    EXPECT_EQ(CompactLayerRules::musicLabel("A music player is playing", "First"), "A music player is playing · First");
}

// The friends and sharing pages say what their state is, in both languages,
// where they show no list: never a title over an empty body.
TEST(ShellLayoutRulesTests, TheFriendsAndSharingPagesSayWhatTheirStateIs) {
    struct Row {
        const char* page;
        bool service;
        bool signedIn;
        // The missing service is reported before the missing sign-in, since signing in is
        // impossible without it. Once both are there, friends has a list to show and needs no
        // notice, while sharing still explains that nothing is shared.
        std::optional<Frame::SocialPageNotice> notice;
    };
    const Row rows[] = {
        {"friends", false, false, Frame::SocialPageNotice{"好友暂不可用", "本机尚未设置 Tessory 账号服务，设置后即可在这里添加和查看好友。"}},
        {"friends", true, false, Frame::SocialPageNotice{"登录后查看好友", "在“我的 Tessory”中登录账号后，这里会显示你的好友、好友申请和已屏蔽的用户。"}},
        {"friends", true, true, std::nullopt},
        {"sharing", false, false, Frame::SocialPageNotice{"好友账号共享暂不可用", "本机尚未设置 Tessory 账号服务，设置后即可在这里查看与好友共享的账号。"}},
        {"sharing", true, false, Frame::SocialPageNotice{"登录后查看共享", "在“我的 Tessory”中登录账号后，这里会显示你与好友共享的账号。"}},
        {"sharing", true, true, Frame::SocialPageNotice{"暂无共享", "你还没有与好友共享账号，好友也没有与你共享账号。"}},
        {"plugins", true, true, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.page) + (row.service ? " set up" : " not set up") + (row.signedIn ? " signed in" : ""));
        const auto notice = Frame::socialPageNotice(row.page, row.service, row.signedIn);
        EXPECT_EQ(notice, row.notice);
        // A row that expects no notice has no text to translate, and reading through the empty
        // optional would be undefined.
        if (!notice) continue;
        // Each text has its English, and the English has no Chinese in it.
        for (const std::string_view text : {notice->title, notice->detail}) {
            const std::string english = product::ProductStrings::text(text, product::ProductLanguage::english).str();
            // An English text equal to its source would mean the lookup found no translation.
            EXPECT_NE(english, std::string(text)) << text;
            // The cast is needed because char may be signed: the bytes of a Chinese character in
            // UTF-8 are 0x80 or higher, would read as negative and would pass the comparison.
            EXPECT_TRUE(std::all_of(english.begin(), english.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
                << english;
        }
    }
}

} // namespace
} // namespace tessory::app
