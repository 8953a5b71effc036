// A button's feedback on a private X server: a new look is not shown at once
// but moves there (the standard look's plate and the glyph's scale alike),
// reaching it exactly; a look that does not animate (reduced motion) is
// shown at once.

#include "App/Surface/support/XvfbChild.hpp"
#include "App/Surface/support/XvfbChildSetup.hpp"
#include "Surface/panel/SurfaceShellShapeItem.hpp"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace tessory::app {
namespace {

using tessory::testing::expect;
using tessory::testing::findItem;

int driveTheMotion(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("feedback-motion");
    SurfaceShellShapeItem::registerType();
    const auto page = folder / "Motion.qml";
    std::ofstream(page) << "import QtQuick\n"
                           "import \"qrc:/tessory/Views\"\n"
                           "Item {\n"
                           "    Item { objectName: 'standard'; property alias motion: standardMotion\n"
                           "        FeedbackMotion { id: standardMotion; curve: 'standard'\n"
                           "            look: ({ hoverActive: false, pressActive: false, plateOpacity: 0, animates: true }) } }\n"
                           "    Item { objectName: 'glyph'; property alias motion: glyphMotion\n"
                           "        FeedbackMotion { id: glyphMotion; curve: 'glyph'\n"
                           "            look: ({ hoverActive: false, pressActive: false, scale: 1, animates: true }) } }\n"
                           "}\n";
    QQuickView view;
    tessory::testing::showPage(view, nullptr, QUrl::fromLocalFile(QString::fromStdString(page.string())), 40, 40);
    auto* root = view.rootObject();
    auto* standardHolder = root ? findItem(root, "standard") : nullptr;
    auto* glyphHolder = root ? findItem(root, "glyph") : nullptr;
    expect(standardHolder && glyphHolder, "the stand-in buttons load");
    if (!standardHolder || !glyphHolder) return tessory::testing::xvfbChildFailures();
    auto* standard = standardHolder->property("motion").value<QObject*>();
    auto* glyph = glyphHolder->property("motion").value<QObject*>();
    tessory::testing::waitUntil([&] { return view.isExposed(); }, "the view is shown");
    const auto value = [](QObject* motion, const char* name) { return motion->property(name).toDouble(); };

    // The pointer arrives: the plate eases to 0.18 rather than jumping there.
    standard->setProperty("look", QVariantMap{{"hoverActive", true}, {"pressActive", false},
                                              {"plateOpacity", 0.18}, {"animates", true}});
    expect(value(standard, "plateOpacity") < 0.18, "the plate does not jump to the hover's opacity");
    tessory::testing::waitUntil([&] { return std::abs(value(standard, "plateOpacity") - 0.18) < 1e-9; },
                                "the plate reaches the hover's opacity");

    // A press on the glyph: it springs towards 0.96 and settles there.
    glyph->setProperty("look", QVariantMap{{"hoverActive", true}, {"pressActive", true},
                                           {"scale", 0.96}, {"animates", true}});
    expect(value(glyph, "scale") > 0.96, "the glyph does not jump to the press's scale");
    tessory::testing::waitUntil([&] { return std::abs(value(glyph, "scale") - 0.96) < 1e-9; },
                                "the glyph settles at the press's scale");

    // Reduced motion: the look shows at once.
    standard->setProperty("look", QVariantMap{{"hoverActive", false}, {"pressActive", false},
                                              {"plateOpacity", 0.0}, {"animates", false}});
    expect(value(standard, "plateOpacity") == 0, "without animation the plate is at its rest at once");
    view.setSource({});
    return tessory::testing::xvfbChildFailures();
}

TEST(FeedbackMotionXvfbTests, ANewLookIsReachedByItsCurveUnlessMotionIsReduced) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(driveTheMotion, "tessory-feedback-motion"));
}

} // namespace
} // namespace tessory::app
