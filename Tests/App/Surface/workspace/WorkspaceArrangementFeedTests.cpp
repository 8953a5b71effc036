// The dashboard's drag feed over a real workspace model: measured cards reach
// the arrangement only with the inputs of a plan, an expanded card passes no
// frames, and the dragged card floats in the canvas's own coordinates.

#include "App/Workspace/WorkspaceTestSupport.hpp"
#include "Surface/workspace/WorkspaceModel.hpp"
#include "Surface/workspace/WorkspaceArrangementFeed.hpp"

#include "TessoryFoundation/workspace/WorkspaceViewportPlan.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace tessory::app {
namespace {

using foundation::WorkspaceModuleSet;
using Kind = WorkspacePointerEvent::Kind;
using M = foundation::WorkspaceModule;

// A canvas set away from the window's origin makes the two coordinate systems differ, so a missing
// or doubled shift shows up in the results. Both offsets are exact in binary, so they add no
// rounding of their own to the exact rectangle comparison below.
constexpr double kCanvasX = 31.25;
constexpr double kCanvasY = 18.5;

class WorkspaceArrangementFeedTests : public ::testing::Test {
protected:
    // Reads the arrangement's order at the time of the call, so two calls agree only while that
    // order has not changed in between.
    WorkspaceDashboardPlanInputs inputs(std::optional<M> expanded = std::nullopt) {
        return {workspace.arrangement().order(),
                foundation::WorkspaceLayout::dashboard(852, {}, {true, true, std::nullopt, true}), 404,
                foundation::WorkspaceModuleOrder::unifiedChatGPTBoard(WorkspaceModuleSet::all()), expanded};
    }
    // The cards of the plan where a canvas at (kCanvasX, kCanvasY) draws them.
    QVariantList cards(const WorkspaceDashboardPlanInputs& planned) {
        // Passes no expanded card, whatever the inputs say: the measured cards are those of the
        // full board.
        const foundation::WorkspaceViewportPlan plan(planned.layout, planned.boundedHeight, planned.order,
                                                     planned.boardModules, std::nullopt);
        QVariantList list;
        for (auto module : plan.visualOrder) {
            const auto& frame = *plan.frames.find(module);
            list.push_back(QVariantMap{{"module", QString::fromUtf8(foundation::workspaceModuleRaw(module).data())},
                                       {"x", kCanvasX + frame.x},
                                       {"y", kCanvasY + frame.y},
                                       {"width", frame.width},
                                       {"height", frame.height}});
        }
        return list;
    }
    // The canvas spans 18.5 to 422.5 vertically. The second rectangle spans 10.5 to 430.5, leaving
    // 8 points above and below and 4 at each side.
    void report(const WorkspaceDashboardPlanInputs& planned) {
        feed.report(cards(planned), QRectF(kCanvasX, kCanvasY, planned.layout.contentWidth(), planned.boundedHeight),
                    QRectF(kCanvasX - 4, kCanvasY - 8, planned.layout.contentWidth() + 8, 420), QRectF(0, 0, 1200, 600));
    }
    // A module absent from the plan gives an empty map, whose coordinates would read as 0.
    QVariantMap card(const WorkspaceDashboardPlanInputs& planned, M module) {
        for (const auto& entry : cards(planned))
            if (entry.toMap().value("module").toString() == QString::fromUtf8(foundation::workspaceModuleRaw(module).data()))
                return entry.toMap();
        return {};
    }

    // QCoreApplication keeps referring to argc and argv, so they are members declared before it
    // and outlive it.
    int argc = 1;
    char name[5] = "feed";
    char* argv[2] = {name, nullptr};
    // The program's application where one lives (the shell views' shared
    // one, in a run of every test), else one of its own.
    std::unique_ptr<QCoreApplication> application{QCoreApplication::instance() ? nullptr
                                                                               : new QCoreApplication(argc, argv)};
    // Each of these three is built on the one before, so the declaration order matters:
    // destruction runs in reverse, feed first.
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
    WorkspaceModel workspace{model, nullptr};
    WorkspaceArrangementFeed feed{workspace};
};

TEST_F(WorkspaceArrangementFeedTests, MeasuredCardsReachTheArrangementOnlyWithThePlansInputs) {
    report(inputs());
    EXPECT_FALSE(workspace.arrangement().pointerInsertionOrder(M::weather)) << "no plan yet: nothing was handed over";

    // Only the planned inputs name an expanded card; the report that follows carries the same full
    // board as the others.
    feed.planned(inputs(M::weather));
    report(inputs());
    EXPECT_FALSE(workspace.arrangement().pointerInsertionOrder(M::music)) << "an expanded card passes no frames";

    // Planning again without the expanded card lets the same measurements through, so the plan
    // alone makes the difference.
    feed.planned(inputs());
    report(inputs());
    EXPECT_TRUE(workspace.arrangement().pointerInsertionOrder(M::music));
    ASSERT_TRUE(feed.lastGeometry());
    EXPECT_EQ(feed.lastGeometry()->canvas, (foundation::WorkspaceRect{kCanvasX, kCanvasY, inputs().layout.contentWidth(), 404}));
}

TEST_F(WorkspaceArrangementFeedTests, TheDraggedCardFloatsInTheCanvasesCoordinates) {
    feed.planned(inputs());
    report(inputs());
    EXPECT_EQ(feed.values().value("source").toString(), "");
    EXPECT_FALSE(feed.values().contains("x"));

    const auto weather = card(inputs(), M::weather);
    // The press lies 20 points inside the card's corner, in window coordinates like the measured
    // cards.
    const double x = weather.value("x").toDouble() + 20;
    const double y = weather.value("y").toDouble() + 20;
    auto window = std::make_shared<testing::FixtureWindow>();
    // The event is already 3 points right of the press position passed beside it.
    const auto token = workspace.arrangement().beginPointerDrag(M::weather, window->event(Kind::leftMouseDragged, x + 3, y),
                                                                {x, y}, window);
    ASSERT_TRUE(token);
    window->deliver(window->event(Kind::leftMouseDragged, x + 10, y + 4));
    EXPECT_EQ(feed.values().value("source").toString(), "weather");
    // The card moves by the pointer's whole distance from the press, 10 and 4, not by the 7 since
    // the first event. Subtracting the canvas origin turns the window position into a canvas one.
    EXPECT_DOUBLE_EQ(feed.values().value("x").toDouble(), weather.value("x").toDouble() - kCanvasX + 10);
    EXPECT_DOUBLE_EQ(feed.values().value("y").toDouble(), weather.value("y").toDouble() - kCanvasY + 4);

    window->deliver(window->event(Kind::leftMouseUp, x + 10, y + 4));
    EXPECT_EQ(feed.values().value("source").toString(), "");
    // The key itself goes away when the drag ends; it is not left behind with an old position.
    EXPECT_FALSE(feed.values().contains("x"));
}

} // namespace
} // namespace tessory::app
