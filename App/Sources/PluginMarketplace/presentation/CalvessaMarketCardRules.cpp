/*
 * Decides what the plugin card and its grid show, as functions without state or side effects.
 * CatalogFacts::of() gathers the catalog's readings into one value, and the text, colour and
 * button rules work from that value alone, so they agree with each other when given the same one.
 * The layout rules further down depend mainly on sizes and presentation. The width limits recur in
 * several functions and have to be changed together.
 */
#include "PluginMarketplace/presentation/CalvessaMarketCardRules.hpp"

#include <algorithm>
#include <cmath>

namespace tessory::app::CalvessaMarketCardRules {

namespace {

using Kind = CalvessaMarketplace::State::Case;
using Action = OfficialPluginCatalog::Action;
using Comparison = CalvessaOfficialRelease::Comparison;
constexpr const char* kSeparator = " · ";

// Chinese comes first, English second. Both have the same type, so swapped arguments would compile
// and show the wrong language.
std::string pick(bool english, const char* chinese, const char* inEnglish) { return english ? inEnglish : chinese; }

// False when there is no comparison, so an unknown release never looks like an update.
bool older(const CatalogFacts& facts) { return facts.releaseComparison == Comparison::older; }

} // namespace

// Filled by position, so the order must follow the fields of CatalogFacts. Neighbouring flags
// share a type, and a swap between them would go unnoticed by the compiler.
CatalogFacts CatalogFacts::of(const OfficialPluginCatalog& catalog) {
    return {catalog.state(),
            catalog.progress(),
            catalog.releaseStatus(),
            catalog.isReadingInstallation(),
            catalog.managementOpenFailed(),
            catalog.releaseComparison(),
            catalog.releasePublished()};
}

// An unconfirmed release still names the last version known, as in "Latest release unconfirmed ·
// Last verified 1.2.3". A verified status without a version shows its label alone.
std::string releaseText(const CalvessaOfficialRelease::Status& status, bool english) {
    using Case = CalvessaOfficialRelease::Status::Case;
    switch (status.kind) {
    case Case::verified: return pick(english, "最新稳定版 ", "Latest stable ") + status.version.value_or("");
    case Case::unknown: {
        std::string text = pick(english, "最新版本未确认", "Latest release unconfirmed");
        if (status.version) text += kSeparator + pick(english, "上次确认 ", "Last verified ") + *status.version;
        return text;
    }
    case Case::idle:
    case Case::checking: return pick(english, "正在检查最新版本…", "Checking for the latest release…");
    }
    return {};
}

// The first match wins: progress hides everything else, then comes a running local check of an
// installed plugin, then the missing pin, and only then the state itself.
std::string status(const CatalogFacts& facts, bool english) {
    if (facts.progress) return pick(english, "正在准备安装…", "Preparing installation…");
    const std::string release = releaseText(facts.releaseStatus, english);
    const auto withRelease = [&](const char* chinese, const char* inEnglish) {
        return pick(english, chinese, inEnglish) + kSeparator + release;
    };
    // Only an installed plugin has its text replaced during a reading, as its version may be about
    // to change. The other states keep their wording.
    if (facts.isReadingInstallation && facts.state.kind == Kind::installed) {
        return withRelease("正在检查本机…", "Checking local installation…");
    }
    // Without a pinned release no source can be verified: the card says so
    // rather than asking the user to verify it.
    if (!facts.releasePublished && (facts.state.kind == Kind::ready || facts.state.kind == Kind::sourceConflict)) {
        return withRelease("此版本未固定插件发布，无法核对来源", "This build pins no plugin release to verify against");
    }
    switch (facts.state.kind) {
    case Kind::checking: return withRelease("正在检查本机…", "Checking local installation…");
    case Kind::ready: return withRelease("未安装", "Not installed");
    case Kind::unconfirmed: return withRelease("等待 Codex 回读", "Awaiting Codex status");
    case Kind::missingHost: return withRelease("本机 Codex 不可用", "Local Codex unavailable");
    case Kind::sourceConflict: return withRelease("插件来源待核对", "Plugin source needs verification");
    case Kind::unavailable: return withRelease("本机版本未确认", "Local version unconfirmed");
    // This failure, the failed installation and the awaited confirmation leave out the release
    // text, so the card shows only what needs attention.
    case Kind::openFailed: return pick(english, "无法打开 Codex", "Could not open Codex");
    case Kind::installFailed: return pick(english, "安装失败", "Installation failed");
    case Kind::confirmationRequired: return pick(english, "等待 Codex 确认", "Awaiting Codex confirmation");
    // Built from left to right. Version 0.6.28 installed with 0.6.29 verified as latest gives
    // "Installed 0.6.28 · Update available · Latest stable 0.6.29"; without a comparison the
    // middle part is dropped.
    case Kind::installed: {
        std::string text = pick(english, "本机 ", "Installed ") + facts.state.version;
        if (facts.releaseComparison) {
            switch (*facts.releaseComparison) {
            case Comparison::older: text += kSeparator + pick(english, "可更新", "Update available"); break;
            case Comparison::same: text += kSeparator + pick(english, "已是最新版", "Up to date"); break;
            case Comparison::newer:
                text += kSeparator + pick(english, "本机版本较新", "Installed version is newer");
                break;
            }
        }
        text += kSeparator + release;
        if (facts.managementOpenFailed) text += kSeparator + pick(english, "管理页打开失败", "Could not open management");
        return text;
    }
    }
    return release;
}

// Orange asks for something to be done: an update or a confirmation. Failures get no colour and
// are told by the status text.
Indicator catalogIndicator(const CatalogFacts& facts) {
    if (facts.state.kind == Kind::installed) return older(facts) ? Indicator::orange : Indicator::green;
    if (facts.state.kind == Kind::confirmationRequired) return Indicator::orange;
    return Indicator::clear;
}

// A failed opening outranks an available update, so the button offers the retry first.
std::string managementTitle(const CatalogFacts& facts, bool english) {
    if (facts.managementOpenFailed) return pick(english, "重试打开管理页", "Retry opening management");
    if (older(facts)) return pick(english, "在 Codex 中更新", "Update in Codex");
    return pick(english, "在 Codex 中管理", "Manage in Codex");
}

// Ignores `progress`; a caller that shows a running installation has to choose its controls by
// other means.
std::vector<ActionButton> actionControls(const CatalogFacts& facts, bool english) {
    const ActionButton refresh{pick(english, "重新检查", "Check again"), Action::refresh,
                               "tessory.market.calvessa.refresh", "arrow.clockwise"};
    switch (facts.state.kind) {
    case Kind::unconfirmed:
    case Kind::missingHost:
    case Kind::sourceConflict:
    case Kind::unavailable:
    case Kind::installFailed: return {refresh};
    // Both states wait for the user in Codex, so a failed opening offers the same button again as
    // its retry.
    case Kind::openFailed:
    case Kind::confirmationRequired:
        return {{pick(english, "在 Codex 中确认", "Confirm in Codex"), Action::confirm, "tessory.market.calvessa.confirm",
                 "checkmark"}};
    case Kind::ready:
        // Without pins Inspection::run() would answer an install with `sourceConflict`, so no
        // install button is offered.
        if (!facts.releasePublished) return {refresh};
        return {{pick(english, "安装到 Codex", "Install in Codex"), Action::install, "tessory.market.calvessa.install",
                 "arrow.down.circle"}};
    // Managing comes first. The second button shares its action and identifier with `refresh`
    // above and differs only in its title.
    case Kind::installed:
        return {{managementTitle(facts, english), Action::manage, "tessory.market.calvessa.manage",
                 "arrow.up.right.square"},
                {pick(english, "检查更新", "Check for updates"), Action::refresh, "tessory.market.calvessa.refresh",
                 "arrow.clockwise"}};
    case Kind::checking: return {};
    }
    return {};
}

bool showsUpdateBadge(const CatalogFacts& facts) { return older(facts); }

// The order of the tests matters: 93 wide is `narrowest` at any height. A dashboard card of 145 by
// 88 is `roomy`, one of 145 by 87 is `middle`, and a compact card never gets `roomy`.
ExpandedLayout expandedLayout(const CatalogFacts& facts, CardStyle style, double width, double height) {
    if (facts.progress) return ExpandedLayout::installing;
    if (width < 94) return ExpandedLayout::narrowest;
    if (width >= 145 && style != CardStyle::compact && height >= 88) return ExpandedLayout::roomy;
    return ExpandedLayout::middle;
}

// Uses the same 145 as the roomy layout, so a card that is wide enough but too low for it still
// shows button titles.
bool middleActionsIconOnly(double width) { return width < 145; }
bool directoryNarrow(double width) { return width < 100; }

// A compact tile needs both sizes for its label: 72 by 50 has one, 72 by 49 does not.
CollapsedTile collapsedTile(CardStyle style, double width, double height) {
    if (style != CardStyle::compact) return CollapsedTile::launcher;
    return width >= 72 && height >= 50 ? CollapsedTile::labelled : CollapsedTile::bare;
}

// NaN has to be caught first, since clamp would pass it through. Infinity also gives 0 rather than
// a full ring; 1.7 gives 1 and -0.2 gives 0.
double ringFraction(double value) {
    if (!std::isfinite(value)) return 0;
    return std::clamp(value, 0.0, 1.0);
}

// One turn takes 1.1 seconds and starts at -90 degrees: 0.55 seconds is half a turn, 0.5 * 360 -
// 90 = 90. Reduced motion holds the ring at its start angle.
double ringSpinDegrees(double seconds, bool reduceMotion) {
    if (reduceMotion || !std::isfinite(seconds)) return -90;
    return std::fmod(seconds, 1.1) / 1.1 * 360 - 90;
}

// Earlier tests win. An expanded grid without entries is therefore `allEntries`, not `empty`, and
// `iconsOnly` outranks the icon presentation.
GridForm gridForm(bool entrySelected, Presentation presentation, bool showsAll, bool iconsOnly, std::size_t entries) {
    if (entrySelected) return GridForm::card;
    if (presentation == Presentation::expanded || showsAll) return GridForm::allEntries;
    if (entries == 0) return GridForm::empty;
    if (iconsOnly) return GridForm::iconsOnly;
    if (presentation == Presentation::icon) return GridForm::single;
    return GridForm::logos;
}

CardStyle cardStyle(Presentation presentation) {
    return presentation == Presentation::compact || presentation == Presentation::icon ? CardStyle::compact
                                                                                        : CardStyle::dashboard;
}

bool showAllAsksHost(Presentation presentation, bool hostCanShowAll) {
    return hostCanShowAll && presentation != Presentation::compact && presentation != Presentation::icon;
}

// For the four presentations named in these rules, exactly one of this and showAllAsksHost() is
// true: the back button appears where the host is not asked to show the full list.
bool allEntriesBackButton(Presentation presentation, bool hostCanShowAll) {
    const bool roomy = presentation == Presentation::normal || presentation == Presentation::expanded;
    return !(roomy && hostCanShowAll);
}

// Width outranks presentation: at 57 even a normal presentation gets the icon alone.
EntryTile entryTile(Presentation presentation, double width) {
    if (allEntriesIconOnly(width)) return EntryTile::iconOnly;
    if (presentation == Presentation::compact || presentation == Presentation::icon) return EntryTile::small;
    return EntryTile::launcher;
}

// Sized for three tiles across and two down after 12 and 4 are set aside. 120 by 60 gives min(36,
// 36, 28) = 28. The floor of 1 keeps the side positive when the area is smaller than what is set
// aside.
double logoTileSide(double width, double height) {
    return std::max(1.0, std::min({36.0, (width - 12) / 3, (height - 4) / 2}));
}

double iconsOnlyCellSide(double width, double height) { return std::max(1.0, std::min({40.0, width, height})); }

// Never asks for more than the width available, down to the floor of 1. The cap of 58 matches the
// limit in allEntriesIconOnly(), so labels appear once a full column fits.
double allEntriesColumnMinimum(double width) { return std::max(1.0, std::min(width, 58.0)); }
bool allEntriesIconOnly(double width) { return width < 58; }

} // namespace tessory::app::CalvessaMarketCardRules
