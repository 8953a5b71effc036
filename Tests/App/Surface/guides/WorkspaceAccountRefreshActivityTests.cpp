// The account grid's visibility as the controller hears it: the first value
// on appearing, each change after it, and false on disappearing.

#include "Surface/guides/WorkspaceAccountRefreshActivity.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tessory::app {
namespace {

TEST(WorkspaceAccountRefreshActivity, ReportsTheFirstValueEachChangeAndTheEnd) {
    struct Row {
        const char* what;
        bool showsGrid;
        std::vector<bool> expansions;
        std::vector<bool> heard;
    } rows[] = {
        {"no grid, whatever the chrome", false, {true, false, true}, {false, false}},
        {"expanded then collapsed", true, {false, true, false}, {false, true, false, false}},
        {"already expanded", true, {true, true}, {true, false}},
    };
    for (const auto& row : rows) {
        std::vector<bool> heard;
        WorkspaceAccountRefreshActivity activity([&heard](bool visible) { heard.push_back(visible); });
        for (const bool expanded : row.expansions) activity.update(row.showsGrid, expanded);
        activity.disappear();
        EXPECT_EQ(heard, row.heard) << row.what;
    }
}

} // namespace
} // namespace tessory::app
