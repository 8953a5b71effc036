/*
 * Computes positions and sizes from measured lengths, keeping no state. Measurements are clamped
 * before use, so a negative or non-finite one cannot spread into a result. The editor's least
 * height asks the browser layout whether the whole detail fits the card, so changing the browser's
 * spacing can change the editor too.
 */
#include "Notes/presentation/NotesBrowserLayout.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::notes {

namespace {

// The finite test is needed because std::max would let positive infinity through.
double length(double value) noexcept { return std::isfinite(value) ? std::max(value, 0.0) : 0.0; }

} // namespace

NotesBrowserLayout notesBrowserLayout(double width, double height, double rowsHeight, double paneLeast) noexcept {
    using Layout = NotesBrowserLayout;
    Layout layout;
    width = length(width);
    height = length(height);
    paneLeast = length(paneLeast);
    layout.stacked = width < Layout::kStackedBelowWidth;
    layout.browserY = length(rowsHeight) + Layout::kRowSpacing;
    const double browserLeast =
        layout.stacked ? Layout::kStackedListHeight + 2 * Layout::kStackedSpacing + 1 + paneLeast : paneLeast;
    // Width 400, height 300, rows 40 and pane 100: the browser starts at 50, needs 231 and gets
    // 250. At height 200 it keeps 231 and runs past the bottom.
    layout.browserHeight = std::max(height - layout.browserY, browserLeast);
    layout.leastHeight = layout.browserY + browserLeast;
    if (layout.stacked) {
        layout.listWidth = width;
        layout.listHeight = Layout::kStackedListHeight;
        layout.dividerY = layout.listHeight + Layout::kStackedSpacing;
        layout.dividerWidth = width;
        layout.dividerHeight = 1;
        layout.paneY = layout.dividerY + 1 + Layout::kStackedSpacing;
        layout.paneWidth = width;
    } else {
        layout.listWidth = Layout::kSideListWidth;
        layout.listHeight = layout.browserHeight;
        layout.dividerX = layout.listWidth + Layout::kSideSpacing;
        layout.dividerWidth = 1;
        layout.dividerHeight = layout.browserHeight;
        layout.paneX = layout.dividerX + 1 + Layout::kSideSpacing;
        layout.paneWidth = std::max(width - layout.paneX, 0.0);
    }
    layout.paneHeight = std::max(layout.browserHeight - layout.paneY, 0.0);
    return layout;
}

double NotesPaneHeights::body(double free, bool confirmingDelete) noexcept {
    free = length(free);
    if (!confirmingDelete) return std::max(free, kBodyLeast);
    // At 16 free the body vanishes, at 17 it stays 17; without the question both give 24.
    return free >= kBodyLine ? free : 0;
}

double NotesPaneHeights::least(double rowsHeight, int shownRows, bool bodyShown, bool confirmingDelete) noexcept {
    const double rows = length(rowsHeight);
    const int others = std::max(shownRows, 0);
    if (bodyShown && !confirmingDelete) return rows + kBodyLeast + kSpacing * others;
    // Without the body, three rows have two gaps, not three.
    return rows + kSpacing * std::max(others - 1, 0);
}

double NotesEditorHeights::least(double width, double rowsHeight, double sight, double buttonsHeight) noexcept {
    sight = length(sight);
    buttonsHeight = length(buttonsHeight);
    // Height 0 will do, since the least height does not depend on it.
    const double detailLeast = notesBrowserLayout(width, 0, rowsHeight, kLeast + kSpacing + buttonsHeight).leastHeight;
    if (sight <= 0 || detailLeast <= sight + 0.5) return kLeast;
    // Width 400, rows 40, sight 200 and buttons 30: the detail needs 261, so the editor gets 160.
    return std::max(sight - kSpacing - buttonsHeight, kLeast);
}

QuickNoteButtonsLayout quickNoteButtonsLayout(double width, double leadingWidth, double clearWidth) noexcept {
    using Layout = QuickNoteButtonsLayout;
    Layout layout;
    width = length(width);
    leadingWidth = length(leadingWidth);
    clearWidth = length(clearWidth);
    // Width 100, leading 80, clear 40: the clear starts at 88, not 60, and ends at 128, the least
    // width.
    layout.clearX = std::max(width - clearWidth, leadingWidth + Layout::kSpacerLeast);
    layout.spacer = layout.clearX - leadingWidth;
    layout.leastWidth = leadingWidth + Layout::kSpacerLeast + clearWidth;
    return layout;
}

} // namespace tessory::notes
