// The dock takes the tab's place under the contour, wherever its container is.

#include "Dashboard/dock/WorkspaceDockPlacement.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tessory::app {
namespace {

using foundation::WorkspacePoint;

TEST(WorkspaceDockPlacementTests, TheDockSitsInTheContoursTabNotTheContainersMiddle) {
    struct Case {
        const char* what;
        foundation::WorkspaceRect container;
        foundation::WorkspaceSize dock;
        WorkspaceDockTab tab;
        WorkspacePoint expected;
    };
    const std::vector<Case> cases{
        // The page area left of the rail: 36 px narrower than the panel.
        {"page area beside the rail", {20, 60, 724, 480}, {184, 68}, {800, 600, 184, 68}, {288, 472}},
        {"container centred on the panel", {100, 50, 600, 550}, {120, 68}, {800, 600, 120, 68}, {240, 482}},
        {"no tab: centred at the bottom", {20, 60, 724, 480}, {184, 68}, {800, 600, 0, 0}, {270, 412}},
        {"no window: centred at the bottom", {0, 0, 400, 300}, {100, 68}, {0, 600, 100, 68}, {150, 232}},
    };
    for (const auto& item : cases)
        EXPECT_EQ(workspaceDockOrigin(item.container, item.dock, item.tab), item.expected) << item.what;
}

} // namespace
} // namespace tessory::app
