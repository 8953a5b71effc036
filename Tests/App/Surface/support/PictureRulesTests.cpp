// The layout check's rules about a picture as a whole, each on its table.

#include "App/Surface/support/PictureRules.hpp"

#include <gtest/gtest.h>

#include <QPainter>

namespace tessory::app::testing {
namespace {

TEST(PictureRulesTests, ContrastIsTheRatioOfLuminances) {
    const struct {
        const char* name;
        QColor a, b;
        double ratio;
    } cases[] = {
        {"black on white", Qt::black, Qt::white, 21},
        {"the same colour", QColor("#336699"), QColor("#336699"), 1},
        {"either way round", Qt::white, Qt::black, 21},
        {"mid grey on white", QColor("#777777"), Qt::white, 4.48},
        {"grey on grey", QColor("#8a8a8a"), QColor("#5a5a5a"), 2.00},
        {"red on dark red", QColor("#ff3b30"), QColor("#5c1a18"), 3.66},
        {"white on the panel's black", Qt::white, QColor("#111111"), 18.88},
    };
    for (const auto& row : cases) {
        // Names the row in a failure's message. The checks are EXPECT, so the rows after a failing
        // one still run.
        SCOPED_TRACE(row.name);
        // The slack covers expected ratios that are written to two decimals.
        EXPECT_NEAR(contrastRatio(row.a, row.b), row.ratio, 0.02);
    }
}

// Alpha and opacity have to act as one product: 0.5 by either route gives 128, and both together
// give 0.25 of 255, about 64. The last row has alpha 0, so none of its red may reach the blue.
TEST(PictureRulesTests, ATranslucentColourIsBlendedOnItsGround) {
    const struct {
        const char* name;
        QColor over, under;
        double opacity;
        QColor blended;
    } cases[] = {
        {"opaque", Qt::white, Qt::black, 1, Qt::white},
        {"half white on black", QColor::fromRgbF(1, 1, 1, 0.5), Qt::black, 1, QColor(128, 128, 128)},
        {"white at half opacity", Qt::white, Qt::black, 0.5, QColor(128, 128, 128)},
        {"both halves", QColor::fromRgbF(1, 1, 1, 0.5), Qt::black, 0.5, QColor(64, 64, 64)},
        {"transparent", QColor(255, 0, 0, 0), Qt::blue, 1, Qt::blue},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const QColor blended = blend(row.over, row.under, row.opacity);
        // One step of slack, because half of 255 is 127.5 and has no exact 8-bit value.
        EXPECT_NEAR(blended.red(), row.blended.red(), 1);
        EXPECT_NEAR(blended.green(), row.blended.green(), 1);
        EXPECT_NEAR(blended.blue(), row.blended.blue(), 1);
    }
}

// Of 4000 pixels the strokes and their bar turn 260 white. The 1000 of #232323 round to the same
// key as #202020, so that group holds 3740, and its first pixel in reading order, at the top left,
// gives the colour expected.
TEST(PictureRulesTests, TheGroundIsTheColourMostOfABoxShows) {
    QImage picture(100, 40, QImage::Format_ARGB32);
    picture.fill(QColor("#202020"));
    QPainter painter(&picture);
    // Strokes of white as a line of text leaves them (no font: the rule needs
    // no application).
    for (int x = 30; x < 70; x += 8) painter.fillRect(QRect(x, 12, 3, 14), Qt::white);
    painter.fillRect(QRect(30, 18, 40, 2), Qt::white);
    // A gradient's steps within one tone count as one ground.
    painter.fillRect(QRect(0, 30, 100, 10), QColor("#232323"));
    // Ends the painting before the picture is read below.
    painter.end();
    EXPECT_EQ(groundColour(picture, picture.rect()), QColor("#202020"));
    EXPECT_EQ(groundColour(picture, QRect(200, 200, 10, 10)), QColor()) << "a box outside the picture has no ground";
}

// The limit is tested from both sides: a free corner of 48 by 48 stays within kHoleSide and is no
// hole, while 49 by 49 is one. The other rows check how a found square grows.
TEST(PictureRulesTests, AHoleIsARegionNoItemCoversThatHoldsMoreThanTheSquare) {
    const QRect area(0, 0, 400, 300);
    // In the row with the missing card, the free square of side 150 is first met at columns 150 to
    // 299 and widens to column 399, giving 250 by 150. Between the two cards the square of side 60
    // grows downwards instead, to 60 by 200.
    const struct {
        const char* name;
        std::vector<QRectF> covered;
        std::vector<QRect> holes;
    } cases[] = {
        {"covered whole", {QRectF(0, 0, 400, 300)}, {}},
        {"covered in pieces", {QRectF(0, 0, 200, 300), QRectF(200, 0, 200, 300)}, {}},
        {"gaps and margins narrower than the square", {QRectF(20, 20, 170, 260), QRectF(210, 20, 170, 260)}, {}},
        {"a card missing from the bottom row",
         {QRectF(0, 0, 400, 150), QRectF(0, 150, 150, 150)},
         {QRect(150, 150, 250, 150)}},
        {"a square of exactly the side is not a hole", {QRectF(0, 0, 400, 252), QRectF(0, 252, 352, 48)}, {}},
        {"one pixel more is", {QRectF(0, 0, 400, 251), QRectF(0, 251, 351, 49)}, {QRect(351, 251, 49, 49)}},
        {"a blank body under a title", {QRectF(0, 0, 400, 40)}, {QRect(0, 40, 400, 260)}},
        {"a gap between two cards wider than the square",
         {QRectF(0, 0, 400, 100), QRectF(0, 100, 100, 200), QRectF(160, 100, 240, 200)},
         {QRect(100, 100, 60, 200)}},
        {"nothing drawn at all", {}, {QRect(0, 0, 400, 300)}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Runs with the default side of 48 and the default limit of four regions.
        const auto holes = uncoveredRegions(area, row.covered);
        EXPECT_EQ(holes, row.holes);
    }
    // The area starts at (100, 50), so an answer left in grid cells would read (0, 100) instead of
    // (100, 150).
    const auto offset = uncoveredRegions(QRect(100, 50, 200, 200), {QRectF(100, 50, 200, 100)});
    // ASSERT stops the test here when the count is wrong, before an element that may not exist is
    // read.
    ASSERT_EQ(offset.size(), 1u);
    EXPECT_EQ(offset[0], QRect(100, 150, 200, 100)) << "in the area's own coordinates";
    // Free columns are left on both sides of the middle box, each 100 wide and 200 high. Their
    // squares are equal, so the left one comes first because its bottom-right cell is met earlier
    // in the row.
    const auto two = uncoveredRegions(area, {QRectF(0, 0, 400, 100), QRectF(100, 100, 200, 200)});
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], QRect(0, 100, 100, 200));
    EXPECT_EQ(two[1], QRect(300, 100, 100, 200));
}

// The rows cover both ways a run can go: into the open band, which keeps its largest line count,
// or into a new one. The paragraph beside a label gives 3, not 4, and the rows out of order give 3
// because the runs are sorted by their top first.
TEST(PictureRulesTests, ABodyCountsTheLinesOfTextItHolds) {
    const struct {
        const char* name;
        std::vector<TextRun> texts;
        int lines;
    } cases[] = {
        {"nothing", {}, 0},
        {"one line", {{QRectF(0, 0, 200, 16), 1}}, 1},
        {"a label and its value side by side", {{QRectF(0, 0, 80, 16), 1}, {QRectF(200, 1, 60, 14), 1}}, 1},
        {"two rows", {{QRectF(0, 0, 80, 16), 1}, {QRectF(0, 24, 80, 16), 1}}, 2},
        {"a wrapped paragraph", {{QRectF(0, 0, 200, 48), 3}}, 3},
        {"a paragraph beside a short label", {{QRectF(0, 0, 200, 48), 3}, {QRectF(220, 0, 40, 16), 1}}, 3},
        {"an empty text draws no line", {{QRectF(0, 0, 0, 16), 1}}, 0},
        {"rows given out of order",
         {{QRectF(0, 48, 80, 16), 1}, {QRectF(0, 0, 80, 16), 1}, {QRectF(0, 24, 80, 16), 1}},
         3},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(bodyLineCount(row.texts), row.lines);
    }
}

// The name says which picture it is and the page what the panel really showed. In the refused case
// "queue" was taken while "overview" still stood, so the equal digests are of one page and nothing
// is reported.
TEST(PictureRulesTests, EqualPicturesOfTwoPagesAreNamed) {
    const QByteArray market = "m", plugins = "p";
    const struct {
        const char* name;
        std::vector<PagePicture> pictures;
        std::vector<std::pair<std::string, std::string>> equal;
    } cases[] = {
        {"all different", {{"a", "a", market}, {"b", "b", plugins}}, {}},
        {"a page drawn as another",
         {{"market", "market", market}, {"detail", "detail", market}},
         {{"detail", "market"}}},
        {"a page refused leaves the one before: the same page",
         {{"overview", "overview", market}, {"queue", "overview", market}},
         {}},
        {"named once, against the first",
         {{"a", "a", market}, {"b", "b", market}, {"c", "c", market}},
         {{"b", "a"}, {"c", "a"}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(equalPictures(row.pictures), row.equal);
    }
    // From here on the digest itself is checked, on real pixels.
    QImage first(20, 10, QImage::Format_ARGB32), second(20, 10, QImage::Format_ARGB32);
    first.fill(Qt::black);
    second.fill(Qt::black);
    EXPECT_EQ(pictureDigest(first), pictureDigest(second));
    // The last pixel of the last line, changed by one step of red: a digest that left out the end
    // of a line or the last line would miss it.
    second.setPixel(19, 9, qRgb(1, 0, 0));
    EXPECT_NE(pictureDigest(first), pictureDigest(second)) << "one pixel apart";
    EXPECT_NE(pictureDigest(QImage(10, 20, QImage::Format_ARGB32)),
              pictureDigest(QImage(20, 10, QImage::Format_ARGB32)));
}

// With the default slack of 1, an item ending at 101 is still inside a frame that ends at 100, and
// one ending at 110 is not. An item wholly below counts as hidden just as a cut one does.
TEST(PictureRulesTests, AnItemIsHiddenBelowAFrameThatCannotScrollIt) {
    const QRectF frame(0, 0, 200, 100);
    // The item beside the frame starts at 210, right of the frame's side at 200, and the one above
    // starts at -30, over its top. Both are ruled out before their bottoms are compared.
    const struct {
        const char* name;
        QRectF item;
        bool scrolls;
        bool hidden;
    } cases[] = {
        {"inside", QRectF(10, 10, 100, 20), false, false},
        {"at its bottom edge, within the slack", QRectF(10, 80, 100, 21), false, false},
        {"cut in half", QRectF(10, 90, 100, 20), false, true},
        {"wholly below", QRectF(10, 120, 100, 20), false, true},
        {"the frame scrolls it into view", QRectF(10, 90, 100, 20), true, false},
        {"beside the frame, not below it", QRectF(210, 90, 100, 20), false, false},
        {"above the frame's top: not its bottom", QRectF(10, -30, 100, 20), false, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(hiddenBelowFrame(row.item, frame, row.scrolls), row.hidden);
    }
}

// A row has to pass an edge by more than 1 on both sides. The row from 60 to 120 does so at 100
// and the one from -30 to 30 does so at 0, while a row that starts exactly at 100 is wholly out of
// view.
TEST(PictureRulesTests, AListCutMidRowShowsACue) {
    const QRectF viewport(0, 0, 200, 100);
    const struct {
        const char* name;
        std::vector<QRectF> rows;
        bool cue;
        bool cut;
    } cases[] = {
        {"rows end at the edge",
         {QRectF(0, 0, 200, 50), QRectF(0, 50, 200, 50), QRectF(0, 100, 200, 50)},
         false,
         false},
        {"a row cut at the bottom", {QRectF(0, 0, 200, 60), QRectF(0, 60, 200, 60)}, false, true},
        {"a row cut at the top", {QRectF(0, -30, 200, 60), QRectF(0, 30, 200, 60)}, false, true},
        {"cut, with its cue shown", {QRectF(0, 0, 200, 60), QRectF(0, 60, 200, 60)}, true, false},
        {"no rows", {}, false, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cutMidRowWithoutCue(viewport, row.rows, row.cue), row.cut);
    }
}

// The home's clipboard rows, 34 high and 4 apart, in 136 points: the fourth
// was cut at the foot although the list showed its cue.
TEST(PictureRulesTests, AListAtRestStandsOnWholeRows) {
    const QRectF viewport(0, 0, 200, 136);
    // The pitch runs from one row's top to the next, so 38 is a height of 34 and a gap of 4. Four
    // rows end at 3 * 38 + 34 = 148, past the foot at 136; three end at 110.
    const auto rowsOf = [](int count, double height, double pitch) {
        std::vector<QRectF> rows;
        for (int at = 0; at < count; ++at) rows.emplace_back(0, at * pitch, 200, height);
        return rows;
    };
    // The single row reaches 150 and the second block 154, both past the foot. Neither is
    // reported: one row is too few to make a list, and heights of 60 and 90 do not make rows of
    // one height.
    const struct {
        const char* name;
        std::vector<QRectF> rows;
        bool atRest;
        bool cut;
    } cases[] = {
        {"the fourth row cut at the foot", rowsOf(4, 34, 38), true, true},
        {"three whole rows, the view ending in the gap", rowsOf(3, 34, 38), true, false},
        {"scrolled, not at rest", rowsOf(4, 34, 38), false, false},
        {"rows of their own heights: blocks, not a list",
         {QRectF(0, 0, 200, 60), QRectF(0, 64, 200, 90)},
         true,
         false},
        {"one row", {QRectF(0, 0, 200, 150)}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No cue is passed, since this rule holds whether or not one is shown.
        EXPECT_EQ(rowCutAtRestFoot(viewport, c.rows, c.atRest), c.cut);
    }
}

// A card's body 110 high scrolled to its end over a track list (106 high),
// the line of what plays 12 below it and the controls; its fade 14 high.
TEST(PictureRulesTests, AViewAtItsEndStandsAboveABlockOrOverMostOfIt) {
    // The view's top is at 100. The list from 23 to 129 shows 29, more than the fade of 14 with
    // its slack and less than half of 106, so it is a strip. Ending at 102 it shows 2, which the
    // fade covers; ending at 166 it shows 66, more than half.
    const QRectF viewport(0, 100, 200, 110);
    const struct {
        const char* name;
        std::vector<QRectF> blocks;
        bool atEnd;
        bool strip;
    } cases[] = {
        {"29 of the list above the line of what plays",
         {QRectF(0, 23, 200, 106), QRectF(0, 141, 200, 14), QRectF(0, 167, 200, 30)},
         true,
         true},
        {"2 of the list, under the fade",
         {QRectF(0, -4, 200, 106), QRectF(0, 114, 200, 14), QRectF(0, 140, 200, 30)},
         true,
         false},
        {"the top in the gap above the line", {QRectF(0, -10, 200, 106), QRectF(0, 108, 200, 14)}, true, false},
        {"more than half the list shown", {QRectF(0, 60, 200, 106), QRectF(0, 178, 200, 14)}, true, false},
        {"the same strip while the view is not at its end",
         {QRectF(0, 23, 200, 106), QRectF(0, 141, 200, 14)},
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stripAtScrollEnd(viewport, c.blocks, c.atEnd, 14), c.strip);
    }
}

// The view runs from 100 to 230. A button from 215 to 243 crosses the foot and one from 88 to 116
// the top, while one ending at 231 stays within the slack.
TEST(PictureRulesTests, AButtonHalfOutOfItsScrollViewIsCut) {
    const QRectF viewport(0, 100, 200, 130);
    // The button beside the view crosses the foot's height too, but it starts at 210, right of the
    // view's side at 200, and so does not belong to it.
    const struct {
        const char* name;
        QRectF control;
        bool cut;
    } cases[] = {
        {"whole inside the view", QRectF(60, 180, 80, 28), false},
        {"ending on the view's foot", QRectF(60, 202, 80, 28), false},
        {"across the foot", QRectF(60, 215, 80, 28), true},
        {"across the top", QRectF(60, 88, 80, 28), true},
        {"wholly below the foot", QRectF(60, 232, 80, 28), false},
        {"wholly above the top", QRectF(60, 60, 80, 28), false},
        {"a pixel over the foot, within the slack", QRectF(60, 203, 80, 28), false},
        {"beside the view", QRectF(210, 215, 80, 28), false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(controlCutByEdge(viewport, row.control), row.cut);
    }
}

TEST(PictureRulesTests, APageOrItsRailCutByThePanelsFootIsSeen) {
    // The friends page once drawn in a panel 399 high while the page and the
    // rail were laid out for 459: the blocked list and quit past its foot.
    const QRectF body(390, 0, 476, 399);
    // The same body at the height the page and the rail were laid out for, used by the rows that
    // test one cue or control at a time.
    const QRectF whole(390, 0, 476, 459);
    // The view ends at 71 + 378 = 449, the rail at 440 and quit at 436. All three lie past a body
    // of 399, which makes the three cuts of the first row, and within one of 459.
    const QRectF view(424, 71, 360, 378);
    const QRectF rail(820, 18, 36, 422);
    const QRectF quit(820, 404, 36, 32);
    // The last row's body ends at 448, one short of the view, and the slack of 1 takes that up. A
    // page with neither view nor rail has nothing to cut, even in the low panel.
    const struct {
        const char* name;
        PageAtPanelFoot drawn;
        std::size_t cuts;
    } cases[] = {
        {"the picture: the panel lower than its page and rail", {body, view, false, false, rail, false, false, quit}, 3},
        {"the panel at their height", {whole, view, false, false, rail, false, false, quit}, 0},
        {"a page that scrolls, with its cue", {whole, view, true, true, rail, false, false, quit}, 0},
        {"a page that scrolls, no cue", {whole, view, true, false, rail, false, false, quit}, 1},
        {"a rail that scrolls, with its cue", {whole, view, false, false, rail, true, true, {}}, 0},
        {"a rail that scrolls, no cue", {whole, view, false, false, rail, true, false, {}}, 1},
        {"a rail that does not scroll, quit not drawn", {whole, view, false, false, rail, false, false, {}}, 1},
        {"a page without a rail or a view", {body, {}, false, false, {}, false, false, {}}, 0},
        {"a view a pixel past the body, within the slack", {QRectF(390, 0, 476, 448), view, false, false, {}, false, false, {}}, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Holds the number of cuts, not their wording, so a message can be reworded without
        // touching this table.
        EXPECT_EQ(cutAtPanelFoot(row.drawn).size(), row.cuts);
    }
}

// Here the foot at 230 is the one edge that counts: a line from 222 to 238 is cut there, while one
// from 92 to 108 across the top is not. That is where this rule differs from the one for buttons,
// which looks at both edges.
TEST(PictureRulesTests, ALineCutByItsScrollViewsFootAtRestIsHalfRead) {
    const QRectF viewport(0, 100, 200, 130);
    // The line from 222 to 238 appears twice, at rest and scrolled, so the second row shows that
    // the rest state alone decides.
    const struct {
        const char* name;
        QRectF caption;
        bool atRest;
        bool cut;
    } cases[] = {
        {"whole above the foot", QRectF(20, 200, 160, 16), true, false},
        {"ending on the foot", QRectF(20, 214, 160, 16), true, false},
        {"across the foot", QRectF(20, 222, 160, 16), true, true},
        {"across the foot, the view scrolled", QRectF(20, 222, 160, 16), false, false},
        {"wholly below the foot", QRectF(20, 231, 160, 16), true, false},
        {"a pixel over the foot, within the slack", QRectF(20, 215, 160, 16), true, false},
        {"across the top: the view's start", QRectF(20, 92, 160, 16), true, false},
        {"beside the view", QRectF(205, 222, 60, 16), true, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(captionCutAtFoot(viewport, row.caption, row.atRest), row.cut);
    }
}

} // namespace
// Demibold is the case where the faces part: 600 is nearer to 700 than to 400 in the Latin face,
// while the Chinese one has just 400. At 700 the Chinese regular is emboldened, so both look bold
// again.
TEST(PictureRulesTests, AHeadingIsBoldInBothScriptsOrInNeither) {
    // The panel's faces: a Latin face with a book and a bold weight, a
    // Chinese one with its regular weight alone.
    const std::vector<int> latin{400, 700};
    const std::vector<int> chinese{400};
    // At 500 the Latin face keeps 400, which is 100 away against 200 for its bold. At 900 its 700
    // is the nearest it has, while the Chinese face reaches 700 by emboldening.
    const struct {
        const char* name;
        int weight;
        int latinDrawn, chineseDrawn;
        bool apart;
    } cases[] = {
        {"normal", 400, 400, 400, false},
        {"medium keeps the book face", 500, 400, 400, false},
        {"demibold takes the Latin bold, not the Chinese", 600, 700, 400, true},
        {"bold emboldens the Chinese regular", 700, 700, 700, false},
        {"black, heavier than either face", 900, 700, 700, false},
        {"light", 300, 400, 400, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The weight of each face is checked before the comparison, so a failure shows which face
        // was misjudged.
        EXPECT_EQ(drawnWeight(row.weight, latin), row.latinDrawn);
        EXPECT_EQ(drawnWeight(row.weight, chinese), row.chineseDrawn);
        EXPECT_EQ(weightsDrawnApart(row.weight, latin, chinese), row.apart);
    }
    // A Chinese face with a bold of its own draws demibold bold too.
    EXPECT_FALSE(weightsDrawnApart(600, latin, {400, 700}));
}

} // namespace tessory::app::testing
