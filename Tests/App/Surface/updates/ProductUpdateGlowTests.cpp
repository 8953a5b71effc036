// The update glow: its contour's colours close the ring, and under Xvfb it is
// drawn around the panel's outline exactly while an update is offered.

#include "App/Surface/shell/ShellViewHarness.hpp"
#include "Surface/updates/ProductUpdateGlow.hpp"

#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TessoryPlatform/text/Base64.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <QQuickItem>

namespace tessory::app::testing {
namespace {

using boundary::SurfaceRequest;
using boundary::SurfaceStage;
using namespace std::chrono_literals;

TEST(ProductUpdateGlowTests, theContourClosesOnItsFirstColour) {
    const QColor red(Qt::red), green(Qt::green), blue(Qt::blue);
    EXPECT_EQ(productUpdateGlowContourStops({red, green, blue}),
              (std::vector<ProductUpdateGlowStop>{{0.0, red}, {1.0 / 3, green}, {2.0 / 3, blue}, {1.0, red}}));
    EXPECT_EQ(productUpdateGlowContourStops({red}), (std::vector<ProductUpdateGlowStop>{{0.0, red}, {1.0, red}}));
    EXPECT_TRUE(productUpdateGlowContourStops({}).empty());
    const auto fallback = productUpdateGlowContourStops(productUpdateGlowFallbackColors());
    ASSERT_EQ(fallback.size(), 4u);
    EXPECT_EQ(fallback.back().color, fallback.front().color); // cyan, blue, white, cyan
}

struct SilentFramework final : updates::UpdateFramework {
    void start() override {}
    bool automaticallyChecksForUpdates() const override { return false; }
    void setAutomaticallyChecksForUpdates(bool) override {}
    std::optional<platform::WallTime> lastUpdateCheckDate() const override { return std::nullopt; }
    bool canCheckForUpdates() const override { return true; }
    bool sessionInProgress() const override { return false; }
    void observeSessionInProgress(std::function<void(bool)>) override {}
    void checkForUpdates() override {}
    void checkForUpdatesInBackground() override {}
};

TEST(ProductUpdateGlowTests, theGlowRunsAroundThePanelWhileAnUpdateIsOffered) {
    platform::ManualTaskRuntime rt;
    tessory::testing::TemporaryDirectory folder{"surface-update-glow"};
    platform::UserDefaults defaults{folder.path(), "tessory.mac.stable"};
    updates::TessoryUpdateCoordinator* coordinator = nullptr;
    UpdatesModel::Dependencies dependencies;
    dependencies.makeCoordinator = [&] {
        auto bundle = updates::ProductUpdateConfiguration::builtInBundle("tessory.mac.stable");
        bundle.infoDictionary.insert_or_assign(
            std::string(updates::ProductUpdateInformationKeys::publicKey),
            platform::UserDefaultsValue::string(platform::base64Encode(platform::Bytes(32, 5))));
        auto made = std::make_unique<updates::TessoryUpdateCoordinator>(updates::TessoryUpdateCoordinator::Dependencies{
            .runtime = rt.runtime,
            .defaults = defaults,
            .bundle = bundle,
            .makeFramework = [](updates::UpdateFrameworkDriver&, const updates::ProductUpdateConfiguration&)
                -> std::unique_ptr<updates::UpdateFramework> { return std::make_unique<SilentFramework>(); },
            .diagnostics = nullptr,
            .synchronize = {},
        });
        coordinator = made.get();
        return made;
    };
    ShellViewHarness harness(nullptr, std::move(dependencies));
    ASSERT_TRUE(harness.ready()) << harness.errors().toStdString();
    harness.launch();
    harness.panelModel().updates()->start();
    rt.runUntilIdle();
    harness.request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);

    auto* glow = harness.item("tessory.update.glow");
    ASSERT_TRUE(glow);
    const QImage before = harness.render();
    EXPECT_FALSE(glow->isVisible());

    const std::string release(updates::ProductUpdateConfiguration::releaseHost());
    coordinator->updateFound({"Tessory 2.0", "200", "2.0", false, "https://" + release + "/Tessory-200.tar.gz", 10, "s"},
                             updates::UpdateStage::notDownloaded, [](updates::UpdateReply) {});
    harness.advance(100ms);
    const QImage offered = harness.render();
    EXPECT_TRUE(glow->isVisible());
    EXPECT_FALSE(glow->isEnabled()); // no hit testing
    EXPECT_GT(glow->width(), 1000);
    if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep) {
        offered.save(QString::fromUtf8(keep) + "/update-glow.png");
    }
    // Along the left side of the outline, at mid-height, the glow tints the rim.
    const QPointF side = glow->mapToScene(QPointF(13, glow->height() / 2));
    EXPECT_NE(before.pixel(side.toPoint()), offered.pixel(side.toPoint()));

    coordinator->dismissInstallation();
    harness.advance(100ms);
    harness.render();
    EXPECT_FALSE(glow->isVisible());
    EXPECT_TRUE(harness.errors().isEmpty()) << harness.errors().toStdString();
}

} // namespace
} // namespace tessory::app::testing
