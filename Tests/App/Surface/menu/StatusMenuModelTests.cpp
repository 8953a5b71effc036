/*
 * Checks on plain values, without opening a window, how the status menu is built, how choices made
 * while it is open are put off, and how its items become a numbered tree. StatusMenuModel::items
 * turns two flags and a language into a list, and StatusMenuLayout numbers that list, so an item's
 * index here is its id minus one there. StatusMenuChoices carries state between calls: choices
 * wait between beginTracking and endTracking, which hands over one of them and forgets the rest.
 * The last tests cover display coordinates, layer fading and the glass colour.
 */
#include "Surface/menu/StatusMenuLayout.hpp"
#include "Surface/menu/StatusMenuModel.hpp"
#include "Surface/contour/SurfaceMorphShellLayout.hpp"
#include "Surface/panel/SurfaceQtDisplays.hpp"
#include "Surface/shell/ProductContentFrameRules.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using product::ProductLanguage;

TEST(StatusMenuModelTests, HiddenNotchDisablesPagesAndAsksToConfirmQuitting) {
    const auto items = StatusMenuModel::items(false, false, ProductLanguage::simplifiedChinese);
    ASSERT_EQ(items.size(), 12u);
    EXPECT_EQ(items[1].title, "显示 Tessory 刘海");
    EXPECT_TRUE(items[1].enabled);
    // Item 1 is left out because it brings the notch back and must stay enabled; item 2 is a
    // separator. The last item is checked below.
    for (const std::size_t index : {0u, 3u, 4u, 5u, 6u, 7u, 9u}) {
        EXPECT_FALSE(items[index].enabled) << index;
        EXPECT_EQ(items[index].toolTip, "先显示 Tessory 刘海") << index;
    }
    const auto& quit = items.back();
    // With the notch hidden, quitting takes two steps: the item has no action of its own and opens
    // a submenu with one confirming entry.
    EXPECT_FALSE(quit.action);
    ASSERT_EQ(quit.submenu.size(), 1u);
    EXPECT_EQ(quit.submenu[0].accessibilityIdentifier, "tessory.menu.quit-confirm");
    // The second flag decides whether the quit item can be used while the notch is hidden: false
    // disables it, true enables it.
    EXPECT_FALSE(quit.enabled);
    EXPECT_TRUE(StatusMenuModel::items(false, true, ProductLanguage::simplifiedChinese).back().enabled);
}

TEST(StatusMenuModelTests, EnglishTitlesAndVisibleNotch) {
    const auto items = StatusMenuModel::items(true, true, ProductLanguage::english);
    EXPECT_EQ(items[0].title, "Open main panel");
    EXPECT_EQ(items[0].accessibilityIdentifier, "tessory.menu.home");
    EXPECT_TRUE(items[0].enabled);
    EXPECT_TRUE(items[2].isSeparator());
    EXPECT_TRUE(items.back().submenu.empty());
    EXPECT_EQ(items.back().action, StatusMenuAction::quitApplication);
    EXPECT_EQ(StatusMenuModel::page(StatusMenuAction::openAccounts), std::optional<std::string>("accountOverview"));
}

TEST(StatusMenuModelTests, ChoicesWhileOpenWaitAndOnlyOneRunsByPrecedence) {
    StatusMenuChoices choices;
    // True means the choice may run at once, as no menu is being tracked. The same call returns
    // false after beginTracking and is held back.
    EXPECT_TRUE(choices.choosePage("settings"));
    choices.beginTracking();
    EXPECT_FALSE(choices.choosePage("settings"));
    EXPECT_FALSE(choices.chooseUserQuit());
    EXPECT_FALSE(choices.chooseNotchVisibility(false));
    const auto deferred = choices.endTracking();
    // All three kinds were chosen, and the notch's visibility wins; the quit and the page are
    // dropped, not queued. The optional holds false, a request to hide, which is different from
    // holding nothing.
    EXPECT_EQ(deferred.notchVisibility, std::optional(false));
    EXPECT_FALSE(deferred.userQuit);
    EXPECT_FALSE(deferred.page);

    choices.beginTracking();
    choices.choosePage("settings");
    const auto page = choices.endTracking();
    EXPECT_EQ(page.page, std::optional<std::string>("settings"));
    // A choice is handed over once: ending again without a new choice gives no page.
    EXPECT_FALSE(choices.endTracking().page);
}

