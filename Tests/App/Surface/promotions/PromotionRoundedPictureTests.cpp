/*
 * Paints single-colour pictures onto transparent canvases through the rounded-picture painter and
 * reads single pixels back. As the pictures are opaque, an alpha of 0 means clipped or uncovered,
 * and a partial one comes from the look's opacity. The first test also checks the computed
 * rectangle, in fit and crop; the second checks a shifted, half-transparent picture.
 */
#include "Surface/promotions/PromotionRoundedPicture.hpp"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tessory::app {
namespace {

QImage roundedPaintingOf(const QImage& picture, const PromotionRoundedLook& look) {
    QImage canvas(look.size.toSize(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without this fill the checks for clear corners
    // would read garbage.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    paintPromotionRoundedPicture(painter, picture, look);
    painter.end();
    return canvas;
}

QImage filledPicture(int width, int height) {
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(200, 80, 120));
    return picture;
}

// The picture is drawn whole (fit) or filling (crop) and clipped to a
// rounded rectangle: its corners stay clear, its edges' middles and its
// centre are the picture's.
TEST(PromotionRoundedPictureTests, ThePictureIsClippedToARoundedRectangle) {
    struct Case {
        const char* name;
        QSize picture;
        PromotionRoundedLook look;
        QRectF drawn;
    };
    // Fit takes the smaller scale: 800 x 100 in 400 x 200 halves to 400 x 50, centred at y = (200
    // - 50) / 2 = 75. Crop takes the larger: 100 x 100 in 120 x 60 grows by 1.2 to 120 x 120, at y
    // = (60 - 120) / 2 = -30.
    const Case cases[] = {
        {"posterFitsItsFrame", {400, 100}, {{800, 200}, 12, false, 0, 1}, {0, 0, 800, 200}},
        {"widerPosterFitsCentred", {800, 100}, {{400, 200}, 12, false, 0, 1}, {0, 75, 400, 50}},
        {"editorPictureCrops", {100, 100}, {{120, 60}, 8, true, 0, 1}, {0, -30, 120, 120}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(promotionPictureRect(QSizeF(c.picture), c.look), c.drawn);
        const QImage painted = roundedPaintingOf(filledPicture(c.picture.width(), c.picture.height()), c.look);
        if (const char* keep = std::getenv("TESSORY_SHELL_SCREENSHOTS"); keep && *keep)
            painted.save(QString::fromUtf8(keep) + QStringLiteral("/promotion-rounded-") + QString::fromLatin1(c.name) +
                         QStringLiteral(".png"));
        // A fitted picture is rounded at its own corners, a cropped one at the window's, since its
        // drawn rectangle reaches outside the canvas.
        const QRectF window = c.look.crop ? QRectF(QPointF(0, 0), c.look.size) : c.drawn;
        const int left = int(window.left()), top = int(window.top());
        // QRectF's right and bottom lie one past the last pixel: 75 + 50 - 1 gives row 124.
        const int right = int(window.right()) - 1, bottom = int(window.bottom()) - 1;
        for (const QPoint corner : {QPoint(left, top), QPoint(right, top), QPoint(left, bottom), QPoint(right, bottom)})
            EXPECT_EQ(qAlpha(painted.pixel(corner)), 0) << "a corner is clear at " << corner.x() << "," << corner.y();
        const QPoint centre(int(window.center().x()), int(window.center().y()));
        EXPECT_EQ(QColor(painted.pixel(centre)), QColor(200, 80, 120));
        EXPECT_EQ(qAlpha(painted.pixel(QPoint(centre.x(), top))), 255) << "the top edge's middle is the picture's";
        EXPECT_EQ(qAlpha(painted.pixel(QPoint(left, centre.y()))), 255) << "the left edge's middle is the picture's";
    }
}

// The editor's picture slides into its window: shifted right, the part past
// the window's right edge is not drawn, and the window's left part stays clear.
TEST(PromotionRoundedPictureTests, ASlidingPictureKeepsToItsRoundedWindow) {
    // Shifted by 40, the picture spans x 40 to 160, cut at 120.
    const PromotionRoundedLook look{{120, 60}, 8, true, 40, 0.5};
    const QImage painted = roundedPaintingOf(filledPicture(120, 60), look);
    EXPECT_EQ(qAlpha(painted.pixel(20, 30)), 0) << "left of the sliding picture";
    EXPECT_NEAR(qAlpha(painted.pixel(80, 30)), 128, 2) << "the picture at half opacity";
    // The shifted picture covers this pixel, so only the window's own rounding clears it.
    EXPECT_EQ(qAlpha(painted.pixel(119, 0)), 0) << "the window's rounded corner";
}

} // namespace
} // namespace tessory::app
