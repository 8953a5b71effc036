// The panel model's workspace members: the switches reach the navigation
// facts, arrangement mode gates a drag, the stored order is shared with the
// defaults of the panel.

#include "Surface/panel/PanelModel.hpp"

#include "TestSupport/TemporaryDirectory.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

// Checks how WorkspaceModel carries module switches, arrangement mode and card order between the
// stored defaults, the navigation facts of the panel model and the values map it offers. Each test
// gets a temporary folder, one UserDefaults object, a preference store over that same object and a
// fresh panel model. The tests can therefore read or write the defaults behind the workspace
// model's back, then build or reload a model to see what it picks up.
class WorkspaceModelTests : public ::testing::Test {
protected:
    ::tessory::testing::TemporaryDirectory folder;
    // Members are built in declaration order and destroyed in reverse, so the folder exists before
    // the defaults take a path in it.
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(folder.path() / "config", "tessory.mac.stable");
    // Works on the same defaults object the tests hold, so a write on one side can be checked on
    // the other without a second reader.
    std::shared_ptr<foundation::WorkspacePreferenceStore> store =
        std::make_shared<foundation::WorkspaceDefaultsPreferenceStore>(defaults);
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
};

TEST_F(WorkspaceModelTests, SwitchesAreStoredAndReachTheNavigationFacts) {
    WorkspaceModel workspace(model, store);
    int changes = 0;
    QObject::connect(&workspace, &WorkspaceModel::changed, [&] { ++changes; });
    EXPECT_TRUE(model.workspaceFacts().enabledModules.contains(WorkspaceModule::music));
    workspace.setModuleEnabled("music", false);
    EXPECT_FALSE(model.workspaceFacts().enabledModules.contains(WorkspaceModule::music));
    // The key lists the modules that are off, not those that are on: switching music off adds its
    // name.
    EXPECT_EQ(defaults->stringArray("workspaceModulesDisabled.v1"), std::vector<std::string>{"music"});
    EXPECT_FALSE(workspace.values().value("enabledModules").toStringList().contains("music"));
    EXPECT_GT(changes, 0);
    workspace.setModuleEnabled("Music", true); // not a module: nothing happens
    EXPECT_FALSE(model.workspaceFacts().enabledModules.contains(WorkspaceModule::music));
    // A new model reads the switches back.
    WorkspaceModel again(model, store);
    EXPECT_FALSE(again.values().value("enabledModules").toStringList().contains("music"));
}

TEST_F(WorkspaceModelTests, ArrangementModeIsRefusedWhileACardIsExpanded) {
    WorkspaceModel workspace(model, store);
    // With notes expanded the toggle must leave the mode locked and explain itself through the
    // product notice.
    model.updateWorkspaceFacts([](WorkspaceNavigationFacts& facts) { facts.expandedModule = WorkspaceModule::notes; });
    workspace.toggleArrangement();
    EXPECT_FALSE(workspace.values().value("arrangementUnlocked").toBool());
    // The notice in the panel's language, in each of them.
    EXPECT_EQ(model.productNotice(),
              product::ProductStrings::text(WorkspaceModuleSettings::arrangementRefusedNotice, model.resolvedLanguage()).str());
    for (const auto language : {product::ProductLanguage::english, product::ProductLanguage::simplifiedChinese}) {
        model.setProductLanguage(language);
        // Cleared so that the text compared below can only come from the toggle of this round.
        model.setProductNotice(std::nullopt);
        workspace.toggleArrangement();
        EXPECT_EQ(model.productNotice(),
                  product::ProductStrings::text(WorkspaceModuleSettings::arrangementRefusedNotice, language).str());
    }
    // No card is expanded any more, so the same call now succeeds, and the values and the facts
    // must agree on it.
    model.updateWorkspaceFacts([](WorkspaceNavigationFacts& facts) { facts.expandedModule.reset(); });
    workspace.toggleArrangement();
    EXPECT_TRUE(workspace.values().value("arrangementUnlocked").toBool());
    EXPECT_TRUE(model.workspaceFacts().arrangementUnlocked);
    EXPECT_TRUE(workspace.values().value("permitsDragStart").toBool());
}

