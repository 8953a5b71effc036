// The accounts overview in the real shell, sized by the panel as the
// application sizes it, in both languages: every card and the add tile lie
// whole inside the page's viewport and inside the drawn contour, and the
// pixels at each tile's lower edge are the tile's, not the panel's edge, and
// the add tile's outline is drawn at its trailing side when the row fills the
// page; the status strip sits under them, inside the panel.

#include "App/AccountController/support/HarnessController.hpp"
#include "App/Surface/shell/ShellViewHarness.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "CodexAccounts/accounts/ZudoRerazError.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace tessory::app::testing {
namespace {

using namespace std::chrono_literals;

// Three accounts leave the row short; eight and the add tile fill the page's
// width, where a body narrower than the model's grid cut the add tile.
class AccountOverviewFitXvfbTests : public ::testing::TestWithParam<int> {};

TEST_P(AccountOverviewFitXvfbTests, EveryTileOfTheOverviewIsDrawnWholeInBothLanguages) {
    const int count = GetParam();
    tessory::testing::ControllerHarness accounts;
    accounts.seedAccounts(tessory::testing::savedAccounts(count));
    accounts.transport->answerAlways(
        tessory::testing::TransportCall::usage,
        tessory::testing::TransportAnswer::failure(ZudoRerazError(ZudoRerazError::Case::unavailable)));
    accounts.preferences.defaults()->set("codexLivePluginEnabled", platform::UserDefaultsValue::boolean(true));
    ShellViewHarness harness(nullptr, {}, [&](PreviewRuntimeDependencies& runtime) {
        runtime.makeZudoReraz = [&] { return tessory::testing::makeHarnessController(accounts); };
    });
    ASSERT_TRUE(harness.ready()) << harness.errors().toStdString();
    harness.launch();
    accounts.drain();
    ASSERT_EQ(harness.model().codexAccountsDisplay().savedAccounts().size(), static_cast<std::size_t>(count));

    // Opened in English, then the language changed on the page (as the
    // rail's language button does) and back.
    harness.model().setProductLanguage(product::ProductLanguage::english);
    harness.request(boundary::SurfaceRequest::request(boundary::SurfaceStage::controlCenter), 2s);
    harness.coordinator->openProductPage("accountOverview");
    for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese,
                                product::ProductLanguage::english}) {
        SCOPED_TRACE(language == product::ProductLanguage::english ? "English" : "Chinese");
        harness.model().setProductLanguage(language);
        // The page's measured size reaches the model after its first frame;
        // the contour then settles on it.
        for (int pass = 0; pass < 3; ++pass) {
            harness.advance(2s);
            accounts.drain();
            harness.render();
        }
        const QImage image = harness.render();
        if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep)
            image.save(QString::fromUtf8(keep) + QStringLiteral("/account-overview-fit-") +
                       (count == 3 ? QString() : QString::number(count) + QStringLiteral("-")) +
                       (language == product::ProductLanguage::english ? "en" : "zh") + QStringLiteral(".png"));
        const auto contour = drawnBox(image);
        auto* viewport = harness.item("pageScroller");
        ASSERT_TRUE(viewport);
        const QRectF visible = viewport->mapRectToScene(QRectF(0, 0, viewport->width(), viewport->height()));

        // The status strip under the cards keeps its place inside the panel.
        auto* status = harness.item("tessory.surface.inline-status");
        ASSERT_TRUE(status);
        EXPECT_TRUE(status->isVisible());
        EXPECT_DOUBLE_EQ(status->height(), 28);
        const QRectF strip = status->mapRectToScene(QRectF(0, 0, status->width(), status->height()));
        EXPECT_GE(strip.top(), visible.bottom() - 0.5) << "the strip lies under the cards";
        EXPECT_LE(strip.bottom(), contour.y + contour.height) << "the strip is inside the panel";

        std::vector<std::string> names = {"tessory.account.add-tile"};
        for (const auto& account : harness.model().codexAccountsDisplay().savedAccounts())
            names.push_back("tessory.account.card." + account.id);
        for (const auto& name : names) {
            // Cards are a repeater's items: found by the item tree.
            auto* tile = tessory::testing::findItem(harness.view().rootObject(), QString::fromStdString(name));
            ASSERT_TRUE(tile) << name;
            const QRectF box = tile->mapRectToScene(QRectF(0, 0, tile->width(), tile->height()));
            EXPECT_GE(box.top(), visible.top() - 0.5) << name;
            // Across, the viewport clips at once: not a hundredth of a point may lie past it.
            EXPECT_GE(box.left(), visible.left() - 0.01) << name << ": cut at the page's leading edge";
            EXPECT_LE(box.right(), visible.right() + 0.01) << name << ": cut at the page's trailing edge";
            EXPECT_LE(box.bottom(), visible.bottom() + 0.5) << name << ": cut by the page's viewport";
            EXPECT_LE(box.bottom(), contour.y + contour.height - 1) << name << ": cut by the panel's edge";
            // The row just above the tile's lower edge is drawn under the tile.
            const int row = static_cast<int>(box.bottom()) - 3;
            const int column = static_cast<int>(box.center().x());
            ASSERT_TRUE(image.rect().contains(column, row)) << name;
            EXPECT_GT(qAlpha(image.pixel(column, row)), 128) << name << " at row " << row;
            // The word in place of a figure ("Unavailable") stays on the
            // monitor's dark glass (40 of the 64-point tile's units), set
            // smaller where it must be, never across the frame round it.
            if (auto* quota = tessory::testing::findItem(tile, QStringLiteral("quota")); quota && quota->isVisible()) {
                const double glass = tile->width() * 40 / 64;
                EXPECT_LE(quota->width(), glass + 0.5) << name << ": the quota's box runs past the glass";
                EXPECT_LE(quota->property("contentWidth").toDouble(), glass + 0.5)
                    << name << ": \"" << quota->property("text").toString().toStdString() << "\" runs past the glass";
            }
        }
        // The add tile's outline is drawn at its trailing side, inside the
        // page: the last two columns of the plate at its middle are lit.
        auto* plate = tessory::testing::findItem(harness.view().rootObject(), QStringLiteral("tessory.account.add-tail"));
        ASSERT_TRUE(plate);
        const QRectF drawn = plate->mapRectToScene(QRectF(0, 0, plate->width(), plate->height()));
        const int middle = static_cast<int>(drawn.center().y());
        const int last = static_cast<int>(std::ceil(drawn.right())) - 1;
        const int ground = qGray(image.pixel(static_cast<int>(drawn.center().x()) - 30, middle));
        ASSERT_TRUE(image.rect().contains(last, middle));
        const int lit = std::max(qGray(image.pixel(last, middle)), qGray(image.pixel(last - 1, middle)));
        EXPECT_GT(lit, ground + 40) << "the add tile's outline is missing at its trailing side (column " << last << ")";
    }
}

