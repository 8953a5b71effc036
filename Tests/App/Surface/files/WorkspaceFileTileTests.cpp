// The files page's tiles: each as tall as its stack needs, and its menu as
// wide as its longest label ("Remove from staging" whole on a tile narrower
// than it, never under the tile or 120, and never past the grid's view).

#include "Surface/files/WorkspaceFileTile.hpp"

#include <gtest/gtest.h>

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

} // namespace
} // namespace tessory::app
