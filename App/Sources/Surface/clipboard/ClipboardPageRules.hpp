#pragma once
// What the clipboard page decides from the service's published state and the
// page's own mode and filters: which controls are enabled, which lines show,
// what an empty list says, and what Return or Space on a row does. Plain
// values; no Qt, no service.

#include "TessoryFoundation/clipboard/ClipboardHistoryItem.hpp"
#include "TessoryProductModel/strings/ProductLanguage.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessory::app {

enum class ClipboardPageMode { list, manage, settings };

struct ClipboardPageFacts {
    bool initialized = false;
    bool busy = false;
    bool providerBusy = false;
    bool searching = false;
    bool previewsAvailable = false;
    bool automaticRequested = false;
    // A store failure keeps automatic saving from saving anything.
    bool automaticStorageBlocked = false;
    // The history has rows past the page on display.
    bool hasNextPage = false;
    // The service would take a next page now: the page on display is its
    // search's current first answer, with none of it still on its way.
    bool nextPageAvailable = false;
};

enum class ClipboardKeyPhase { down, repeat, up };

struct ClipboardRowKeyOutcome {
    bool consumed = false;
    bool copies = false;
};

namespace ClipboardPageRules {

// The list's bounds where the page shares a page with other settings.
inline constexpr double kEmbeddedListMinimumHeight = 150;
inline constexpr double kEmbeddedListMaximumHeight = 330;

// Rows, paging, saving, clearing and the settings buttons wait while any work runs.
bool controlsBusy(const ClipboardPageFacts& facts);
// The search field, the favourites box and the kind buttons: a running
// search leaves them on, so typing goes on while results load.
bool filtersEnabled(const ClipboardPageFacts& facts);
// "下一页" takes clicks only when a next page would be taken: one exists,
// nothing runs, and the service has the page on display to follow.
bool nextPageEnabled(const ClipboardPageFacts& facts);
// Turning automatic saving off is never blocked; turning it on waits for work to end.
bool automaticSwitchEnabled(const ClipboardPageFacts& facts);
// The switch shows whether copies are saved: off while a store failure
// blocks saving, even though the user asked for it (turning it on again
// tries the history again).
bool automaticSwitchOn(const ClipboardPageFacts& facts);
// Which history file could not be read and what the user can do, in `language`.
std::string unreadableFileLines(const std::string& file, product::ProductLanguage language);
// The history file a write found no room for, and what brings saving back.
std::string fullDiskFileLine(const std::string& file, product::ProductLanguage language);
// The status text the page shows at its top, when it shows one: as the
// main content before the history is ready, and at the head of the settings.
std::optional<std::string> shownStatus(bool initialized, ClipboardPageMode mode, const std::string& status);
// Why automatic saving is limited, under an initialised history, unless the
// notice or the status shown already says the same.
std::optional<std::string> captureLimitationLine(bool initialized, const std::optional<std::string>& limitation,
                                                 const std::optional<std::string>& notice,
                                                 const std::optional<std::string>& statusShown = std::nullopt);
// The notice line, unless the status shown already says the same: one
// failure is said once.
std::optional<std::string> noticeLine(const std::optional<std::string>& notice,
                                      const std::optional<std::string>& statusShown);
// The line an empty list shows.
std::string emptyListText(const ClipboardPageFacts& facts);
// "all" (and anything unknown) searches every kind.
std::optional<foundation::ClipboardHistoryKind> kindFilter(std::string_view kind);
std::optional<ClipboardPageMode> mode(std::string_view name);
std::string modeName(ClipboardPageMode mode);
// Whole KiB, the remainder dropped; negative sizes read as none.
std::string usedStorageText(std::int64_t usedBytes,
                            product::ProductLanguage language = product::ProductLanguage::simplifiedChinese);
std::string skippedText(std::int64_t skippedEvents,
                        product::ProductLanguage language = product::ProductLanguage::simplifiedChinese);
// Return or Space without a modifier is consumed in every phase and copies
// on the way down while nothing runs; any other key, or a modifier held,
// passes on.
ClipboardRowKeyOutcome rowKey(bool returnOrSpace, bool modifierHeld, ClipboardKeyPhase phase, bool controlsBusy);

// The height of the scroll view under the header (the list, or the
// settings). Filling the panel it takes the room left to it, however small
// or large; embedded, the list takes its rows' height within 150 to 330 and
// the settings their own height. Before the history is ready it is not shown.
double scrollAreaHeight(bool fillsPanel, bool initialized, ClipboardPageMode mode, double contentHeight, double room);
// The page's own height: filling the panel, the body height the panel gives
// it; embedded, what its parts take, so its host never cuts them.
double pageHeight(bool fillsPanel, double panelBodyHeight, double partsHeight);
} // namespace ClipboardPageRules

} // namespace tessory::app
