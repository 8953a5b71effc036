// The panel's update sub-model: the coordinator gets the panel's leases and
// wait reasons, and the settings rows and the rail's update item follow the
// coordinator's real phase.

#include "Surface/panel/PanelModel.hpp"
#include "Surface/updates/UpdatesModel.hpp"
#include "App/Surface/updates/QuietUpdateCoordinator.hpp"

#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using updates::UpdateInstallationWaitReason;
using updates::UpdateReply;
using updates::UpdateStage;
using Panel = UpdateInstallationWait::Reason;
using Reason = UpdateInstallationWaitReason::Case;

// The account reason is not in the table because it carries a text, which has to come through
// unchanged and is checked after the loop. A reason without a text belongs in the table as a new
// row.
TEST(UpdatesModelTests, thePanelsWaitReasonsBecomeTheCoordinatorsOwn) {
    const std::pair<Panel, Reason> rows[] = {
        {Panel::fileOperation, Reason::fileOperation},
        {Panel::fileSessionUnavailable, Reason::fileSessionUnavailable},
        {Panel::picker, Reason::picker},
        {Panel::collaboration, Reason::collaboration},
        {Panel::integration, Reason::integration},
        {Panel::clipboard, Reason::clipboard},
        {Panel::clipboardSessionUnavailable, Reason::clipboardSessionUnavailable},
        {Panel::accountRecovery, Reason::accountRecovery},
        {Panel::unknown, Reason::unknown},
    };
    for (const auto& [panel, reason] : rows) {
        EXPECT_EQ(updateWaitReason(UpdateInstallationWait{panel, {}}), UpdateInstallationWaitReason::of(reason));
    }
    EXPECT_EQ(updateWaitReason(UpdateInstallationWait{Panel::account, "账号正在切换"}),
              UpdateInstallationWaitReason::account("账号正在切换"));
    // No wait stays no reason; it must not turn into the unknown one.
    EXPECT_EQ(updateWaitReason(std::nullopt), std::nullopt);
}

// Runs a real panel and coordinator over a framework that does nothing, with the tests playing the
// framework's part by calling the coordinator. The panel is declared last so that it is destroyed
// first, while the model, defaults and runtime it works with still exist.
class UpdatesPanelTests : public ::testing::Test {
protected:
    platform::ManualTaskRuntime rt;
    tessory::testing::TemporaryDirectory folder{"surface-updates"};
    platform::UserDefaults defaults{folder.path(), "tessory.mac.stable"};
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
    // Neither this pointer nor the framework's owns anything. Both are filled while the panel's
    // updates are set up and must not be used once the panel is gone.
    updates::TessoryUpdateCoordinator* coordinator = nullptr;
    testing::QuietUpdateFramework* framework = nullptr;
    std::unique_ptr<PanelModel> panel;

    void SetUp() override {
        PanelModel::Actions actions;
        actions.updates.makeCoordinator = [this] {
            auto made = testing::makeQuietUpdateCoordinator(rt.runtime, defaults, &framework);
            // The raw pointer is taken before the ownership is handed over with the return.
            coordinator = made.get();
            return made;
        };
        panel = std::make_unique<PanelModel>(model, std::move(actions));
        // The tests use the coordinator and the framework without a null check, so both have to be
        // made by the time the runtime is idle.
        panel->updates()->start();
        rt.runUntilIdle();
    }

    updates::UpdateFeedItem item() const {
        // The title "Tessory 2.0" is the text the settings row and the home status are later
        // expected to show.
        return {"Tessory 2.0", "200", "2.0", false,
                "https://" + std::string(updates::ProductUpdateConfiguration::releaseHost()) + "/Tessory-200.tar.gz", 10,
                "sig"};
    }
    // A fresh map on each call: one kept from earlier would not follow a later change of phase.
    QVariantMap settings() const { return panel->settings()->values(); }
};

TEST_F(UpdatesPanelTests, theSettingsAndTheRailShowTheCoordinatorsPhaseAndActOnIt) {
    ASSERT_TRUE(panel->updates()->hasEngine());
    EXPECT_EQ(panel->updates()->phase(), "idle");
    EXPECT_TRUE(settings().value("updateCheckEnabled").toBool());
    panel->settings()->checkForUpdates();
    // The request passes from the settings through the coordinator to the framework exactly once.
    // The framework only counts it, so the checking phase expected next is the coordinator's own.
    EXPECT_EQ(framework->checks, 1);
    EXPECT_EQ(panel->updates()->phase(), "checking");

    // A list and not a single value, so a second answer to the same offer would show up as a
    // failure.
    std::vector<UpdateReply> replies;
    coordinator->updateFound(item(), UpdateStage::downloaded, [&](UpdateReply reply) { replies.push_back(reply); });
    EXPECT_TRUE(panel->updates()->hasGlow());
    EXPECT_TRUE(settings().value("updateInstall").toBool());
    EXPECT_EQ(settings().value("updateOfferedVersion").toString(), "Tessory 2.0");
    EXPECT_EQ(panel->rail()->updateItem().value("kind").toString(), "offer");

    panel->updates()->install(); // the rail's offer
    EXPECT_EQ(replies, std::vector{UpdateReply::install});
    // The update was offered as already downloaded, so installing it leads to validation and not
    // to a download.
    EXPECT_EQ(panel->updates()->phase(), "validating");
    EXPECT_NE(panel->rail()->updateItem().value("kind").toString(), "offer");
}