// The friends and sharing pages have no body of their own: no menu choice
// opens them and no page's back button leads to them (they lead back to My
// Tessory), so the application never shows them blank.
TEST(StatusMenuModelTests, NoChoiceOrBackButtonLeadsToThePagesWithoutABody) {
    // Written out by hand, so a new action is covered only once it is added here.
    const StatusMenuAction actions[] = {
        StatusMenuAction::openProductSurface, StatusMenuAction::toggleProductNotchVisibility,
        StatusMenuAction::openMyTessory,      StatusMenuAction::openAccounts,
        StatusMenuAction::openClipboard,      StatusMenuAction::openOfficialPlugins,
        StatusMenuAction::openPlugins,        StatusMenuAction::openSettings,
        StatusMenuAction::quitApplication,    StatusMenuAction::confirmHiddenQuit,
    };
    for (const auto action : actions) {
        const auto page = StatusMenuModel::page(action);
        if (!page) continue;
        EXPECT_NE(*page, "friends");
        EXPECT_NE(*page, "sharing");
    }
    const char* pages[] = {"home",        "aiWorkspace", "settings",        "files",        "myTessory",
                           "friends",     "sharing",     "plugins",         "moduleSettings", "aiServices",
                           "permissions", "accounts",    "accountOverview", "accountQueue", "diagnostics",
                           "clipboard",   "compactFacts", "market",         "marketCalvessa"};
    for (const char* page : pages) {
        SCOPED_TRACE(page);
        // An unknown or misspelt name could pass the two checks below without testing anything, so
        // each name must first be a known page.
        ASSERT_TRUE(ProductContentFrameRules::isKnownPage(page));
        const auto back = ProductContentFrameRules::backNavigation(page);
        EXPECT_NE(back.target, "friends");
        EXPECT_NE(back.target, "sharing");
    }
    EXPECT_EQ(ProductContentFrameRules::backNavigation("friends").target, "myTessory");
    EXPECT_EQ(ProductContentFrameRules::backNavigation("sharing").target, "myTessory");
}

// The root has id 0, its twelve items take 1 to 12, and the entry under the last one takes 13. Ids
// outside that range find nothing.
TEST(StatusMenuLayoutTests, NumbersItemsDepthFirstAndKeepsTheirStateAndAction) {
    const auto layout = StatusMenuLayout(StatusMenuModel::items(false, true, ProductLanguage::english));
    const auto& root = layout.root();
    EXPECT_EQ(root.id, 0);
    ASSERT_EQ(root.children.size(), 12u);
    EXPECT_EQ(root.children[0].id, 1);
    EXPECT_FALSE(root.children[0].enabled);
    EXPECT_EQ(root.children[0].action, StatusMenuAction::openProductSurface);
    EXPECT_TRUE(root.children[2].separator);
    const auto& quit = root.children.back();
    EXPECT_EQ(quit.id, 12);
    ASSERT_EQ(quit.children.size(), 1u);
    EXPECT_EQ(quit.children[0].id, 13);
    EXPECT_EQ(quit.children[0].action, StatusMenuAction::confirmHiddenQuit);
    ASSERT_NE(layout.find(13), nullptr);
    EXPECT_EQ(layout.find(13)->label, quit.children[0].label);
    EXPECT_EQ(layout.find(14), nullptr);
    EXPECT_EQ(layout.find(-1), nullptr);
    // Showing the notch changes only the last item's shape: the other
    // numbers stay.
    const auto shown = StatusMenuLayout(StatusMenuModel::items(true, true, ProductLanguage::english));
    EXPECT_NE(shown, layout);
    for (int id = 1; id <= 12; ++id) {
        EXPECT_EQ(shown.find(id)->separator, layout.find(id)->separator) << id;
        // Item 12 is left out because its action does differ: none while the notch is hidden,
        // quitApplication while it is shown.
        if (id < 12) {
            EXPECT_EQ(shown.find(id)->action, layout.find(id)->action) << id;
        }
    }
    EXPECT_EQ(shown.find(13), nullptr);
}

