// The language guide as the panel runs it: it shows once the workspace is
// fully open and the button far enough right, records when it appeared,
// hides at once when the workspace collapses, stays away an hour after
// "Got it" and for good after "Don't show again", across a new model too.

#include "Surface/guides/GuidesModel.hpp"
#include "Surface/model/PreviewSurfaceModel.hpp"

#include "TessoryPlatform/defaults/UserDefaults.hpp"
#include "TessoryProductModel/preferences/WorkspaceLanguageGuidePreferences.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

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

TEST(GuidesModelMonitorFrame, DrawsTheOutlineAsPathData) {
    GuidesModelWorld world;
    const QString path = world.guides->monitorFramePath(200, 100);
    EXPECT_TRUE(path.startsWith("M 12.7322 1.7678 L 12.7322 1.7678 Q 14.5000 0.0000 17.0000 0.0000")) << path.toStdString();
    EXPECT_TRUE(path.endsWith("Z"));
    EXPECT_EQ(path.count('Q'), 8);
}

} // namespace
} // namespace tessory::app
