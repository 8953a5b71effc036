#pragma once
// The strip's help texts as hover tips: when a tip shows and where. At rest
// the panel's window covers only the strip's contour (and its shape is the
// contour), so a tip drawn inside it would be cut off; the tip is a small
// window of its own, placed below what the pointer rests on.
//
// Pure functions over values; any thread. Screen coordinates in points,
// y downward.

#include "TessoryFoundation/workspace/WorkspaceGeometry.hpp"

namespace tessory::app::CompactHelpTip {

// How long the pointer rests on an element before its tip shows (the
// platform's usual wake-up delay for tool tips).
inline constexpr int kDelayMilliseconds = 700;
// Between the element's lower edge and the tip.
inline constexpr double kGap = 6;
// The least room kept between the tip and the screen's edges.
inline constexpr double kScreenMargin = 4;

struct ShowFacts {
    // The pointer rests on an element of the strip that has a help text.
    bool hovered = false;
    bool hasText = false;
    // The strip is drawn and takes the pointer (it fades out and stops
    // taking it as the surface expands).
    bool stripShown = false;
    bool stripInteractive = false;
    // The pointer has rested there for the delay.
    bool delayElapsed = false;
    friend bool operator==(const ShowFacts&, const ShowFacts&) = default;
};

bool shows(const ShowFacts& facts) noexcept;

// The tip's top-left corner: centred below `anchor` (the hovered element on
// the screen), `kGap` under it, moved sideways to stay `kScreenMargin` inside
// `screen`; above the element when there is no room below. A tip wider than
// the screen starts at its left margin.
foundation::WorkspacePoint place(const foundation::WorkspaceRect& anchor, double tipWidth, double tipHeight,
                                 const foundation::WorkspaceRect& screen) noexcept;

} // namespace tessory::app::CompactHelpTip
