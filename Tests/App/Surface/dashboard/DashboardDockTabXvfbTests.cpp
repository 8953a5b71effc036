// The launcher dock in the real panel window: under a virtual X server of its
// own, the coordinator opens the control centre on the home page with the
// applications module on. The dock sits in the contour's tab under the panel
// (centred on the whole panel, not on the page area beside the rail), its add
// button inside the tab; a click on the add button through xdotool opens the
// application picker, which is opaque and keeps its list inside itself. The
// picker's blurred shadow paints only while the picker shows: hidden, it
// follows the panel's size through every frame of an opening, and a paint
// there cost a whole frame. The GUI runs in a child process.

#include "App/Surface/support/RealPanelSession.hpp"
#include "App/Surface/support/XvfbChildSetup.hpp"
#include "Surface/shell/AccountInteractionChoice.hpp"
#include "Surface/workspace/WorkspaceModel.hpp"

#include <QAction>
#include <QJSValue>
#include <QFont>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace tessory::app {
namespace {

using tessory::testing::expect;
using tessory::testing::findItem;

int placeTheDockInItsTab(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("panel-dock-tab");

    testing::RealPanelSession session(testing::preferencesIn(folder / "config"));
    if (!session.showHome()) return 1;
    const auto find = [&](const char* objectName) {
        return findItem(session.window->contentItem(), QString::fromLatin1(objectName));
    };
    const auto shown = [&](const char* objectName) -> QQuickItem* {
        QQuickItem* found = nullptr;
        session.waitFor(
            [&] {
                found = find(objectName);
                return found && found->isVisible() && found->width() > 0 && found->height() > 0;
            },
            objectName);
        return found;
    };
    const auto scene = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };

    QQuickItem* glass = shown("glass");
    QQuickItem* dock = shown("tessory.workspace.apps.dock");
    QQuickItem* add = shown("tessory.workspace.apps.dock-add");
    if (glass == nullptr || dock == nullptr || add == nullptr) return tessory::testing::xvfbChildFailures();
    const double tabWidth = session.panelModel->compact()->launcherWidth();
    const double tabHeight = session.panelModel->compact()->launcherHeight();
    expect(tabWidth > 0 && tabHeight > 0, "the contour has its launcher tab");
    // The tab hangs centred under the contour, read afresh: on a loaded
    // machine the contour may still be settling when the dock first shows.
    const auto tabUnderTheContour = [&] {
        const QRectF outline = scene(glass);
        return QRectF(outline.center().x() - tabWidth / 2, outline.bottom() - tabHeight, tabWidth, tabHeight);
    };
    session.waitFor(
        [&] {
            const QRectF now = tabUnderTheContour();
            const QRectF placed = scene(dock);
            return std::abs(placed.center().x() - now.center().x()) < 0.5 &&
                   std::abs(placed.bottom() - now.bottom()) < 0.5;
        },
        "the dock is centred on the tab and ends at its bottom");
    const QRectF tab = tabUnderTheContour();
    const QRectF dockArea = scene(dock);
    expect(std::abs(dockArea.bottom() - tab.bottom()) < 0.5, "the dock ends at the tab's bottom");
    const QRectF addArea = scene(add);
    expect(tab.adjusted(-0.5, -0.5, 0.5, 0.5).contains(addArea),
           "the add button lies inside the tab, not over the panel's lower edge");
    // The add button's disc rests on the bottom of its 52-point frame, as the
    // icons' discs do, with its plus at the disc's centre.
    if (QQuickItem* disc = find("tessory.workspace.apps.dock-add.disc")) {
        const QRectF discArea = scene(disc);
        expect(std::abs(discArea.bottom() - addArea.bottom()) < 0.5 &&
                   std::abs(discArea.center().x() - addArea.center().x()) < 0.5 && discArea.width() == 44,
               "the add button's disc is bottom-aligned in its frame");
        if (QQuickItem* plus = findItem(add, QStringLiteral("iconButtonIcon")))
            expect((scene(plus).center() - discArea.center()).manhattanLength() < 0.5,
                   "the plus stands at the disc's centre");
    } else {
        expect(false, "the add button has its disc");
    }

