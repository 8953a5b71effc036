#pragma once
// How wide the files page's tile menu is: as wide as its longest label needs
// ("Remove from staging" whole), never narrower than the tile it opens on
// (or 120), and never wider than the grid's view it is kept inside, where a
// label still too long is cut at its end.
//
// Pure values; any thread.

#include <algorithm>
#include <cmath>

namespace tessory::app {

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
