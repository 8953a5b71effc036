// A launcher dock icon's round parts as they are painted: the application's
// image fills the 44-point disc (fitted, enlarged by 1.2) and is cut to the
// circle, so the disc's square corners stay clear; a suggestion's disc is
// half transparent; the gloss ring is bright at the top-leading side and
// fades to nothing at the bottom-trailing one, and turns from the leading
// edge as it lights; a file that cannot be read is no picture, and a file
// that changed is read again. The running dot glows past its 5 points. The
// GUI runs in a child process with its own X server.

#include "App/Surface/support/XvfbChild.hpp"
#include "Surface/dashboard/WorkspaceDockArtworkItem.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace tessory::app {
namespace {

using tessory::testing::expect;

class PaintedArtwork final : public WorkspaceDockArtworkItem {
public:
    Painting paintingNow() const { return painting(); }
};

class PaintedDot final : public WorkspaceDockRunningDotItem {
public:
    Painting paintingNow() const { return painting(); }
};

const QColor kBackdrop(20, 20, 24);

template <typename Item>
QImage paintOnce(const Item& item, int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(kBackdrop);
    const auto painting = item.paintingNow();
    if (!painting) return image;
    QPainter painter(&image);
    painting(painter);
    painter.end();
    return image;
}

QString saveIcon(const std::filesystem::path& file, QColor color, QSize size = {48, 48}) {
    QImage icon(size, QImage::Format_ARGB32);
    icon.fill(color);
    expect(icon.save(QString::fromStdString(file.string())), "the icon is written");
    return QUrl::fromLocalFile(QString::fromStdString(file.string())).toString();
}

bool reddish(QColor c) { return c.red() > 150 && c.green() < 110 && c.blue() < 110; }

int paintTheDockArtwork(const std::filesystem::path& folder) {
    int argc = 1;
    char name[] = "dock-artwork";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);

    PaintedArtwork artwork;
    artwork.setWidth(44);
    artwork.setHeight(44);
    artwork.setSource(saveIcon(folder / "editor.png", QColor(200, 60, 60)));
    expect(artwork.ready(), "a readable icon is a picture");

    // Filled: red reaches 2 points from the disc's edge on every side (an
    // image inscribed in the circle would leave grey there), and the
    // square's corners, outside the circle, stay the backdrop.
    {
        const QImage shown = paintOnce(artwork, 44);
        for (const QPoint near : {QPoint(3, 22), QPoint(40, 22), QPoint(22, 3), QPoint(22, 40)})
            expect(reddish(shown.pixelColor(near)), "the image reaches the disc's edge at " +
                                                        std::to_string(near.x()) + "," + std::to_string(near.y()));
        for (const QPoint corner : {QPoint(1, 1), QPoint(42, 1), QPoint(1, 42), QPoint(42, 42)})
            expect(shown.pixelColor(corner) == kBackdrop, "the circle cuts the image at " +
                                                              std::to_string(corner.x()) + "," +
                                                              std::to_string(corner.y()));
        expect(reddish(shown.pixelColor(22, 22)), "the image fills the middle");
    }

    // A suggestion's disc is half transparent over the backdrop.
    artwork.setImageOpacity(0.5);
    {
        const QColor middle = paintOnce(artwork, 44).pixelColor(22, 22);
        expect(std::abs(middle.red() - (200 + 20) / 2) <= 3, "a suggestion's image is drawn at half opacity");
    }
    artwork.setImageOpacity(1);

    // A file that changed is read again; one that cannot be read is none.
    artwork.setSource({});
    const auto blue = folder / "blue.png";
    artwork.setSource(saveIcon(blue, QColor(40, 60, 210), {64, 32}));
    expect(paintOnce(artwork, 44).pixelColor(22, 22).blue() > 150, "a wide icon is drawn");
    expect(paintOnce(artwork, 44).pixelColor(22, 4) == QColor(194, 194, 194),
           "a wide icon leaves the disc's grey above it");
    // The same file drawn anew by its application.
    const auto blueURL = artwork.source();
    artwork.setSource({});
    saveIcon(blue, QColor(40, 180, 60), {64, 32});
    std::filesystem::last_write_time(blue, std::filesystem::last_write_time(blue) + std::chrono::seconds(5));
    artwork.setSource(blueURL);
    expect(artwork.ready() && paintOnce(artwork, 44).pixelColor(22, 22).green() > 150, "a changed file is read again");
    std::filesystem::path broken = folder / "broken.png";
    {
        FILE* file = std::fopen(broken.c_str(), "w");
        std::fputs("not an image", file);
        std::fclose(file);
    }
    artwork.setSource(QUrl::fromLocalFile(QString::fromStdString(broken.string())).toString());
    expect(!artwork.ready(), "a file that is not an image is no picture");
    artwork.setSource(QUrl::fromLocalFile(QString::fromStdString((folder / "missing.png").string())).toString());
    expect(!artwork.ready(), "a missing file is no picture");

    // The gloss ring on the bare grey disc: none at rest, bright at the
    // top-leading side when lit, fading to nearly nothing at the
    // bottom-trailing side; at rest its gradient starts on the leading edge.
    artwork.setSource({});
    const QPoint topLeading(6, 6), bottomTrailing(37, 37), leadingMiddle(0, 22);
    const QImage unlit = paintOnce(artwork, 44);
    artwork.setGlossOpacity(1);
    artwork.setGlossTurn(1);
    const QImage lit = paintOnce(artwork, 44);
    expect(lit.pixelColor(topLeading).red() > unlit.pixelColor(topLeading).red() + 15,
           "the lit ring is bright at the top-leading side: " + std::to_string(lit.pixelColor(topLeading).red()) +
               " over " + std::to_string(unlit.pixelColor(topLeading).red()));
    expect(std::abs(lit.pixelColor(bottomTrailing).red() - unlit.pixelColor(bottomTrailing).red()) <= 6,
           "and fades out towards the bottom-trailing side");
    artwork.setGlossTurn(0);
    const QImage resting = paintOnce(artwork, 44);
    expect(resting.pixelColor(leadingMiddle).red() > lit.pixelColor(leadingMiddle).red() + 4,
           "at rest the gradient starts on the leading edge");

    // The running dot: solid green in its 5 points, a green glow beyond.
    PaintedDot dot;
    dot.setWidth(9);
    dot.setHeight(9);
    const QImage shownDot = paintOnce(dot, 9);
    const QColor centre = shownDot.pixelColor(4, 4);
    expect(centre.green() > 150 && centre.red() < 100, "the dot is green");
    const QColor glow = shownDot.pixelColor(4, 7);
    expect(glow.green() > kBackdrop.green() + 10 && glow.green() < centre.green(), "the dot glows past its edge");
    expect(shownDot.pixelColor(0, 0) == kBackdrop, "the glow ends inside its square");
    return tessory::testing::xvfbChildFailures();
}

TEST(WorkspaceDockArtworkItemTests, TheImageFillsTheDiscTheRingGlossesAndTheDotGlows) {
    ASSERT_TRUE(tessory::testing::onPath("Xvfb"));
    tessory::testing::TemporaryDirectory folder{"dock-artwork"};
    EXPECT_TRUE(tessory::testing::underXvfb(paintTheDockArtwork, folder.path()));
}

} // namespace
} // namespace tessory::app
