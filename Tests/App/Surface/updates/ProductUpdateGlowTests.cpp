// The update glow: its contour's colours close the ring; the shipped beam
// design resolves; the presentation follows the design, reduced motion and a
// frozen time; the phase, the hue and the colour matrix follow the clock;
// and under Xvfb it is drawn around the panel's outline exactly while an
// update is offered, its beam turning with the time.

#include "App/Surface/shell/ShellViewHarness.hpp"
#include "App/Surface/updates/QuietUpdateCoordinator.hpp"
#include "Surface/updates/ProductUpdateGlow.hpp"

#include "TessoryPlatform/runtime/TaskRuntimeManual.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QResource>

#include <cmath>
#include <limits>

namespace tessory::app::testing {
namespace {

using boundary::SurfaceRequest;
using boundary::SurfaceStage;
using namespace std::chrono_literals;

// Stops are spaced by index over the number of colours, and the first colour comes again at 1.0,
// so the ring has no seam where its end meets its start. Three colours therefore give four stops:
// 0, 1/3, 2/3 and 1.
TEST(ProductUpdateGlowTests, theContourClosesOnItsFirstColour) {
    const QColor red(Qt::red), green(Qt::green), blue(Qt::blue);
    EXPECT_EQ(productUpdateGlowContourStops({red, green, blue}),
              (std::vector<ProductUpdateGlowStop>{{0.0, red}, {1.0 / 3, green}, {2.0 / 3, blue}, {1.0, red}}));
    // A single colour still gets a stop at both ends, while an empty list gives no stops at all,
    // since there is no first colour to repeat.
    EXPECT_EQ(productUpdateGlowContourStops({red}), (std::vector<ProductUpdateGlowStop>{{0.0, red}, {1.0, red}}));
    EXPECT_TRUE(productUpdateGlowContourStops({}).empty());
    const auto fallback = productUpdateGlowContourStops(productUpdateGlowFallbackColors());
    // An assertion that ends the test, because back() and front() on an empty vector are
    // undefined.
    ASSERT_EQ(fallback.size(), 4u);
    EXPECT_EQ(fallback.back().color, fallback.front().color); // cyan, blue, white, cyan
}

TEST(ProductUpdateGlowTests, theShippedBeamSpecResolves) {
    // Checked apart from the parsing, so a resource that was not linked in fails here and one that
    // does not resolve fails below.
    ASSERT_TRUE(QResource(QStringLiteral(":/tessory/updates/beam-look.json")).isValid());
    const auto& design = updates::ProductBeamSpec::shared();
    ASSERT_TRUE(design.has_value()) << "the beam look resource resolves";
    // The counts are tied to the palette: eight outer blobs for each colour and as many inner
    // ones, so three colours need 24 in each list.
    EXPECT_EQ(design->outerBlobs.size(), design->colors.size() * 8);
    EXPECT_EQ(design->innerBlobs.size(), design->outerBlobs.size());
    EXPECT_FALSE(design->rotate.beamMaskStops.empty());
}

TEST(ProductUpdateGlowTests, thePresentationFollowsTheDesignReducedMotionAndAFrozenTime) {
    using P = ProductUpdateGlowPresentation;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct {
        // The rows fix the precedence. A missing design wins over reduced motion and a frozen
        // time, reduced motion wins over a frozen time, and a frozen time counts only when it is
        // finite: 0.0 is a still frame, while NaN and infinity animate as if no time were set.
        bool design, reduced;
        std::optional<double> frozen;
        P shown;
    } cases[] = {
        {false, false, std::nullopt, P::fallbackContour}, {false, true, 1.0, P::fallbackContour},
        {true, true, 1.0, P::staticContour},              {true, false, 0.0, P::still},
        {true, false, nan, P::animated},                  {true, false, inf, P::animated},
        {true, false, std::nullopt, P::animated},
    };
    for (const auto& row : cases) {
        // An absent time prints as -7, which no row uses, so a failing row without a time is not
        // mistaken for one frozen at 0.
        EXPECT_EQ(productUpdateGlowPresentation(row.design, row.reduced, row.frozen), row.shown)
            << row.design << row.reduced << row.frozen.value_or(-7);
    }
}

TEST(ProductUpdateGlowTests, thePhaseTheHueAndTheMatrixFollowTheClock) {
    // The design is filled in by hand, so the numbers below do not depend on the shipped resource.
    updates::ProductBeamRenderSpec design;
    design.defaults.durationRotate = 4;
    design.defaults.rotateHueShiftPeriod = 8;
    design.defaults.brightnessFallback = 1;
    design.theme.saturation = 1;
    const struct {
        // The phase is the time over the 4-second turn with whole turns dropped, keeping its sign:
        // 1 s gives 0.25, 4 s gives 0 and -1 s gives -0.25. The contour starts at phase times 360
        // degrees and the conic 90 degrees before it. The hue swings as -30 times the cosine over
        // its own 8-second period, so it stands at +30 after 4 s, when the phase is back at 0.
        double seconds, phase, hue, contour, conic;
    } frames[] = {
        {0, 0, -30, 0, -90},
        {1, 0.25, -30 * std::cos(3.141592653589793 / 4), 90, 0},
        {4, 0, 30, 0, -90},
        {-1, -0.25, -30 * std::cos(3.141592653589793 / 4), -90, -180},
    };
    for (const auto& row : frames) {
        const auto frame = productUpdateGlowFrame(design, row.seconds);
        EXPECT_NEAR(frame.phase, row.phase, 1e-12) << row.seconds;
        EXPECT_NEAR(frame.hueDegrees, row.hue, 1e-9) << row.seconds;
        EXPECT_NEAR(frame.contourStartDegrees, row.contour, 1e-9) << row.seconds;
        EXPECT_NEAR(frame.conicStartDegrees, row.conic, 1e-9) << row.seconds;
    }
    // The same hue as a plain number, -30 times cos 45 degrees, so the check does not rest only on
    // the cosine written in the table.
    EXPECT_NEAR(productUpdateGlowFrame(design, 1).hueDegrees, -21.2132, 1e-4);

    // A hue turn of 0 with both factors at 1 must leave a colour as it is. The channels get a
    // tolerance for the matrix arithmetic; alpha is compared exactly because the matrix must not
    // touch it.
    const auto identity = updates::BeamColorMatrix::composed(0, 1, 1);
    const auto passed = productUpdateGlowFilteredColor(0.6, 0.2, 0.4, 0.5, identity);
    EXPECT_NEAR(passed.red, 0.6, 1e-6);
    EXPECT_NEAR(passed.green, 0.2, 1e-6);
    EXPECT_NEAR(passed.blue, 0.4, 1e-6);
    EXPECT_EQ(passed.alpha, 0.5);
    // Brightness 2 would take 0.6 to 1.2, so the result has to be cut to exactly 1.0.
    EXPECT_EQ(productUpdateGlowFilteredColor(0.6, 0, 0, 1, updates::BeamColorMatrix::composed(0, 2, 1)).red, 1.0);
    // The theme's own brightness wins over the fallback.
    design.theme.brightness = 2;
    // At second 0 the hue is -30, which is why the expected matrix is composed with it. The
    // fallback brightness is still 1 here, so a frame that used it would not match.
    EXPECT_NEAR(productUpdateGlowFrame(design, 0).matrix[0], updates::BeamColorMatrix::composed(-30, 2, 1)[0], 1e-6);
}

TEST(ProductUpdateGlowTests, theGlowRunsAroundThePanelWhileAnUpdateIsOffered) {
    QuietUpdateWorld world("surface-update-glow");
    auto& rt = world.rt;
    // A reference to the pointer and not a copy: it is null until the model calls makeCoordinator,
    // and a copy taken now would stay null.
    auto*& coordinator = world.coordinator; // set once the model makes it
    ShellViewHarness harness(nullptr, world.dependencies());
    ASSERT_TRUE(harness.ready()) << harness.errors().toStdString();
    harness.launch();
    harness.panelModel().updates()->start();
    // The runtime is driven by hand, so work queued on it runs only when it is drained here.
    rt.runUntilIdle();
    harness.request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);

