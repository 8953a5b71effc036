// A compact tile's readout lines stand on its screen. Faults caught: a line
// given the whole width between the frame's inner edges, so its first and
// last letters touch the rim; a stack of line boxes whose reset line runs
// into the screen's cut lower corners; a line drawn under the readable
// floor; a real text of either language (the longest plan names, counts and
// times) wider than the room its row of the screen gives it; a Chinese tile
// whose time to the reset keeps the English unit letter.

#include "Surface/accounts/CompactResetLine.hpp"
#include "Surface/accounts/CompactTileFaces.hpp"
#include "Surface/accounts/CompactTileReadout.hpp"
#include "Surface/accounts/SpokenResetCountdown.hpp"
#include "Surface/shell/CodexPlanInk.hpp"
#include "TessoryAppBoundary/accounts/CodexPlanPresentation.hpp"

#include "App/Surface/shell/ShellViewHarness.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QLineF>
#include <QGuiApplication>
#include <QPolygonF>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tessory::app {
namespace {

TEST(CompactTileReadoutTests, ALinesRoomIsTheScreenItsRowsCrossLessTheClearance) {
    const CompactTileScreen tile{64};
    // The screen's inner edges stand 9 pixels in (8.5 and half the rim), a
    // line keeps 2 pixels from them: 42 of the tile's 64.
    EXPECT_DOUBLE_EQ(tile.widestRoom(), 42);
    EXPECT_DOUBLE_EQ(tile.room(24, 40), 42) << "rows along the straight sides";
    // Rows reaching the lower cut corners: the nearer the corner, the less.
    EXPECT_LT(tile.room(42, 51), 42);
    EXPECT_LT(tile.room(42, 52), tile.room(42, 51));
    EXPECT_DOUBLE_EQ(tile.room(40, 54), 0) << "past the screen's foot less its clearance";
    EXPECT_DOUBLE_EQ(tile.room(9.5, 20), 0) << "above the screen's top less its clearance";
    // The outline the views declare for the check: the corners on the
    // inner edges, the cut corners parallel to the frame's.
    const auto outline = tile.innerOutline();
    EXPECT_DOUBLE_EQ(outline[0].y, 9);
    EXPECT_DOUBLE_EQ(outline[2].x, 55);
    EXPECT_NEAR(outline[0].x - 9, outline[2].y - 9, 1e-9);
    // Halved with the tile, the unit's lengths halve, the clearance keeps
    // its 2 pixels.
    const CompactTileScreen half{32};
    EXPECT_DOUBLE_EQ(half.clearance(), 2);
    EXPECT_DOUBLE_EQ(half.widestRoom(), 32 - 2 * (4.5 + 2));
}

TEST(CompactTileReadoutTests, TheLinesStandByTheirInkClearOfTheCutCorners) {
    const CompactTileScreen tile{64};
    struct Case {
        const char* name;
        CompactTileInk plan;
        CompactTileInk quota;
        CompactTileInk reset;
    };
    const std::vector<Case> cases{
        // A 9-pixel plan, an 18-pixel figure with its percent sign, a
        // 9-pixel reset line.
        {"the quota's figure", {6.6, 0}, {13.2, 0.3}, {6.6, 0}},
        // "Loading" at 11 pixels hangs its g below the line.
        {"a word in place of the quota", {6.6, 0}, {8.1, 2.3}, {6.6, 0}},
        // Chinese at 10 pixels fills about nine tenths of its size.
        {"Chinese lines", {6.6, 0}, {9.4, 0.6}, {8.6, 0.6}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto lines = tile.readout(row.plan, row.quota, row.reset);
        // In order, apart, each line's ink on the screen with its full room.
        EXPECT_LT(lines.plan.baseline + row.plan.below, lines.quota.baseline - row.quota.above);
        EXPECT_LT(lines.quota.baseline + row.quota.below, lines.reset.baseline - row.reset.above);
        EXPECT_DOUBLE_EQ(lines.plan.room, tile.widestRoom());
        EXPECT_DOUBLE_EQ(lines.quota.room, tile.widestRoom());
        EXPECT_DOUBLE_EQ(lines.reset.room, tile.widestRoom());
        // Centred on the screen.
        const double top = lines.plan.baseline - row.plan.above;
        const double bottom = lines.reset.baseline + row.reset.below;
        EXPECT_NEAR(top + bottom, 64, 1e-9);
    }
    // A reset line that needs the screen's whole width where the centred
    // stack gives it a cut corner's rows: the stack moves up, the short plan
    // taking the narrower top, and every line has the room it needs.
    const CompactTileWidths needs{.plan = 17, .quota = 30, .reset = 42};
    const auto centred = tile.readout({6.6, 0}, {13.2, 0.3}, {9.4, 0.6});
    ASSERT_LT(centred.reset.room, 42) << "the case needs a reset line in a cut corner";
    const auto moved = tile.readout({6.6, 0}, {13.2, 0.3}, {9.4, 0.6}, needs);
    EXPECT_GE(moved.plan.room, needs.plan);
    EXPECT_GE(moved.quota.room, needs.quota);
    EXPECT_GE(moved.reset.room, needs.reset);
    EXPECT_LT(moved.reset.baseline, centred.reset.baseline);
    // Lines too tall for the straight sides close up to a unit apart and the
    // outer ones get the narrower room of the rows they reach.
    const auto tall = tile.readout({8, 1}, {14, 1}, {8, 1});
    EXPECT_NEAR((tall.quota.baseline - 14) - (tall.plan.baseline + 1), 1, 1e-9);
    EXPECT_LT(tall.reset.room, tile.widestRoom());
    EXPECT_GT(tall.reset.room, 0);
}

// The real texts a tile shows, in both languages, measured in the panel's
// fonts: every line at the floor or above, no wider than its row's room,
// and its ink inside the screen's outline with its clearance.
void compactTileRealTextsStandOnTheirScreen() {
    ASSERT_TRUE(tessory::app::testing::ShellViewEnvironment::application()) << "Xvfb did not start";
    const WorkspaceAccountGridFit fit{};
    const CompactTileScreen screen{WorkspaceAccountGridFit::kTile};
    QPolygonF outline;
    for (const auto& point : screen.innerOutline()) outline << QPointF(point.x, point.y);
    const FittedTextSize faces;
    struct Language {
        bool chinese;
        QString resetWord;
        std::vector<QString> words;
    };
    const std::vector<Language> languages{
        {false, QStringLiteral("Reset "), {QStringLiteral("Unavailable"), QStringLiteral("Loading"), QStringLiteral("Pending")}},
        {true, QStringLiteral("重置 "), {QStringLiteral("未获取"), QStringLiteral("读取中"), QStringLiteral("待更新")}},
    };
    const std::vector<QString> plans{QStringLiteral("Plus"), QStringLiteral("Pro 200"), QStringLiteral("Biz Prem"),
                                     QStringLiteral("Enterprise"), QStringLiteral("Ent. Usage"),
                                     QStringLiteral("Acad. Plus"), QStringLiteral("\u2014")};
    const std::vector<QString> figures{QStringLiteral("100%"), QStringLiteral("85%"), QStringLiteral("0%")};
    const std::vector<std::pair<QString, std::string>> resets{
        {QStringLiteral("\u2014"), "\u2014"}, {QStringLiteral("2"), "3H"},   {QStringLiteral("0"), "59M"},
        {QStringLiteral("12"), "23H"},        {QStringLiteral("123"), "12D"}, {QStringLiteral("9"), "待更新"}};
    const auto fontOf = [](const CompactTileLineFace& line) { return compactTileFont(line); };
    // The ink of a line centred in its room, inside the outline and its
    // clearance from each of the outline's sides.
    const auto stands = [&](const QFont& font, const QString& text, double width, double baseline) {
        const QRectF ink = QFontMetricsF(font).tightBoundingRect(text);
        const QRectF box(QPointF(32 - width / 2, baseline + ink.top()), QPointF(32 + width / 2, baseline + ink.bottom()));
        // A line as wide as its room touches its clearance's edge.
        const double clear = screen.clearance() - 0.05;
        for (const QPointF& corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
            if (!outline.containsPoint(corner, Qt::OddEvenFill)) return false;
            for (qsizetype i = 0; i < outline.size(); ++i) {
                const QLineF side(outline[i], outline[(i + 1) % outline.size()]);
                const QPointF along = side.p2() - side.p1();
                const double cross = along.x() * (corner.y() - side.p1().y()) - along.y() * (corner.x() - side.p1().x());
                if (std::abs(cross) / side.length() < clear) return false;
            }
        }
        return true;
    };
    for (const auto& language : languages) {
        const product::ProductLanguage product =
            language.chinese ? product::ProductLanguage::simplifiedChinese : product::ProductLanguage::english;
        const double floor = WorkspaceAccountGridFit::minimumTextPixels(language.chinese);
        std::vector<std::pair<QString, bool>> quotas;
        for (const auto& figure : figures) quotas.push_back({figure, true});
        for (const auto& word : language.words) quotas.push_back({word, false});
        for (const auto& plan : plans) {
            for (const auto& [quota, isFigure] : quotas) {
                for (const auto& [count, time] : resets) {
                    const QString countdown = QString::fromStdString(tileResetCountdown(time, product));
                    SCOPED_TRACE((plan + QStringLiteral(" | ") + quota + QStringLiteral(" | ") + language.resetWord +
                                  count + QStringLiteral(" ") + countdown)
                                     .toStdString());
                    const auto drawn = compactTileFaces(fit, language.chinese,
                                                        {.plan = plan, .quota = quota, .quotaIsFigure = isFigure,
                                                         .resetWord = language.resetWord, .resetCount = count,
                                                         .countdown = countdown},
                                                        faces);
                    // The plan: at the Latin floor or above; a name the room
                    // cannot hold is shortened by the view, never wider.
                    EXPECT_GE(drawn.plan.pixels, WorkspaceAccountGridFit::kMinimumTextPixels);
                    const QFont planFont = fontOf(drawn.plan);
                    const double planWidth =
                        std::min(QFontMetricsF(planFont).horizontalAdvance(plan), drawn.plan.room);
                    EXPECT_TRUE(stands(planFont, plan, planWidth, drawn.plan.baseline))
                        << drawn.plan.pixels << " px, " << planWidth << " wide in " << drawn.plan.room << ", baseline "
                        << drawn.plan.baseline;
                    // The quota: whole, at its floor or above.
                    EXPECT_GE(drawn.quota.pixels, floor);
                    const QFont quotaFont = fontOf(drawn.quota);
                    const double quotaWidth = QFontMetricsF(quotaFont).horizontalAdvance(quota);
                    EXPECT_LE(quotaWidth, drawn.quota.room) << drawn.quota.family.toStdString();
                    EXPECT_TRUE(stands(quotaFont, quota, quotaWidth, drawn.quota.baseline))
                        << drawn.quota.pixels << " px, " << quotaWidth << " wide in " << drawn.quota.room
                        << ", baseline " << drawn.quota.baseline;
                    // The reset line: its two texts apart by at least the
                    // least gap, within its room, the count and time whole.
                    EXPECT_GE(drawn.reset.pixels, floor);
                    const QFont resetFont = fontOf(drawn.reset);
                    const QString left = drawn.resetLine.word + count;
                    const double texts = QFontMetricsF(resetFont).horizontalAdvance(left) +
                                         QFontMetricsF(resetFont).horizontalAdvance(countdown);
                    EXPECT_LE(texts + compactResetLineLeastGap(drawn.reset.pixels, fit.scale), drawn.reset.room + 0.5);
                    EXPECT_TRUE(stands(resetFont, left + QStringLiteral(" ") + countdown, drawn.reset.room,
                                       drawn.reset.baseline));
                }
            }
        }
    }
}

TEST(CompactTileReadoutTests, EveryRealTextStandsOnItsScreenInBothLanguages) {
    // In a run of its own: the Qt application it measures in lives until
    // the program ends, and every later test that makes its own would be
    // built over it and tear its state down.
    tessory::app::testing::inAFreshRun(compactTileRealTextsStandOnTheirScreen);
}

// Every colour a line is drawn in reads on the screen's glass: the ink, each
// plan's colour, the quota's colours from empty to full, the spent count's.
TEST(CompactTileReadoutTests, EveryLineReadsOnTheGlassAtLeastFourAndAHalfToOne) {
    struct Line {
        std::string name;
        CompactTileColour colour;
    };
    std::vector<Line> lines{{"the ink", kCompactTileInk}};
    const auto metric = [](const boundary::CodexAccountMetricColor& c) {
        return CompactTileColour{c.red, c.green, c.blue};
    };
    for (int style = 0; style <= static_cast<int>(boundary::CodexPlanStyle::unknown); ++style) {
        const auto ink = CodexPlanInk::colour(static_cast<boundary::CodexPlanStyle>(style));
        lines.push_back({"plan style " + std::to_string(style), {ink.red, ink.green, ink.blue}});
    }
    for (const char* quota : {"0%", "1%", "20%", "50%", "85%", "100%"}) {
        const auto colour = boundary::CodexAccountMetricColor::quota(std::string(quota));
        ASSERT_TRUE(colour.has_value()) << quota;
        lines.push_back({std::string("the quota ") + quota, metric(*colour)});
    }
    lines.push_back({"a spent count", metric(boundary::CodexAccountMetricColor::exhausted)});
    for (const auto& line : lines) {
        EXPECT_GE(compactTileContrast(line.colour, kCompactTileGlass), kCompactTileLeastContrast) << line.name;
    }
    // The rule itself: white on black is 21:1, a colour on itself 1:1.
    EXPECT_NEAR(compactTileContrast({1, 1, 1}, {0, 0, 0}), 21, 1e-9);
    EXPECT_NEAR(compactTileContrast(kCompactTileGlass, kCompactTileGlass), 1, 1e-9);
    // A grey of 0.35 on the glass reads at about 3.4:1: under the floor.
    EXPECT_LT(compactTileContrast({0.35, 0.35, 0.35}, kCompactTileGlass), kCompactTileLeastContrast);
}

// The sizes the real texts reach on the home's 64-pixel tile, in both
// languages: a line grows past the floor where its row holds it whole, a
// figure keeps the bold face a pixel under its 18, or else its 18 pixels in
// the condensed face (where it had dropped to 13), and the quota stays the
// tile's largest line. On the old rule every lower line stood at the floor.
void compactTileLowerLinesReachTheirLargestSize() {
    ASSERT_TRUE(tessory::app::testing::ShellViewEnvironment::application()) << "Xvfb did not start";
    const WorkspaceAccountGridFit fit{};
    const FittedTextSize faces;
    struct Row {
        bool chinese;
        const char* plan;
        const char* quota;
        bool figure;
        const char* count;
        const char* time;
        int quotaPixels;
        int resetPixels;
    };
    const std::vector<Row> rows{
        {false, "Plus", "88%", true, "2", "3H", 17, 10},
        {false, "Pro 200", "100%", true, "12", "23H", 18, 9},
        {false, "Pro 200", "88%", true, "2", "3H", 17, 10},
        {false, "Plus", "100%", true, "0", "59M", 18, 9},
        {false, "Plus", "100%", true, "\u2014", "\u2014", 18, 9},
        {false, "Enterprise", "0%", true, "123", "12D", 18, 9},
        {false, "Plus", "Unavailable", false, "\u2014", "\u2014", 10, 9},
        {false, "Acad. Plus", "Loading", false, "\u2014", "\u2014", 11, 9},
        {false, "Plus", "Pending", false, "\u2014", "\u2014", 11, 9},
        {true, "Plus", "88%", true, "2", "3H", 17, 10},
        {true, "Pro 200", "100%", true, "12", "23H", 18, 10},
        {true, "Plus", "100%", true, "9", "待更新", 18, 10},
        {true, "Plus", "未获取", false, "\u2014", "\u2014", 11, 10},
        {true, "Ent. Usage", "读取中", false, "\u2014", "\u2014", 11, 10},
        {true, "Plus", "待更新", false, "\u2014", "\u2014", 11, 10},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.chinese ? "Chinese: " : "English: ") + row.plan + " | " + row.quota + " | " +
                     row.count + " " + row.time);
        const auto drawn = compactTileFaces(
            fit, row.chinese,
            {.plan = QString::fromUtf8(row.plan), .quota = QString::fromUtf8(row.quota), .quotaIsFigure = row.figure,
             .resetWord = row.chinese ? QStringLiteral("重置 ") : QStringLiteral("Reset "),
             .resetCount = QString::fromUtf8(row.count), .countdown = QString::fromUtf8(row.time)},
            faces);
        EXPECT_EQ(drawn.quota.pixels, row.quotaPixels);
        EXPECT_EQ(drawn.reset.pixels, row.resetPixels);
        // Above the floor, the reset line keeps its word and stays under the quota.
        if (drawn.reset.pixels > WorkspaceAccountGridFit::minimumTextPixels(row.chinese)) {
            EXPECT_LT(drawn.reset.pixels, drawn.quota.pixels);
            EXPECT_EQ(drawn.resetLine.word.trimmed(), (row.chinese ? QStringLiteral("重置") : QStringLiteral("Reset")));
            EXPECT_GE(drawn.reset.letterSpacing, -kCompactTileMildTightening - 1e-9);
        }
        EXPECT_LE(drawn.reset.pixels, drawn.quota.pixels);
        EXPECT_GE(drawn.quota.letterSpacing, -kCompactTileMildTightening - 1e-9);
    }
}

TEST(CompactTileReadoutTests, EachLowerLineReachesTheLargestSizeItsRowHolds) {
    // In a run of its own: the Qt application it measures in lives until
    // the program ends, and every later test that makes its own would be
    // built over it and tear its state down.
    tessory::app::testing::inAFreshRun(compactTileLowerLinesReachTheirLargestSize);
}

} // namespace
} // namespace tessory::app
