#pragma once
// Where a scroll view stands and what its cue covers. A scroll view whose
// content runs past its edge draws a fade over that edge (ScrollCue.qml); a
// fade over the last lines still hidden reads as "more below", but one taller
// than what is left hides a row the user has already scrolled to, or lies as a
// dark band over a view that overflows by a few points. And a view that gains
// a message out of sight must bring it in, clear of the fades.
//
// Pure functions over lengths in points; any thread. Lengths that are not
// finite count as 0.

#include <vector>

namespace tessory::app::ScrollCueRules {

// The fades' full heights: over the lower and over the upper edge.
inline constexpr double kBelowFade = 18;
inline constexpr double kAboveFade = 14;

// The bar: its width, its distance inside the view's trailing edge, and the
// gap it keeps from the content beside it.
inline constexpr double kBarWidth = 3;
inline constexpr double kBarInset = 1;
inline constexpr double kBarGap = 3;

struct ScrollView {
    double contentY = 0; // the content's offset (0 at its top)
    double viewHeight = 0;
    double contentHeight = 0;
};

struct Fades {
    double below = 0; // height of the fade over the lower edge, 0 for none
    double above = 0;
    friend bool operator==(const Fades&, const Fades&) = default;
};

// Each fade is as high as the content hidden beyond its edge, at most its
// full height: none at the end of the scroll (the last row shows whole), a
// thin one over a view a few points too short.
Fades fades(const ScrollView& view) noexcept;

// The offset at which the content's span [top, bottom] shows whole, clear of
// the fades that stand at that offset: the view stays where it is when the span
// shows so, else moves by the span and a fade's full height; a span taller
// than the view shows its top. Always within the scroll's range. A view that
// draws no fades (its bar alone) keeps no room for them: the span then
// fills a view exactly as high.
double contentYShowing(const ScrollView& view, double top, double bottom, bool fadesDrawn = true) noexcept;

// The width a view's content takes beside its scroll bar: the whole view
// while it fits (no bar is drawn), else the view less the bar's room, so the
// bar stands inside the view without crossing a field or a button that runs
// to the content's edge. A view whose height follows its content's (a card
// sized by what it holds) keeps the room whether it scrolls or not: its
// content narrower, then taller, would let it grow out of scrolling and
// back. Never below 0.
double contentWidthBesideBar(double viewWidth, bool overflows, bool heightFollowsContent = false) noexcept;

// The height of a content with `room` left empty below its last row: the
// room only where the content runs past its view already (the last row then
// scrolls up clear of the view's edge); a content that fits takes none, and
// neither scrolls nor shows a cue over nothing.
double contentHeightWithRoom(double contentHeight, double viewHeight, double room) noexcept;

// The height a view takes in `room` so that, scrolled to its top, its foot
// meets the end of a line rather than cutting one across: where the content
// runs past the room, the furthest of `lineEnds` (measured from the
// content's top; where a line ends and a gap or the next line starts) that
// the room holds, provided the view keeps at least half the room; the whole
// room where the content fits or no line ends within it.
double viewHeightOnWholeLines(double room, double contentHeight, const std::vector<double>& lineEnds) noexcept;

// A block of a content stacked top to bottom (a caption, a row of buttons),
// from the content's top.
struct Block {
    double top = 0;
    double bottom = 0;
};

// Where a view over stacked blocks may end without cutting one, for
// `viewHeightOnWholeLines`: under each block at the next one's top, the gap
// between them shown (the lower fade then lies over the gap, not over the
// block's words), and under the last at its bottom. Where a block reaches
// into the next no view ends between them; blocks are taken in the order of
// their tops, empty or not finite ones left out.
std::vector<double> endsBelowBlocks(std::vector<Block> blocks);

// The height of a view over stacked blocks in `room`: the whole room where
// the content fits or where the room's foot stands in a gap between two
// blocks or under the last (it cuts none, and the view leaves no band of the
// room blank under a block it could show whole); else it ends at a block's
// end (`viewHeightOnWholeLines` over `endsBelowBlocks`).
double viewHeightOnWholeBlocks(double room, double contentHeight, std::vector<Block> blocks);

// The height a list of `rowCount` rows of one height, `spacing` apart, takes
// in `room` so that at rest, scrolled to a row's top, it stands on whole
// rows: a row either shows whole or is left below the view, the list's cue
// saying there is more; the view ends at a row's foot or in the gap under it
// (`viewHeightOnWholeLines` over those ends). The whole room where the rows
// fit, or where no whole row does.
double viewHeightOnWholeRows(double room, int rowCount, double rowHeight, double spacing);
// Where such a list may end, from its first row's top: at each row's foot
// and, but for the last, in the gap under it at the next row's top.
std::vector<double> endsBelowRows(int rowCount, double rowHeight, double spacing);

// The height of a content that scrolls with room below its last row so
// that, scrolled to its end, the view's top stands in the gap above a line
// rather than across one: the end offset moves down to the nearest of
// `lineStarts` (from the content's top, where a line or block starts) less
// the upper fade's full height, which then lies over the gap. A content that
// fits, or whose end already stands so, keeps its height; no room beyond
// half the view is added (the content then ends as it does).
double contentHeightEndingOnLine(double contentHeight, double viewHeight,
                                 const std::vector<double>& lineStarts) noexcept;

} // namespace tessory::app::ScrollCueRules
