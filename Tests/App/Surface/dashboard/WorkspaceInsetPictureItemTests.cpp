// A recessed plate's picture as the software renderer draws it: painted once
// for each size and look however many plates show it, anew when the size,
// the shape, the shade's scale or the light shade changes, and kept for a
// look seen again. Every plate of one look is drawn alike; the picture is
// sunk (dark along its top and leading edges, light along the others) and
// nothing is drawn outside the plate's shape. The GUI runs in a child process
// with its own X server.

#include "App/Surface/support/XvfbChild.hpp"
#include "Surface/dashboard/WorkspaceInsetPictureItem.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessory::app {
namespace {

using tessory::testing::expect;

// The item's painting, as the render node receives it.
class PaintedPlate final : public WorkspaceInsetPictureItem {
public:
    Painting paintingNow() const { return painting(); }
};

// A plate's painting over a mid-grey backdrop at (10, 10).
QImage paintOnce(const PaintedPlate::Painting& painting) {
    QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(128, 128, 128));
    QPainter painter(&image);
    painter.translate(10, 10);
    if (painting) painting(painter);
    painter.end();
    return image;
}

// An octagon inside a 64-point box: a monitor-like outline with cut corners.
QVariantList octagon() {
    QVariantList steps;
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{
             {12, 0}, {52, 0}, {64, 12}, {64, 52}, {52, 64}, {12, 64}, {0, 52}, {0, 12}})
        steps.append(QVariantMap{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}});
    return steps;
}

void lookOf(PaintedPlate& plate) {
    plate.setWidth(64);
    plate.setHeight(64);
    plate.setShadowScale(0.62);
    plate.setShape(octagon());
}

struct PictureCase {
    const char* name;
    // Each plate made by changing a plate of the usual look.
    std::vector<const char*> plates; // "", "size", "shape", "scale", "light"
    int painted;
};

int picturesArePaintedOncePerLook(const std::filesystem::path&) {
    int argc = 1;
    char name[] = "inset";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    const std::vector<PictureCase> cases = {
        {"a page of six empty slots", {"", "", "", "", "", ""}, 1},
        {"the same page drawn again", {"", ""}, 0},
        {"a plate of another size", {"size", "size", ""}, 1},
        {"a rounded plate beside a shaped one", {"shape", ""}, 1},
        {"another shade scale", {"scale"}, 1},
        {"a focused plate's lighter shade", {"light", "light"}, 1},
    };
    for (const auto& each : cases) {
        const int before = WorkspaceInsetPictureItem::picturesPainted();
        std::vector<QImage> drawn;
        for (const std::string change : each.plates) {
            PaintedPlate plate;
            lookOf(plate);
            if (change == "size") plate.setWidth(80);
            else if (change == "shape") plate.setShape(QVariantList{});
            else if (change == "scale") plate.setShadowScale(1);
            else if (change == "light") plate.setLightShadeOpacity(0.15);
            // The renderer asks for the painting at each frame.
            const auto painting = plate.paintingNow();
            expect(static_cast<bool>(painting), std::string(each.name) + ": the plate is drawn");
            drawn.push_back(paintOnce(painting));
            paintOnce(painting);
        }
        expect(WorkspaceInsetPictureItem::picturesPainted() - before == each.painted,
               std::string(each.name) + ": painted " +
                   std::to_string(WorkspaceInsetPictureItem::picturesPainted() - before) + " pictures, not " +
                   std::to_string(each.painted));
        for (std::size_t index = 1; index < drawn.size(); ++index)
            if (std::string(each.plates[index]) == each.plates[0])
                expect(drawn[index] == drawn[0], std::string(each.name) + ": plates of one look are drawn alike");
    }

    // The picture is sunk into what lies under it, inside its shape only.
    PaintedPlate plate;
    lookOf(plate);
    const QImage shown = paintOnce(plate.paintingNow());
    const QColor backdrop(128, 128, 128);
    const int topLeading = qGray(shown.pixel(10 + 30, 10 + 1));
    const int bottomTrailing = qGray(shown.pixel(10 + 44, 10 + 63));
    expect(topLeading < 120, "the dark shade lies along the top edge (" + std::to_string(topLeading) + ")");
    expect(bottomTrailing > 128, "the light shade lies along the bottom edge (" + std::to_string(bottomTrailing) + ")");
    for (const QPoint corner : {QPoint(11, 11), QPoint(10 + 62, 11), QPoint(11, 10 + 62), QPoint(10 + 62, 10 + 62)})
        expect(shown.pixelColor(corner) == backdrop, "nothing is drawn in the cut corner at " +
                                                         std::to_string(corner.x()) + "," + std::to_string(corner.y()));
    for (const QPoint past : {QPoint(40, 8), QPoint(8, 40), QPoint(40, 76), QPoint(76, 40)})
        expect(shown.pixelColor(past) == backdrop,
               "nothing is drawn past the plate at " + std::to_string(past.x()) + "," + std::to_string(past.y()));

    // A plate with no room draws nothing.
    PaintedPlate empty;
    lookOf(empty);
    empty.setWidth(0);
    expect(!empty.paintingNow(), "a plate of no width draws nothing");
    return tessory::testing::xvfbChildFailures();
}

TEST(WorkspaceInsetPictureItemTests, APlatesPictureIsPaintedOnceForEachSizeAndLookAndSunkInsideItsShape) {
    ASSERT_TRUE(tessory::testing::onPath("Xvfb"));
    tessory::testing::TemporaryDirectory folder{"inset-picture"};
    EXPECT_TRUE(tessory::testing::underXvfb(picturesArePaintedOncePerLook, folder.path()));
}

} // namespace
} // namespace tessory::app
