// The size a card's one-line text shrinks to. Faults caught: a text that
// overflows its width although a smaller allowed size fits, a size smaller
// than needed, a size outside the allowed range, and a kept answer given for
// a different text or width.

#include "Surface/base/FittedTextSize.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace tessory::app {
namespace {

double advance(const QString& text, int size, int weight) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(size);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return QFontMetricsF(font).horizontalAdvance(text);
}

// Font metrics need a GUI application's font database; the offscreen platform
// gives one without a display, in a child so the test process holds no
// application object.
int fitInApplication() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "fit";
    char* argv[] = {name, nullptr};
    QGuiApplication application(argc, argv);
    int failures = 0;
    const auto expect = [&failures](bool holds, const std::string& what) {
        if (!holds) {
            std::fprintf(stderr, "failed: %s\n", what.c_str());
            ++failures;
        }
    };
    struct Case {
        const char* text;
        double width;
        int largest;
        int smallest;
        int weight;
    };
    const Case cases[] = {
        {"87%", 200, 18, 11, QFont::Bold},          // fits at once
        {"Unavailable", 60, 18, 11, QFont::Bold},   // shrinks
        {"未获取", 40, 18, 11, QFont::Bold},         // shrinks, wide glyphs
        {"Unavailable", 5, 18, 11, QFont::Bold},    // nothing fits: the smallest
        {"Unavailable", 31, 9, 9, QFont::Bold},     // one size allowed, too wide: that size, never under it
        {"Plus", 40, 8, 6, QFont::DemiBold},
        {"Enterprise", 45, 10, 7, QFont::DemiBold},
    };
    FittedTextSize fit;
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const std::string what = std::string(c.text) + " in " + std::to_string(c.width);
        const int size = fit.pixelSize(text, c.width, c.largest, c.smallest, c.weight);
        expect(size >= c.smallest && size <= c.largest, what + ": within the allowed sizes");
        expect(size == c.smallest || advance(text, size, c.weight) <= c.width, what + ": fits at its size");
        expect(size == c.largest || advance(text, size + 1, c.weight) > c.width, what + ": the largest that fits");
        expect(fit.pixelSize(text, c.width, c.largest, c.smallest, c.weight) == size, what + ": asked again");
    }
    // The kept answers are told apart by text and width.
    const int narrow = fit.pixelSize(QStringLiteral("Unavailable"), 60, 18, 11, QFont::Bold);
    expect(fit.pixelSize(QStringLiteral("Unavailable"), 200, 18, 11, QFont::Bold) == 18, "a wider box");
    expect(fit.pixelSize(QStringLiteral("Un"), 60, 18, 11, QFont::Bold) >= narrow, "a shorter text");
    expect(fit.pixelSize(QString(), 10, 18, 11, QFont::Bold) == 18, "no text keeps the largest size");
    expect(fit.pixelSize(QStringLiteral("x"), 0, 18, 11, QFont::Bold) == 11, "no width takes the smallest");

    // Past the smallest size a word too wide takes the condensed face, which
    // sets it narrower; a word that fits keeps the font's own face.
    expect(!fit.condensedFace(QStringLiteral("87%"), 58, 9, QFont::Bold), "a fitting text keeps its face");
    expect(!fit.condensedFace(QStringLiteral("Unavailable"), 0, 9, QFont::Bold), "no width, no face");
    const auto face = fit.condensedFace(QStringLiteral("Unavailable"), 58, 9, QFont::Bold);
    expect(advance(QStringLiteral("Unavailable"), 9, QFont::Bold) > 58, "the word is cut at 9 in the plain face");
    expect(face.has_value(), "the word too wide at 9 takes a condensed face");
    if (face) {
        QFont drawn = QGuiApplication::font();
        drawn.setFamily(face->family);
        drawn.setStyleName(face->style);
        drawn.setPixelSize(9);
        expect(QFontMetricsF(drawn).horizontalAdvance(QStringLiteral("Unavailable")) <= 58,
               "the word is whole in the condensed face: " + face->family.toStdString() + " " +
                   face->style.toStdString());
    }
    // The tile's reset line ("Reset 1" and "2H" in the 39 points the screen
    // leaves them) in the regular weight: too wide in the plain face, narrower
    // in the condensed one, whether the font names that a style or a family.
    {
        const QString line = QStringLiteral("Reset 12H");
        const double plain = advance(line, 9, QFont::Normal);
        const auto reset = fit.condensedFace(line, 39, 9, QFont::Normal);
        expect(plain > 39, "the reset line is wider than its room in the plain face: " + std::to_string(plain));
        expect(reset.has_value(), "the reset line takes a condensed face");
        if (reset) {
            QFont drawn = QGuiApplication::font();
            drawn.setFamily(reset->family);
            drawn.setStyleName(reset->style);
            drawn.setPixelSize(9);
            drawn.setWeight(QFont::Normal);
            // Narrower than the plain face, and whole once its nine letters
            // are drawn at most 0.6 closer each.
            const double condensed = QFontMetricsF(drawn).horizontalAdvance(line);
            expect(condensed < plain && condensed - 0.6 * 9 <= 39,
                   "the reset line fits in " + reset->family.toStdString() + " " + reset->style.toStdString() + ": " +
                       std::to_string(condensed));
        }
    }
    // The tile's lower texts at the readable floor in the 44 points of the
    // quota word's room and the reset line's (its two figures set
    // apart by a space more): the narrowest face holds each whole with its
    // letters at their own spacing, which drawn closer read as under the
    // floor. Fault caught: "Unavailable" and "Reset — —" drawn edge to edge
    // with their letters 0.6 closer in a condensed cut too wide for them.
    {
        struct Tile {
            const char* text;
            int pixels;
            int weight;
            double room;
        };
        for (const auto& c : {Tile{"Unavailable", 9, QFont::Bold, 44}, Tile{"Reset 1  2H", 9, QFont::Normal, 44},
                              Tile{"Reset —  —", 9, QFont::Normal, 44}, Tile{"重置 2  3H", 10, QFont::Normal, 44},
                              Tile{"重置 —  —", 10, QFont::Normal, 44}}) {
            const QString text = QString::fromUtf8(c.text);
            const auto face = fit.condensedFace(text, c.room - 0.5, c.pixels, c.weight);
            double width = advance(text, c.pixels, c.weight);
            if (face) {
                QFont drawn = QGuiApplication::font();
                drawn.setFamily(face->family);
                drawn.setStyleName(face->style);
                drawn.setPixelSize(c.pixels);
                width = QFontMetricsF(drawn).horizontalAdvance(text);
            }
            expect(width <= c.room - 0.5, std::string(c.text) + " whole at " + std::to_string(c.pixels) + " in " +
                                              (face ? face->family.toStdString() : std::string("its face")) + ": " +
                                              std::to_string(width));
        }
    }
    return failures == 0 ? 0 : 1;
}

TEST(FittedTextSizeTests, TheLargestAllowedSizeThatFitsIsChosenAndKept) {
    EXPECT_EXIT(std::exit(fitInApplication()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tessory::app