    auto* glow = harness.item("tessory.update.glow");
    ASSERT_TRUE(glow);
    // The picture without an offer, kept as the baseline for the rim's pixel below.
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
    // Pictures are written only when the variable names a folder; unset or empty, the test leaves
    // no files.
    if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep) {
        offered.save(QString::fromUtf8(keep) + "/update-glow.png");
    }
    // Along the left side of the outline, at mid-height, the glow tints the rim.
    const QPointF side = glow->mapToScene(QPointF(13, glow->height() / 2));
    // The scene point is used directly as a pixel position, so this counts on one image pixel for
    // each scene unit.
    EXPECT_NE(before.pixel(side.toPoint()), offered.pixel(side.toPoint()));
    EXPECT_EQ(glow->property("presentation").toString(), "animated");
    EXPECT_TRUE(glow->property("animating").toBool()) << "the timeline runs while the animated glow shows";

    // Still frames: the beam turns with the time, and its layers go with
    // the strength while the contour stays.
    const auto frameAt = [&](double seconds, double strength) {
        // Both properties keep their values after the call, so each later frame states its own
        // time and strength, and the end of this section has to put them back.
        glow->setProperty("frozenTime", seconds);
        glow->setProperty("strength", strength);
        return harness.render();
    };
    const QImage start = frameAt(0, 0.7);
    EXPECT_EQ(glow->property("presentation").toString(), "still");
    EXPECT_FALSE(glow->property("animating").toBool()) << "a still frame needs no timeline";
    const QImage quarter = frameAt(1.5, 0.7);
    const QImage half = frameAt(3, 0.7);
    // Same time as the frame before and only the strength differs, so what changes between the two
    // is the beam's layers.
    const QImage bare = frameAt(3, 0);
    // Rounded outwards to whole pixels, so the loops below reach the item's outermost edge.
    const QRect box = glow->mapRectToScene(QRectF(0, 0, glow->width(), glow->height())).toAlignedRect();
    // Only the rim counts: the content inside has its own motion (a caret).
    const auto differing = [&box](const QImage& a, const QImage& b) {
        // Every second pixel in both directions is looked at, so the thresholds below count about
        // a quarter of the rim's pixels that differ. The validity check skips points of the box
        // outside the picture; it asks only the first image, so both must have the same size.
        int count = 0;
        for (int y = box.top(); y <= box.bottom(); y += 2) {
            for (int x = box.left(); x <= box.right(); x += 2) {
                const bool rim = x - box.left() < 14 || box.right() - x < 14 || y - box.top() < 14 ||
                                 box.bottom() - y < 14;
                if (rim && a.valid(x, y) && a.pixel(x, y) != b.pixel(x, y)) ++count;
            }
        }
        return count;
    };
    EXPECT_GT(differing(start, quarter), 200) << "the beam turns in a quarter turn";
    EXPECT_GT(differing(half, bare), 200) << "the beam layers show at strength 0.7";
    // Twice the same still frame is the same picture.
    EXPECT_EQ(differing(half, frameAt(3, 0.7)), 0);
    // The frozen time is still 3 here, so this also shows reduced motion winning over it; the next
    // step then takes the design away with both still set.
    glow->setProperty("reducedMotion", true);
    EXPECT_EQ(glow->property("presentation").toString(), "staticContour");
    const QImage still = harness.render();
    glow->setProperty("designed", false);
    EXPECT_EQ(glow->property("presentation").toString(), "fallbackContour");
    const QImage fallback = harness.render();
    EXPECT_GT(differing(still, fallback), 200) << "the design's colours, not the fixed ones";
    if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep) {
        const QString folder = QString::fromUtf8(keep);
        start.save(folder + "/update-glow-frame-0.png");
        quarter.save(folder + "/update-glow-frame-1.5.png");
        half.save(folder + "/update-glow-frame-3.png");
        bare.save(folder + "/update-glow-strength-0.png");
        still.save(folder + "/update-glow-reduced-motion.png");
        fallback.save(folder + "/update-glow-fallback.png");
        // The lower left corner, enlarged, where the layers are easiest to see.
        const QRect corner(box.left(), box.bottom() - 160, 420, 161);
        for (const auto& [name, image] : {std::pair{"frame-0", &start}, std::pair{"frame-1.5", &quarter},
                                          std::pair{"strength-0", &bare}, std::pair{"fallback", &fallback}}) {
            image->copy(corner).scaled(corner.size() * 2).save(folder + "/update-glow-corner-" + name + ".png");
        }
    }
    // Everything forced above is undone, so the rest of the test sees the glow as the model drives
    // it. NaN stands for no frozen time and brings the animation back.
    glow->setProperty("designed", true);
    glow->setProperty("reducedMotion", false);
    glow->setProperty("frozenTime", std::numeric_limits<double>::quiet_NaN());
    glow->setProperty("strength", ProductUpdateGlowItem::kStrength);

    // On the way to hidden and hidden, the offered update draws no glow; the
    // panel shown again draws it again.
    harness.request(SurfaceRequest::request(SurfaceStage::hidden), 16ms);
    harness.render();
    // Only 16 ms have passed since the request, so the panel is caught on its way out. Were it
    // already gone, the next check would pass without testing that moment.
    ASSERT_TRUE(harness.panelModel().compact()->motionVisible()) << "the panel is still drawn on its way out";
    EXPECT_FALSE(glow->isVisible()) << "a panel on its way to hidden draws no glow";
    harness.advance(2s);
    harness.render();
    EXPECT_FALSE(harness.panelModel().compact()->motionVisible());
    EXPECT_FALSE(glow->isVisible()) << "a hidden panel draws no glow";
    EXPECT_FALSE(glow->property("animating").toBool());
    harness.request(SurfaceRequest::request(SurfaceStage::controlCenter), 2s);
    harness.render();
    EXPECT_TRUE(glow->isVisible()) << "the panel shown again draws the glow";

    // The panel stays shown this time, so the glow can only go because the offer is gone.
    coordinator->dismissInstallation();
    harness.advance(100ms);
    harness.render();
    EXPECT_FALSE(glow->isVisible());
    EXPECT_FALSE(glow->property("animating").toBool()) << "no timeline runs for a hidden glow";
    EXPECT_TRUE(harness.errors().isEmpty()) << harness.errors().toStdString();
}

} // namespace
} // namespace tessory::app::testing
