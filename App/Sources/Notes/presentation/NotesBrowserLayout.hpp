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

// The chosen note's pane: its title, its body (a scroll of its own), why it
// is read-only, and its edit and delete, 10 apart. The body keeps at least
// 24 and takes what the other rows leave. While the delete question stands
// above the browser the body gives way instead: it takes what is left and
// none at all under one line of its text, so the question, the title and
// the buttons stay in the card rather than running past its edge.
struct NotesPaneHeights {
    static constexpr double kSpacing = 10;
    static constexpr double kBodyLeast = 24;
    static constexpr double kBodyLine = 17;

    // The body's height in the pane's `free` room (what its other rows and
    // their spacing leave); 0 hides it.
    static double body(double free, bool confirmingDelete) noexcept;
    // The pane's least height: `rowsHeight` of its `shownRows` other rows,
    // with the body's least and a spacing for it, or without it where it
    // may give way.
    static double least(double rowsHeight, int shownRows, bool bodyShown, bool confirmingDelete) noexcept;
};

// The note editor's least height: 40, or, where the detail of `width` with
// `rowsHeight` of rows above its browser and the editor at 40 is taller than
// the card shows at once (`sight`; 0 when the card shows it all), the room
// the sight leaves over the editor's buttons and their spacing of 10. The
// card then scrolls to the editor and shows the field and its buttons
// alone, not the list's foot, the divider and a sliver of field under them.
struct NotesEditorHeights {
    static constexpr double kLeast = 40;
    static constexpr double kSpacing = 10;

    static double least(double width, double rowsHeight, double sight, double buttonsHeight) noexcept;
};

// The quick note's button row: the save (or, while it runs, the spinner and
// the cancel) and the saved mark from the leading edge, the clear at the far
// side, at least 8 after them however narrow the row. A row narrower than
// both and that spacer leaves the clear past its far edge rather than over
// the save; `leastWidth` says how wide it must be to hold them.
struct QuickNoteButtonsLayout {
    static constexpr double kSpacerLeast = 8;

    double clearX = 0;
    double spacer = 0;
    double leastWidth = 0;

    friend bool operator==(const QuickNoteButtonsLayout&, const QuickNoteButtonsLayout&) = default;
};
// `leadingWidth`: the save's side as laid out (its buttons and their
// spacing); negative or non-finite lengths count as 0.
QuickNoteButtonsLayout quickNoteButtonsLayout(double width, double leadingWidth, double clearWidth) noexcept;

} // namespace tessory::notes
