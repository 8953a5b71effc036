#pragma once
// The measures of a tile of the files page.
//
// Its height: its stack (the thumbnail, the name on at most two lines, and
// the folder's line where another staged file has the same name) inside a
// padding of 8, never under 106. The grid's rows are all as tall as its
// tallest tile can be, so a tile with a folder line under a two-line name
// keeps its text inside its ground.
//
// Its menu's width: as wide as its longest label needs ("Remove from
// staging" whole), never narrower than the tile it opens on (or 120), and
// never wider than the grid's view it is kept inside, where a label still
// too long is cut at its end.
//
// Pure values; any thread.

#include <algorithm>
#include <cmath>

namespace tessory::app {

struct WorkspaceFileTile {
    static constexpr double kLeastHeight = 106;
    static constexpr double kPadding = 8;
    static constexpr double kSpacing = 6;
    static constexpr double kThumbnail = 64;
    static constexpr int kNameLines = 2;

    // From the heights of a line of the name's and of the location's font.
    static double height(double nameLine, double locationLine, bool anyLocation) noexcept {
        const auto line = [](double value) { return std::isfinite(value) ? std::ceil(std::max(value, 0.0)) : 0.0; };
        double stack = kThumbnail + kSpacing + kNameLines * line(nameLine);
        if (anyLocation) stack += kSpacing + line(locationLine);
        return std::max(kLeastHeight, stack + 2 * kPadding);
    }
};

struct WorkspaceFileTileMenu {
    // A row's label stands 8 in from each side of the row; the rows stand 4
    // in from the plate's sides.
    static constexpr double kLabelInset = 8;
    static constexpr double kPlateInset = 4;
    static constexpr double kNarrowestRow = 120;

    // The width of each row, from the widest label's advance.
    static double rowWidth(double tileWidth, double widestLabel, double viewWidth) noexcept {
        const auto finite = [](double value) { return std::isfinite(value) ? std::max(value, 0.0) : 0.0; };
        const double needed = std::ceil(finite(widestLabel)) + 1 + 2 * kLabelInset;
        const double wanted = std::max({finite(tileWidth) - 2 * kPlateInset, kNarrowestRow, needed});
        const double room = finite(viewWidth) - 2 * kPlateInset;
        return room > 0 ? std::min(wanted, room) : wanted;
    }
};

} // namespace tessory::app
