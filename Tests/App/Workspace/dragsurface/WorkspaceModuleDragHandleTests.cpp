// The drag handle: a press arms it only when a drag may begin, 3 points of
// movement start the drag once, and later events are forwarded; the merge of
// reported geometry.

#include "WorkspaceTestSupport.hpp"

#include "Workspace/dragsurface/WorkspaceModuleDragHandle.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using Kind = WorkspacePointerEvent::Kind;
using M = foundation::WorkspaceModule;
using foundation::WorkspaceRect;

// Drives a drag handle with made-up pointer events over a module arrangement that has measured
// geometry and an in-memory store, then compares the handle's own state with the arrangement's
// session. The drag tests bind the handle with update first, which supplies the module, the
// arrangement, the permission callback and the window, and then send the press and the moves. The
// last test leaves the handle out and merges two geometry reports directly.
class WorkspaceModuleDragHandleTests : public ::testing::Test {
protected:
    WorkspaceModuleDragHandleTests() {
        arrangement = WorkspaceModuleArrangement::create(store, [](bool) {});
        arrangement->setGeometry(testing::measuredGrid(arrangement->order()));
    }
    WorkspacePointerEvent at(Kind kind, double x, double y) const { return window->event(kind, x, y); }

    // Declared first and so destroyed last, after the handle and the arrangement that was created
    // over it.
    testing::MemoryPreferenceStore store;
    std::shared_ptr<testing::FixtureWindow> window = std::make_shared<testing::FixtureWindow>();
    std::shared_ptr<WorkspaceModuleArrangement> arrangement;
    WorkspaceModuleDragHandle handle;
};

TEST_F(WorkspaceModuleDragHandleTests, ADragStartsAfterThreePointsAndOnlyWhenAllowed) {
    struct Case {
        const char* name;
        bool canBegin;
        double dx;
        bool starts;
    };
    // The limit is inclusive: 2.9 points leave the press waiting and 3 points start the drag. The
    // 40-point move shows that distance alone is not enough without permission.
    for (const auto& c : std::vector<Case>{{"2.9 points", true, 2.9, false},
                                           {"3 points", true, 3, true},
                                           {"not allowed", false, 40, false}}) {
        handle.update(M::weather, arrangement, [&] { return c.canBegin; }, window);
        handle.mouseDown(at(Kind::leftMouseDown, 357.6, 90));
        handle.mouseDragged(at(Kind::leftMouseDragged, 357.6 + c.dx, 90));
        EXPECT_EQ(handle.dragging(), c.starts) << c.name;
        EXPECT_EQ(arrangement->hasSession(), c.starts) << c.name;
        // One handle serves all three cases, so the release has to clear both the session and the
        // press, or the next case would start from leftovers.
        handle.mouseUp(at(Kind::leftMouseUp, 357.6 + c.dx, 90));
        EXPECT_FALSE(arrangement->hasSession()) << c.name;
        EXPECT_FALSE(handle.armed()) << c.name;
    }
}

TEST_F(WorkspaceModuleDragHandleTests, ARefusedDragDisarmsThePress) {
    // The handle says music, but the press lies on weather: refused.
    handle.update(M::music, arrangement, [] { return true; }, window);
    handle.mouseDown(at(Kind::leftMouseDown, 357.6, 90));
    // The move is 10 points, well past the limit, so the distance cannot be why nothing starts.
    handle.mouseDragged(at(Kind::leftMouseDragged, 367.6, 90));
    EXPECT_FALSE(handle.dragging());
    EXPECT_FALSE(handle.armed());
    handle.update(M::weather, arrangement, [] { return true; }, window);
    // Binding the handle to weather, which does match the press, must not revive it: this point
    // lies 22.4 points from the press and still opens no session.
    handle.mouseDragged(at(Kind::leftMouseDragged, 380, 90));
    EXPECT_FALSE(arrangement->hasSession());
}

TEST_F(WorkspaceModuleDragHandleTests, TheIdentifierFollowsTheModule) {
    handle.update(M::weather, arrangement, nullptr, window);
    EXPECT_EQ(handle.accessibilityIdentifier(), "tessory.workspace.reorder.weather");
    handle.update(M::files, arrangement, nullptr, window);
    EXPECT_EQ(handle.accessibilityIdentifier(), "tessory.workspace.reorder.files");
}

TEST(WorkspaceModuleGeometryTests, MergingKeepsEarlierRectanglesAndGathersFrames) {
    WorkspaceModuleGeometry merged;
    WorkspaceModuleGeometry first;
    first.viewport = {0, 0, 100, 100};
    first.frames.set(M::music, {{0, 0, 10, 10}});
    merged.merge(first);
    WorkspaceModuleGeometry later;
    // This report leaves the viewport unset, so the merge has to keep the first one's.
    later.frames.set(M::music, {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}});
    later.boundedHeight = 400;
    merged.merge(later);
    EXPECT_EQ(merged.viewport, (WorkspaceRect{0, 0, 100, 100}));
    EXPECT_EQ(merged.boundedHeight, 400);
    EXPECT_EQ(merged.frames.find(M::music)->size(), 3u); // one, then the first two of three
}

} // namespace
} // namespace tessory::app
