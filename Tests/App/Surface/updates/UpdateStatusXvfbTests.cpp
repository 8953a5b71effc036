// A download in progress as the panel shows it, under Xvfb, in both languages
// on a 1280 by 800 and a 1920 by 1080 screen: the account overview's status
// line says the update downloads with its share, whole on its line; the rail
// shows the share in place of its symbol, inside its 36-point button, with
// the status as its help, and the panel stays high enough for every button
// of the rail, beside the overview and beside a page at its least height.
// With TESSORY_SHELL_SCREENSHOTS set, each is saved there for people to look
// at.

#include "App/Surface/shell/ShellViewHarness.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "App/Surface/updates/QuietUpdateCoordinator.hpp"
#include "Surface/panel/PanelModel.hpp"
#include "Surface/updates/UpdatesModel.hpp"

#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QAccessible>
#include <QFont>
#include <QFontMetricsF>
#include <QQuickItem>
#include <gtest/gtest.h>

namespace tessory::app::testing {
namespace {

using boundary::SurfaceRequest;
using boundary::SurfaceStage;
using namespace std::chrono_literals;

struct Case {
    QSize screen;
    product::ProductLanguage language;
    const char* name;
    const char* status;
};

TEST(UpdateStatusXvfbTests, ADownloadShowsItsShareOnTheOverviewsStatusLineAndInTheRail) {
    const Case cases[] = {
        {QSize(1280, 800), product::ProductLanguage::simplifiedChinese, "zh-1280x800", "正在下载更新 99%"},
        {QSize(1280, 800), product::ProductLanguage::english, "en-1280x800", "Downloading update 99%"},
        {QSize(1920, 1080), product::ProductLanguage::simplifiedChinese, "zh-1920x1080", "正在下载更新 99%"},
        {QSize(1920, 1080), product::ProductLanguage::english, "en-1920x1080", "Downloading update 99%"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        QuietUpdateWorld world("surface-update-status");
        auto& rt = world.rt;
        auto*& coordinator = world.coordinator; // set once the model makes it
        ShellViewHarness harness(nullptr, world.dependencies(), {}, row.screen);
        ASSERT_TRUE(harness.ready()) << harness.errors().toStdString();
        harness.launch();
        harness.model().setProductLanguage(row.language);
        harness.panelModel().updates()->start();
        rt.runUntilIdle();
        ASSERT_TRUE(coordinator);
        harness.request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
        harness.coordinator->openProductPage("accountOverview");
        harness.advance(500ms);

        // Offered, installed by the user, then downloading: 999 of 1000 bytes.
        const std::string release(updates::ProductUpdateConfiguration::releaseHost());
        coordinator->updateFound({"Tessory 2.0", "200", "2.0", false, "https://" + release + "/Tessory-200.tar.gz", 10,
                                  "s"},
                                 updates::UpdateStage::notDownloaded, [](updates::UpdateReply) {});
        harness.panelModel().updates()->install();
        coordinator->downloadStarted([] {});
        coordinator->expectedContentLength(1000);
        coordinator->downloadReceived(999);
        rt.runUntilIdle();
        harness.advance(500ms);
        ASSERT_EQ(harness.panelModel().updates()->phase(), "downloading");
        const QImage picture = harness.render();
        if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep) {
            picture.save(QString::fromUtf8(keep) + "/update-downloading-" + row.name + ".png");
        }

        auto* line = harness.item("inlineStatusText");
        ASSERT_TRUE(line);
        EXPECT_TRUE(line->isVisible());
        // Drawn with its words joined for wrapping; read as written.
        EXPECT_EQ(line->property("plainText").toString().toStdString(), row.status);
        EXPECT_FALSE(line->property("truncated").toBool()) << "the status line is whole";
        EXPECT_EQ(line->property("lineCount").toInt(), 1);

        auto* rail = harness.item("tessory.workspace.update.rail-status");
        ASSERT_TRUE(rail);
        EXPECT_TRUE(rail->isVisible());
        QQuickItem* share = nullptr;
        for (auto* child : rail->childItems())
            if (child->property("text").toString() == "99%") share = child;
        ASSERT_TRUE(share) << "the rail shows the share";
        EXPECT_TRUE(share->isVisible());
        EXPECT_LE(share->property("implicitWidth").toDouble(), rail->width()) << "the share fits its button";
        {
            // 10 points, semibold, its figures all one width: the share does
            // not change width as it counts.
            const auto font = share->property("font").value<QFont>();
            EXPECT_EQ(font.pixelSize(), 10);
            EXPECT_EQ(font.weight(), QFont::DemiBold);
            const QFontMetricsF metrics(font);
            for (const char* figures : {"0%", "11%", "47%", "88%"})
                EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QString::fromLatin1(figures)),
                                 metrics.horizontalAdvance(QString(QString::fromLatin1(figures).size() - 1, u'0') + "%"))
                    << figures;
        }
        // The panel is high enough for the rail's buttons with the update's
        // item: the quit button at the foot lies below the arrangement's,
        // beside the overview and beside a page at its least height.
        const auto railIsWhole = [&](const char* page) {
            SCOPED_TRACE(page);
            auto* root = harness.view().rootObject();
            auto* arrangement =
                tessory::testing::findItem(root, QStringLiteral("tessory.workspace.arrangement-toggle"));
            auto* quit = tessory::testing::findItem(root, QStringLiteral("tessory.quit.request"));
            ASSERT_TRUE(arrangement && quit);
            const QRectF above = arrangement->mapRectToScene(QRectF(0, 0, arrangement->width(), arrangement->height()));
            const QRectF below = quit->mapRectToScene(QRectF(0, 0, quit->width(), quit->height()));
            EXPECT_LE(above.bottom(), below.top()) << "the quit button lies over the arrangement's";
        };
        railIsWhole("accountOverview");
        const auto help = harness.panelModel().rail()->updateItem().value("help").toString().toStdString();
        EXPECT_NE(help.find("99%"), std::string::npos) << help;