// The coordinator's phase reaches the panel's facts row and the home's
// status: an offer says it is ready, a download counts its share (never 100
// before it ends), then the installation is prepared; only a new cue, phase
// or offer is a change of the facts, new bytes only new content.
TEST_F(UpdatesPanelTests, theFactsRowAndTheHomeStatusShowTheUpdate) {
    model.setProductLanguage(product::ProductLanguage::english);
    // Checked before the offer, so the texts expected afterwards cannot have been there from the
    // start.
    EXPECT_NE(model.homeStatus(), std::optional<std::string>("Tessory 2.0 · Update ready"));
    EXPECT_NE(model.productFactRows().rows.front().fact.title, "更新");
    int announced = 0;
    model.onProductFactsChanged = [&] { ++announced; };
    coordinator->updateFound(item(), UpdateStage::downloaded, [](UpdateReply) {});
    ASSERT_EQ(panel->updates()->phase(), "available");
    EXPECT_EQ(model.homeStatus(), std::optional<std::string>("Tessory 2.0 · Update ready"));
    // The fact itself keeps its Chinese key and value although the language is English; only the
    // localized value follows the language.
    EXPECT_EQ(model.productFactRows().rows.front().fact, (boundary::CodexFactPair{"更新", "可更新"}));
    EXPECT_EQ(model.productFactRows().rows.front().localizedValue, "Update ready");
    // At least one, because the number of announcements an offer causes is not fixed here.
    EXPECT_GE(announced, 1);

    // This snapshot goes to the model directly and not through the coordinator, so the byte counts
    // can be set exactly.
    updates::ProductUpdateSnapshot downloading;
    downloading.phase = updates::ProductUpdatePhase::downloading;
    downloading.candidate = updates::ProductUpdateCandidate{"2.0", "200", ""};
    downloading.expectedBytes = 1000;
    downloading.receivedBytes = 999;
    model.setProductUpdate(productUpdateFacts(downloading));
    // 999 of 1000 bytes is 99.9 percent, which is rounded down; rounding to the nearest would
    // already show 100.
    EXPECT_EQ(model.homeStatus(), std::optional<std::string>("Downloading update 99%"));
    EXPECT_EQ(model.productFactRows().rows.front().localizedValue, "Downloading");
    // Cleared so that only the next change of bytes is counted. From 999 to 1000 the phase and the
    // offer stay the same, so the callback must be silent while the content revision rises by
    // exactly one.
    announced = 0;
    const auto revision = model.productContentRevision();
    downloading.receivedBytes = 1000;
    model.setProductUpdate(productUpdateFacts(downloading));
    EXPECT_EQ(model.homeStatus(), std::optional<std::string>("Downloading update 100%"));
    EXPECT_EQ(announced, 0) << "new bytes are no change of the facts";
    EXPECT_EQ(model.productContentRevision(), revision + 1);
    downloading.receivedBytes = 1001;
    model.setProductUpdate(productUpdateFacts(downloading));
    // With 1001 of 1000 bytes a share would pass 100, so the status moves on to preparing although
    // the snapshot's phase is still downloading.
    EXPECT_EQ(model.homeStatus(), std::optional<std::string>("Preparing update")) << "more than expected";
}

TEST_F(UpdatesPanelTests, theInstallationTakesThePanelsLeaseAndWaitsWhileAPickerIsOpen) {
    coordinator->updateFound(item(), UpdateStage::downloaded, [](UpdateReply) {});
    panel->updates()->install();
    coordinator->extractionStarted();
    // Set before the coordinator is told the update is ready, since that is the point where the
    // installation has to find the panel busy.
    model.updateWorkspaceFacts([](auto& facts) { facts.externalConfigurationPickerInFlight = true; });
    std::vector<UpdateReply> ready;
    coordinator->readyToInstall([&](UpdateReply reply) { ready.push_back(reply); });
    EXPECT_EQ(panel->updates()->phase(), "waiting");
    EXPECT_EQ(panel->updates()->snapshot().detail, "等待更新：文件或配置选择窗口尚未关闭。");
    // While it waits the installation holds no lease, so the panel is not locked.
    EXPECT_FALSE(model.updateInstallationLocked());

    model.updateWorkspaceFacts([](auto& facts) { facts.externalConfigurationPickerInFlight = false; });
    // After the flag is cleared, this call has the waiting installation look at the panel again;
    // then the lease is taken and the framework gets its single install answer.
    panel->updates()->transactionStateChanged();
    EXPECT_EQ(ready, std::vector{UpdateReply::install});
    EXPECT_TRUE(model.updateInstallationLocked());
    EXPECT_EQ(panel->updates()->phase(), "installing");

    // The end of the installation must release the lease, or the panel would stay locked.
    coordinator->installed(false, {});
    EXPECT_FALSE(model.updateInstallationLocked()); // given back
}

TEST(UpdatesModelWithoutEngineTests, everyActionDoesNothing) {
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
    // Empty actions carry no makeCoordinator, so the updates model has no engine and each action
    // must return without reaching for a coordinator.
    PanelModel panel(model, {});
    EXPECT_FALSE(panel.updates()->hasEngine());
    panel.updates()->start();
    panel.updates()->check();
    panel.updates()->install();
    EXPECT_EQ(panel.updates()->phase(), "disabled");
    // Equal to the initial snapshot as a whole, so none of the three calls left a trace in any
    // compared field.
    EXPECT_EQ(panel.updates()->snapshot(), updates::ProductUpdateSnapshot::initial());
    EXPECT_FALSE(panel.settings()->values().value("updateCheckShown").toBool());
}

} // namespace
} // namespace tessory::app
