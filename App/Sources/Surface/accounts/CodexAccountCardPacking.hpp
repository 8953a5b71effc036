#pragma once
// Where each account card sits in the accounts grid, and how the grid and the
// workspace's six-slot pages are measured.
//
// `CodexAccountCardPacking` places cards row-major in equal cells, with at
// most one expanded card occupying a block of up to three columns by two
// rows; the block's cells are reserved before any card is placed, so cards
// before and after the expanded one flow around it. The grid view and the
// panel model build it from the same inputs, so slot i of one is slot i of the
// other. No input is an error: fewer than one column is one column, a
// negative count is no cards, an expanded index outside the cards is no
// expansion, and a width that is not positive and finite counts as 1 point.
//
// Pure values; any thread.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tessory::app {

struct CodexAccountCardSlot {
    int column = 0;
    int row = 0;
    int columns = 1;
    int rows = 1;

    friend bool operator==(const CodexAccountCardSlot&, const CodexAccountCardSlot&) = default;
};

struct CodexAccountCardPacking {
    // One slot per card, in card order; `rowCount` is the largest row + rows.
    std::vector<CodexAccountCardSlot> cardSlots;
    int rowCount = 0;

    // `count` counts every card, the add tile included. Only the anchor's
    // column and row are read.
    static CodexAccountCardPacking make(int count, int columns, std::optional<int> expandedIndex,
                                        std::optional<CodexAccountCardSlot> expandedAnchor);

    friend bool operator==(const CodexAccountCardPacking&, const CodexAccountCardPacking&) = default;
};

// The grid's pure metrics: 74-point column pitch (a 64-point card and a
// 10-point gap), at most nine columns, 28 points of caption under each card.
struct CodexAccountGridLayout {
    static constexpr double kGap = 10;
    static constexpr double kColumnPitch = 74;
    static constexpr double kCaptionHeight = 28;
    static constexpr double kOuterVerticalAllowance = 16;
    static constexpr int kMaximumColumns = 9;

    // 1 to 9 columns for the width.
    static int columnCount(double availableWidth) noexcept;
    // The columns a number of items needs at that width.
    static int columnCount(double availableWidth, int itemCount) noexcept;
    static double visibleHeight(int itemCount, double availableWidth, double supplementaryRowHeight) noexcept;
    // The side of one card when the width is shared by the automatic columns.
    static double tileSize(double availableWidth) noexcept;
};

// The accounts overview grid: the frame of each card for a width, an
// expanded card and its anchor.
struct CodexExpandableAccountGrid {
    double availableWidth = 0;
    std::optional<int> expandedIndex;
    std::optional<CodexAccountCardSlot> expandedAnchor;
    std::optional<double> tileSizeOverride;
    std::optional<int> columnCountOverride;

    struct Frame {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;

        friend bool operator==(const Frame&, const Frame&) = default;
    };

    double tileSize() const noexcept;
    int columnCount() const noexcept;
    CodexAccountCardPacking packing(int count) const;
    // Width and height of the grid holding `count` cards.
    std::pair<double, double> size(int count) const;
    // The frame of each card, relative to the grid's top-leading corner.
    std::vector<Frame> frames(int count) const;
};

// One page of the workspace's paged grid: six cardSlots in two rows of three.
// Requires: 0 <= pageIndex * 6 <= accountCount (the user keeps it there).
struct WorkspaceAccountPage {
    static constexpr int kSlotsPerPage = 6;

    int accountCount = 0;
    int pageIndex = 0;

    // The slot after the last account when the page is not full.
    std::optional<int> firstEmptySlot() const noexcept;
    // The slot ranges [first, last) of the page's two rows.
    std::pair<std::pair<int, int>, std::pair<int, int>> rows() const noexcept;
    // The last page for a number of accounts (0 for 0 to 6), and an index
    // clamped into 0 ... that page.
    static int lastPage(int accountCount) noexcept;
    static int clampedPage(int pageIndex, int accountCount) noexcept;
};

} // namespace tessory::app
