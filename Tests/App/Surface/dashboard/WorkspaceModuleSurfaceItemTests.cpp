// A module card's ground painted as the software renderer paints it at every
// frame: once kept as an image (from its first paint), the copy is the
// ground painted directly (within the rounding of blending its layers in
// another order), shadows past the item included, at a whole or a
// fractional place; a painter that scales, or a place that moves by a
// fraction, keeps painting directly. The ground is painted once for each
// size and look, however often the light moves over it. The GUI runs in a
// child process with its own X server.

#include "App/Surface/support/XvfbChild.hpp"
#include "Surface/dashboard/WorkspaceModuleSurfaceItem.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace tessory::app {
namespace {

using tessory::testing::expect;

// The item's painting, as the render node receives it.
class PaintedGround final : public WorkspaceModuleSurfaceItem {
public:
    Painting paintingNow() const { return painting(); }
};

// The ground painted over a light backdrop at `place`, under `scale`.
QImage paintOnce(const PaintedGround::Painting& painting, QPointF place, double scale = 1) {
    QImage image(360, 260, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(210, 214, 220));
    QPainter painter(&image);
    painter.translate(place);
    painter.scale(scale, scale);
    painting(painter);
    painter.end();
    return image;
}

// The largest difference of one channel between two pictures.
int largestDifference(const QImage& one, const QImage& other) {
    int largest = 0;
    for (int y = 0; y < one.height(); ++y) {
        for (int x = 0; x < one.width(); ++x) {
            const QRgb a = one.pixel(x, y);
            const QRgb b = other.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    }
    return largest;
}

// A card of the same size and light as the one painted, and a ground it
// paints directly at `place`: kept first half a pixel to the right, a first
// paint at another fraction is not copied.
void lightUp(PaintedGround& ground) {
    ground.setWidth(280);
    ground.setHeight(180);
    ground.setLightX(60);
    ground.setLightY(40);
    ground.setLightOpacity(0.7);
}
QImage paintDirectly(QPointF place) {
    PaintedGround reference;
    lightUp(reference);
    const auto painting = reference.paintingNow();
    paintOnce(painting, place + QPointF(0.5, 0));
    return paintOnce(painting, place);
}

int keptGroundMatchesThePaintedOne(const std::filesystem::path&) {
    int argc = 1;
    char name[] = "ground";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    PaintedGround ground;
    lightUp(ground);

    for (const QPointF place : {QPointF(20, 30), QPointF(20.25, 30.5)}) {
        const std::string at = " at " + std::to_string(place.x()) + "," + std::to_string(place.y());
        PaintedGround card;
        lightUp(card);
        const auto painting = card.paintingNow();
        expect(static_cast<bool>(painting), "the card has a ground" + at);
        if (!painting) continue;
        const QImage direct = paintDirectly(place);
        const QImage keptNow = paintOnce(painting, place); // made and copied
        const QImage keptLater = paintOnce(painting, place);
        expect(largestDifference(direct, keptNow) <= 6, "the kept ground is the painted one" + at);
        expect(largestDifference(direct, keptLater) <= 6, "the kept ground is copied again" + at);
        // A ground seen at another fraction of a pixel is not the kept one.
        const QPointF moved = place + QPointF(0.5, 0);
        expect(largestDifference(paintDirectly(moved), paintOnce(painting, moved)) <= 2,
               "a ground moved by half a pixel is painted where it is" + at);
    }

    // A painter that scales paints directly, each time alike.
    const auto painting = ground.paintingNow();
    const QImage first = paintOnce(painting, QPointF(10, 10), 1.25);
    paintOnce(painting, QPointF(10, 10), 1.25);
    expect(largestDifference(first, paintOnce(painting, QPointF(10, 10), 1.25)) == 0,
           "a scaled ground is painted, not copied");
    // And the card's ground shows: darker than the backdrop inside the card.
    const QImage shown = paintOnce(painting, QPointF(0, 0));
    const QRgb inside = shown.pixel(140, 90);
    expect(qGray(inside) < 150, "the card's dark ground is drawn");
    // Its shadows end in the card's rounded shape grown by the item's room:
    // nothing is drawn in the item's corners or past its edges (where the
    // renderer would cut them square), while its edges' middles are shaded.
    const QImage placed = paintOnce(painting, QPointF(40, 40));
    const QColor backdrop(210, 214, 220);
    const double room = WorkspaceModuleSurfaceItem::shadowReach();
    const QPoint corners[] = {{40, 40}, {40 + 279, 40}, {40, 40 + 179}, {40 + 279, 40 + 179}};
    for (const QPoint corner : corners)
        expect(placed.pixelColor(corner) == backdrop, "nothing is drawn in the item's corner at " +
                                                          std::to_string(corner.x()) + "," + std::to_string(corner.y()));
    for (const QPoint past : {QPoint(180, 38), QPoint(38, 130), QPoint(180, 222), QPoint(322, 130)})
        expect(placed.pixelColor(past) == backdrop, "nothing is drawn past the item at " + std::to_string(past.x()) +
                                                        "," + std::to_string(past.y()));
    const QPoint edge(180, 40 + static_cast<int>(room) - 2);
    expect(placed.pixelColor(edge) != backdrop, "the shadow shows in the room above the card's edge");
    return tessory::testing::xvfbChildFailures();
}

// How many grounds a card paints over frames of the renderer: each step
// changes the card (or nothing) and paints it at each of its places.
struct GroundStep {
    const char* change; // "", "light", "size", "expanded"
    std::vector<QPointF> places;
};
struct GroundCase {
    const char* name;
    std::vector<GroundStep> steps;
    int painted;
};

int groundsArePaintedOncePerLook(const std::filesystem::path&) {
    int argc = 1;
    char name[] = "ground-count";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    const QPointF rest(20, 30);
    const std::vector<GroundCase> cases = {
        {"a card at rest", {{"", {rest, rest, rest, rest}}}, 1},
        {"a card that moves by whole pixels", {{"", {rest, rest + QPointF(3, 0), rest + QPointF(7, 2)}}}, 1},
        {"the light moving over a resting card", {{"", {rest, rest}}, {"light", {rest, rest}}, {"light", {rest}}}, 1},
        {"a card that grows", {{"", {rest, rest}}, {"size", {rest, rest}}}, 2},
        {"a card that expands", {{"", {rest}}, {"expanded", {rest, rest}}}, 2},
        // Kept at rest, then three frames at new fractions painted directly,
        // then kept again once it rests at the last one.
        {"a card that glides by fractions and rests",
         {{"", {rest, rest + QPointF(0.25, 0), rest + QPointF(0.5, 0), rest + QPointF(0.75, 0),
                rest + QPointF(0.75, 0), rest + QPointF(0.75, 0)}}},
         5},
    };
    for (const auto& each : cases) {
        PaintedGround ground;
        ground.setWidth(280);
        ground.setHeight(180);
        ground.setLightOpacity(0.7);
        const int before = WorkspaceModuleSurfaceItem::groundsPainted();
        double light = 10;
        for (const auto& step : each.steps) {
            const std::string change = step.change;
            if (change == "light") {
                light += 25;
                ground.setLightX(light);
            } else if (change == "size") {
                ground.setWidth(ground.width() + 40);
            } else if (change == "expanded") {
                ground.setExpanded(true);
            }
            // The renderer asks for the painting again after each update.
            const auto painting = ground.paintingNow();
            for (const QPointF place : step.places) paintOnce(painting, place);
        }
        expect(WorkspaceModuleSurfaceItem::groundsPainted() - before == each.painted,
               std::string(each.name) + ": painted " + std::to_string(WorkspaceModuleSurfaceItem::groundsPainted() - before) +
                   " grounds, not " + std::to_string(each.painted));
    }
    return tessory::testing::xvfbChildFailures();
}

TEST(WorkspaceModuleSurfaceItemTests, AGroundIsPaintedOnceForEachSizeAndLook) {
    ASSERT_TRUE(tessory::testing::onPath("Xvfb"));
    tessory::testing::TemporaryDirectory folder{"module-surface-ground-count"};
    EXPECT_TRUE(tessory::testing::underXvfb(groundsArePaintedOncePerLook, folder.path()));
}

TEST(WorkspaceModuleSurfaceItemTests, AKeptGroundIsTheGroundPaintedDirectly) {
    ASSERT_TRUE(tessory::testing::onPath("Xvfb"));
    tessory::testing::TemporaryDirectory folder{"module-surface-ground"};
    EXPECT_TRUE(tessory::testing::underXvfb(keptGroundMatchesThePaintedOne, folder.path()));
}

} // namespace
} // namespace tessory::app
