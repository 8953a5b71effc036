#pragma once
// What the market card and the plugin grid say and offer for the catalogue's
// published state, and which layout each size gets, decided here so the views
// only bind: the status line, the tile's indicator colour, the management
// button's title, the action row, and the grid's and card's geometry rules.
// Chinese texts for every language but English. Pure functions; any thread.

#include "PluginMarketplace/catalog/OfficialPluginCatalog.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tessory::app::CalvessaMarketCardRules {

inline constexpr const char* kBrandName = "Dovrelle";

// The published values the card reads.
struct CatalogFacts {
    CalvessaMarketplace::State state;
    std::optional<OfficialPluginCatalog::Progress> progress;
    CalvessaOfficialRelease::Status releaseStatus;
    bool isReadingInstallation = false;
    bool managementOpenFailed = false;
    std::optional<CalvessaOfficialRelease::Comparison> releaseComparison;
    // The build pins a published release; without one nothing is installed.
    bool releasePublished = true;

    static CatalogFacts of(const OfficialPluginCatalog& catalog);
};

std::string releaseText(const CalvessaOfficialRelease::Status& status, bool english);
std::string status(const CatalogFacts& facts, bool english);

enum class Indicator { clear, orange, green };
Indicator catalogIndicator(const CatalogFacts& facts);
std::string managementTitle(const CatalogFacts& facts, bool english);

struct ActionButton {
    std::string title;
    OfficialPluginCatalog::Action action = OfficialPluginCatalog::Action::refresh;
    std::string identifier;
    // The symbol of the icon-only form.
    std::string symbol;
    bool operator==(const ActionButton&) const = default;
};
std::vector<ActionButton> actionControls(const CatalogFacts& facts, bool english);
// Only a refresh asked for by the user is a manual release check.
inline bool manualReleaseCheck(OfficialPluginCatalog::Action action) {
    return action == OfficialPluginCatalog::Action::refresh;
}

// The grid's update badge: the installed plugin is older than the release.
bool showsUpdateBadge(const CatalogFacts& facts);

enum class CardStyle { dashboard, compact, directory };
enum class ExpandedLayout { installing, narrowest, roomy, middle };
// The expanded dashboard or compact card for its offered size.
ExpandedLayout expandedLayout(const CatalogFacts& facts, CardStyle style, double width, double height);
// The icon-only action row in the middle layout.
bool middleActionsIconOnly(double width);
bool directoryNarrow(double width);

// The collapsed card's label: the launcher tile (dashboard), the logo with
// the name (compact, at least 72 by 50) or the bare logo (compact, smaller).
enum class CollapsedTile { launcher, labelled, bare };
CollapsedTile collapsedTile(CardStyle style, double width, double height);

// The install ring: the arc of a fraction, clamped to 0...1 (0 for a value
// that is not finite), and the indeterminate arc's rotation in degrees at a
// clock time, one turn every 1.1 s from 12 o'clock (held at -90 when still).
inline constexpr double kIndeterminateArc = 0.24;
double ringFraction(double value);
double ringSpinDegrees(double seconds, bool reduceMotion);

// The grid's presentation as the viewport plan gives it, and what it shows.
enum class Presentation { normal, expanded, compact, icon };
enum class GridForm { card, allEntries, empty, iconsOnly, single, logos };
GridForm gridForm(bool entrySelected, Presentation presentation, bool showsAll, bool iconsOnly, std::size_t entries);
// The market card's style inside the grid.
CardStyle cardStyle(Presentation presentation);
// "Show all" asks the host when it can, and only in the roomier forms;
// otherwise the grid shows all entries itself, with its own way back.
bool showAllAsksHost(Presentation presentation, bool hostCanShowAll);
bool allEntriesBackButton(Presentation presentation, bool hostCanShowAll);
enum class EntryTile { iconOnly, small, launcher };
EntryTile entryTile(Presentation presentation, double width);
// The artwork holds still unless interaction is admitted and no
// reduce-motion setting is on.
inline bool artworkHoldsStill(bool admitted, bool systemReduceMotion, bool productReduceMotion) {
    return !admitted || systemReduceMotion || productReduceMotion;
}

// The plugin grid's collapsed forms.
double logoTileSide(double width, double height); // three columns, two rows, at most 36
double iconsOnlyCellSide(double width, double height); // at most 40
double allEntriesColumnMinimum(double width); // at most 58
bool allEntriesIconOnly(double width);

} // namespace tessory::app::CalvessaMarketCardRules
