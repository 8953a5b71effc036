// What the shell's views read from the compact sub-model follows the
// rendered motion and the model: the layers' phases, presses only while the
// notch shows, the surface's accessible texts in the model's language.

#include "App/Surface/support/SurfaceFakes.hpp"
#include "Surface/panel/PanelModel.hpp"
#include "Surface/shell/SurfaceMotionPhases.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <gtest/gtest.h>

namespace tessory::app::testing {
namespace {

using boundary::PreviewSurfaceInteractionOrigin;
using boundary::SurfaceMotionPreference;
using boundary::SurfaceRequest;
using boundary::SurfaceStage;
using namespace std::chrono_literals;

// Runs a real coordinator and panel model on the fake world's scheduler, so a morph can be stepped
// frame by frame. The panel model reads the coordinator's surface model; as a member of the
// derived class it is destroyed before the world in the base.
class CompactLayerShellValuesTests : public ::testing::Test, protected CoordinatorWorld {
protected:
    std::unique_ptr<PanelModel> panelModel;

    // The coordinator must exist before the panel model that reads it. The second of scheduler
    // time lets the surface settle, so each test starts from resting presence.
    void SetUp() override {
        makeCoordinator();
        panelModel = std::make_unique<PanelModel>(coordinator->surfaceModel(), PanelModel::Actions{});
        coordinator->prepareInitialSurface();
        move(SurfaceRequest::showPresence(), 1s);
    }

    // The pointer is placed before the request, so it is already there when the coordinator
    // handles it. A settle of 0ms returns with the morph still in flight, for tests that step it
    // themselves.
    void move(const SurfaceRequest& request, std::chrono::milliseconds settle) {
        displays.mouse = request.stage() == SurfaceStage::controlCenter ? boundary::SurfaceDisplayPoint{640, 795}
                                                                         : boundary::SurfaceDisplayPoint{10, 10};
        coordinator->request(request, SurfaceMotionPreference::standard, PreviewSurfaceInteractionOrigin::passiveUpdate);
        scheduler.advance(settle);
    }

    CompactLayerModel& compact() { return *panelModel->compact(); }
};

TEST_F(CompactLayerShellValuesTests, PhasesFollowEveryFrameOfAMorph) {
    EXPECT_TRUE(compact().compactInteractive());
    EXPECT_TRUE(compact().compactAccessible());
    EXPECT_FALSE(compact().expandedInteractive());
    EXPECT_TRUE(compact().hitTestEnabled());

    move(SurfaceRequest::request(SurfaceStage::controlCenter), 0ms);
    int frames = 0;
    // The limit of 200 frames, 3.2 seconds at 16ms, ends the loop if the contour never settles.
    while (coordinator->surfaceModel().renderedMotion().value().contourInFlight && frames++ < 200) {
        scheduler.advance(16ms);
        // Read after the advance, so the compact model is compared with the motion of this same
        // frame; a value that lagged one frame behind would differ.
        const auto motion = coordinator->surfaceModel().renderedMotion().value();
        EXPECT_DOUBLE_EQ(compact().expansion(), motion.expansion);
        EXPECT_DOUBLE_EQ(compact().compactOpacity(), SurfaceMotionPhases::compactLayer(motion).opacity);
        EXPECT_DOUBLE_EQ(compact().expandedOpacity(), SurfaceMotionPhases::expandedLayer(motion).opacity);
        EXPECT_EQ(compact().expandedInteractive(), SurfaceMotionPhases::expandedLayer(motion).interactive);
    }
    // Guards against an empty pass: with no morph the loop would not run and its checks would
    // prove nothing.
    EXPECT_GT(frames, 2);
    EXPECT_TRUE(compact().expandedInteractive());
    EXPECT_FALSE(compact().compactAccessible());
}

// The promotion slot waits past the point where the workspace takes presses:
// it shows only once the surface is fully open and its contour has settled.
TEST_F(CompactLayerShellValuesTests, ThePromotionShowsOnlyOnceTheOpenedContourSettles) {
    EXPECT_FALSE(compact().workspacePromotionVisible());
    move(SurfaceRequest::request(SurfaceStage::controlCenter), 0ms);
    int frames = 0;
    // Remembers whether any frame took presses while the promotion was hidden. Without it the test
    // could not tell the two moments apart.
    bool interactiveBeforeVisible = false;
    while (coordinator->surfaceModel().renderedMotion().value().contourInFlight && frames++ < 200) {
        // Checked before the advance, so the starting frame is covered and the settled one, where
        // the promotion may show, is not.
        EXPECT_FALSE(compact().workspacePromotionVisible()) << "frame " << frames;
        interactiveBeforeVisible = interactiveBeforeVisible || compact().expandedInteractive();
        scheduler.advance(16ms);
    }
    EXPECT_TRUE(interactiveBeforeVisible) << "presses are admitted while the contour still moves";
    EXPECT_TRUE(compact().workspacePromotionVisible());

    // A single 16ms frame is allowed, so the promotion must go at the start of the close and not
    // at its end.
    move(SurfaceRequest::showPresence(), 0ms);
    scheduler.advance(16ms);
    EXPECT_FALSE(compact().workspacePromotionVisible()) << "hidden as soon as the surface starts to close";
}

TEST_F(CompactLayerShellValuesTests, NotchAndLanguageReachTheViews) {
    auto& model = coordinator->surfaceModel();
    model.setProductLanguage(product::ProductLanguage::english);
    EXPECT_EQ(compact().language(), "en");
    EXPECT_EQ(compact().accessibilityLabel(), "Tessory Surface");
    // The Chinese text is the key for the lookup, so English is compared with the table's entry,
    // while Chinese below must give the key itself.
    EXPECT_EQ(compact().accessibilityHint().toStdString(),
              product::ProductStrings::text("悬停展开完整面板；点击头像打开我的 Tessory", product::ProductLanguage::english).str());
    model.setProductLanguage(product::ProductLanguage::simplifiedChinese);
    EXPECT_EQ(compact().language(), "zh-Hans");
    EXPECT_EQ(compact().accessibilityHint(), QStringLiteral("悬停展开完整面板；点击头像打开我的 Tessory"));

    // A hidden notch must stop both presses and accessibility, or an unseen strip would still
    // react.
    coordinator->setProductNotchVisible(false);
    scheduler.advance(1s);
    EXPECT_FALSE(compact().hitTestEnabled());
    EXPECT_FALSE(compact().accessibilityVisible());
}

} // namespace
} // namespace tessory::app::testing
