// The card shadow's picture: as large as the card and its blur's reach, dark
// as its colour under the card, half as dark on the card's edge, gone at the
// picture's edge, the plate's shadow beyond the card's corner, and one image
// made for each look.

#include "Surface/promotions/ShadowPicture.hpp"

#include <gtest/gtest.h>

#include <QPainter>

#include <string>

namespace tessory::app {
namespace {

double alphaAt(const QImage& picture, int x, int y) { return qAlpha(picture.pixel(x, y)) / 255.0; }

struct ShadowCase {
    std::string name;
    ShadowLook look;
};

class ShadowPictureLooks : public ::testing::TestWithParam<ShadowCase> {};

TEST_P(ShadowPictureLooks, IsTheBlurredCardAtItsColour) {
    const ShadowLook& look = GetParam().look;
    const QImage picture = shadowPicture(look);
    const int reach = shadowReach(look);
    ASSERT_EQ(picture.width(), look.width + 2 * reach);
    ASSERT_EQ(picture.height(), look.height + 2 * reach);
    const double opacity = look.color.alphaF();
    const int middleY = reach + look.height / 2;
    // Under the card the plate's shadow lies over the card's.
    const double plate = opacity * look.plateOpacity;
    EXPECT_NEAR(alphaAt(picture, reach + look.width / 2, middleY), plate + opacity * (1 - plate), 0.02)
        << "under the card";
    // A straight edge blurred: half its darkness on the edge itself.
    if (look.plateOpacity == 0) {
        EXPECT_NEAR(alphaAt(picture, reach, middleY), opacity / 2, 0.06 * opacity + 0.01) << "on the card's edge";
    }
    EXPECT_LT(alphaAt(picture, 0, middleY), 0.01) << "at the picture's edge";
    EXPECT_LT(alphaAt(picture, picture.width() - 1, picture.height() - 1), 0.01) << "in the picture's corner";
    const QRgb under = picture.pixel(reach + look.width / 2, middleY);
    EXPECT_NEAR(qRed(under) / 255.0, look.color.redF() * qAlpha(under) / 255.0, 0.02) << "premultiplied colour";
    // The plate, moved right and down, casts beyond the card's corner.
    if (look.plateOpacity > 0) {
        const int half = static_cast<int>(look.plateOffset) / 2;
        const double beyond = alphaAt(picture, reach + look.width + half, reach + look.height + half);
        const double before = alphaAt(picture, reach - 1 - half, reach - 1 - half);
        EXPECT_GT(beyond, before + 0.01) << "the plate's shadow beyond the trailing corner";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Looks, ShadowPictureLooks,
    ::testing::Values(ShadowCase{"editor", {300, 180, 13, 14, QColor(0, 0, 0, 87), 5, 0.38}},
                      ShadowCase{"compactEditor", {200, 120, 8, 6, QColor(0, 0, 0, 87), 5, 0.38}},
                      ShadowCase{"publication", {150, 90, 8, 8, QColor(0, 0, 0, 82), 0, 0}},
                      ShadowCase{"glow", {261, 180, 28, 30, QColor(214, 94, 176, 64), 0, 0}}),
    [](const auto& info) { return info.param.name; });

TEST(ShadowPictureTests, OneLookIsBlurredOnceAndTheSameImageReturned) {
    const ShadowLook look{120, 80, 8, 8, QColor(0, 0, 0, 80), 0, 0};
    const QImage first = shadowPicture(look);
    EXPECT_EQ(shadowPicture(look).cacheKey(), first.cacheKey());
    ShadowLook wider = look;
    wider.width = 121;
    EXPECT_NE(shadowPicture(wider).cacheKey(), first.cacheKey());
    EXPECT_TRUE(shadowPicture(ShadowLook{0, 80, 8, 8, QColor(0, 0, 0, 80), 0, 0}).isNull()) << "no card, no shadow";
}

// The item's painting, as the renderer asks for it.
class ShadowPictureItemSeen : public ShadowPictureItem {
public:
    Painting paintingNow() const { return painting(); }
};

TEST(ShadowPictureTests, AnItemBlursOnlyTheLookItIsPaintedWith) {
    ShadowPictureItemSeen item;
    const int before = shadowPicturesMade();
    // Set one property at a time, as a view sets them while it is made.
    item.setShapeWidth(173);
    item.setShapeHeight(91);
    item.setCornerRadius(9);
    item.setBlur(12);
    item.setColor(QColor(0, 0, 0, 83));
    item.setPlateOffset(5);
    item.setPlateOpacity(0.38);
    EXPECT_EQ(shadowPicturesMade(), before) << "nothing is blurred before the item is painted";
    const ShadowLook look{173, 91, 9, 12, QColor(0, 0, 0, 83), 5, 0.38};
    const int reach = shadowReach(look);
    EXPECT_EQ(item.implicitWidth(), 173 + 2 * reach);
    EXPECT_EQ(item.implicitHeight(), 91 + 2 * reach);
    item.setSize(QSizeF(item.implicitWidth(), item.implicitHeight()));
    QImage painted(static_cast<int>(item.width()), static_cast<int>(item.height()), QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    QImage again = painted;
    {
        QPainter painter(&painted);
        const auto painting = item.paintingNow();
        ASSERT_TRUE(painting);
        painting(painter);
    }
    {
        QPainter painter(&again);
        item.paintingNow()(painter);
    }
    EXPECT_EQ(shadowPicturesMade(), before + 1) << "one look, one blur";
    EXPECT_EQ(painted, shadowPicture(look));
}

} // namespace
} // namespace tessory::app
