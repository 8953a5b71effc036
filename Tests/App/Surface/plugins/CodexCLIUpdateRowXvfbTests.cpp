// The Codex command line's row as the user sees it, under a private X server
// and clicked with xdotool: it asks for the automatic check each time it
// comes into view on the visible surface (the model keeps repeated
// appearances within 15 minutes apart), not only when it is made, and its
// source button opens the details as a popover over the row, leaving the
// row one line high.

#include "App/Surface/support/XvfbChildSetup.hpp"
#include "Surface/panel/PanelModel.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace tessory::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tessory::testing::expect;
using tessory::testing::findItem;

struct RowWorld {
    platform::ManualTaskRuntime rt;
    tessory::testing::TemporaryDirectory home{"tessory-cli-row"};
    // Each check builds its service once: the number of checks that ran.
    std::shared_ptr<std::atomic<int>> checks = std::make_shared<std::atomic<int>>(0);
    std::unique_ptr<PreviewSurfaceModel> surface;
    std::unique_ptr<PanelModel> panel;
    QQuickView view;

    RowWorld() {
        PreviewRuntimeDependencies runtime;
        runtime.scheduler = &rt.scheduler;
        surface = std::make_unique<PreviewSurfaceModel>(boundary::PreviewSurfaceState::initial(), nullptr, nullptr,
                                                        std::move(runtime));
        surface->setProductLanguage(product::ProductLanguage::english);
        PanelModel::Actions actions;
        actions.plugins.english = [] { return true; };
        actions.plugins.makeCommandLine = [this] {
            CodexCLIUpdateModel::Discovery discovery;
            discovery.bundledCLI = [] { return std::optional<fs::path>(); };
            // No folder to search: nothing installed, nothing asked of the network.
            discovery.makeService = [checks = checks, folder = home.path()](std::optional<fs::path>) {
                ++*checks;
                CodexCLIUpdateService::Seams seams;
                seams.runningExecutables = [] { return std::vector<fs::path>{}; };
                return CodexCLIUpdateService(folder, {}, std::nullopt, std::move(seams));
            };
            return CodexCLIUpdateModel::create(rt.runtime, rt.clock, std::nullopt, std::move(discovery));
        };
        panel = std::make_unique<PanelModel>(*surface, std::move(actions));
        show(true);
    }
    ~RowWorld() {
        view.setSource({});
        panel.reset();
        surface.reset();
    }

