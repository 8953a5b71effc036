/*
 * Packs cards into a column grid and turns the slots into pixel frames, then does the paging
 * arithmetic for the workspace's smaller grid. The path for the overview grid runs from a width to
 * a column count and tile size, through make for the slots, to frames and size, which both rebuild
 * the packing from the same fields and so agree. Page ranges and the fit of a page to its room are
 * computed separately, from slot numbers and the room's two sides. No state outlives a call.
 */
#include "Surface/decisions/CodexAccountCardPacking.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app {

namespace {

double usableWidth(double width) noexcept { return width > 0 && std::isfinite(width) ? width : 1; }

} // namespace

// Works out the expanded block first, then walks a cursor over the cells row by row and gives each
// ordinary card the next cell outside the block. With 5 columns and card 6 expanded without an
// anchor, the block takes columns 0 to 2 of rows 1 and 2, so card 5 skips cells 5 to 7 and lands
// in cell 8, column 3 of row 1.
CodexAccountCardPacking CodexAccountCardPacking::make(int count, int columns, std::optional<int> expandedIndex,
                                                      std::optional<CodexAccountCardSlot> expandedAnchor) {
    const int cols = std::max(columns, 1);
    const int n = std::max(count, 0);
    CodexAccountCardPacking packing;
    packing.cardSlots.reserve(static_cast<std::size_t>(n));

    std::optional<CodexAccountCardSlot> block;
    if (expandedIndex && *expandedIndex >= 0 && *expandedIndex < n) {
        const int span = std::min(cols, 3);
        const int anchorColumn = expandedAnchor ? expandedAnchor->column : *expandedIndex % cols;
        const int anchorRow = expandedAnchor ? expandedAnchor->row : *expandedIndex / cols;
        // The block is centred on the anchor column, then pushed back inside the grid. With 5
        // columns and an anchor in column 4, 4 - 1 = 3 is cut to 5 - 3 = 2, so the block covers
        // columns 2 to 4.
        const int column = std::min(cols - span, std::max(anchorColumn - span / 2, 0));
        block = CodexAccountCardSlot{column, std::max(anchorRow, 0), span, 2};
    }
    const auto reserved = [&](long long cell) {
        if (!block) return false;
        const long long row = cell / cols;
        const long long column = cell % cols;
        return row >= block->row && row <= block->row + 1 && column >= block->column &&
               column < block->column + block->columns;
    };

    // Wider than int because skipped block cells can carry the cursor past the card count.
    long long cursor = 0;
    for (int card = 0; card < n; ++card) {
        // The expanded card takes its block without moving the cursor, which keeps slots in card
        // order while the following card continues in the next free cell.
        if (block && card == *expandedIndex) {
            packing.cardSlots.push_back(*block);
            continue;
        }
        while (reserved(cursor)) ++cursor;
        packing.cardSlots.push_back({static_cast<int>(cursor % cols), static_cast<int>(cursor / cols), 1, 1});
        ++cursor;
    }
    // The last card does not settle the height: the block may reach below it. A single expanded
    // card has rowCount 2, and no cards leave it at 0.
    for (const auto& slot : packing.cardSlots) packing.rowCount = std::max(packing.rowCount, slot.row + slot.rows);
    return packing;
}

int CodexAccountGridLayout::columnCount(double availableWidth) noexcept {
    // One gap is added to the width because n cards have only n - 1 gaps between them: 212 points
    // give 222 / 74 = 3 columns, 211 give 2.
    const double n = availableWidth > 0 && std::isfinite(availableWidth)
                         ? std::floor((availableWidth + kGap) / kColumnPitch)
                         : 0;
    return static_cast<int>(std::clamp(n, 1.0, static_cast<double>(kMaximumColumns)));
}

int CodexAccountGridLayout::columnCount(double availableWidth, int itemCount) noexcept {
    const double width = std::isfinite(availableWidth) ? std::max(availableWidth, 0.0) : 0;
    // The cap comes before the cast, since converting a double outside int's range is undefined.
    const double fitting = std::min(std::trunc((width + kGap) / kColumnPitch), 1e6);
    const int k = static_cast<int>(fitting);
    const int items = std::max(itemCount, 1);
    // Up to eight items get no more columns than there are items; from nine on, the limit is the
    // grid's maximum.
    const int result = items <= 8 ? std::min(items, k) : std::min(kMaximumColumns, k);
    return std::max(result, 1);
}

double CodexAccountGridLayout::visibleHeight(int itemCount, double availableWidth,
                                             double supplementaryRowHeight) noexcept {
    const int n = std::max(itemCount, 1);
    const int c = std::max(columnCount(availableWidth, n), 1);
    // Division rounded up: 10 items in 5 columns take 2 rows, 11 take 3.
    const int rows = (n + c - 1) / c;
    // The tile side comes from the automatic column count, not from c, so two items in a wide grid
    // keep the size they would have in a full row.
    const double t = tileSize(availableWidth);
    return (supplementaryRowHeight + t + kCaptionHeight) * rows + (rows - 1) * kGap + kOuterVerticalAllowance;
}

double CodexAccountGridLayout::tileSize(double availableWidth) noexcept {
    const int g = columnCount(availableWidth);
    // Width left over after the column count was rounded down goes into the tiles: 400 points hold
    // 5 columns, and (400 - 40) / 5 makes each 72 wide.
    return std::max((usableWidth(availableWidth) - (g - 1) * kGap) / g, 1.0);
}

