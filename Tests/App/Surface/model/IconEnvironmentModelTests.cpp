// The icon environment: the user's icon colour reaches every icon that does
// not keep its surroundings' colour, the weight thickens the line, a symbol
// moves only where motion is permitted, and a button's look follows the
// gates of what it sees.

#include "Surface/model/IconEnvironmentModel.hpp"

#include <gtest/gtest.h>

namespace tessory::app {
namespace {

using product::ProductIconSRGB;
using product::ProductSymbolAnimation;
using product::ProductSymbolWeight;

TEST(IconEnvironmentTests, TheUsersColourPaintsEveryFunctionalIcon) {
    IconEnvironment environment;
    const QColor role(10, 132, 255);
    EXPECT_EQ(environment.paint(role, false), role) << "no colour chosen: the role's own";
    environment.customColor = ProductIconSRGB::fromHex("#FF8000");
    EXPECT_EQ(environment.paint(role, false), QColor(255, 128, 0));
    EXPECT_EQ(environment.paint(role, true), role) << "an icon that keeps its surroundings' colour";
}

TEST(IconEnvironmentTests, TheWeightSetsTheStroke) {
    IconEnvironment environment;
    const struct {
        ProductSymbolWeight weight;
        double width;
    } rows[] = {{ProductSymbolWeight::ultralight, 1.0}, {ProductSymbolWeight::regular, 2.0},
                {ProductSymbolWeight::semibold, 2.5}, {ProductSymbolWeight::black, 3.25}};
    for (const auto& row : rows) {
        environment.appearance.weight = row.weight;
        EXPECT_DOUBLE_EQ(environment.strokeWidth(), row.width);
    }
}

// A symbol drawn at a weight of its own (the dock's medium plus) takes that
// weight's stroke whatever weight the user chose; without one, or with a name
// that is no weight, it takes the user's.
TEST(IconEnvironmentTests, ASymbolsOwnWeightSetsItsStrokeOverTheChosenOne) {
    IconEnvironment environment;
    environment.appearance.weight = ProductSymbolWeight::light;
    const struct {
        const char* weight;
        double width;
    } rows[] = {{"medium", 2.25}, {"semibold", 2.5}, {"regular", 2.0}, {"ultralight", 1.0},
                {"black", 3.25},  {"", 1.5},         {"Medium", 1.5},  {"heavyish", 1.5}};
    for (const auto& row : rows) {
        EXPECT_DOUBLE_EQ(environment.strokeWidthFor(QString::fromLatin1(row.weight)), row.width) << row.weight;
    }
    environment.appearance.weight = ProductSymbolWeight::black;
    EXPECT_DOUBLE_EQ(environment.strokeWidthFor(QStringLiteral("medium")), 2.25) << "the chosen weight does not reach it";
    EXPECT_DOUBLE_EQ(environment.strokeWidthFor(QString()), 3.25);
}

// The palette rendering draws an icon's secondary layer at the palette's
// second level; the hierarchical one likewise (one colour at falling
// opacities); multicolour and monochrome draw every layer in the one colour.
TEST(IconEnvironmentTests, TheRenderingSetsTheSecondaryLayersOpacity) {
    using product::ProductSymbolRendering;
    IconEnvironment environment;
    const struct {
        ProductSymbolRendering rendering;
        double secondary;
    } rows[] = {{ProductSymbolRendering::multicolor, 1},
                {ProductSymbolRendering::palette, 0.65},
                {ProductSymbolRendering::hierarchical, 0.65},
                {ProductSymbolRendering::monochrome, 1}};
    for (const auto& row : rows) {
        environment.appearance.rendering = row.rendering;
        EXPECT_DOUBLE_EQ(environment.secondaryLayerOpacity(), row.secondary) << platform::toRaw(row.rendering);
    }
}

// The effect plays only for an interactive, enabled icon on a visible
// surface, subtree and window, without reduced motion; the user's animation
// replaces the role's own unless it is automatic.
TEST(IconEnvironmentTests, ASymbolMovesOnlyWhereMotionIsPermitted) {
    IconEnvironment environment;
    EXPECT_EQ(environment.symbolEffect("settings", true, true, true, true, true), "rotate");
    EXPECT_EQ(environment.symbolEffect("ban", true, true, true, true, true), "wiggle");
    EXPECT_EQ(environment.symbolEffect("power", true, true, true, true, true), "pulse");
    EXPECT_EQ(environment.symbolEffect("chevron-left", true, true, true, true, true), "bounce");
    const struct {
        const char* what;
        bool interactive, enabled, root, content, window;
    } gates[] = {{"not interactive", false, true, true, true, true}, {"disabled", true, false, true, true, true},
                 {"surface hidden", true, true, false, true, true},   {"motion off", true, true, true, false, true},
                 {"window hidden", true, true, true, true, false}};
    for (const auto& gate : gates) {
        EXPECT_EQ(environment.symbolEffect("settings", gate.interactive, gate.enabled, gate.root, gate.content,
                                           gate.window),
                  "")
            << gate.what;
    }
    environment.reducedMotion = true;
    EXPECT_EQ(environment.symbolEffect("settings", true, true, true, true, true), "") << "reduced motion";
    environment.reducedMotion = false;
    environment.appearance.animation = ProductSymbolAnimation::none;
    EXPECT_EQ(environment.symbolEffect("settings", true, true, true, true, true), "");
    environment.appearance.animation = ProductSymbolAnimation::breathe;
    EXPECT_EQ(environment.symbolEffect("settings", true, true, true, true, true), "breathe");
}

// The rail's buttons: the pointer glyph of a 23-point disc, gated by what
// the button sees; the standard look elsewhere.
TEST(IconEnvironmentModelTests, AButtonsLookFollowsItsGates) {
    PreviewSurfaceModel model(boundary::PreviewSurfaceState::initial(), nullptr, nullptr);
    IconEnvironmentModel icons(model, nullptr);
    const auto look = [&](bool enabled, bool root, bool window, bool hovered, bool pressed, double diameter) {
        return icons.buttonLook(enabled, true, root, window, hovered, pressed, true, 0, diameter);
    };
    const auto hovered = look(true, true, true, true, false, 23);
    EXPECT_DOUBLE_EQ(hovered["scale"].toDouble(), 1.08);
    EXPECT_DOUBLE_EQ(hovered["offsetY"].toDouble(), -1);
    EXPECT_DOUBLE_EQ(hovered["discOpacity"].toDouble(), 0.11);
    EXPECT_DOUBLE_EQ(hovered["brightness"].toDouble(), 0.11);
    const auto pressed = look(true, true, true, true, true, 23);
    EXPECT_DOUBLE_EQ(pressed["scale"].toDouble(), 0.96);
    EXPECT_DOUBLE_EQ(pressed["discOpacity"].toDouble(), 0.17);
    for (const auto& quiet : {look(false, true, true, true, true, 23), look(true, false, true, true, true, 23),
                              look(true, true, false, true, true, 23)}) {
        EXPECT_DOUBLE_EQ(quiet["scale"].toDouble(), 1);
        EXPECT_DOUBLE_EQ(quiet["discOpacity"].toDouble(), 0);
        EXPECT_FALSE(quiet["hoverActive"].toBool());
    }
    EXPECT_DOUBLE_EQ(look(false, true, true, false, false, 23)["opacity"].toDouble(), 0.45);
    // Without a disc, the workspace look only brightens.
    const auto plain = look(true, true, true, true, false, 0);
    EXPECT_DOUBLE_EQ(plain["brightness"].toDouble(), 0.1);
    EXPECT_DOUBLE_EQ(plain["plateOpacity"].toDouble(), 0);
    EXPECT_DOUBLE_EQ(plain["scale"].toDouble(), 1);
    // The standard look lights a plate and sinks when pressed.
    const auto standard = icons.buttonLook(true, true, true, true, true, true, false, 0, 0);
    EXPECT_DOUBLE_EQ(standard["plateOpacity"].toDouble(), 0.24);
    EXPECT_DOUBLE_EQ(standard["scale"].toDouble(), 0.97);
}

// The user's colour is read from the model and published once per change.
TEST(IconEnvironmentModelTests, TheColourChosenReachesTheEnvironment) {
    PreviewSurfaceModel model(boundary::PreviewSurfaceState::initial(), nullptr, nullptr);
    IconEnvironmentModel icons(model, nullptr);
    int changes = 0;
    QObject::connect(&icons, &IconEnvironmentModel::changed, [&] { ++changes; });
    EXPECT_FALSE(icons.hasCustomColor());
    model.setProductIconColor(ProductIconSRGB::fromHex("#112233"));
    icons.refresh();
    icons.refresh();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(icons.hasCustomColor());
    EXPECT_EQ(icons.paint(QColor(Qt::white)), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(icons.roleColor("power"), QColor(255, 69, 58));
}

} // namespace
} // namespace tessory::app
