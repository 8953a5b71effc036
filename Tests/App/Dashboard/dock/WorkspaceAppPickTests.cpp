// What an add button of the pinned applications does, for each state of the
// dock and the list.

#include "Dashboard/dock/WorkspaceAppPick.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

TEST(WorkspaceAppPickTest, OpensThePickerOnlyWhileTheDockMayTakeAnApp) {
    struct Case {
        const char* name;
        WorkspaceAppPickFacts facts;
        WorkspaceAppPick expected;
    };
    const Case cases[] = {
        {"free dock", {true, true, 3, false}, {true, true}},
        {"no add button in the dock", {false, true, 3, false}, {false, false}},
        {"the workspace is held", {true, false, 3, false}, {false, false}},
        {"one short of the limit", {true, true, 31, false}, {true, true}},
        {"the limit reached: the picker shows why, no scan", {true, true, 32, false}, {true, false}},
        {"the configuration must be read again first", {true, true, 3, true}, {true, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(workspacePickApplication(c.facts), c.expected) << c.name;
}

} // namespace
} // namespace tessory::app
