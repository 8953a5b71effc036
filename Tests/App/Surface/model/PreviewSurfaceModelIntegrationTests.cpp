// The panel model's local integrations: a refresh keeps the selection valid
// for the new records, clicks and steps go through the selection rules, and a
// refresh in flight holds an update's installation.

#include "Surface/model/PreviewSurfaceModel.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using collaboration::LocalIntegrationSelectionDirection;
using collaboration::LocalIntegrationSnapshot;

collaboration::LocalIntegrationRecord integrationRecord(const std::string& id, const std::string& name) {
    collaboration::LocalIntegrationRecord record;
    record.id = id;
    record.displayName = name;
    return record;
}

LocalIntegrationSnapshot snapshot(std::vector<std::string> ids) {
    LocalIntegrationSnapshot result;
    for (auto& id : ids) result.records.push_back(integrationRecord(id, id));
    result.sourceLabel = "local";
    return result;
}

TEST(PreviewSurfaceModelIntegrationTests, ARefreshKeepsTheSelectionValidAndHoldsAnUpdateWhileItRuns) {
    PreviewSurfaceModel model(boundary::PreviewSurfaceState::initial(), nullptr, nullptr);
    EXPECT_FALSE(model.selectedIntegrationID());

    model.beginIntegrationRefresh();
    EXPECT_TRUE(model.integrationInteractionInFlight());
    EXPECT_EQ(model.updateInstallationWaitReason(), (UpdateInstallationWait{UpdateInstallationWait::Reason::integration, {}}));
    EXPECT_FALSE(model.acquireUpdateInstallationLease());
    model.completeIntegrationRefresh(snapshot({"A", "B", "C"}));
    EXPECT_FALSE(model.integrationInteractionInFlight());
    EXPECT_EQ(model.selectedIntegrationID(), "A");

    model.moveIntegrationSelection(LocalIntegrationSelectionDirection::next);
    model.moveIntegrationSelection(LocalIntegrationSelectionDirection::next);
    model.moveIntegrationSelection(LocalIntegrationSelectionDirection::next);
    EXPECT_EQ(model.selectedIntegrationID(), "C");
    model.selectIntegration("X");
    EXPECT_EQ(model.selectedIntegrationID(), "C");
    model.selectIntegration("B");
    EXPECT_EQ(model.selectedIntegrationID(), "B");

    // B is gone from the next run: the first record takes over; none are left
    // after the one after.
    model.completeIntegrationRefresh(snapshot({"C", "D"}));
    EXPECT_EQ(model.selectedIntegrationID(), "C");
    model.completeIntegrationRefresh(snapshot({}));
    EXPECT_FALSE(model.selectedIntegrationID());
    EXPECT_EQ(model.integrations().sourceLabel, "local");
}

} // namespace
} // namespace tessory::app
