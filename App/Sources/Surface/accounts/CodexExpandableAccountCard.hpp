#pragma once
// The measures of one card of the accounts overview grid: its width and face,
// the screen rectangle inside the monitor face, where each element of the
// facts readout sits and how large its text is, the action area under the
// readout, and the icon of each action.
//
// Collapsed, the readout's figures scale with the tile (u = t / 64);
// expanded, its texts stand at fixed point sizes and offsets from the
// screen's top, whatever the tile, and the action panel, 41 points high,
// starts 70 points below the screen's top; the freshness line keeps to the
// screen's bottom. Every text's box lies on the screen, on every tile. No
// input is an error: the screen's width (and its height when expanded) never falls below
// 1 point, however small the tile.
//
// Pure values; any thread.

#include "Surface/accounts/AccountPanelRules.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {

struct CodexCardRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double midX() const noexcept { return x + width / 2; }
    double maxX() const noexcept { return x + width; }
    double maxY() const noexcept { return y + height; }
    friend bool operator==(const CodexCardRect&, const CodexCardRect&) = default;
};

struct CodexExpandableCardGeometry {
    double tileSize = 64;
    int expandedColumns = 1;
    bool expanded = false;

    // The collapsed card's unit, t / 64.
    double unit() const noexcept { return tileSize / 64; }
    // The width of the spanned columns and their 10-point gaps.
    double expandedWidth() const noexcept { return (tileSize + 10) * expandedColumns - 10; }
    double cardWidth() const noexcept { return expanded ? expandedWidth() : tileSize; }
    double faceHeight() const noexcept { return expanded ? 2 * tileSize + 38 : tileSize; }
    // In the face's coordinates.
    CodexCardRect screenContentBounds() const noexcept;
};

// One element of the readout: its frame is `width` by `height` points,
// centred at (`centreX`, `centreY`) of the face.
struct CodexReadoutElement {
    double centreX = 0;
    double centreY = 0;
    double width = 0;
    double height = 0;
    double fontSize = 0;
    bool shown = true;

    friend bool operator==(const CodexReadoutElement&, const CodexReadoutElement&) = default;
};

// What the readout reads of the account's presentation (its text keys
// before translation).
struct CodexReadoutFacts {
    std::string quota;
    std::string resetCount;
    std::string resetCountdown;
    bool isStale = false;
    bool confirmationPending = false;
    // The height the expanded card's freshness line takes wrapped in its
    // box's width at the size it is drawn (at most its two lines); 0 when
    // not measured.
    double freshnessHeight = 0;
    // The height of the expanded quota figure's line at a pixel size; none
    // when not measured.
    std::function<double(int pixels)> quotaLineHeight;
};

struct CodexFactsReadoutLayout {
    CodexCardRect screen;
    CodexReadoutElement plan;
    CodexReadoutElement staleMark;
    CodexReadoutElement quota;
    CodexReadoutElement quotaBar;
    CodexReadoutElement resetLine;
    CodexReadoutElement freshness;
    // The action panel under the reset line (expanded only): relative to the
    // face, with one or two columns of buttons.
    CodexCardRect actions;
    int actionColumns = 1;

    friend bool operator==(const CodexFactsReadoutLayout&, const CodexFactsReadoutLayout&) = default;
};

// How a card sets a word in place of its quota figure ("Unavailable",
// "Loading", "Pending"): shrunk to fit down to 60 % of its size, never under
// the readable floor nor under the reset line drawn below it, so the status
// never reads smaller than its own detail line. A word still too wide there
// takes the font's condensed bold face, then its condensed regular one,
// rather than a smaller size or a cut.
int codexQuotaWordSmallestPixels(double quotaPixels, double floor, double resetLinePixels) noexcept;

enum class CodexQuotaWordFace { plain, condensedBold, condensedRegular };
// The word's advances at the chosen size in each face (none: the font has
// no such face) and the width it has.
struct CodexQuotaWordWidths {
    double room = 0;
    double plain = 0;
    std::optional<double> condensedBold;
    std::optional<double> condensedRegular;
};
// The first face in which the word fits its room; the narrowest where none
// does (the view then cuts its end).
CodexQuotaWordFace codexQuotaWordFace(const CodexQuotaWordWidths& widths) noexcept;

// The collapsed reset line's font size: 7u, 6.5u when exactly one of "the
// countdown is 待更新" and "the count has more than two characters" holds,
// 5.8u when both do.
double codexCompactDetailFont(double unit, std::string_view resetCountdown, std::string_view resetCount);

// The collapsed reset line's two texts in the line's box, 2 apart: "Reset
// <count>" at the left and the time at the right, each as wide as it is
// drawn while they fit the box together. On a tile too small for them at the
// readable floor (even in the condensed face) the line stays in its box, on
// the screen, and one of them is cut, at the last: the time stays whole
// while it needs at most half the box, and the count takes the rest; else
// the count keeps up to half the box and the time takes the rest. No input
// is an error.
struct CodexResetLineWidths {
    double count = 0;
    double time = 0;
    friend bool operator==(const CodexResetLineWidths&, const CodexResetLineWidths&) = default;
};
CodexResetLineWidths codexResetLineWidths(double box, double count, double time) noexcept;

CodexFactsReadoutLayout codexFactsReadoutLayout(const CodexExpandableCardGeometry& geometry,
                                                const CodexReadoutFacts& facts);

// The icon of an action button, by its name in the icon catalogue: trash for
// a destructive one, else by what its id names (switch, cancel, login,
// refresh), else a check mark.
std::string codexAccountActionIcon(const CodexAccountPanelAction& action);

// The widths of the action buttons' columns, 8 points apart in a row
// `rowWidth` wide, from the width each button's label and icon need
// (`needed`, in the buttons' order, row by row): equal shares while every
// button fits its share; else, where the columns' needs fit the row
// together, each column its need and an equal part of what is left, so a
// long label ("Confirm removal") is set whole beside a short one
// ("Cancel") instead of shrunk to fit half the row; else equal shares.
// One width per column; no input is an error (fewer than one column is one).
// `spacing`: the columns' gap.
std::vector<double> codexActionColumnWidths(double rowWidth, int columns, const std::vector<double>& needed,
                                            double spacing = 8);

// Whether a card of this grid may expand: the expanded screen must hold the
// readout above the action panel and the panel's one row of buttons (41
// points, 70 below the screen's top). A grid whose tiles are too small for
// that keeps its cards collapsed and says there is no room.
bool codexCardExpansionFits(double tileSize, int expandedColumns) noexcept;

// The collapsed card's expand hint and tooltip: what a click does, or that
// there is no room to expand (text keys).
std::string_view codexCardExpandHint(bool expansionAllowed) noexcept;

// What the collapsed card's expand button speaks as its value: the pending
// save's notice while the card is obscured; otherwise the plan, the quota,
// the reset word (as the tile draws it, in the reader's language) with the
// count and the countdown (already in that language), and, for a stale quota
// that was read at all, "；" and the awaiting-update note. `text` translates
// a key.
struct CodexExpandSpokenFacts {
    bool obscured = false;
    std::string membership;
    std::string quota;
    std::string resetCount;
    std::string resetCountdown;
    bool isStale = false;
};
std::string codexExpandSpokenValue(const CodexExpandSpokenFacts& facts,
                                   const std::function<std::string(std::string_view)>& text);

} // namespace tessory::app
