// A button's feedback on a private X server: a new look is not shown at once
// but moves there (the standard look's plate and the glyph's scale alike),
// reaching it exactly; a look that does not animate (reduced motion) is
// shown at once. The business card's buttons move the same way.

#include "App/Surface/support/PanelOnScreen.hpp"
#include "App/Surface/support/XvfbChild.hpp"
#include "App/Surface/support/XvfbChildSetup.hpp"
#include "Surface/model/IconEnvironmentModel.hpp"
#include "Surface/model/PreviewSurfaceModel.hpp"
#include "Surface/panel/SurfaceShellShapeItem.hpp"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlListReference>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace tessory::app {
namespace {

using tessory::testing::expect;
using tessory::testing::findItem;

// Runs inside the child process, so it reports through expect and returns xvfbChildFailures() on
// each way out instead of using gtest's macros. The order of the looks matters: each one starts
// from the values the one before it settled at.
int driveTheMotion(const std::filesystem::path& folder) {
    // Qt needs the application object before any window is made, and the shape type has to be
    // registered before a page that may use it is loaded.
    const tessory::testing::ChildGuiApplication application("feedback-motion");
    SurfaceShellShapeItem::registerType();
    const auto page = folder / "Motion.qml";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the view opens it. Each motion sits in a named Item that exposes it through an alias:
    // findItem finds the holder by its name, and the motion is then read from the holder's
    // property.
    std::ofstream(page) << "import QtQuick\n"
                           "import \"qrc:/tessory/Views\"\n"
                           "Item {\n"
                           "    Item { objectName: 'standard'; property alias motion: standardMotion\n"
                           "        FeedbackMotion { id: standardMotion; curve: 'standard'\n"
                           "            look: ({ hoverActive: false, pressActive: false, plateOpacity: 0, animates: true }) } }\n"
                           "    Item { objectName: 'glyph'; property alias motion: glyphMotion\n"
                           "        FeedbackMotion { id: glyphMotion; curve: 'glyph'\n"
                           "            look: ({ hoverActive: false, pressActive: false, scale: 1, animates: true }) } }\n"
                           "    Item { objectName: 'card'; property alias motion: cardMotion\n"
                           "        FeedbackMotion { id: cardMotion; curve: 'compactCard'\n"
                           "            look: ({ hoverActive: false, pressActive: false, tiltX: 0, tiltY: 0, animates: true }) } }\n"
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
    // The looks change after the window is exposed, so that the movement runs in a window that is
    // being drawn.
    tessory::testing::waitUntil([&] { return view.isExposed(); }, "the view is shown");
    // A property that is missing reads as 0 here, so a check below a target says little alone; the
    // wait for the target that follows it completes the proof.
    const auto value = [](QObject* motion, const char* name) { return motion->property(name).toDouble(); };

    // The pointer arrives: the plate eases to 0.18 rather than jumping there.
    standard->setProperty("look", QVariantMap{{"hoverActive", true}, {"pressActive", false},
                                              {"plateOpacity", 0.18}, {"animates", true}});
    // Read straight after setProperty, with no turn of the event loop between, so a plate that
    // jumped would already stand at 0.18.
    expect(value(standard, "plateOpacity") < 0.18, "the plate does not jump to the hover's opacity");
    tessory::testing::waitUntil([&] { return std::abs(value(standard, "plateOpacity") - 0.18) < 1e-9; },
                                "the plate reaches the hover's opacity");

    // A press on the glyph: it springs towards 0.96 and settles there.
    glyph->setProperty("look", QVariantMap{{"hoverActive", true}, {"pressActive", true},
                                           {"scale", 0.96}, {"animates", true}});
    // The scale falls from 1, so not having arrived yet means being above 0.96. Hover and press
    // change in the same look, the case in which FeedbackMotion::key gives the press.
    expect(value(glyph, "scale") > 0.96, "the glyph does not jump to the press's scale");
    // The tolerance asks for the target itself, not the tail of the curve: a thousandth of the way
    // from 1 to 0.96 is 0.00004, far more than 1e-9.
    tessory::testing::waitUntil([&] { return std::abs(value(glyph, "scale") - 0.96) < 1e-9; },
                                "the glyph settles at the press's scale");

    // The compact card's tilt springs in with the hover as its scale does.
    if (auto* cardHolder = findItem(root, "card")) {
        auto* card = cardHolder->property("motion").value<QObject*>();
        card->setProperty("look", QVariantMap{{"hoverActive", true}, {"pressActive", false}, {"tiltX", -3.0},
                                              {"tiltY", 4.0}, {"animates", true}});
        // The two tilts leave 0 in opposite directions, tiltX towards −3 and tiltY towards 4; the
        // wait below needs both to have arrived at the same moment.
        expect(value(card, "tiltY") < 4.0, "the tilt does not jump to the pointer's angle");
        tessory::testing::waitUntil(
            [&] { return std::abs(value(card, "tiltX") + 3) < 1e-9 && std::abs(value(card, "tiltY") - 4) < 1e-9; },
            "the tilt comes to the pointer's angles");
    } else {
        expect(false, "the stand-in card loads");
    }
    // Reduced motion: the look shows at once.
    standard->setProperty("look", QVariantMap{{"hoverActive", false}, {"pressActive", false},
                                              {"plateOpacity", 0.0}, {"animates", false}});
    // The plate stood at 0.18 before this look, and nothing has waited since, so an exact 0 can
    // come only from an immediate change. Animated, the standard hover would take 0.14 s.
    expect(value(standard, "plateOpacity") == 0, "without animation the plate is at its rest at once");
    // Clearing the source destroys the page's items while the view and the application still
    // exist; the pointers taken from the page are invalid from here on.
    view.setSource({});
    return tessory::testing::xvfbChildFailures();
}

// The business card's level under the pointer lifts and grows along the
// glyph's spring, not at once, and comes to rest exactly at its look.
int springTheBusinessCard(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("business-card-motion");
    SurfaceShellShapeItem::registerType();
    // Declared before the view, so it is destroyed after it: the page holds a pointer to this
    // panel's icons model.
    testing::PanelOnScreen panel;
    auto& icons = panel.icons;
    expect(icons.expandedVisible() && icons.windowVisible(), "the buttons are on screen");
    const auto page = folder / "Card.qml";
    // The card's data is a plain JavaScript object whose functions do nothing, so the page needs
    // no account behind it.
    std::ofstream(page) << "import QtQuick\n"
                           "import \"qrc:/tessory/Views\"\n"
                           "WorkspaceUserBusinessCard {\n"
                           "    width: 300\n"
                           "    card: ({ shows: true, card: { levelShown: true, status: 'Online',\n"
                           "                                  texts: { levelHelp: 'Level' } },\n"
                           "             setSize: function() {}, appear: function() {}, disappear: function() {},\n"
                           "             toggleLevel: function() {} })\n"
                           "}\n";
    QQuickView view;
    tessory::testing::showPage(view, nullptr, QUrl::fromLocalFile(QString::fromStdString(page.string())), 320, 200);
    auto* root = view.rootObject();
    expect(root != nullptr, "the card loads");
    if (!root) return tessory::testing::xvfbChildFailures();
    // A page written as text cannot name a C++ object, so the model is handed over once the root
    // exists. The explicit QObject* is the form in which QML takes an object from a QVariant.
    root->setProperty("icons", QVariant::fromValue<QObject*>(&icons));
    tessory::testing::waitUntil([&] { return view.isExposed(); }, "the view is shown");
    auto* level = findItem(root, "tessory.user.activity-level");
    // The size matters as well as the visibility, since the pointer is later sent to the middle of
    // this item.
    expect(level && level->isVisible() && level->width() > 0, "the level shows");
    if (!level) return tessory::testing::xvfbChildFailures();
    // The lift is the y of the item's first transform. Without a transform it reads 99, which
    // fails the check at rest just below and can never equal the negative target.
    const auto lift = [&] {
        QQmlListReference transforms(level, "transform");
        return transforms.count() > 0 ? transforms.at(0)->property("y").toDouble() : 99.0;
    };
    expect(lift() == 0 && level->scale() == 1, "the level rests");
    // The targets are asked of the same model the page was given, so the test holds no copy of the
    // figures and follows them when they change.
    const auto hovered = icons.profileLook(false, true, true, true, true, true, true, false);
    const double toLift = hovered.value("offsetY").toDouble();
    const double toScale = hovered.value("scale").toDouble();
    // Guards the checks below: if the hover's look were the same as the rest, the final wait would
    // succeed without anything having moved.
    expect(toLift < 0 && toScale > 1 && hovered.value("animates").toBool(), "the hover lifts and grows the level");

    const QPointF at = level->mapToScene(QPointF(level->width() / 2, level->height() / 2));
    // No button is held, so this is a hover and not a press. sendEvent delivers it before
    // returning, which lets the next two checks see the level before any time has passed for the
    // spring.
    QMouseEvent move(QEvent::MouseMove, at, at, view.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
    // Up is negative y, so a lift still on its way is greater than its target, while a scale still
    // growing is smaller than its own.
    expect(lift() > toLift, "the lift does not jump to the hover's");
    expect(level->scale() < toScale, "nor the scale");
    // The lift must equal the model's number exactly, so passing near the target on the spring's
    // swing does not count as rest.
    tessory::testing::waitUntil([&] { return lift() == toLift && std::abs(level->scale() - toScale) < 1e-9; },
                                "the level comes to rest at the hover's look");
    view.setSource({});
    return tessory::testing::xvfbChildFailures();
}

// The whole scenario runs in a child on its own X server, and this process sees a single pass or
// fail for it.
TEST(FeedbackMotionXvfbTests, TheBusinessCardsButtonsSpringToTheirLook) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(springTheBusinessCard, "tessory-business-card-motion"));
}

TEST(FeedbackMotionXvfbTests, ANewLookIsReachedByItsCurveUnlessMotionIsReduced) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(driveTheMotion, "tessory-feedback-motion"));
}

} // namespace
} // namespace tessory::app