double CodexExpandableAccountGrid::tileSize() const noexcept {
    return tileSizeOverride ? *tileSizeOverride : CodexAccountGridLayout::tileSize(availableWidth);
}

int CodexExpandableAccountGrid::columnCount() const noexcept {
    return columnCountOverride ? *columnCountOverride : CodexAccountGridLayout::columnCount(availableWidth);
}

CodexAccountCardPacking CodexExpandableAccountGrid::packing(int count) const {
    return CodexAccountCardPacking::make(count, columnCount(), expandedIndex, expandedAnchor);
}

std::pair<double, double> CodexExpandableAccountGrid::size(int count) const {
    const auto rows = packing(count).rowCount;
    // Each row step includes a gap, so the one after the last row is taken off: two rows of
    // 64-point tiles give 102 * 2 - 10 = 194. No rows would give -10, which the next check turns
    // into 0; written as a negation, it catches NaN too.
    double height = (tileSize() + CodexAccountGridLayout::kCaptionHeight + CodexAccountGridLayout::kGap) * rows -
                    CodexAccountGridLayout::kGap;
    if (!(height >= 0)) height = 0;
    return {usableWidth(availableWidth), height};
}

std::vector<CodexExpandableAccountGrid::Frame> CodexExpandableAccountGrid::frames(int count) const {
    const auto laid = packing(count);
    const double columnStep = tileSize() + CodexAccountGridLayout::kGap;
    const double rowStep = tileSize() + CodexAccountGridLayout::kCaptionHeight + CodexAccountGridLayout::kGap;
    std::vector<Frame> frames;
    frames.reserve(laid.cardSlots.size());
    for (const auto& slot : laid.cardSlots) {
        // A slot spanning several cells also covers the gaps between them: with 64-point tiles a 3
        // by 2 block is 212 wide and 194 high, captions included.
        frames.push_back({columnStep * slot.column, rowStep * slot.row,
                          columnStep * slot.columns - CodexAccountGridLayout::kGap,
                          rowStep * slot.rows - CodexAccountGridLayout::kGap});
    }
    return frames;
}

// With 8 accounts and 6 slots a page, page 1 starts at 6 and shows 2, so the answer is 8. A page
// that starts exactly at the account count is empty and answers its own start.
std::optional<int> WorkspaceAccountPage::firstEmptySlot() const noexcept {
    const int perPage = slotsPerPage();
    const int start = pageIndex * perPage;
    const int visible = std::min(accountCount - start, perPage);
    if (visible < perPage) return start + std::max(visible, 0);
    return std::nullopt;
}

std::pair<std::pair<int, int>, std::pair<int, int>> WorkspaceAccountPage::rows() const noexcept {
    const int perRow = std::max(columns, 1);
    const int start = pageIndex * slotsPerPage();
    if (rowCount < 2) return {{start, start + perRow}, {start + perRow, start + perRow}};
    return {{start, start + perRow}, {start + perRow, start + 2 * perRow}};
}

// The ranges count slots, not accounts, so on a page that is not full they run past accountCount.
std::vector<std::pair<int, int>> WorkspaceAccountPage::rowRanges() const {
    const int perRow = std::max(columns, 1);
    const int start = pageIndex * slotsPerPage();
    std::vector<std::pair<int, int>> ranges;
    for (int row = 0; row < std::max(rowCount, 1); ++row) {
        ranges.emplace_back(start + row * perRow, start + (row + 1) * perRow);
    }
    return ranges;
}

int WorkspaceAccountPage::lastPage(int accountCount, int slotsPerPage) noexcept {
    const int perPage = std::max(slotsPerPage, 1);
    // Subtracting 1 keeps an exactly full page from opening another: 6 accounts end on page 0, 7
    // on page 1.
    return accountCount > 0 ? (accountCount - 1) / perPage : 0;
}

int WorkspaceAccountPage::clampedPage(int pageIndex, int accountCount, int slotsPerPage) noexcept {
    return std::clamp(pageIndex, 0, lastPage(accountCount, slotsPerPage));
}

WorkspaceAccountGridFit WorkspaceAccountGridFit::of(double width, double height) noexcept {
    const double w = std::isfinite(width) ? std::max(width, 0.0) : 0;
    const double h = std::isfinite(height) ? std::max(height, 0.0) : 0;
    WorkspaceAccountGridFit fit;
    // The tighter side decides, and the 1.0 keeps the page from being enlarged in a bigger room.
    const double whole = std::min({w / kReferenceWidth, h / kReferenceHeight, 1.0});
    if (whole >= kReadableScale) {
        fit.scale = whole;
        return fit;
    }
    // Fewer slots at the readable scale: as many columns, then rows, as the
    // room holds, and always one slot (the card's room is the planner's to
    // give; a slot drawn past it still reads).
    const double s = kReadableScale;
    fit.scale = s;
    // As with the card grid, one gap is added because the last slot needs none after it. At scale
    // 1 a room of 150 by 100 gives floor(166 / 80) = 2 columns and floor(108 / 92) = 1 row.
    fit.columns = std::clamp(static_cast<int>(std::floor((w + kSlotGap * s) / ((kTile + kSlotGap) * s))), 1, 3);
    fit.rows = std::clamp(static_cast<int>(std::floor((h + kRowGap * s) / ((kSlotHeight + kRowGap) * s))), 1, 2);
    return fit;
}

} // namespace tessory::app
