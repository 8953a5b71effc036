// The strip's music row as the panel model feeds it: what plays is read once
// at presence and then every second, the strip grows to hold the title and
// gives it back when playback stops, and nothing is watched (or kept) off
// presence or with the music module off.

#include "App/NativeModules/support/QuietMusicPlayer.hpp"
#include "App/Surface/support/SurfaceFakes.hpp"
#include "NativeModules/music/WorkspaceMusicController.hpp"
#include "Surface/panel/PanelModel.hpp"
#include "TessoryAppBoundary/accounts/CompactWidthBudget.hpp"
#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"

#include <gtest/gtest.h>

namespace tessory::app::testing {
namespace {

using boundary::SurfaceRequest;
using boundary::SurfaceStage;
using namespace std::chrono_literals;

class FixturePlayer final : public tessory::testing::QuietMusicPlayer {
public:
    mutable int reads = 0;
    WorkspaceMusicPlayback playback() const override {
        ++reads;
        return snapshot;
    }
};

// Every text is as wide as its bytes, so the widths can be worked out here.
class ByteWidths final : public boundary::CompactTextMeasure {
public:
    double width(std::string_view text, double, Weight) const override { return static_cast<double>(text.size()); }
};

class CompactMusicObservationTests : public ::testing::Test, protected CoordinatorWorld {
protected:
    platform::ManualTaskRuntime tasks;
    std::shared_ptr<FixturePlayer> player = std::make_shared<FixturePlayer>();
    std::unique_ptr<PanelModel> panelModel;

    void SetUp() override {
        runtime.compactTextMeasure = std::make_shared<ByteWidths>();
        makeCoordinator();
        PanelModel::Actions actions;
        actions.nativeModules.music = WorkspaceMusicController::create(player, tasks.runtime);
        actions.nativeModules.run = [this](platform::Task<> task) {
            (void)platform::spawnDetached(tasks.runtime, std::move(task));
        };
        panelModel = std::make_unique<PanelModel>(model(), std::move(actions));
        coordinator->prepareInitialSurface();
        move(SurfaceRequest::showPresence(), 1s);
    }
    void TearDown() override {
        panelModel.reset();
        coordinator.reset();
    }

    PreviewSurfaceModel& model() { return coordinator->surfaceModel(); }
    void move(const SurfaceRequest& request, std::chrono::milliseconds settle) {
        displays.mouse = request.stage() == SurfaceStage::controlCenter ? boundary::SurfaceDisplayPoint{640, 795}
                                                                         : boundary::SurfaceDisplayPoint{10, 10};
        coordinator->request(request, boundary::SurfaceMotionPreference::standard,
                             boundary::PreviewSurfaceInteractionOrigin::passiveUpdate);
        scheduler.advance(settle);
    }
    void play(const std::string& title) {
        player->snapshot = {.title = title, .artist = "Ada", .artwork = {}, .seconds = 0, .isPlaying = true,
                            .hasCurrentEntry = true, .controls = {}, .playerName = {}};
    }
    QVariantMap music() { return panelModel->compact()->music(); }
};

TEST_F(CompactMusicObservationTests, APlayingTitleWidensTheStripUntilPlaybackStops) {
    ASSERT_TRUE(model().observesCompactMusic());
    const double restWidth = model().presentation().bounds.width;
    EXPECT_FALSE(music().value("shown").toBool());

    play("First\nTake");
    scheduler.advance(1s);
    EXPECT_EQ(model().observedMusicTitle(), std::optional<std::string>("First Take")) << "one line, as shown";
    EXPECT_TRUE(music().value("shown").toBool());
    EXPECT_EQ(music().value("title").toString(), QStringLiteral("First Take"));
    // 10 bytes + 38 + 2 for the title, after a 16-point gap.
    EXPECT_DOUBLE_EQ(music().value("width").toDouble(), 50);
    EXPECT_DOUBLE_EQ(model().presentation().bounds.width, restWidth + 16 + 50);
    EXPECT_TRUE(music().value("label").toString().endsWith(QStringLiteral(" · First Take")));
    EXPECT_TRUE(music().value("equaliserRuns").toBool());

    // Read again each second, and only then.
    const int reads = player->reads;
    scheduler.advance(999ms);
    EXPECT_EQ(player->reads, reads);
    scheduler.advance(1ms);
    EXPECT_GT(player->reads, reads);

    player->snapshot.isPlaying = false;
    scheduler.advance(1s);
    EXPECT_FALSE(model().observedMusicTitle());
    EXPECT_FALSE(music().value("shown").toBool());
    EXPECT_DOUBLE_EQ(model().presentation().bounds.width, restWidth);
}

TEST_F(CompactMusicObservationTests, NothingIsWatchedOffPresenceOrWithTheModuleOff) {
    play("First");
    scheduler.advance(1s);
    ASSERT_TRUE(model().observedMusicTitle());

    // Expanding drops the title and stops the reads.
    move(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
    EXPECT_FALSE(model().observesCompactMusic());
    EXPECT_FALSE(model().observedMusicTitle());
    const int reads = player->reads;
    scheduler.advance(5s);
    EXPECT_EQ(player->reads, reads);

    // Back at presence it is found again at once.
    move(SurfaceRequest::request(SurfaceStage::presence), 2s);
    EXPECT_EQ(model().observedMusicTitle(), std::optional<std::string>("First"));

    // The music module off: no row, and no more reads.
    panelModel->workspace()->setModuleEnabled(QStringLiteral("music"), false);
    scheduler.advance(0ms);
    EXPECT_FALSE(model().observesCompactMusic());
    EXPECT_FALSE(model().observedMusicTitle());
    EXPECT_FALSE(music().value("shown").toBool());
    const int after = player->reads;
    scheduler.advance(5s);
    EXPECT_EQ(player->reads, after);
}

} // namespace
} // namespace tessory::app::testing
