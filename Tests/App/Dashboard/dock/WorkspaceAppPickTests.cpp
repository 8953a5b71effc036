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

TEST(WorkspaceAppPickTest, AnAddFromTheListWaitsForThePickerAboveTheDockWithItsAddButton) {
    struct Case {
        const char* name;
        WorkspaceAppSelectionFacts facts;
        bool permitted;
    };
    const Case cases[] = {
        {"a dock suggestion", {.canAddSuggestedApp = true}, true},
        {"a dock suggestion while the workspace holds the dock", {.canAddSuggestedApp = false}, false},
        {"the list in the open picker", {true, true, true, true}, true},
        {"the list with the picker closed", {true, true, false, true}, false},
        {"the list while the dock has no add button", {true, true, true, false}, false},
        // The home always has its account footer: the list is the dock
        // picker's, and an expanded applications card opens none of its own.
        {"the list with neither the picker nor the add button", {true, true, false, false}, false},
        {"the list while the workspace holds the dock", {false, true, true, true}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(workspacePermitsAppSelection(c.facts), c.permitted) << c.name;
}

} // namespace
} // namespace tessory::app
