// The strip avatar's ring on a private X server: a turn begins at the angle
// the wall clock gives at the moment it starts, however long the avatar was
// shown before, and the still ring rests at phase 0 also after a turn.

#include "App/Surface/support/XvfbChild.hpp"
#include "App/Surface/support/XvfbChildSetup.hpp"
#include "Surface/panel/SurfaceShellShapeItem.hpp"
#include "Surface/shell/CompactAvatarMotion.hpp"

#include <QDateTime>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

namespace tessory::app {
namespace {

using tessory::testing::expect;
using tessory::testing::findItem;

// Seconds from 1970 to the reference date of 2001.
constexpr double kReferenceDateUnixSeconds = 978'307'200;

double clockAngle() {
    return CompactAvatarMotion::ringAngleDegrees(QDateTime::currentMSecsSinceEpoch() / 1000.0 -
                                                 kReferenceDateUnixSeconds);
}

// The distance of two angles on the circle, in degrees.
double apart(double a, double b) {
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

void pumpFor(std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

int driveTheRing(const std::filesystem::path& folder) {
    const tessory::testing::ChildGuiApplication application("compact-avatar-ring");
    SurfaceShellShapeItem::registerType();
    const auto page = folder / "Ring.qml";
    std::ofstream(page) << "import QtQuick\n"
                           "import \"qrc:/tessory/Views\"\n"
                           "Item {\n"
                           "    CompactTessoryAvatar { objectName: 'avatar'; x: 10; y: 10; light: 'none' }\n"
                           "}\n";
    QQuickView view;
    tessory::testing::showPage(view, nullptr, QUrl::fromLocalFile(QString::fromStdString(page.string())), 60, 40);
    auto* avatar = view.rootObject() ? findItem(view.rootObject(), "avatar") : nullptr;
    auto* ring = view.rootObject() ? findItem(view.rootObject(), "compactAvatarRing") : nullptr;
    expect(avatar && ring, "the avatar and its ring load");
    if (!avatar || !ring) return tessory::testing::xvfbChildFailures();
    tessory::testing::waitUntil([&] { return view.isExposed(); }, "the avatar is shown");

    // Shown for a while without a ring, then turning: the turn starts where
    // the clock is now, not where it was when the avatar was made.
    pumpFor(std::chrono::milliseconds(1300));
    avatar->setProperty("light", "animated");
    const double expected = clockAngle();
    const double from = ring->property("turnFrom").toDouble();
    expect(apart(from, expected) < 6, "the turn begins at the clock's angle: " + std::to_string(from) + " for " +
                                          std::to_string(expected));
    expect(ring->isVisible(), "the turning ring shows");

    // After part of a turn, the still ring rests at phase 0.
    pumpFor(std::chrono::milliseconds(700));
    avatar->setProperty("light", "staticContour");
    pumpFor(std::chrono::milliseconds(100));
    expect(std::abs(ring->rotation()) < 0.001,
           "the still ring rests at phase 0: " + std::to_string(ring->rotation()));
    expect(ring->isVisible(), "the still ring shows");

    // Made to turn again later, it picks up the clock's angle once more.
    pumpFor(std::chrono::milliseconds(900));
    avatar->setProperty("light", "animated");
    const double again = ring->property("turnFrom").toDouble();
    expect(apart(again, clockAngle()) < 6, "a later turn begins at the clock's angle again");

    avatar->setProperty("light", "none");
    pumpFor(std::chrono::milliseconds(50));
    expect(!ring->isVisible() && std::abs(ring->rotation()) < 0.001, "no ring, and nothing left turned");
    view.setSource({});
    return tessory::testing::xvfbChildFailures();
}

TEST(CompactAvatarRingXvfbTests, ATurnStartsAtTheClocksAngleAndTheStillRingRestsAtZero) {
    EXPECT_TRUE(tessory::testing::passesUnderXvfb(driveTheRing, "tessory-compact-avatar-ring"));
}

} // namespace
} // namespace tessory::app