    QQuickItem* shadow = find("tessory.workspace.apps.dock-picker.shadow");
    expect(shadow != nullptr, "the launcher has the picker's shadow");
    if (shadow == nullptr) return tessory::testing::xvfbChildFailures();
    // Hidden with the picker, the shadow holds no drawing context, whose
    // picture would be as large as the shadow.
    const auto holdsContext = [shadow] {
        const auto context = shadow->property("context").value<QJSValue>();
        return !context.isNull() && !context.isUndefined();
    };
    int shadowPaints = 0;
    QAction paintRelay;
    QObject::connect(shadow, SIGNAL(paint(QRect)), &paintRelay, SLOT(trigger()));
    QObject::connect(&paintRelay, &QAction::triggered, [&] { ++shadowPaints; });
    int frames = 0;
    QObject::connect(session.window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    // A few frames of the home, in which the engine asks the new canvas for
    // its first paint.
    session.waitFor(
        [&] {
            session.window->requestUpdate();
            return frames >= 8;
        },
        "the home draws its frames");
    expect(!shadow->isVisible() && !holdsContext(), "the hidden picker's shadow holds no picture");
    frames = 0;

    const QPoint target = session.window->mapToGlobal(addArea.center().toPoint());
    const std::string command =
        "xdotool mousemove " + std::to_string(target.x()) + " " + std::to_string(target.y()) + " click 1";
    expect(std::system(command.c_str()) == 0, "xdotool clicked the add button");
    QQuickItem* picker = shown("tessory.workspace.apps.dock-picker");
    if (picker == nullptr) return tessory::testing::xvfbChildFailures();
    expect(picker->property("color").value<QColor>().alpha() == 255, "the picker is opaque");
    session.waitFor([&] { return shadowPaints > 0 && holdsContext(); },
                    "the shown picker's shadow is painted");
    // The plus is drawn at 20, medium; the picker's title in the headline size.
    expect(add->property("iconSize").toDouble() == 20, "the add button's plus is 20");
    if (QQuickItem* title = shown("tessory.workspace.apps.picker-title"))
        expect(title->property("font").value<QFont>().pixelSize() == AccountInteractionChoice::kHeadlinePixelSize,
               "the picker's title is drawn in the headline size");
    QQuickItem* list = shown("tessory.workspace.dock.picker-scroll");
    if (list != nullptr)
        expect(scene(picker).contains(scene(list)), "the picker's list lies inside the picker");

    // Closed again, the picker's size changed as an opening changes it: its
    // hidden shadow paints in none of the frames drawn meanwhile.
    QQuickItem* close = shown("tessory.workspace.apps.picker-close");
    if (close == nullptr) return tessory::testing::xvfbChildFailures();
    const QPoint closeAt = session.window->mapToGlobal(scene(close).center().toPoint());
    const std::string closing =
        "xdotool mousemove " + std::to_string(closeAt.x()) + " " + std::to_string(closeAt.y()) + " click 1";
    expect(std::system(closing.c_str()) == 0, "xdotool clicked the picker's close button");
    session.waitFor([&] { return !shadow->isVisible(); }, "the closed picker's shadow is hidden");
    QQuickItem* pickerFrame = nullptr;
    for (QQuickItem* each : shadow->parentItem()->childItems())
        if (each->inherits("QQuickLoader") && each->property("room").isValid()) pickerFrame = each;
    expect(pickerFrame != nullptr, "the launcher has the picker's frame");
    if (pickerFrame == nullptr) return tessory::testing::xvfbChildFailures();
    const int paintsShown = shadowPaints;
    const double shadowHeight = shadow->height();
    for (int step = 1; step <= 3; ++step) {
        pickerFrame->setHeight(pickerFrame->height() - 10);
        const int before = frames;
        session.waitFor([&] { return frames > before + 1; }, "the panel drew the picker's new height");
    }
    expect(shadow->height() < shadowHeight, "the hidden picker's shadow followed the picker's height");
    expect(shadowPaints == paintsShown,
           "the hidden picker's shadow painted " + std::to_string(shadowPaints - paintsShown) + " times");
    return tessory::testing::xvfbChildFailures();
}

TEST(DashboardDockTabXvfbTests, TheDockSitsInTheContoursTabAndItsPickerIsOpaque) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(placeTheDockInItsTab, "tessory-panel-dock-tab"));
}

} // namespace
} // namespace tessory::app
