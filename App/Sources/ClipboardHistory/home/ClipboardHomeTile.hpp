#pragma once
// What the clipboard card of the workspace home shows, computed from the
// service's published state: its rows (one line of text, a colour that
// follows the item wherever it moves, the accessibility names), or the one
// button that opens the clipboard page, and whether the rows may be clicked.
// Pure; the view binds to these values and decides nothing itself.

#include "TessoryFoundation/clipboard/ClipboardHistoryItem.hpp"
#include "TessoryFoundation/workspace/WorkspaceGeometry.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tessory::clipboard {

struct ClipboardRowColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    friend bool operator==(const ClipboardRowColor&, const ClipboardRowColor&) = default;
};

// One of five colours, by the identifier's first byte modulo 5.
ClipboardRowColor clipboardRowColor(const platform::Uuid& id);

struct ClipboardHomeTileInputs {
    bool homeAvailable = false;
    std::vector<foundation::ClipboardHistoryPreview> homeItems{};
    bool homeCopyAllowed = false;
    bool busy = false;
    bool providerBusy = false;
    bool searching = false;
    bool homeLoading = false;
    bool homeCopyPending = false;
    product::ProductLanguage language = product::ProductLanguage::system;
};

struct ClipboardHomeTileRow {
    platform::Uuid id;
    std::string text; // the preview on one line
    ClipboardRowColor color;
    std::string contentIdentifier; // "tessory.clipboard.home.content.<id>"
    std::string copyIdentifier; // "tessory.clipboard.home.copy.<id>"
    std::string savedTime; // the accessibility value: "yyyy-MM-dd HH:mm:ss", local time
};

struct ClipboardHomeTileValues {
    static constexpr std::string_view kIdentifier = "tessory.clipboard.home.preview";

    std::vector<ClipboardHomeTileRow> rows;
    // The button that opens the clipboard page, when there are no rows.
    std::optional<std::string> emptyStateText;
    bool rowsEnabled = false;
    std::string copyHint; // "复制完整原文", also the copy button's tooltip
    std::string copyLabel; // "复制"
};

ClipboardHomeTileValues clipboardHomeTile(const ClipboardHomeTileInputs& inputs);

// Where the button that opens the clipboard page stands in a tile `tileWidth`
// wide while there are no rows: as the list's only entry, at the top of the
// list (which fills the tile), centred across it; its label, `labelWidth` by
// `labelHeight`, with 10 on every side, no wider than the tile.
foundation::WorkspaceRect clipboardHomeEmptyStatePlace(double tileWidth, double labelWidth,
                                                       double labelHeight) noexcept;

// The row a list of `rowCount` equal rows, `spacing` apart, shows at its top
// when scrolled down by `offset`: the first row at least half in view there
// (an overshoot above the first row is the first row). None when no row
// stands there: an empty list, or one scrolled past its last row.
std::optional<std::size_t> clipboardHomeRowAtTop(double offset, std::size_t rowCount, double rowHeight,
                                                 double spacing) noexcept;

// When an item was saved, as the history page's rows and the home tile show
// it: "yyyy-MM-dd HH:mm:ss", Gregorian, Western digits whatever the locale,
// in the system's time zone as it is at the call.
std::string savedTimeFormatter(foundation::ClipboardHistoryTime createdAt);

} // namespace tessory::clipboard