        // The settings page's progress bar gives a screen reader the share.
        harness.coordinator->openProductPage("settings");
        harness.advance(1000ms);
        ASSERT_EQ(harness.model().productPage(), "settings");
        harness.panelModel().settings()->selectSection("system");
        harness.advance(500ms);
        auto* bar = harness.item("tessory.update.progress");
        ASSERT_TRUE(bar);
        {
            const QImage settings = harness.render();
            if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep) {
                settings.save(QString::fromUtf8(keep) + "/update-downloading-settings-" + row.name + ".png");
            }
        }
        EXPECT_TRUE(bar->isVisible());
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(bar);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->role(), QAccessible::ProgressBar);
        EXPECT_EQ(face->text(QAccessible::Value).toStdString(), "99%");
        // ... and as a number: 999 of 1000 bytes out of a total of 1.
        QAccessibleValueInterface* value = face->valueInterface();
        ASSERT_TRUE(value) << "the bar reports its value as a number";
        EXPECT_NEAR(value->currentValue().toDouble(), 0.999, 1e-9);
        EXPECT_EQ(value->minimumValue().toDouble(), 0);
        EXPECT_EQ(value->maximumValue().toDouble(), 1);

        // The compact bar's details are no higher than the least height;
        // the contour narrows to that page over a while.
        harness.coordinator->openProductPage("compactFacts");
        harness.advance(3000ms);
        ASSERT_EQ(harness.model().productPage(), "compactFacts");
        // The first drawing at the window's size lays the contour out again;
        // the picture is the one drawn once it has settled.
        harness.render();
        harness.advance(500ms);
        const QImage least = harness.render();
        if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep) {
            least.save(QString::fromUtf8(keep) + "/update-downloading-least-" + row.name + ".png");
        }
        railIsWhole("compactFacts");
    }
}

} // namespace
} // namespace tessory::app::testing
