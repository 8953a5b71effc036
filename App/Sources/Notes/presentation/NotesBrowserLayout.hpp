#pragma once
// Where the notes detail puts its browser (the list, the divider, the pane of
// the chosen note) under the rows above it (the delete confirmation, the
// toolbar, the notices, the kept draft): beside each other from 520 wide, the
// list 180 wide; below that stacked, the list 110 high. Each part keeps its
// own room: the browser is never lower than the list and the pane's least
// height need, and the detail reports the least height it needs in all, so a
// card lower than that scrolls it instead of drawing the pane's editor over
// its buttons or the rows above.
//
// A pure function of the sizes the view measured; every length in points.

namespace tessory::notes {

struct NotesBrowserLayout {
    static constexpr double kStackedBelowWidth = 520;
    static constexpr double kSideListWidth = 180;
    static constexpr double kStackedListHeight = 110;
    static constexpr double kSideSpacing = 14;
    static constexpr double kStackedSpacing = 10;
    static constexpr double kRowSpacing = 10;

    bool stacked = false;
    double browserY = 0;
    double browserHeight = 0;
    double listWidth = 0;
    double listHeight = 0;
    double dividerX = 0;
    double dividerY = 0;
    double dividerWidth = 0;
    double dividerHeight = 0;
    double paneX = 0;
    double paneY = 0;
    double paneWidth = 0;
    double paneHeight = 0;
    // The rows above, the browser at its least: what the detail needs.
    double leastHeight = 0;

    friend bool operator==(const NotesBrowserLayout&, const NotesBrowserLayout&) = default;
};

// `rowsHeight`: the rows above the browser (0 when none shows); `paneLeast`:
// the least height of the pane's current content (the editor's least and
// its buttons, the chosen note's rows, the prompt). Negative or non-finite
// lengths count as 0.
NotesBrowserLayout notesBrowserLayout(double width, double height, double rowsHeight, double paneLeast) noexcept;

} // namespace tessory::notes