    // The panel open in the control centre on a visible surface, or hidden.
    void show(bool visible) {
        boundary::SurfaceRenderedMotionValue motion;
        motion.targetStage = boundary::SurfaceStage::controlCenter;
        motion.isVisible = visible;
        motion.expansion = visible ? 1 : 0;
        surface->renderedMotion().update(motion);
        surface->setProductSurfaceVisible(visible);
        pump();
    }
    void pump() {
        for (int round = 0; round < 5; ++round) {
            rt.runUntilIdle();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    QQuickItem* find(const QString& name) { return findItem(view.contentItem(), name); }
};

int driveRow(const fs::path&) {
    const tessory::testing::ChildGuiApplication application("cli-row");
    RowWorld world;
    tessory::testing::showPage(world.view, world.panel.get(), QUrl("qrc:/tessory/Views/plugins/CodexCLIUpdateRow.qml"),
                               400, 26, 400);
    tessory::testing::waitUntil([&] { return world.view.isExposed(); }, "the row is shown", [&] { world.pump(); });
    world.pump();
    expect(*world.checks == 1, "the first appearance checks (" + std::to_string(*world.checks) + ")");

    // Hidden and shown again within 15 minutes: asked, and kept apart by the model.
    world.show(false);
    world.show(true);
    expect(*world.checks == 1, "a second appearance within 15 minutes does not check again");

    // Later, each appearance checks again: the surface shown again ...
    world.rt.scheduler.advance(16min);
    world.show(false);
    expect(*world.checks == 1, "hiding checks nothing");
    world.show(true);
    expect(*world.checks == 2, "the surface shown again checks (" + std::to_string(*world.checks) + ")");
    // ... and the row shown again on a visible surface.
    world.rt.scheduler.advance(16min);
    auto* row = world.view.rootObject();
    row->setProperty("visible", false);
    world.pump();
    expect(*world.checks == 2, "the row hidden checks nothing");
    row->setProperty("visible", true);
    // While the check runs, a small turning indicator stands for it (no text).
    QCoreApplication::processEvents();
    auto* progress = world.find("tessory.account.cli.progress");
    expect(progress && progress->isVisible() && world.find("tessory.account.cli.progress.indicator"),
           "the check in flight shows the busy indicator");
    world.pump();
    expect(*world.checks == 3, "the row shown again checks (" + std::to_string(*world.checks) + ")");
    expect(progress && !progress->isVisible(), "the indicator goes once the check ends");

    // The source button opens the details over the row; the row stays one line.
    auto* source = world.find("tessory.account.cli.source");
    auto* details = world.find("tessory.account.cli.details");
    expect(source && details && !details->isVisible(), "the details start closed");
    if (!source || !details) return tessory::testing::xvfbChildFailures();
    const QPoint global = world.view.mapToGlobal(source->mapToScene({source->width() / 2, source->height() / 2}).toPoint());
    tessory::testing::clickDelivered(world.view, global, 1, "the source button", [&] { world.pump(); });
    expect(tessory::testing::waitUntil([&] { return details->isVisible(); }, "the details open", [&] { world.pump(); }),
           "the source button opens the details");
    expect(row->implicitHeight() == 26, "the row stays one line high");
    const QPointF bottom = details->mapToItem(row, QPointF(0, details->height()));
    expect(bottom.y() < 0, "the popover lies above the row");
    expect(details->width() == 300 - 24, "the popover is 300 wide with its padding of 12");
    // Nothing installed: the popover says so in the secondary style.
    {
        QQuickItem* missing = nullptr;
        const std::function<void(QQuickItem*)> look = [&](QQuickItem* item) {
            if (item->property("text").toString() == QStringLiteral("No standalone CLI found")) missing = item;
            for (QQuickItem* child : item->childItems()) look(child);
        };
        look(details);
        expect(missing && missing->isVisible() && missing->property("color").value<QColor>() != QColor("white"),
               "the popover says no standalone command line was found, in the secondary style");
    }
    tessory::testing::clickDelivered(world.view, global, 1, "the source button", [&] { world.pump(); });
    expect(tessory::testing::waitUntil([&] { return !details->isVisible(); }, "the details close", [&] { world.pump(); }),
           "the source button closes the details again");

    // A title a little short of room shrinks (down to 0.8 of its size) rather
    // than being cut: at nine tenths of the room it needs it is still whole.
    {
        row->setWidth(120); // a compact row, its compact title
        world.pump();
        const double needed = source->implicitWidth() - 16;
        const double others = row->width() - source->width();
        row->setWidth(16 + needed * 0.9 + others);
        world.pump();
        QCoreApplication::processEvents();
        expect(row->property("compact").toBool(), "the row is still compact");
        expect(!source->property("truncated").toBool() && source->property("contentWidth").toDouble() <= source->width() + 0.5,
               "a title at nine tenths of its room is shrunk, not cut (" + source->property("text").toString().toStdString() +
                   ", " + std::to_string(needed) + " needed, " + std::to_string(source->width() - 16) + " given)");
    }
    world.view.setSource({});
    return tessory::testing::xvfbChildFailures();
}

TEST(CodexCLIUpdateRowXvfbTests, TheRowChecksEachTimeItAppearsAndShowsItsDetailsInAPopover) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(driveRow, "tessory-cli-row", {"Xvfb", "xdotool"}));
}

} // namespace
} // namespace tessory::app