// While a text entry of the panel other than the account-add choice is open
// (a diagnostics export asking where to save, the configuration picker),
// no module changes and the stored switches are not read again.
TEST_F(WorkspaceModelTests, AnOpenTextEntryHoldsTheModuleSwitchesAndTheirReload) {
    WorkspaceModel workspace(model, store);
    // The unary plus turns each lambda into a plain function pointer. Two closures have different
    // types, and the initializer list could not be deduced from them.
    const auto entries = {
        +[](WorkspaceNavigationFacts& facts, bool open) { facts.diagnosticExportInFlight = open; },
        +[](WorkspaceNavigationFacts& facts, bool open) { facts.externalConfigurationPickerInFlight = open; },
    };
    // Each round raises one flag alone and lowers it again, so either entry must be enough to hold
    // the switches.
    for (const auto entry : entries) {
        model.updateWorkspaceFacts([&](WorkspaceNavigationFacts& facts) { entry(facts, true); });
        EXPECT_FALSE(workspace.canChangeModule("music"));
        workspace.setModuleEnabled("music", false);
        EXPECT_TRUE(model.workspaceFacts().enabledModules.contains(WorkspaceModule::music)) << "the switch holds";
        // The stored list now says that weather is off, while the model must keep its earlier view
        // as long as the entry is open.
        defaults->set("workspaceModulesDisabled.v1", platform::UserDefaultsValue::stringArray({"weather"}));
        workspace.reloadModulePreferences();
        EXPECT_TRUE(model.workspaceFacts().enabledModules.contains(WorkspaceModule::weather)) << "no reload";

        model.updateWorkspaceFacts([&](WorkspaceNavigationFacts& facts) { entry(facts, false); });
        EXPECT_TRUE(workspace.canChangeModule("music"));
        // The flag is down, so this second call reads the list written above and weather goes off.
        workspace.reloadModulePreferences();
        EXPECT_FALSE(model.workspaceFacts().enabledModules.contains(WorkspaceModule::weather)) << "read again";
        // The next round depends on this reset: its check that nothing was reloaded starts from
        // weather being enabled.
        workspace.resetModulePreferences();
        EXPECT_TRUE(model.workspaceFacts().enabledModules.contains(WorkspaceModule::weather));
    }
}

TEST_F(WorkspaceModelTests, FinishingThePermissionGuideIsStoredInTheSharedDefaults) {
    WorkspaceModel workspace(model, store);
    EXPECT_FALSE(workspace.values().value("permissionGuideDismissed").toBool());
    workspace.finishPermissionGuide();
    EXPECT_TRUE(workspace.values().value("permissionGuideDismissed").toBool());
    // The key is spelled out because it is a stored name: changed in the code alone, it would lose
    // the answer already saved.
    EXPECT_EQ(defaults->boolean("dev2.workspace.permissions.seen.v1"), true);
}

TEST_F(WorkspaceModelTests, TheOrderIsReadFromTheSharedDefaults) {
    // Written before the model exists, so that the model starts from it. The stored list does not
    // name user, yet user comes first: notes, music becomes user, notes, music at positions 0 to
    // 2.
    defaults->set("dev2.workspace.moduleOrder.v1", platform::UserDefaultsValue::stringArray({"notes", "music"}));
    WorkspaceModel workspace(model, store);
    const auto order = workspace.values().value("order").toStringList();
    ASSERT_GE(order.size(), 3);
    EXPECT_EQ(order[0], "user");
    EXPECT_EQ(order[1], "notes");
    EXPECT_EQ(order[2], "music");
    // Another process's change is adopted by a reload.
    defaults->set("dev2.workspace.moduleOrder.v1", platform::UserDefaultsValue::stringArray({"files"}));
    workspace.reloadArrangement();
    // Position 0 stays with user, so the single stored name files lands at position 1.
    EXPECT_EQ(workspace.values().value("order").toStringList()[1], "files");
}

} // namespace
} // namespace tessory::app

namespace tessory::app {
namespace {

TEST_F(WorkspaceModelTests, AWriteThatCannotReachTheDiskIsNotTakenForSaved) {
    WorkspaceModel workspace(model, store);
    // From here a write changes the defaults in memory but its flush to disk reports failure,
    // which the model has to notice.
    defaults->failFlushesForTesting(true);
    workspace.setModuleEnabled("weather", false);
    // The defaults still hold the write in memory; the switch is not trusted.
    EXPECT_TRUE(workspace.values().value("modulePreferencesNeedRecovery").toBool());
    // The request was to switch weather off; since it was not saved, the module stays on view as
    // enabled and the recovery flag is raised.
    EXPECT_TRUE(workspace.values().value("enabledModules").toStringList().contains("weather"));
    defaults->failFlushesForTesting(false);
    // The order matters: flushes work again before the reset, so its write can reach the disk and
    // the recovery flag goes down.
    workspace.resetModulePreferences();
    EXPECT_FALSE(workspace.values().value("modulePreferencesNeedRecovery").toBool());
    EXPECT_TRUE(workspace.values().value("enabledModules").toStringList().contains("weather"));
}

} // namespace
} // namespace tessory::app