TEST(StatusMenuLayoutTests, UnderscoresInTitlesAreNotMnemonics) {
    const struct {
        const char* title;
        const char* label;
    } cases[] = {{"plain", "plain"}, {"a_b", "a__b"}, {"__", "____"}, {"_x_", "__x__"}};
    // Each underscore is doubled, including those at the ends: "_x_" becomes "__x__". A single
    // item gets id 1.
    for (const auto& c : cases) {
        StatusMenuItem item{c.title, StatusMenuAction::openSettings, "id", true, "", {}};
        EXPECT_EQ(StatusMenuLayout({item}).find(1)->label, c.label) << c.title;
    }
}

TEST(SurfaceQtDisplaysTests, ConvertsBetweenTopLeftAndBottomLeftSpaces) {
    // The space is 800 high and y is flipped as 800 - y - height. The strip gives 800 - 0 - 28 =
    // 772, the upper screen 800 + 1080 - 1080 = 800, and a point, having no height, 800 - 10 =
    // 790.
    const SurfaceQtCoordinateSpace space{800};
    const auto rect = space.toSurface(QRectF(12, 0, 1256, 800));
    EXPECT_EQ(rect, (boundary::SurfaceDisplayRect{12, 0, 1256, 800}));
    const auto strip = space.toSurface(QRectF(530, 0, 220, 28));
    EXPECT_DOUBLE_EQ(strip.y, 772);
    EXPECT_EQ(space.toQt(strip), QRectF(530, 0, 220, 28));
    // A second screen above the primary one has negative Qt y.
    EXPECT_DOUBLE_EQ(space.toSurface(QRectF(0, -1080, 1920, 1080)).y, 800);
    EXPECT_DOUBLE_EQ(space.toSurface(QPointF(5, 10)).y, 790);
}

TEST(SurfaceMorphShellLayoutTests, LayersFadeByExpansionAndTarget) {
    boundary::SurfaceRenderedMotionValue motion;
    motion.targetStage = boundary::SurfaceStage::controlCenter;
    motion.expansion = 0.5;
    // Halfway through, both layers are at zero, as compactOpacity(0.5) below shows, so the two
    // contents do not overlap there. Once the target is presence, the expanded layer is hidden
    // even at full expansion.
    EXPECT_DOUBLE_EQ(SurfaceMorphShellLayout::expandedOpacity(motion), 0);
    motion.expansion = 1;
    EXPECT_DOUBLE_EQ(SurfaceMorphShellLayout::expandedOpacity(motion), 1);
    motion.targetStage = boundary::SurfaceStage::presence;
    EXPECT_DOUBLE_EQ(SurfaceMorphShellLayout::expandedOpacity(motion), 0);
    EXPECT_DOUBLE_EQ(SurfaceMorphShellLayout::compactOpacity(0), 1);
    EXPECT_DOUBLE_EQ(SurfaceMorphShellLayout::compactOpacity(0.5), 0);
    // At zero expansion the shell is centred: (1256 - 220) / 2 = 518.
    EXPECT_DOUBLE_EQ(SurfaceMorphShellLayout::shellX(1256, 220, 0), 518);
}

// One glass for the strip and the panel: black at 0.74 over the dark
// backdrop (0x1C1C1E), whichever material the chrome asks for.
TEST(SurfaceMorphShellLayoutTests, TheGlassIsTheSameForBothMaterials) {
    for (const bool expanded : {false, true}) {
        boundary::SurfaceRenderedChromeValue chrome;
        chrome.expandedMaterial = expanded;
        // Black at 0.74 leaves 0.26 of the backdrop: 28 x 0.26 = 7.28 gives 07 and 30 x 0.26 = 7.8
        // gives 08, with full alpha.
        EXPECT_EQ(SurfaceMorphShellLayout::fillColor(chrome), 0xFF070708u) << expanded;
    }
}

} // namespace
} // namespace tessory::app
