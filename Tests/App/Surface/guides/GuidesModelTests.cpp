// The language guide as the panel runs it: it shows once the workspace is
// fully open and the button far enough right, records when it appeared,
// hides at once when the workspace collapses, stays away an hour after
// "Got it" and for good after "Don't show again", across a new model too.
// The permission guide's playback reading asks the session bus without
// waiting on it.

#include "Surface/guides/GuidesModel.hpp"
#include "Surface/model/PreviewSurfaceModel.hpp"
#include "Surface/workspace/WorkspaceModel.hpp"

#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryProductModel/preferences/WorkspaceLanguageGuidePreferences.hpp"
#include "TestSupport/TemporaryDirectory.hpp"
#include "App/Surface/support/ApplicationProcess.hpp"
#include "App/Surface/support/PrivateSessionBus.hpp"

#include <QCoreApplication>
#include <QDBusConnection>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>
#include <sys/wait.h>

namespace tessory::app {
namespace {

struct GuidesModelWorld {
    tessory::testing::TemporaryDirectory folder{"tessory-guides"};
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(folder / "config", "tessory.test");
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
    double now = 10'000;
    std::unique_ptr<GuidesModel> guides = make();

    std::unique_ptr<GuidesModel> make() {
        GuidesModel::Dependencies dependencies;
        dependencies.defaults = defaults;
        dependencies.now = [this] { return now; };
        return std::make_unique<GuidesModel>(model, std::move(dependencies));
    }
    void expand(bool fully) {
        boundary::SurfaceRenderedMotionValue motion;
        motion.isVisible = true;
        motion.targetStage = boundary::SurfaceStage::controlCenter;
        motion.expansion = fully ? 1 : 0.4;
        model.renderedMotion().update(motion);
    }
    std::optional<double> delay() const {
        return product::WorkspaceLanguageGuidePreferences(defaults).delayUntilEligible(platform::SwiftDate{now});
    }
};

TEST(GuidesModelLanguageGuide, ShowsWhenTheWorkspaceIsOpenAndTheButtonFarEnoughRight) {
    GuidesModelWorld world;
    world.guides->setLanguageGuideAnchor(213.9, 20, 24, 24, true);
    world.expand(true);
    EXPECT_FALSE(world.guides->languageGuideShown()) << "the button is too close to the left edge";
    world.guides->setLanguageGuideAnchor(400, 20, 24, 24, true);
    EXPECT_TRUE(world.guides->languageGuideShown());
    EXPECT_EQ(world.guides->languageGuideCenterX(), 261);
    world.guides->languageGuideAppeared();
    EXPECT_EQ(world.delay(), 3600) << "the hour runs from the appearance";
    world.expand(false);
    EXPECT_FALSE(world.guides->languageGuideShown()) << "collapsing hides it at once";
    world.expand(true);
    EXPECT_FALSE(world.guides->languageGuideShown()) << "the next showing waits for the hour";
}

TEST(GuidesModelLanguageGuide, GotItWaitsAnHourAndDontShowAgainIsForGood) {
    GuidesModelWorld world;
    world.expand(true);
    world.guides->setLanguageGuideAnchor(400, 20, 24, 24, true);
    ASSERT_TRUE(world.guides->languageGuideShown());
    world.guides->acknowledgeLanguageGuide();
    EXPECT_FALSE(world.guides->languageGuideShown());
    world.expand(false);
    world.expand(true);
    EXPECT_FALSE(world.guides->languageGuideShown()) << "no showing within the hour after Got it";

    GuidesModelWorld other;
    other.expand(true);
    other.guides->setLanguageGuideAnchor(400, 20, 24, 24, true);
    ASSERT_TRUE(other.guides->languageGuideShown());
    other.guides->disableLanguageGuide();
    EXPECT_FALSE(other.guides->languageGuideShown());
    EXPECT_EQ(other.delay(), std::nullopt);
    other.guides = other.make();
    other.expand(false);
    other.expand(true);
    other.guides->setLanguageGuideAnchor(400, 20, 24, 24, true);
    EXPECT_FALSE(other.guides->languageGuideShown()) << "not after the application starts again";
}

// Runs the event loop until the condition holds, at most 30 seconds.
bool guidesAnsweredWithin(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The playback reading against the bus, in a child process (Qt's D-Bus
// thread never lives in the test process, whose death tests fork): one
// "step=value" line per thing seen.
std::string guidesPlaybackReadingScenario(const std::string& address, const std::filesystem::path& folder) {
    int argc = 1;
    char name[] = "guides-playback";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    std::string report;
    const auto say = [&](const std::string& step, const QString& value) {
        report += step + "=" + value.toStdString() + "\n";
    };
    const QDBusConnection bus =
        QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("guides-application"));
    QDBusConnection player = QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("guides-player"));
    say("connected", bus.isConnected() && player.isConnected() ? "yes" : "no");
    PreviewSurfaceModel model{boundary::PreviewSurfaceState::initial(), nullptr, nullptr};
    const auto defaults = std::make_shared<platform::UserDefaults>(folder / "config", "tessory.test");
    WorkspaceModel workspace{model, nullptr};
    // What the panel's change observer hands the updater: the flag as each
    // change announces it.
    std::vector<bool> announced;
    const auto observer = model.addChangeObserver(
        [&] { announced.push_back(model.workspaceFacts().permissionRequestInFlight); });
    const auto lease = [&] {
        if (!model.acquireUpdateInstallationLease()) return QStringLiteral("refused");
        model.releaseUpdateInstallationLease();
        return QStringLiteral("taken");
    };
    const auto make = [&] {
        GuidesModel::Dependencies dependencies;
        dependencies.defaults = defaults;
        dependencies.beginPermissionRequest = [&] { return workspace.settings().beginPermissionRequest(); };
        dependencies.endPermissionRequest = [&] { workspace.settings().endPermissionRequest(); };
        dependencies.playerRunning = [bus](QObject* context, std::function<void(std::optional<bool>)> answer) {
            GuidesModel::askMediaPlayerRunning(bus, context, std::move(answer));
        };
        return std::make_unique<GuidesModel>(model, std::move(dependencies));
    };
    model.setProductLanguage(product::ProductLanguage::english);
    auto modules = model.workspaceFacts().enabledModules;
    modules.insert(WorkspaceModule::music);
    model.applyWorkspaceModuleSelection(modules);
    auto guides = make();
    guides->openPermissions();
    guides->allowPlaybackReading();
    say("pressed", guides->playbackStatus());
    say("off while asked", guides->requestInFlight() ? "yes" : "no");
    say("panel request while asked", model.workspaceFacts().permissionRequestInFlight ? "yes" : "no");
    say("update lease while asked", lease());
    guides->allowPlaybackReading();
    announced.clear();
    guidesAnsweredWithin([&] { return !guides->playbackStatus().isEmpty(); });
    say("no player", guides->playbackStatus());
    say("off after", guides->requestInFlight() ? "yes" : "no");
    say("panel request after", model.workspaceFacts().permissionRequestInFlight ? "yes" : "no");
    say("updater told after", !announced.empty() && !announced.back() ? "yes" : "no");
    say("update lease after", lease());
    player.registerService(QStringLiteral("org.mpris.MediaPlayer2.stand-in"));
    guides->allowPlaybackReading();
    guidesAnsweredWithin([&] { return guides->playbackStatus() == QStringLiteral("Allowed"); });
    say("a player", guides->playbackStatus());
    // A guide gone before its answer is never called.
    auto gone = make();
    gone->openPermissions();
    gone->allowPlaybackReading();
    say("panel request before gone", model.workspaceFacts().permissionRequestInFlight ? "yes" : "no");
    gone.reset();
    say("panel request once gone", model.workspaceFacts().permissionRequestInFlight ? "yes" : "no");
    for (int round = 0; round < 100; ++round) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    say("survived", "yes");
    model.removeChangeObserver(observer);
    return report;
}

// "Allow reading Music playback" asks a private session bus which names it
// holds without blocking the panel: nothing is answered before the event
// loop runs, the guide's controls are off meanwhile, and the answer comes
// from the loop (no player: open one first; a player on the bus: allowed).
// Meanwhile the panel's permission request stands, so an update waits, and
// it falls with the answer, or with a guide gone before it, announced.
TEST(GuidesModelPlaybackReading, AsksTheBusWithoutWaitingAndAnswersFromTheEventLoop) {
    const tessory::testing::TemporaryDirectory folder{"tessory-guides-bus"};
    tessory::testing::application::PrivateSessionBus bus;
    ASSERT_TRUE(bus.start(folder.path()));
    const auto [report, status] = tessory::testing::application::reportFromChild(
        [&] { return guidesPlaybackReadingScenario(bus.address(), folder.path()); });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
    EXPECT_EQ(report, "connected=yes\n"
                      "pressed=\n"
                      "off while asked=yes\n"
                      "panel request while asked=yes\n"
                      "update lease while asked=refused\n"
                      "no player=Open a media player first.\n"
                      "off after=no\n"
                      "panel request after=no\n"
                      "updater told after=yes\n"
                      "update lease after=taken\n"
                      "a player=Allowed\n"
                      "panel request before gone=yes\n"
                      "panel request once gone=no\n"
                      "survived=yes\n");
}

TEST(GuidesModelMonitorFrame, DrawsTheOutlineAsPathData) {
    GuidesModelWorld world;
    const QString path = world.guides->monitorFramePath(200, 100);
    EXPECT_TRUE(path.startsWith("M 12.7322 1.7678 L 12.7322 1.7678 Q 14.5000 0.0000 17.0000 0.0000")) << path.toStdString();
    EXPECT_TRUE(path.endsWith("Z"));
    EXPECT_EQ(path.count('Q'), 8);
}

} // namespace
} // namespace tessory::app
