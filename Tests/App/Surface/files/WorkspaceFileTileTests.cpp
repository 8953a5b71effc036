// The files page's tiles: each as tall as its stack needs, and its menu as
// wide as its longest label ("Remove from staging" whole on a tile narrower
// than it, never under the tile or 120, and never past the grid's view).

#include "Surface/files/WorkspaceFileTile.hpp"

#include <gtest/gtest.h>

#include <QString>

#include <limits>

namespace tessory::app {
namespace {

TEST(WorkspaceFileTileMenu, ARowIsAsWideAsItsLongestLabelWithinTheView) {
    struct Case {
        const char* name;
        double tile;
        double widestLabel;
        double view;
        double row;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& c : {
             // 11-pixel "Remove from staging" is about 113 wide: 114 + 1 + 16.
             Case{"a long label on a 106 tile", 106, 113.2, 1000, 131},
             Case{"short labels take the tile less the plate's insets", 150, 60, 1000, 142},
             Case{"never under 120", 90, 40, 1000, 120},
             Case{"a wide label stops at the view", 106, 400, 300, 292},
             Case{"the view narrower than 120", 106, 40, 100, 92},
             Case{"no view yet: as wide as wanted", 106, 113.2, 0, 131},
             Case{"an unmeasured label", 106, nan, 1000, 120},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(WorkspaceFileTileMenu::rowWidth(c.tile, c.widestLabel, c.view), c.row);
    }
}

// A tile stands as tall as its thumbnail, two lines of name and, where
// another staged file has its name, the folder's line, inside its padding:
// never under 106.
TEST(WorkspaceFileTile, StandsAsTallAsItsStackNeverUnder106) {
    struct Case {
        const char* name;
        double nameLine;
        double locationLine;
        bool anyLocation;
        double height;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& c : {
             // 64 + 6 + 2 x 14 + 6 + 12 and 16 of padding.
             Case{"a name and a folder line", 14, 12, true, 132},
             Case{"no folder line: 64 + 6 + 28 + 16", 14, 12, false, 114},
             Case{"a line height in part rounds up", 13.2, 11.4, true, 132},
             Case{"small faces keep the least height", 8, 8, false, 106},
             Case{"an unmeasured font counts nothing", nan, nan, true, 106},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(WorkspaceFileTile::height(c.nameLine, c.locationLine, c.anyLocation), c.height);
    }
}

// A fixed measure: 10 for a Latin letter, 20 for a wide (CJK) one.
double tileNameAdvance(QStringView text) {
    double width = 0;
    for (const QChar c : text) width += c.unicode() >= 0x2e80 && c.unicode() != 0x2026 ? 20 : 10;
    return width;
}

// The lines a text breaks into anywhere at a width, greedily.
int tileNameLines(const QString& text, double width) {
    int lines = 1;
    double line = 0;
    for (const QChar c : text) {
        const double advance = tileNameAdvance(QStringView(&c, 1));
        if (line > 0 && line + advance > width) {
            ++lines;
            line = 0;
        }
        line += advance;
    }
    return lines;
}

TEST(WorkspaceFileTileName, ALongNameKeepsItsStartAndExtensionOnTwoLines) {
    struct Case {
        const char* name;
        double width;
        const char* drawn;
    };
    const Case cases[] = {
        // Short names, on one line or two, are drawn as they are.
        {"notes.txt", 100, "notes.txt"},
        {"quarterly-plan.pdf", 100, "quarterly-plan.pdf"},
        // Longer: the start, "…", and the end with its extension.
        {"quarterly-financial-report-final.pdf", 100, "quarterly-…final.pdf"},
        {"a-photo-from-the-trip.jpeg", 80, "a-photo-…ip.jpeg"},
        // Wide letters take two places each.
        {"\u5e74\u5ea6\u8d22\u52a1\u62a5\u544a\u6700\u7ec8\u7248\u672c\u5b9a\u7a3f.docx", 100,
         "\u5e74\u5ea6\u8d22\u52a1\u62a5\u544a\u2026\u7a3f.docx"},
        // No extension: the middle of the name goes.
        {"README-for-the-whole-project", 100, "README-for…e-project"},
        // One very long word.
        {"Supercalifragilisticexpialidociousnessitude", 60, "Superc…itude"},
        // An extension too long to be one keeps only the name's balance.
        {"archive.some-very-long-kind", 60, "archiv…-kind"},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        const QString drawn = WorkspaceFileTileName::text(name, c.width, tileNameAdvance);
        EXPECT_EQ(drawn.toStdString(), c.drawn) << c.name;
        EXPECT_LE(tileNameLines(drawn, c.width), 2) << c.name;
    }
}

TEST(WorkspaceFileTileName, AWidthNotYetLaidOutLeavesTheNameAsItIs) {
    const QString name = QStringLiteral("quarterly-financial-report-final.pdf");
    EXPECT_EQ(WorkspaceFileTileName::text(name, 0, tileNameAdvance), name);
    EXPECT_EQ(WorkspaceFileTileName::text(name, std::numeric_limits<double>::quiet_NaN(), tileNameAdvance), name);
    EXPECT_EQ(WorkspaceFileTileName::text({}, 100, tileNameAdvance), QString());
}

} // namespace
} // namespace tessory::app
