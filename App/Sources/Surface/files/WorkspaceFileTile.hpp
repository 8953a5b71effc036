#pragma once
// How tall a tile of the files page stands: its stack (the thumbnail, the
// name on at most two lines, and the folder's line where another staged file
// has the same name) inside a padding of 8, never under 106. The grid's rows
// are all as tall as its tallest tile can be, so a tile with a location line
// under a two-line name keeps its text inside its ground.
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

} // namespace tessory::app
