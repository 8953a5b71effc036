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

// The plugin grid's collapsed forms.
double logoTileSide(double width, double height); // three columns, two rows, at most 36
double iconsOnlyCellSide(double width, double height); // at most 40
double allEntriesColumnMinimum(double width); // at most 58
bool allEntriesIconOnly(double width);

} // namespace tessory::app::CalvessaMarketCardRules
