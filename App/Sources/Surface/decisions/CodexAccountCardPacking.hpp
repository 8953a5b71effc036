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

#include <algorithm>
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

// One page of the workspace's paged grid: six slots in two rows of three, or
// fewer where the card has no room for them at a readable size.
// Requires: 0 <= pageIndex * slots <= accountCount (the user keeps it there).
struct WorkspaceAccountPage {
    static constexpr int kSlotsPerPage = 6;

    int accountCount = 0;
    int pageIndex = 0;
    int columns = 3;
    int rowCount = 2;

    int slotsPerPage() const noexcept { return std::max(columns, 1) * std::max(rowCount, 1); }
    // The slot after the last account when the page is not full.
    std::optional<int> firstEmptySlot() const noexcept;
    // The slot ranges [first, last) of the page's first two rows (the second
    // empty on a page of one row).
    std::pair<std::pair<int, int>, std::pair<int, int>> rows() const noexcept;
    // The slot ranges [first, last) of every row of the page.
    std::vector<std::pair<int, int>> rowRanges() const;
    // The last page for a number of accounts (0 for 0 to one page), and an
    // index clamped into 0 ... that page.
    static int lastPage(int accountCount, int slotsPerPage = kSlotsPerPage) noexcept;
    static int clampedPage(int pageIndex, int accountCount, int slotsPerPage = kSlotsPerPage) noexcept;
};

// How the workspace's paged grid fills the room it is given. The page of six
// slots is 224 by 176 at scale 1; it is drawn smaller only down to the scale
// at which its texts stay readable (the tile's smallest text at 9 pixels).
// With less room the page holds fewer slots (fewer columns, then one row)
// at that scale, and the pager reaches the others.
struct WorkspaceAccountGridFit {
    static constexpr double kReferenceWidth = 224;
    static constexpr double kReferenceHeight = 176;
    static constexpr double kTile = 64;
    static constexpr double kSlotHeight = 84;
    static constexpr double kSlotGap = 16;
    static constexpr double kRowGap = 8;
    // No text of a tile is drawn under this many pixels.
    static constexpr double kMinimumTextPixels = 9;
    // The scale below which the grid gives up slots instead of shrinking.
    static constexpr double kReadableScale = 1;
    // The compact monitor's screen inset and the reset line's clearance
    // from the screen's edge, in units of the scale-1 tile.
    static constexpr double kScreenInset = 8.5;
    static constexpr double kResetClearance = 1.5;
    static constexpr double kMaximumTightening = 0.6;
    static constexpr double kTighteningSlack = 0.5;

    double scale = 1;
    int columns = 3;
    int rows = 2;

    int slotsPerPage() const noexcept { return columns * rows; }
    // A Chinese glyph's ink fills about nine tenths of its size, so a
    // Chinese text at the floor reads a pixel smaller than a Latin one: it
    // takes one pixel more.
    static constexpr double kMinimumIdeographicPixels = 10;
    static constexpr double minimumTextPixels(bool ideographic) noexcept {
        return ideographic ? kMinimumIdeographicPixels : kMinimumTextPixels;
    }
    // The pixel size of a text the tile draws at `size` on the scale-1 tile
    // (`ideographic`: in Chinese).
    double textPixels(double size, bool ideographic = false) const noexcept {
        return std::max(size * scale, minimumTextPixels(ideographic));
    }
    // The width a word in place of the quota figure has on the tile: the
    // dark screen inside the monitor's frame less 1.5 units on each side,
    // where the screen's edge darkens into the frame's bevel. Drawn wider,
    // the word's first and last letters sit on the bevel and read as run
    // over the frame.
    static constexpr double kWordClearance = 1.5;
    double quotaWordRoom() const noexcept { return (kTile - 2 * kScreenInset - 2 * kWordClearance) * scale; }
    // A word still wider than that at its smallest size (the readable floor)
    // takes the font's condensed face rather than be cut: the narrower
    // system font the tile was drawn for holds it whole at that size.
    bool condensesQuotaWord(double widthAtSmallest) const noexcept { return widthAtSmallest > quotaWordRoom(); }
    // A text `width` wide of `letters` letters, wider than `room` less half
    // a unit, has its letters drawn closer, by at most 0.6 units each: the
    // spacing (zero or negative) that brings it to that width. Half a unit
    // inside the room, so the view's own rounding of the text's width never
    // finds it a hair too wide and cuts it.
    double tighteningInto(double room, double width, int letters) const noexcept {
        const double target = room - kTighteningSlack * scale;
        if (!(width > target) || letters < 1) return 0;
        return std::max((target - width) / letters, -kMaximumTightening * scale);
    }
    // Whether the text fits `room` once its letters are drawn as close as
    // they may be.
    bool fitsTightened(double room, double width, int letters) const noexcept {
        return width + tighteningInto(room, width, letters) * std::max(letters, 0) <=
            room - kTighteningSlack * scale + 1e-9;
    }
    // The quota word's tightening and fit. Where the condensed bold face
    // does not fit tightened, the word takes the condensed face's regular
    // weight (the line under it is set so too) rather than be cut.
    double quotaWordTightening(double width, int letters) const noexcept {
        return tighteningInto(quotaWordRoom(), width, letters);
    }
    bool quotaWordFitsTightened(double width, int letters) const noexcept {
        return fitsTightened(quotaWordRoom(), width, letters);
    }
    // The caption over the tile (the account's name) has the tile's width.
    // A name too wide for it takes the condensed face with its letters
    // closer before it is shortened: the narrower system font the tile was
    // drawn for shows more of it whole.
    double captionRoom() const noexcept { return kTile * scale; }
    // The width the reset line ("Reset 1" and the time to the next reset)
    // has on the tile: the dark screen inside the monitor's frame (8.5 units
    // in on each side) less the word's 1.5 units clear of its edge: the line
    // stands above the chamfered corners, and at the readable floor it needs
    // the screen's whole width. Drawn wider, the line runs over the frame;
    // the system's narrow face holds a line too wide in its own.
    double resetLineRoom() const noexcept { return (kTile - 2 * kScreenInset - 2 * kResetClearance) * scale; }
    // The removal confirmation's two buttons: at least 15 units high, with
    // corners of 3 points whatever the scale; the delete button on a red
    // plate, the cancel button on a white one.
    static constexpr double kConfirmationButtonRadius = 3;
    static constexpr double kConfirmationButtonHeight = 15;
    static constexpr double kConfirmationDeletePlateOpacity = 0.13;
    static constexpr double kConfirmationDeleteTextOpacity = 0.9;
    static constexpr double kConfirmationCancelPlateOpacity = 0.12;
    double confirmationButtonHeight() const noexcept { return kConfirmationButtonHeight * scale; }

    static WorkspaceAccountGridFit of(double width, double height) noexcept;

    friend bool operator==(const WorkspaceAccountGridFit&, const WorkspaceAccountGridFit&) = default;
};

} // namespace tessory::app
