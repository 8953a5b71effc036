// The termination handshake with the workspace's module controllers, which
// the panel makes only when the workspace first needs them: a module never
// opened is not made by starting or by quitting, and one that was opened
// stops its service when the panel hides, lets the quit through, and is let
// go with the panel model; a music connection is the one permission request,
// which holds the quit while it runs. The application is answered exactly
// once.

#include "App/NativeModules/support/QuietMusicPlayer.hpp"
#include "App/Surface/support/CoordinatorTest.hpp"
#include "Surface/application/SurfaceTerminationWiring.hpp"
#include "Surface/panel/PanelModel.hpp"
#include "TessoryPlatform/runtime/Clock.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using namespace std::chrono_literals;
using Reply = ApplicationTermination::Reply;

// A player that counts what the module asks of it.
class CountingPlayer final : public tessory::testing::QuietMusicPlayer {
public:
    mutable int snapshots = 0;
    int authorizations = 0;
    // As the system's question: it takes a while to be answered.
    platform::Task<WorkspaceMusicAuthorizationStatus> requestAuthorization() override {
        ++authorizations;
        co_await platform::sleepFor(std::chrono::seconds(2));
        co_return WorkspaceMusicAuthorizationStatus::authorized;
    }
    WorkspaceMusicPlayback playback() const override {
        ++snapshots;
        return {};
    }
};

class SurfaceTerminationModulesTests : public testing::CoordinatorTest {
protected:
    int argc = 1;
    char name[12] = "termination";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    platform::TaskRuntime runtime{executor, scheduler, workers};
    std::shared_ptr<CountingPlayer> player = std::make_shared<CountingPlayer>();
    std::shared_ptr<WorkspaceMusicController> music;
    int musicMade = 0;
    std::unique_ptr<PanelModel> panelModel;
    std::unique_ptr<ApplicationTermination> termination;
    int replies = 0;

    void SetUp() override {
        CoordinatorTest::SetUp();
        PanelModel::Actions actions;
        actions.openPage = [this](const std::string& page) { coordinator->openProductPage(page); };
        actions.nativeModules.makeMusic = [this] {
            ++musicMade;
            music = WorkspaceMusicController::create(player, runtime, [] { return 0.0; });
            return music;
        };
        actions.nativeModules.run = [this](platform::Task<> task) { (void)platform::spawnDetached(runtime, std::move(task)); };
        panelModel = std::make_unique<PanelModel>(coordinator->surfaceModel(), std::move(actions));
        SurfaceTerminationSeal seal;
        seal.finishDiagnostics = [](std::function<void()>) {}; // never ends: the deadline answers
        termination = std::make_unique<ApplicationTermination>(
            surfaceTerminationDependencies(*coordinator, scheduler, std::move(seal), [this] { ++replies; }));
        launch(SurfaceMotionPreference::reduceMotion);
    }

    void TearDown() override {
        termination.reset();
        panelModel.reset();
        coordinator.reset();
    }

    void openHome() {
        coordinator->request(SurfaceRequest::request(SurfaceStage::controlCenter), SurfaceMotionPreference::reduceMotion,
                             PreviewSurfaceInteractionOrigin::assistiveActivation);
        scheduler.advance(1s);
        executor.runAll();
        ASSERT_EQ(coordinator->surfaceModel().state().stage, SurfaceStage::controlCenter);
        ASSERT_EQ(coordinator->surfaceModel().productPage(), "home");
        // What the dashboard's view does once it is loaded.
        panelModel->dashboard()->setShown(true);
    }
};

TEST_F(SurfaceTerminationModulesTests, AModuleNeverOpenedIsMadeNeitherByTheStartNorByTheQuit) {
    EXPECT_EQ(musicMade, 0);
    EXPECT_FALSE(panelModel->nativeModules()->musicMade());
    EXPECT_EQ(termination->shouldTerminate(), Reply::terminateLater);
    EXPECT_TRUE(coordinator->surfaceInteractionStopped());
    scheduler.advance(500ms);
    executor.runAll();
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(musicMade, 0);
    scheduler.advance(5s);
    EXPECT_EQ(replies, 1);
}

TEST_F(SurfaceTerminationModulesTests, AModuleOpenedThenTerminatedStopsWithThePanelAndIsLetGoWithTheModel) {
    openHome();
    EXPECT_EQ(musicMade, 1) << "the music card's service started";
    EXPECT_TRUE(panelModel->nativeModules()->musicMade());
    EXPECT_FALSE(panelModel->nativeModules()->music().isEmpty());
    const int polled = player->snapshots;
    EXPECT_GT(polled, 0);

    EXPECT_EQ(termination->shouldTerminate(), Reply::terminateLater);
    EXPECT_FALSE(panel->visible);
    EXPECT_FALSE(panelModel->dashboard()->values().value("servicesVisible").toBool())
        << "the hidden panel runs no module service";
    scheduler.advance(500ms);
    executor.runAll();
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(musicMade, 1) << "made once, never again";

    // The controller outlives the model (its tasks may still hold it): what
    // it announces afterwards reaches nobody.
    panelModel.reset();
    music->refreshPlayback();
    executor.runAll();
    scheduler.advance(5s);
    EXPECT_EQ(replies, 1);
}

TEST_F(SurfaceTerminationModulesTests, TheMusicConnectionIsTheOnePermissionRequestAndHoldsTheQuitWhileItRuns) {
    openHome();
    auto& model = coordinator->surfaceModel();
    panelModel->nativeModules()->connectMusic();
    executor.runAll();
    EXPECT_EQ(player->authorizations, 1);
    EXPECT_TRUE(model.workspaceFacts().permissionRequestInFlight);
    EXPECT_TRUE(panelModel->workspace()->values().value("permissionRequestInFlight").toBool());
    panelModel->nativeModules()->connectMusic();
    executor.runAll();
    EXPECT_EQ(player->authorizations, 1) << "one request at a time: the second never asks";

    EXPECT_EQ(termination->shouldTerminate(), Reply::terminateCancel) << "a running request holds the quit";
    EXPECT_FALSE(coordinator->surfaceInteractionStopped());
    EXPECT_EQ(replies, 0);

    scheduler.advance(2s);
    executor.runAll();
    EXPECT_FALSE(model.workspaceFacts().permissionRequestInFlight) << "the answer lets the gate go";
    EXPECT_TRUE(panelModel->nativeModules()->music().value("connected").toBool());
    EXPECT_EQ(termination->shouldTerminate(), Reply::terminateLater);
    scheduler.advance(500ms);
    executor.runAll();
    EXPECT_EQ(replies, 1);
}

} // namespace
} // namespace tessory::app