// A card expanded from the overview page, far down a list that scrolls: the
// page scrolls once to show it centred at its expanded size (or as far as the
// list goes), and forgets the card once it has.
TEST(AccountOverviewScrollXvfbTests, ACardExpandedFarDownTheOverviewIsScrolledToOnce) {
    tessory::testing::ControllerHarness accounts;
    accounts.seedAccounts(tessory::testing::savedAccounts(80));
    accounts.transport->answerAlways(
        tessory::testing::TransportCall::usage,
        tessory::testing::TransportAnswer::failure(ZudoRerazError(ZudoRerazError::Case::unavailable)));
    accounts.preferences.defaults()->set("codexLivePluginEnabled", platform::UserDefaultsValue::boolean(true));
    ShellViewHarness harness(nullptr, {}, [&](PreviewRuntimeDependencies& runtime) {
        runtime.makeZudoReraz = [&] { return tessory::testing::makeHarnessController(accounts); };
    });
    ASSERT_TRUE(harness.ready()) << harness.errors().toStdString();
    harness.launch();
    accounts.drain();
    harness.model().setProductLanguage(product::ProductLanguage::english);
    harness.request(boundary::SurfaceRequest::request(boundary::SurfaceStage::controlCenter), 2s);
    harness.coordinator->openProductPage("accountOverview");
    const auto settle = [&] {
        for (int pass = 0; pass < 3; ++pass) {
            harness.advance(2s);
            accounts.drain();
            harness.render();
        }
    };
    settle();
    auto* scroller = harness.item("pageScroller");
    ASSERT_TRUE(scroller);
    const double viewport = scroller->height();
    ASSERT_GT(scroller->property("contentHeight").toDouble(), viewport + 100) << "the overview's list scrolls";
    EXPECT_EQ(scroller->property("contentY").toDouble(), 0);

    const auto& saved = harness.model().codexAccountsDisplay().savedAccounts();
    const auto last = QString::fromStdString(saved.back().id);
    auto& overview = *harness.panelModel().accounts();
    overview.expandOverviewCard(last);
    settle();
    auto* card = tessory::testing::findItem(harness.view().rootObject(), QStringLiteral("tessory.account.card.") + last);
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->property("expanded").toBool());
    if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep)
        harness.render().save(QString::fromUtf8(keep) + QStringLiteral("/account-overview-expanded-far-down.png"));
    const double contentY = scroller->property("contentY").toDouble();
    const double furthest = scroller->property("contentHeight").toDouble() - viewport;
    const QRectF box = card->mapRectToItem(scroller, QRectF(0, 0, card->width(), card->height()));
    EXPECT_GT(contentY, 0) << "the page scrolled to the card";
    if (contentY < furthest - 0.5)
        EXPECT_NEAR(box.center().y(), viewport / 2, 1) << "the card stands in the middle";
    else
        EXPECT_LE(box.bottom(), viewport + 0.5) << "the list's end shows the card whole";
    EXPECT_TRUE(overview.overview().value("scrollEntry").toString().isEmpty()) << "the card is scrolled to once";

    // Scrolled back by the user, the page stays where the user left it.
    scroller->setProperty("contentY", 0.0);
    accounts.drain();
    settle();
    EXPECT_EQ(scroller->property("contentY").toDouble(), 0);
}

INSTANTIATE_TEST_SUITE_P(Accounts, AccountOverviewFitXvfbTests, ::testing::Values(3, 8),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "Accounts";
                         });

} // namespace
} // namespace tessory::app::testing
