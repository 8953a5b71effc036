/*
 * Presents the plugin catalog and the command-line updater to the views as plain strings, numbers
 * and lists of maps. Both are created on first need by the methods that start work; the const
 * readers never create them and answer with defaults until they exist. Once created, each reports
 * through an observer that emits changed(), on which views read everything again. Layout and
 * wording are decided by the rule namespaces, and the code here mostly translates between their
 * enums and the names used in the views.
 */
#include "Surface/plugins/PluginsModel.hpp"

#include "PluginMarketplace/cli/CodexCLIUpdateRowText.hpp"
#include "PluginMarketplace/presentation/CalvessaMarketCardRules.hpp"

#include <QVariantMap>

#include <algorithm>

namespace tessory::app {

namespace {

namespace Rules = CalvessaMarketCardRules;
namespace Row = CodexCLIUpdateRowText;
using Action = OfficialPluginCatalog::Action;

QString qs(const std::string& text) { return QString::fromStdString(text); }

// With no catalog yet, the rules get default facts, so every reader has an answer before anything
// has been loaded.
Rules::CatalogFacts factsOf(const OfficialPluginCatalog* catalog) {
    if (catalog) return Rules::CatalogFacts::of(*catalog);
    return {};
}

// An unknown name yields no action instead of a fallback, because a wrong guess here would start
// real work. The names must stay the same as those in actionName.
std::optional<Action> actionFrom(const QString& name) {
    if (name == QStringLiteral("refresh")) return Action::refresh;
    if (name == QStringLiteral("install")) return Action::install;
    if (name == QStringLiteral("manage")) return Action::manage;
    if (name == QStringLiteral("confirm")) return Action::confirm;
    return std::nullopt;
}

// Here an unknown name is harmless and falls back to the normal presentation, which also covers
// the name "normal" itself.
Rules::Presentation presentationFrom(const QString& name) {
    if (name == QStringLiteral("expanded")) return Rules::Presentation::expanded;
    if (name == QStringLiteral("compact")) return Rules::Presentation::compact;
    if (name == QStringLiteral("icon")) return Rules::Presentation::icon;
    return Rules::Presentation::normal;
}

Rules::CardStyle styleFrom(const QString& name) {
    if (name == QStringLiteral("compact")) return Rules::CardStyle::compact;
    if (name == QStringLiteral("directory")) return Rules::CardStyle::directory;
    return Rules::CardStyle::dashboard;
}

// The inverse of actionFrom: actions() sends these names to the views, and a pressed button brings
// one back to start(). A new action needs an entry in both.
QString actionName(Action action) {
    switch (action) {
    case Action::refresh: return QStringLiteral("refresh");
    case Action::install: return QStringLiteral("install");
    case Action::manage: return QStringLiteral("manage");
    case Action::confirm: return QStringLiteral("confirm");
    }
    return {};
}

} // namespace

PluginsModel::PluginsModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {}

PluginsModel::~PluginsModel() {
    // The observers capture this object. Clearing them first means that a notification during
    // teardown, or from a holder that outlives this object, can't call into a destroyed model.
    if (catalog_) catalog_->setObserver({});
    if (commandLine_) commandLine_->setObserver({});
}

OfficialPluginCatalog* PluginsModel::catalog() {
    // Creation is attempted again on the next call if the factory gave nothing; with no factory
    // set the result stays null, so callers test the pointer.
    if (!catalog_ && dependencies_.makeCatalog) {
        catalog_ = dependencies_.makeCatalog();
        // Set once, right after creation, and before any caller can start work, so no change goes
        // unreported.
        if (catalog_) catalog_->setObserver([this] { emit changed(); });
    }
    return catalog_.get();
}

CodexCLIUpdateModel* PluginsModel::commandLine() {
    if (!commandLine_ && dependencies_.makeCommandLine) {
        commandLine_ = dependencies_.makeCommandLine();
        if (commandLine_) commandLine_->setObserver([this] { emit changed(); });
    }
    return commandLine_.get();
}

QString PluginsModel::brandName() const { return QString::fromUtf8(Rules::kBrandName); }
// Reads catalog_ directly and not through catalog(): a view that only binds to the status must not
// bring the catalog into being.
QString PluginsModel::status() const { return qs(Rules::status(factsOf(catalog_.get()), english())); }

QString PluginsModel::indicator() const {
    switch (Rules::catalogIndicator(factsOf(catalog_.get()))) {
    case Rules::Indicator::clear: return QStringLiteral("clear");
    case Rules::Indicator::orange: return QStringLiteral("orange");
    case Rules::Indicator::green: return QStringLiteral("green");
    }
    // Reached only by a value outside the enumerators; the switches below end in a fallback for
    // the same reason.
    return QStringLiteral("clear");
}

bool PluginsModel::updateBadge() const { return Rules::showsUpdateBadge(factsOf(catalog_.get())); }
// Progress of either kind counts, so an install whose fraction isn't known yet is reported as
// well.
bool PluginsModel::installing() const { return factsOf(catalog_.get()).progress.has_value(); }
QString PluginsModel::state() const {
    return qs(std::string(CalvessaMarketplace::toRaw(factsOf(catalog_.get()).state.kind)));
}

QVariantList PluginsModel::actions() const {
    QVariantList buttons;
    for (const auto& button : Rules::actionControls(factsOf(catalog_.get()), english())) {
        // The action travels as its name because the views hand it back to start() as a string.
        buttons << QVariantMap{{"title", qs(button.title)},
                               {"action", actionName(button.action)},
                               {"identifier", qs(button.identifier)},
                               {"symbol", qs(button.symbol)}};
    }
    return buttons;
}

QString PluginsModel::backLabel() const {
    return english() ? QStringLiteral("Back to plugin icon") : QStringLiteral("返回插件图标");
}

QString PluginsModel::progressKind() const {
    const auto progress = factsOf(catalog_.get()).progress;
    if (!progress) return QStringLiteral("none");
    return progress->kind == OfficialPluginCatalog::Progress::Kind::fraction ? QStringLiteral("fraction")
                                                                               : QStringLiteral("indeterminate");
}

double PluginsModel::progressFraction() const {
    const auto progress = factsOf(catalog_.get()).progress;
    // Without progress the ring stands at 0; progressKind is what tells that case from an install
    // that has just begun.
    return progress ? Rules::ringFraction(progress->fraction) : 0;
}

QString PluginsModel::gridForm(bool entrySelected, const QString& presentation, bool showsAll, bool iconsOnly,
                               int entries) const {
    switch (Rules::gridForm(entrySelected, presentationFrom(presentation), showsAll, iconsOnly,
                            static_cast<std::size_t>(std::max(entries, 0)))) {
    case Rules::GridForm::card: return QStringLiteral("card");
    case Rules::GridForm::allEntries: return QStringLiteral("allEntries");
    case Rules::GridForm::empty: return QStringLiteral("empty");
    case Rules::GridForm::iconsOnly: return QStringLiteral("iconsOnly");
    case Rules::GridForm::single: return QStringLiteral("single");
    case Rules::GridForm::logos: return QStringLiteral("logos");
    }
    return QStringLiteral("logos");
}

QString PluginsModel::cardStyle(const QString& presentation) const {
    // Any style other than compact is reported as "dashboard", so the "directory" that styleFrom
    // accepts is never produced here.
    return Rules::cardStyle(presentationFrom(presentation)) == Rules::CardStyle::compact ? QStringLiteral("compact")
                                                                                         : QStringLiteral("dashboard");
}

bool PluginsModel::showAllAsksHost(const QString& presentation, bool hostCanShowAll) const {
    return Rules::showAllAsksHost(presentationFrom(presentation), hostCanShowAll);
}

bool PluginsModel::allEntriesBackButton(const QString& presentation, bool hostCanShowAll) const {
    return Rules::allEntriesBackButton(presentationFrom(presentation), hostCanShowAll);
}

QString PluginsModel::entryTile(const QString& presentation, double width) const {
    switch (Rules::entryTile(presentationFrom(presentation), width)) {
    case Rules::EntryTile::iconOnly: return QStringLiteral("iconOnly");
    case Rules::EntryTile::small: return QStringLiteral("small");
    case Rules::EntryTile::launcher: return QStringLiteral("launcher");
    }
    return QStringLiteral("launcher");
}

double PluginsModel::logoTileSide(double width, double height) const { return Rules::logoTileSide(width, height); }
double PluginsModel::iconsOnlyCellSide(double width, double height) const {
    return Rules::iconsOnlyCellSide(width, height);
}
double PluginsModel::allEntriesColumnMinimum(double width) const { return Rules::allEntriesColumnMinimum(width); }

QString PluginsModel::expandedLayout(const QString& style, double width, double height) const {
    // Unlike collapsedTile, this depends on the catalog's facts as well as on style and size, so
    // the answer can change on changed() without a resize.
    switch (Rules::expandedLayout(factsOf(catalog_.get()), styleFrom(style), width, height)) {
    case Rules::ExpandedLayout::installing: return QStringLiteral("installing");
    case Rules::ExpandedLayout::narrowest: return QStringLiteral("narrowest");
    case Rules::ExpandedLayout::roomy: return QStringLiteral("roomy");
    case Rules::ExpandedLayout::middle: return QStringLiteral("middle");
    }
    return QStringLiteral("middle");
}

QString PluginsModel::collapsedTile(const QString& style, double width, double height) const {
    switch (Rules::collapsedTile(styleFrom(style), width, height)) {
    case Rules::CollapsedTile::launcher: return QStringLiteral("launcher");
    case Rules::CollapsedTile::labelled: return QStringLiteral("labelled");
    case Rules::CollapsedTile::bare: return QStringLiteral("bare");
    }
    return QStringLiteral("launcher");
}

bool PluginsModel::middleActionsIconOnly(double width) const { return Rules::middleActionsIconOnly(width); }
bool PluginsModel::directoryNarrow(double width) const { return Rules::directoryNarrow(width); }
double PluginsModel::ringSpinDegrees(double seconds, bool reduceMotion) const {
    return Rules::ringSpinDegrees(seconds, reduceMotion);
}
bool PluginsModel::artworkHoldsStill(bool admitted, bool systemReduceMotion, bool productReduceMotion) const {
    return Rules::artworkHoldsStill(admitted, systemReduceMotion, productReduceMotion);
}

void PluginsModel::refreshCatalog() {
    // Creates the catalog if needed. As in setCatalogShown, the second argument is false, whereas
    // start() lets the rules decide it for an action chosen by name.
    if (auto* current = catalog()) current->start(Action::refresh, false);
}

QString PluginsModel::cliTitle() const {
    // Until the updater exists the row text is built from an absent inventory, so the row has a
    // title before the first check.
    return qs(Row::title(commandLine_ ? commandLine_->inventory() : std::nullopt, english()));
}
QString PluginsModel::cliCompactTitle() const {
    return qs(Row::compactTitle(commandLine_ ? commandLine_->inventory() : std::nullopt, english()));
}
QString PluginsModel::cliStatus() const {
    return commandLine_ ? qs(Row::status(commandLine_->phase(), english())) : QString();
}

QString PluginsModel::cliControl() const {
    // Without an updater there is no phase to judge, so the row shows no trailing control.
    if (!commandLine_) return QStringLiteral("none");
    switch (Row::trailingControl(commandLine_->phase())) {
    case Row::TrailingControl::none: return QStringLiteral("none");
    case Row::TrailingControl::upgradeButton: return QStringLiteral("upgrade");
    case Row::TrailingControl::guideButton: return QStringLiteral("guide");
    case Row::TrailingControl::progress: return QStringLiteral("progress");
    case Row::TrailingControl::progressWithText: return QStringLiteral("progressWithText");
    case Row::TrailingControl::failureButton: return QStringLiteral("failure");
    case Row::TrailingControl::updatedButton: return QStringLiteral("updated");
    }
    return QStringLiteral("none");
}

QString PluginsModel::cliUpgradeTooltip() const {
    return commandLine_ ? qs(Row::upgradeTooltip(commandLine_->phase(), english())) : QString();
}

bool PluginsModel::cliBusy() const {
    if (!commandLine_) return false;
    // Only these two phases count as busy; before the updater exists nothing can be running.
    const auto kind = commandLine_->phase().kind;
    return kind == CodexCLIUpdateModel::Phase::Kind::checking || kind == CodexCLIUpdateModel::Phase::Kind::upgrading;
}

QVariantList PluginsModel::cliInstallations() const {
    QVariantList rows;
    // No inventory means nothing is known yet, and the list stays empty. That differs from a
    // finished inventory without standalone installations, which gets a row saying so.
    if (!commandLine_ || !commandLine_->inventory()) return rows;
    const auto& inventory = *commandLine_->inventory();
    // Standalone installations come first, then the bundled one. Two standalone and one bundled
    // give three rows, and an inventory with neither gives just the notice row.
    for (const auto& installation : inventory.independent) {
        rows << QVariantMap{{"line", qs(Row::installationLine(installation, english()))},
                            {"path", qs(installation.entry.native())},
                            {"note", QString()},
                            {"secondary", false}};
    }
    if (inventory.bundled) {
        rows << QVariantMap{{"line", qs(Row::bundledLine(*inventory.bundled, english()))},
                            {"path", qs(inventory.bundled->entry.native())},
                            {"note", english() ? QStringLiteral("Updated with the ChatGPT app")
                                               : QStringLiteral("随 ChatGPT App 更新")},
                            {"secondary", false}};
    }
    // Tests the standalone list alone, so the notice also appears below a bundled installation:
    // one bundled and no standalone give two rows.
    if (inventory.independent.empty()) {
        rows << QVariantMap{{"line", english() ? QStringLiteral("No standalone CLI found")
                                               : QStringLiteral("未检测到独立 CLI")},
                            {"path", QString()},
                            {"note", QString()},
                            // Said of what is missing, in the secondary style.
                            {"secondary", true}};
    }
    return rows;
}

QString PluginsModel::cliGuide() const { return qs(std::string(CodexCLIUpdateService::kInstructions)); }

void PluginsModel::setCatalogShown(bool shown) {
    if (!shown && !catalog_) return; // nothing runs to suspend
    // Showing creates the catalog on first use. If none can be made, the method ends without
    // emitting, since no reader's answer has changed.
    auto* current = catalog();
    if (!current) return;
    if (shown) {
        current->start(Action::refresh, false);
    } else {
        current->suspend();
    }
    // Emitted here as well as by the observer, so views read the state again after either branch,
    // whether or not the catalog itself reported something.
    emit changed();
}

void PluginsModel::start(const QString& name) {
    const auto action = actionFrom(name);
    auto* current = catalog();
    // An unknown name or an unavailable catalog makes the call a no-op; nothing is reported back
    // to the view.
    if (!action || !current) return;
    // The second argument comes from the rules and depends on the action alone.
    current->start(*action, Rules::manualReleaseCheck(*action));
}

void PluginsModel::setCommandLineShown(bool shown) {
    // Hiding doesn't stop anything: the updater has no counterpart here to the catalog's
    // suspend(), and a running check or upgrade goes on.
    if (!shown) return;
    // Showing the row passes false, a request through checkCommandLine passes true; that flag is
    // the only difference between the two checks.
    if (auto* current = commandLine()) current->check(false);
    // Creating the updater emits nothing by itself, yet it changes what the cli readers return, so
    // views are told here.
    emit changed();
}

void PluginsModel::checkCommandLine() {
    if (auto* current = commandLine()) current->check(true);
}

void PluginsModel::upgradeCommandLine() {
    // Creates the updater if it doesn't exist yet. Nothing is emitted here; the phases reach the
    // views through the observer.
    if (auto* current = commandLine()) current->upgrade();
}

} // namespace tessory::app
