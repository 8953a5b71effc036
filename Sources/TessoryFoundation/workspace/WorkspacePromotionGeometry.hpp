#pragma once
// The arithmetic of the promotion band, apart from the solver that feeds it
// drafts: how far the pinned notes card narrows and what room that leaves,
// whether a row is high enough for a centred band, the band's aspect, and
// the heights of a band moved below the modules.

#include "TessoryFoundation/workspace/WorkspaceGeometry.hpp"

#include <optional>

namespace tessory::foundation::promotion_band {

// No band is shorter than this, beside notes or centred in the last row.
inline constexpr double minimumHeight = 150;
// A band moved below the modules is half the band it replaces, within these.
inline constexpr double separateMinimumHeight = 112;
inline constexpr double separateMaximumHeight = 150;

struct NotesNarrowing {
    WorkspaceRect notes; // the pinned notes card at its own width, at the trailing edge
    std::optional<WorkspaceRect> band; // the room notes gave up, when it holds a band
};

// A notes card that reaches the trailing edge and is at least `notesWidth`
// wide narrows to `notesWidth` whether or not a band fits in the room it
// gives up. Absent when the card is narrower or not at the edge.
std::optional<NotesNarrowing> narrowPinnedNotes(const WorkspaceRect& notes, double boundsMaxX, double notesWidth,
                                                double gap, double promotionMinimum) noexcept;

// Whether a last row of this height may hold a centred band.
constexpr bool rowHoldsCenteredBand(double rowHeight) noexcept { return rowHeight >= minimumHeight; }

// A band of `height` is at most four times as wide as it is high once it is
// wide (twice its height, or 360 for a band under 180), else at most 1.5
// times as wide.
double aspectWidth(double width, double height) noexcept;

struct SeparateHeights {
    double band;
    double modules;
};
// The band below the modules for an early band `earlyBandHeight` high, and
// what the modules keep of `viewportHeight`; absent when the modules would
// fall under `modulesMinimum`.
std::optional<SeparateHeights> separateHeights(double earlyBandHeight, double viewportHeight, double gap,
                                               double modulesMinimum) noexcept;

} // namespace tessory::foundation::promotion_band
