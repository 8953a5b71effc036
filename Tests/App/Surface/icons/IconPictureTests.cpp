// An icon's kept picture: one image for each look, another for a look that
// differs in any part, a store that holds at most its bound, and an item
// that strokes only the look it has when the window draws it. The window
// runs in a child process with its own X server.

#include "App/Surface/support/XvfbChild.hpp"
#include "Surface/icons/IconPicture.hpp"
#include "TestSupport/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>

#include <functional>
#include <string>
#include <vector>

namespace tessory::app {
namespace {

// The look every icon test starts from. The members are set by position: role, width, height,
// pixel ratio, colour, stroke width, two fill flags, secondary opacity. A test that copies it and
// changes one member differs from the base in that member alone.
IconLook gearLook() { return {"settings", 16, 16, 1, QColor(240, 240, 245), 2, false, false, 1}; }

// How many pixels of two pictures of one size differ.
int pixelsApart(const QImage& one, const QImage& other) {
    // Pictures of unequal size count as one more than the pixels of the first, a number no
    // comparison of equal sizes can reach: 257 for a 16 x 16 picture. Returning here also keeps
    // the loop from reading outside the smaller picture.
    if (one.size() != other.size()) return one.width() * one.height() + 1;
    int apart = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x) apart += one.pixel(x, y) != other.pixel(x, y);
    return apart;
}

struct LookChange {
    const char* name;
    std::function<void(IconLook&)> change;
};

class IconPictureLooks : public ::testing::TestWithParam<LookChange> {};

// The base is made before the counter is read, so the count covers only the changed look. Both
// calls for that look together may stroke at most once.
TEST_P(IconPictureLooks, EachPartOfTheLookGivesAnotherPicture) {
    const QImage base = iconPicture(gearLook());
    ASSERT_FALSE(base.isNull());
    IconLook other = gearLook();
    GetParam().change(other);
    const int before = iconPicturesMade();
    const QImage changed = iconPicture(other);
    ASSERT_FALSE(changed.isNull());
    // QImage copies that share their data share a cache key, so comparing keys tells whether the
    // store handed out the same image. It says nothing about the pixels, which are compared below.
    EXPECT_NE(changed.cacheKey(), base.cacheKey());
    // Changes of width, height or pixel ratio alter the image's size, so there is no
    // pixel-by-pixel comparison for them.
    if (changed.size() == base.size()) {
        EXPECT_GT(pixelsApart(changed, base), 0) << "the change shows";
    }
    EXPECT_EQ(iconPicture(other).cacheKey(), changed.cacheKey()) << "the changed look is kept too";
    // At most one rather than exactly one: the look with pixel ratio 2 is also made by
    // OneLookIsStrokedOnceAndTheSameImageReturned, and in a shared process it may already be kept.
    EXPECT_LE(iconPicturesMade() - before, 1);
}

// Each entry changes one member of the base look, and translucentColour changes the alpha alone.
// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Parts, IconPictureLooks,
    ::testing::Values(LookChange{"role", [](IconLook& l) { l.role = "star"; }},
                      LookChange{"width", [](IconLook& l) { l.width = 18; }},
                      LookChange{"height", [](IconLook& l) { l.height = 20; }},
                      LookChange{"pixelRatio", [](IconLook& l) { l.devicePixelRatio = 2; }},
                      LookChange{"colour", [](IconLook& l) { l.color = QColor(10, 132, 255); }},
                      LookChange{"translucentColour", [](IconLook& l) { l.color.setAlphaF(0.5); }},
                      LookChange{"strokeWidth", [](IconLook& l) { l.strokeWidth = 1.5; }},
                      LookChange{"filled", [](IconLook& l) { l.filled = true; }},
                      LookChange{"solid", [](IconLook& l) { l.solid = true; }},
                      LookChange{"secondaryOpacity", [](IconLook& l) { l.secondaryOpacity = 0.65; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IconPictureTests, OneLookIsStrokedOnceAndTheSameImageReturned) {
    const IconLook look = gearLook();
    const QImage first = iconPicture(look);
    // Read after the first call, so the check holds whether that call stroked the look or found it
    // kept by an earlier test.
    const int made = iconPicturesMade();
    EXPECT_EQ(iconPicture(look).cacheKey(), first.cacheKey());
    EXPECT_EQ(iconPicturesMade(), made) << "a kept look is not stroked again";
    EXPECT_EQ(first.size(), QSize(16, 16));
    EXPECT_EQ(first.format(), QImage::Format_ARGB32_Premultiplied);

    IconLook sharp = look;
    sharp.devicePixelRatio = 2;
    EXPECT_EQ(iconPicture(sharp).size(), QSize(32, 32)) << "as many pixels as the screen shows";
    EXPECT_DOUBLE_EQ(iconPicture(sharp).devicePixelRatio(), 2);

    // An unknown role, a zero width and a zero pixel ratio each give a null image instead of a
    // blank one.
    for (const IconLook& nothing : {IconLook{"no-such-icon", 16, 16, 1, Qt::white, 2, false, false, 1},
                                    IconLook{"settings", 0, 16, 1, Qt::white, 2, false, false, 1},
                                    IconLook{"settings", 16, 16, 0, Qt::white, 2, false, false, 1}})
        EXPECT_TRUE(iconPicture(nothing).isNull()) << nothing.role.toStdString() << " " << nothing.width;
}

TEST(IconPictureTests, TheGridIsScaledToFitAndCentredInItsFrame) {
    // The expected placement lists the scale first, then the x and y offsets.
    struct Frame {
        double width, height;
        IconPlacement placed;
    };
    // The grid is 24 units square: the scale is the shorter side over 24, and the space left on
    // the longer side is halved. For 20 x 14 that is 14/24 with x = (20 - 14) / 2 = 3. A frame
    // with a zero or negative side gets the default placement.
    for (const auto& frame : {Frame{24, 24, {1, 0, 0}}, Frame{12, 16, {0.5, 0, 2}}, Frame{16, 16, {16.0 / 24, 0, 0}},
                              Frame{20, 14, {14.0 / 24, 3, 0}}, Frame{0, 16, {}}, Frame{16, -1, {}}})
        EXPECT_EQ(iconPlacement(frame.width, frame.height), frame.placed) << frame.width << " x " << frame.height;

    // The narrow header's mark (12 x 16) is the 12 x 12 mark, centred, not a
    // mark stretched to 16 high.
    const QImage tall = iconPicture({"chatgpt", 12, 16, 1, Qt::white, 2, false, false, 1});
    const QImage square = iconPicture({"chatgpt", 12, 12, 1, Qt::white, 2, false, false, 1});
    ASSERT_EQ(tall.size(), QSize(12, 16));
    ASSERT_EQ(square.size(), QSize(12, 12));
    int apart = 0;
    int outside = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 12; ++x) {
            // The 12 x 12 mark starts at row (16 - 12) / 2 = 2, so rows 0, 1, 14 and 15 must be
            // transparent and row y of the tall picture equals row y - 2 of the square one.
            if (y < 2 || y >= 14) outside += qAlpha(tall.pixel(x, y)) != 0;
            else apart += tall.pixel(x, y) != square.pixel(x, y - 2);
        }
    EXPECT_EQ(outside, 0) << "nothing above or below the centred square";
    EXPECT_EQ(apart, 0);
}

TEST(IconPictureTests, TheStoreHoldsAtMostItsBound) {
    IconLook look = gearLook();
    look.color = QColor(1, 2, 3);
    const qint64 kept = iconPicture(look).cacheKey();
    EXPECT_EQ(iconPicture(look).cacheKey(), kept);
    // As many other looks as the store holds: the first is no longer kept.
    for (int i = 0; i < kIconPicturesKept; ++i) {
        IconLook other = gearLook();
        // Steps of a thousandth give each pass its own look. The divisor is a double because
        // whole-number division would give the first thousand passes the same width.
        other.strokeWidth = 1 + i / 1000.0;
        iconPicture(other);
    }
    // Read after the loop, so it does not matter how many of those looks had to be stroked; only
    // the request for the first look is counted.
    const int made = iconPicturesMade();
    EXPECT_NE(iconPicture(look).cacheKey(), kept);
    EXPECT_EQ(iconPicturesMade(), made + 1) << "a look let go is stroked again";
}

// The item in a window: its look set one property at a time as a view sets
// it is stroked only when the window draws it, once; a look it drew before
// is not stroked again.
int anIconIsStrokedWhenDrawn(const std::filesystem::path&) {
    using tessory::testing::expect;
    // QGuiApplication keeps references to argc and argv, so both must outlive it. They are
    // therefore declared before it, and the name is a writable array.
    int argc = 1;
    char name[] = "icon-picture";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    QQuickWindow window;
    window.setColor(Qt::black);
    window.resize(64, 64);
    // Declared after the window, so it is destroyed before the window whose content item it was
    // given.
    IconPictureItem icon(window.contentItem());
    const int before = iconPicturesMade();
    icon.setPosition(QPointF(8, 8));
    icon.setSize(QSizeF(24, 24));
    icon.setPictureRole("settings");
    icon.setPictureColor(QColor(255, 69, 58));
    icon.setPictureStrokeWidth(1.7);
    icon.setPictureFilled(true);
    icon.setPictureSecondaryOpacity(0.55);
    QCoreApplication::processEvents();
    expect(iconPicturesMade() == before, "nothing is stroked before the window draws");
    expect(icon.picturesShown() == 0, "nothing is shown before the window draws");

    window.show();
    QImage drawn;
    tessory::testing::waitUntil([&] { return icon.picturesShown() > 0; }, "the icon's first drawing");
    tessory::testing::waitUntil(
        [&] {
            drawn = window.grabWindow();
            return !drawn.isNull();
        },
        "the window's picture");
    expect(iconPicturesMade() == before + 1,
           "one look, one picture: " + std::to_string(iconPicturesMade() - before) + " made");
    // Asking with the window's own pixel ratio rebuilds the look that was drawn. The count checked
    // further down would rise to two if it differed in any part.
    const QImage expected = iconPicture(icon.look(window.effectiveDevicePixelRatio()));
    int red = 0;
    // The item covers 8 to 31 on both axes. Its colour at 0.55 over black is about 140 red and 38
    // green, so the fainter parts can pass the thresholds too, while the black background cannot.
    for (int y = 8; y < 32; ++y)
        for (int x = 8; x < 32; ++x) red += qRed(drawn.pixel(x, y)) > 120 && qGreen(drawn.pixel(x, y)) < 80;
    expect(red > 20, "the icon is drawn in its colour where it stands: " + std::to_string(red) + " pixels");
    expect(qGray(drawn.pixel(2, 2)) == 0 && qGray(drawn.pixel(40, 40)) == 0, "and nowhere else");
    expect(!expected.isNull() && iconPicturesMade() == before + 1, "the drawn look is the kept one");

    // Three changes before the next frame: the last look only.
    icon.setPictureColor(QColor(48, 209, 88));
    icon.setPictureStrokeWidth(2.3);
    icon.setPictureFilled(false);
    tessory::testing::waitUntil([&] { return icon.picturesShown() > 1; }, "the icon's second drawing");
    // One picture for the first look and one for the last: the two looks passed through between
    // the setters add nothing.
    expect(iconPicturesMade() == before + 2, "the changes on the way are not stroked");
    // Back to a look drawn before: the kept picture.
    icon.setPictureColor(QColor(255, 69, 58));
    icon.setPictureStrokeWidth(1.7);
    icon.setPictureFilled(true);
    tessory::testing::waitUntil([&] { return icon.picturesShown() > 2; }, "the icon's third drawing");
    expect(iconPicturesMade() == before + 2, "a look drawn before is not stroked again");
    // Drawn again without a change: nothing new.
    const int shown = icon.picturesShown();
    window.update();
    tessory::testing::waitUntil([&] { return !window.grabWindow().isNull(); }, "another frame");
    expect(icon.picturesShown() == shown && iconPicturesMade() == before + 2, "an unchanged icon keeps its texture");
    // The child reports through expect and this result instead of gtest's own macros.
    return tessory::testing::xvfbChildFailures();
}

TEST(IconPictureTests, AnItemStrokesOnlyTheLookItIsDrawnWith) {
    ASSERT_TRUE(tessory::testing::onPath("Xvfb"));
    tessory::testing::TemporaryDirectory folder{"icon-picture-item"};
    EXPECT_TRUE(tessory::testing::underXvfb(anIconIsStrokedWhenDrawn, folder.path()));
}

} // namespace
} // namespace tessory::app
