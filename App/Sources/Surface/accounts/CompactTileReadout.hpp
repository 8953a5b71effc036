#pragma once
// Where a compact tile sets its three readout lines (the plan, the quota and
// the reset line) on its screen, and how wide each may be drawn there.
//
// The screen is the dark panel inside the monitor's frame: an octagon 8.5
// units in from the tile's edges, its corners cut by 0.145 of its side, and
// a rim of one unit round it. A line's room is the width the screen gives
// across every row its ink covers, less a clearance of 2 units (never under
// 2 pixels) from the rim on each side, so no letter stands on the frame or
// in a cut corner. The three lines stand one above the other, their ink a
// gap apart, the stack centred on the screen or, where a line needs the
// room, moved up or down: set by their ink rather than by their fonts' line
// boxes, they keep off the cut corners where a stack of line boxes would run
// into them.
//
// Lengths in pixels, in the tile's coordinates (origin at the monitor
// square's top left corner). Pure; any thread.

#include <array>

namespace tessory::app {

struct CompactTilePoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const CompactTilePoint&, const CompactTilePoint&) = default;
};

// How far a line's letters reach above and below its baseline.
struct CompactTileInk {
    double above = 0;
    double below = 0;

    double height() const noexcept { return above + below; }
};

// The widths the lines need (their letters, and for the reset line the gap
// between its two texts).
struct CompactTileWidths {
    double plan = 0;
    double quota = 0;
    double reset = 0;
};

struct CompactTileReadoutLine {
    double baseline = 0;
    // The width centred on the tile that the line's ink may fill.
    double room = 0;

    friend bool operator==(const CompactTileReadoutLine&, const CompactTileReadoutLine&) = default;
};

struct CompactTileReadout {
    CompactTileReadoutLine plan;
    CompactTileReadoutLine quota;
    CompactTileReadoutLine reset;

    friend bool operator==(const CompactTileReadout&, const CompactTileReadout&) = default;
};

// An sRGB colour at opacity 1, each component 0 … 1.
struct CompactTileColour {
    double red = 0;
    double green = 0;
    double blue = 0;
};

// The screen's glass, which every line stands on, and the ink of the lines
// that have no colour of their own.
inline constexpr CompactTileColour kCompactTileGlass{8.0 / 255, 9.0 / 255, 11.0 / 255};
inline constexpr CompactTileColour kCompactTileInk{0.96, 0.97, 1.0};
// The least contrast a line keeps against the glass.
inline constexpr double kCompactTileLeastContrast = 4.5;

// The contrast of two colours, 1 … 21: the lighter's relative luminance plus
// 0.05 over the darker's.
double compactTileContrast(const CompactTileColour& first, const CompactTileColour& second) noexcept;

struct CompactTileScreen {
    static constexpr double kInset = 8.5;
    static constexpr double kRim = 1;
    static constexpr double kChamfer = 0.145;
    // The least room between a letter and the rim, in units and in pixels.
    static constexpr double kClearance = 2;
    static constexpr double kLeastClearance = 2;
    // The ink of two lines stands this many units apart.
    static constexpr double kLineGap = 4.5;

    double tileSize = 64;

    double unit() const noexcept { return tileSize / 64; }
    double clearance() const noexcept;
    // The screen's inner edge (inside its rim) at the left of row `y`.
    double innerLeft(double y) const noexcept;
    // The width the screen gives a text whose ink covers the rows from `top`
    // to `bottom`, its clearance on both sides taken off (0 outside the
    // screen).
    double room(double top, double bottom) const noexcept;
    // The room along the screen's straight sides, the most any line has.
    double widestRoom() const noexcept;
    // The screen's inner edge, inside its rim: its eight corners clockwise
    // from the top edge's left end.
    std::array<CompactTilePoint, 8> innerOutline() const noexcept;
    // The lines' baselines and rooms for their ink: the stack centred, its
    // lines a gap of up to 4.5 units apart (down to one unit where the
    // straight sides are too short for that); where a line then has less
    // room than it needs, moved up or down and closed up to where every line
    // fits, or else to where the tightest has the most.
    CompactTileReadout readout(const CompactTileInk& plan, const CompactTileInk& quota, const CompactTileInk& reset,
                               const CompactTileWidths& widths = {}) const noexcept;
};

} // namespace tessory::app
