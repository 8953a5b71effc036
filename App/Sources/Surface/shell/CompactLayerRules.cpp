/*
 * Turns measured text widths into a request for the width budget and later judges, from the widths
 * granted, what the strip shows and how it is worded. `budgetRequest` and `showsStatus` count the
 * same paddings around name and status, so a change to one needs the same change in the other. The
 * remaining functions filter facts by the identifiers the budget kept and build the help and
 * announcement texts.
 */
#include "Surface/shell/CompactLayerRules.hpp"

#include "TessoryAppBoundary/accounts/CodexAccountFacts.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app::CompactLayerRules {

namespace {
bool endsWith(std::string_view text, std::string_view suffix) {
    // The size test must come first: the subtraction is unsigned and would wrap for a text shorter
    // than the suffix.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
} // namespace

boundary::CompactWidthBudget::Request budgetRequest(CompactBudgetFacts facts) {
    const double name = facts.nameWidth + 3;
    const double status = facts.isAuthenticated ? 0 : facts.statusWidth + 3 + 4;
    double trailingPreferred = 0;
    double trailingMinimum = 0;
    if (facts.musicTitleWidth) {
        trailingPreferred = std::ceil(*facts.musicTitleWidth) + 38 + 2;
        // Taking the smaller value keeps the minimum from exceeding the preferred width: a title
        // 10 wide asks for 50 and also has 50 as its minimum, while one of 100.2 asks for 141 and
        // accepts 58.
        trailingMinimum = std::min(trailingPreferred, 58.0);
    }
    // A guest with a name of 60 and a status of 40 prefers 63 + 22 + 47 = 132 and accepts 85. From
    // a padded name of 92 on, the minimum stays at 114.
    return {.maximumWidth = facts.maximumWidth,
            .identityPreferred = std::min(name + 22 + status, 204.0),
            .identityMinimum = name < 92 ? name + 22 : 114,
            .items = std::move(facts.items),
            .typography = boundary::CompactWidthBudget::Typography::formalNotch,
            .trailingPreferred = trailingPreferred,
            .trailingMinimum = trailingMinimum};
}

std::vector<boundary::CompactAccountFact> visibleFacts(std::vector<boundary::CompactAccountFact> facts,
                                                       const std::vector<std::string>& visibleIDs) {
    std::erase_if(facts, [&](const boundary::CompactAccountFact& fact) {
        return std::find(visibleIDs.begin(), visibleIDs.end(), fact.id) == visibleIDs.end();
    });
    return facts;
}

std::string musicLabel(const std::string& playing, const std::string& title) { return playing + " · " + title; }

double stripWidth(double compactSurfaceWidth, double maximumSurfaceWidth) noexcept {
    // With a compact width of 300 and a maximum of 280 the strip gets 236; the floor of 1 keeps
    // very narrow surfaces from giving zero or a negative width.
    return std::max(std::min(compactSurfaceWidth, maximumSurfaceWidth) - 20 - 24, 1.0);
}

bool showsStatus(const CompactIdentityFacts& facts) noexcept {
    if (facts.isAuthenticated) return false;
    // The sum equals the preferred identity width of `budgetRequest` before its cap: 26 + 63 + 43
    // = 132 for the same guest. Once the cap of 204 cuts that width, the status no longer fits.
    return facts.identityWidth >= 4 + 4 + 18 + (facts.nameWidth + 3) + (facts.statusWidth + 3);
}

std::string identityHelp(bool isAuthenticated, const std::string& name, const std::string& status) {
    return isAuthenticated ? name : name + " · " + status;
}

bool showsMusic(bool musicModuleEnabled, bool surfaceVisible, bool hasTitle, double trailingWidth) noexcept {
    return musicModuleEnabled && surfaceVisible && hasTitle && trailingWidth > 0;
}

std::string factDetail(std::string_view id, const std::string& detail, const std::string& notchValue,
                       const std::string& waiting) {
    const std::string_view mark = boundary::CodexAccountFacts::pendingRefreshMark;
    if ((id == "quota" || id == "count" || id == "reset") && endsWith(detail, mark)) {
        const std::string base = detail.substr(0, detail.size() - mark.size());
        // With nothing but the waiting text in front of the mark, joining the two would announce
        // the wait twice.
        if (base.empty() || base == "等待更新") return waiting;
        return base + " · " + waiting;
    }
    // For the account the mark is looked for on the notch value, not on the detail, so the detail
    // is kept whole and the wait appended.
    if (id == "account" && notchValue != detail && endsWith(notchValue, mark)) return detail + " · " + waiting;
    return detail;
}

std::string factLabel(const std::string& title, const std::string& detail) { return title + ": " + detail; }

} // namespace tessory::app::CompactLayerRules
