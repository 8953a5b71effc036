/*
 * Turns the clipboard service's state, together with the page's mode and filters, into the texts,
 * flags and rows the views bind to, and passes the views' actions back to the service. Most
 * readers compute their answer from the current state at the call; the history's rows are stored,
 * so rebuildRows() must run whenever their content or language changes. A view's call changes the
 * mode or a filter and then asks the service; serviceChanged() takes in what the service
 * published, rebuilds the rows and emits changed(). The service may be null, so code that reaches
 * it tests the pointer first or runs only after such a test.
 */
#include "Surface/clipboard/ClipboardModel.hpp"

#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <QColor>
#include <QVariantMap>

namespace tessory::app {

namespace {

// The rows tell their time as the home tile does, through the one formatter.
QString savedTime(foundation::ClipboardHistoryTime createdAt) {
    return QString::fromStdString(clipboard::savedTimeFormatter(createdAt));
}

} // namespace

ClipboardModel::ClipboardModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), service_(dependencies.service),
      language_(std::move(dependencies.language)), unusableDataFolder_(std::move(dependencies.unusableDataFolder)),
      rowList_(new ClipboardRowsModel(this)), homeRowList_(new ClipboardRowsModel(this)) {
    // The starting values come from the service so that the first serviceChanged() compares
    // against the state at construction: a job already running is then seen to end, and the
    // present entry identifier does not count as a new opening.
    if (service_) {
        lastBusy_ = service_->state().busy;
        lastPreviewsAvailable_ = service_->state().previewsAvailable;
        primaryEntry_ = service_->state().primaryListEntryID;
    }
    // Both lists are filled before a view can read them. Without a service rows_ stays empty, and
    // the home list gets the rows of the tile made from the language alone.
    rebuildRows();
}

ClipboardModel::~ClipboardModel() = default;

// One snapshot for the ClipboardPageRules decisions, so each rule sees values read at the same
// moment. Without a service every member keeps its default value.
ClipboardPageFacts ClipboardModel::facts() const {
    if (!service_) return {};
    const auto& state = service_->state();
    return {.initialized = state.initialized,
            .busy = state.busy,
            .providerBusy = state.providerBusy,
            .searching = state.searching,
            .previewsAvailable = state.previewsAvailable,
            .automaticRequested = state.automaticRequested,
            .automaticStorageBlocked = state.automaticStorageBlocked,
            .hasNextPage = state.hasNextPage,
            .nextPageAvailable = service_->nextPageAvailable()};
}

bool ClipboardModel::initialized() const { return facts().initialized; }

// Asked anew for every text and never stored, so a text computed on demand follows a language
// switch by itself; only the stored rows need languageChanged() to remake them.
product::ProductLanguage ClipboardModel::language() const {
    return language_ ? language_() : product::ProductLanguage::simplifiedChinese;
}

// The service keeps its texts in Chinese; they are shown in the product
// language (a text with a variable part has no English and shows as it is).
QString ClipboardModel::translated(std::string_view source) const {
    return QString::fromStdString(product::ProductStrings::text(source, language()).str());
}

QString ClipboardModel::text(const QString& source) const { return translated(source.toStdString()); }

QString ClipboardModel::languageCode() const {
    return language() == product::ProductLanguage::english ? QStringLiteral("en") : QStringLiteral("zh-Hans");
}

// The fallback text goes through the same lookup as the service's own, so it too follows the
// product language.
QString ClipboardModel::status() const { return translated(service_ ? service_->status() : "文字历史不可用"); }

QString ClipboardModel::permissionStatus() const {
    return service_ ? translated(service_->permissionStatus()) : QString();
}

// Builds up to four parts in a fixed order, each starting on a new line: the unusable folder, the
// notice line, the file that met the full disk, the unreadable file. Absent parts leave no blank
// line; with only the last one present, the result is that part alone. Without a service the
// result is empty, whatever the folder's condition.
QString ClipboardModel::notice() const {
    if (!service_) return {};
    QString shown;
    // Why nothing can be read or saved comes first: the folder, and why.
    if (const auto unusable = unusableDataFolder_ ? unusableDataFolder_() : std::nullopt) {
        shown = QString::fromStdString(unusableDataFolderLine(*unusable, DataFolderUse::clipboard, language()));
    }
    const auto& state = service_->state();
    const auto line =
        ClipboardPageRules::noticeLine(state.notice, ClipboardPageRules::shownStatus(state.initialized, mode_, service_->status()));
    if (line) shown += (shown.isEmpty() ? QString() : QStringLiteral("\n")) + translated(*line);
    // The file's line only explains a disk-full notice, so it needs that notice shown above it.
    // That is also why the line break needs no test here: `line` has just been appended.
    if (state.fullDiskHistoryFile && line && state.noticeDiskFull) {
        shown += QLatin1Char('\n') +
            QString::fromStdString(ClipboardPageRules::fullDiskFileLine(*state.fullDiskHistoryFile, language()));
    }
    // This part does not depend on the notice line and may be the first one, hence the test before
    // the line break.
    if (state.unreadableHistoryFile) {
        if (!shown.isEmpty()) shown += QLatin1Char('\n');
        shown += QString::fromStdString(ClipboardPageRules::unreadableFileLines(*state.unreadableHistoryFile, language()));
    }
    return shown;
}

QString ClipboardModel::captureLimitation() const {
    if (!service_) return {};
    const auto& state = service_->state();
    const auto line = ClipboardPageRules::captureLimitationLine(
        state.initialized, state.automaticLimitation, state.notice,
        ClipboardPageRules::shownStatus(state.initialized, mode_, service_->status()));
    QString shown = line ? translated(*line) : QString();
    // Which file found the disk full.
    if (state.fullDiskHistoryFile && !shown.isEmpty()) {
        shown += QLatin1Char('\n') +
            QString::fromStdString(ClipboardPageRules::fullDiskFileLine(*state.fullDiskHistoryFile, language()));
    }
    return shown;
}

bool ClipboardModel::hasNextPage() const { return service_ && service_->state().hasNextPage; }

bool ClipboardModel::automaticOn() const { return ClipboardPageRules::automaticSwitchOn(facts()); }

bool ClipboardModel::automaticSwitchEnabled() const {
    // The service is tested apart from the facts, because the default facts of a missing service
    // look the same as those of a service whose state holds the defaults.
    return service_ && ClipboardPageRules::automaticSwitchEnabled(facts());
}

QString ClipboardModel::usedStorage() const {
    return QString::fromStdString(
        ClipboardPageRules::usedStorageText(service_ ? service_->state().usedBytes : 0, language()));
}

QString ClipboardModel::skipped() const {
    return QString::fromStdString(
        ClipboardPageRules::skippedText(service_ ? service_->state().skippedEvents : 0, language()));
}

void ClipboardModel::languageChanged() {
    // The rows carry texts of their own (the saved time's words, the
    // favourite action): they are made again in the new language.
    rebuildRows();
    emit changed();
}

void ClipboardModel::serviceChanged() {
    if (!service_) return;
    const auto& state = service_->state();
    // Both changes are worked out before the last values are overwritten below. With lastBusy_
    // true and busy now false, busyEnded is true for this call; the next idle publication compares
    // false with false and does not report the end again.
    const bool busyEnded = lastBusy_ && !state.busy;
    const bool previewsWithdrawn = lastPreviewsAvailable_ && !state.previewsAvailable;
    lastBusy_ = state.busy;
    lastPreviewsAvailable_ = state.previewsAvailable;
    followPrimaryEntry();
    if (previewsWithdrawn) {
        // The mode and the paging stay; what filtered the withdrawn previews goes.
        query_.clear();
        kind_ = QStringLiteral("all");
        favoritesOnly_ = false;
        clearConfirmation_ = false;
    }
    // Finishes what setShown() began when the storage was not ready. The flag drops before
    // openList(), so a publication caused by that call cannot open the list a second time. If the
    // page was hidden or moved to the settings meanwhile, the flag still drops but no list is
    // opened.
    if (preparing_ && state.initialized && !state.busy) {
        preparing_ = false;
        if (shown_ && mode_ != ClipboardPageMode::settings) service_->openList(mode_ == ClipboardPageMode::manage);
    }
    // The rows come before the signal, since the views read them again when changed() arrives.
    rebuildRows();
    emit changed();
    // Told last, after the model and the views hold the new state, and only on the step from busy
    // to idle, not at each publication.
    if (busyEnded) service_->contextChanged();
}

void ClipboardModel::setShown(bool shown) {
    // A repeated report does nothing; otherwise a second "shown" would make a new entry identifier
    // and throw the user back to the list with empty filters.
    if (shown == shown_) return;
    shown_ = shown;
    if (!service_) return;
    if (shown) {
        // Each entry into the page starts in the list with empty filters.
        service_->setPrimaryListEntryID(platform::Uuid::random());
        // The random identifier differs from the stored one, so this resets the mode and filters.
        // Calling it here makes the reset hold before the list opens, whether or not the service
        // has already published the new identifier.
        followPrimaryEntry();
        if (!service_->state().initialized) {
            // Set before prepareStorage(), so that a publication made during that call already
            // finds it. With a job already running only the flag is set, and serviceChanged()
            // opens the list once the storage is initialized and idle.
            preparing_ = true;
            if (!service_->state().busy) service_->prepareStorage();
        } else {
            // False because the mode has just gone back to the list; only the manage mode passes
            // true.
            service_->openList(false);
        }
    } else {
        // A pending preparation is not called off here: serviceChanged() sees shown_ false and
        // leaves the list closed.
        service_->closeList();
    }
    emit changed();
}

// Changes the fields only; searching and emitting changed() are left to the caller. An open
// question about clearing goes too, so it cannot reappear on another page.
void ClipboardModel::resetFilters() {
    query_.clear();
    kind_ = QStringLiteral("all");
    favoritesOnly_ = false;
    clearConfirmation_ = false;
}

// Needs a service; the callers have tested for one. An unchanged identifier returns at once, so
// ordinary publications do not move the user out of the page they are on.
void ClipboardModel::followPrimaryEntry() {
    const auto& entry = service_->state().primaryListEntryID;
    if (entry == primaryEntry_) return;
    primaryEntry_ = entry;
    mode_ = ClipboardPageMode::list;
    resetFilters();
}

// An unknown page name changes nothing. Naming the page already shown is not skipped: it empties
// the filters and opens the list again. The mode also changes without a service.
void ClipboardModel::changePage(const QString& page) {
    const auto mode = ClipboardPageRules::mode(page.toStdString());
    if (!mode) return;
    mode_ = *mode;
    resetFilters();
    if (service_) {
        // The settings show no list: none loads behind them.
        if (mode_ == ClipboardPageMode::settings)
            service_->closeList();
        else
            service_->openList(mode_ == ClipboardPageMode::manage);
    }
    emit changed();
}

void ClipboardModel::search() {
    // Only the manage mode searches. In the other modes a changed filter is just stored, and the
    // next change of page empties it.
    if (!service_ || mode_ != ClipboardPageMode::manage) return;
    service_->search(query_.toStdString(), ClipboardPageRules::kindFilter(kind_.toStdString()), favoritesOnly_, false);
}

void ClipboardModel::setQuery(const QString& query) {
    // An equal value stops here, so a field that writes back the text it was given starts neither
    // a new search nor an endless round of signals. The other two filter setters keep the same
    // rule.
    if (query == query_) return;
    query_ = query;
    search();
    emit changed();
}

void ClipboardModel::setFavoritesOnly(bool favoritesOnly) {
    if (favoritesOnly == favoritesOnly_) return;
    favoritesOnly_ = favoritesOnly;
    search();
    emit changed();
}

void ClipboardModel::setKind(const QString& kind) {
    // An unknown kind becomes "all" before the comparison: with "all" already chosen it does
    // nothing, with another kind chosen it switches to "all" and searches again.
    const QString known = ClipboardPageRules::kindFilter(kind.toStdString()) ? kind : QStringLiteral("all");
    if (known == kind_) return;
    kind_ = known;
    search();
    emit changed();
}

void ClipboardModel::nextPage() {
    if (!service_ || !nextPageEnabled()) return;
    // The search on display goes on, whatever the fields say now. A request
    // the service refused leaves the page as it is: no "返回最新" over the
    // newest rows.
    if (service_->search(service_->searchQuery(), service_->searchKind(), service_->searchFavorites(), true))
        emit changed();
}

void ClipboardModel::returnToLatest() {
    if (!service_ || controlsBusy()) return;
    service_->openList(mode_ == ClipboardPageMode::manage);
    emit changed();
}

// Finds a row among the items the service currently holds; null without a service, for text that
// is not a UUID, and for an item no longer loaded. The pointer leads into the service's state, so
// use it at once and do not keep it past a change of that state. A non-null result also proves
// that service_ is set, which the callers rely on.
const foundation::ClipboardHistoryPreview* ClipboardModel::item(const QString& id) const {
    if (!service_) return nullptr;
    const auto uuid = platform::Uuid::parse(id.toStdString());
    if (!uuid) return nullptr;
    for (const auto& preview : service_->state().items)
        if (preview.id == *uuid) return &preview;
    return nullptr;
}

bool ClipboardModel::copy(const QString& id) {
    const auto* preview = item(id);
    if (!preview || controlsBusy()) return false;
    return service_->copy(preview->id);
}

void ClipboardModel::toggleFavorite(const QString& id) {
    const auto* preview = item(id);
    if (!preview || controlsBusy()) return;
    // The new value is the opposite of the service's flag, not of what the view shows. Nothing is
    // emitted here: the row changes when the service publishes.
    service_->setFavorite(preview->id, !preview->favorite);
}

void ClipboardModel::deleteItem(const QString& id) {
    const auto* preview = item(id);
    if (!preview || controlsBusy()) return;
    service_->deleteItem(preview->id);
}

void ClipboardModel::saveCurrent() {
    if (service_ && !controlsBusy()) service_->saveCurrent();
}

void ClipboardModel::retryStorage() {
    if (service_ && !controlsBusy()) service_->retryStorage();
}

// Only raises the question; confirmClear() does the clearing. A new page, a new entry or withdrawn
// previews take the question back as cancelClear() does.
void ClipboardModel::askClear() {
    if (!service_ || controlsBusy()) return;
    clearConfirmation_ = true;
    emit changed();
}

void ClipboardModel::cancelClear() {
    clearConfirmation_ = false;
    emit changed();
}

void ClipboardModel::confirmClear() {
    // Tested again because a job may have started since the question was raised; the question then
    // stays open and can be confirmed later.
    if (!service_ || controlsBusy()) return;
    service_->clear();
    clearConfirmation_ = false;
    emit changed();
}

void ClipboardModel::setAutomatic(bool requested) {
    // Compared with the position the switch shows, automaticOn(), rather than with the stored
    // request, which can differ from it.
    if (!service_ || !automaticSwitchEnabled() || requested == automaticOn()) return;
    service_->setAutomaticRequested(requested);
    emit changed();
}

void ClipboardModel::copyHome(const QString& id) {
    if (!service_) return;
    // The identifier goes straight to the service without item(), because the home rows come from
    // homeTile() and not from the page's loaded items.
    if (const auto uuid = platform::Uuid::parse(id.toStdString())) service_->copyHome(*uuid);
}

void ClipboardModel::rememberHomeScrollItem(const QString& id) {
    if (!service_) return;
    // Text that names no item is the report of no row (the service keeps its row then).
    service_->rememberHomeScrollItem(platform::Uuid::parse(id.toStdString()));
}

QString ClipboardModel::rememberHomeScrollOffset(double offset, double rowHeight, double spacing) {
    if (!service_) return {};
    // The index found below counts in this very list, so the same rows must serve for both the
    // count and the identifier. With no row at the top, "none" is still reported to the service
    // and the answer is empty.
    const auto rows = service_->homeTile(language()).rows;
    const auto top = clipboard::clipboardHomeRowAtTop(offset, rows.size(), rowHeight, spacing);
    std::optional<platform::Uuid> id;
    if (top) id = rows[*top].id;
    service_->rememberHomeScrollItem(id);
    return id ? QString::fromStdString(id->uuidString()) : QString();
}

QRectF ClipboardModel::homeEmptyStatePlace(double tileWidth, double labelWidth, double labelHeight) const {
    const auto place = clipboard::clipboardHomeEmptyStatePlace(tileWidth, labelWidth, labelHeight);
    return {place.x, place.y, place.width, place.height};
}

QVariantMap ClipboardModel::home() const {
    // Without a service the tile is made from the language alone, so the map has the same keys and
    // the view needs no case of its own.
    const auto values = service_ ? service_->homeTile(language())
                                 : clipboard::clipboardHomeTile({.language = language()});
    QVariantList rows;
    for (const auto& row : values.rows) {
        // QColor::fromRgbF takes float channels from 0 to 1, hence the casts; the row's colour
        // must hold fractions, not values up to 255.
        rows.append(QVariantMap{{QStringLiteral("id"), QString::fromStdString(row.id.uuidString())},
                                {QStringLiteral("text"), QString::fromStdString(row.text)},
                                {QStringLiteral("color"), QColor::fromRgbF(static_cast<float>(row.color.red),
                                                                           static_cast<float>(row.color.green),
                                                                           static_cast<float>(row.color.blue))},
                                {QStringLiteral("contentIdentifier"), QString::fromStdString(row.contentIdentifier)},
                                {QStringLiteral("copyIdentifier"), QString::fromStdString(row.copyIdentifier)},
                                {QStringLiteral("savedTime"), QString::fromStdString(row.savedTime)}});
    }
    const auto scroll = service_ ? service_->state().homeScrollItemID : std::nullopt;
    return {{QStringLiteral("rows"), rows},
            {QStringLiteral("emptyStateText"), QString::fromStdString(values.emptyStateText.value_or(""))},
            {QStringLiteral("rowsEnabled"), values.rowsEnabled},
            {QStringLiteral("copyHint"), QString::fromStdString(values.copyHint)},
            {QStringLiteral("copyLabel"), QString::fromStdString(values.copyLabel)},
            {QStringLiteral("scrollItem"), scroll ? QString::fromStdString(scroll->uuidString()) : QString()}};
}

bool ClipboardModel::rowKey(const QString& id, int key, int modifiers, const QString& phase) {
    const bool returnOrSpace = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    // Any phase text other than "down" and "repeat" counts as "up".
    const auto keyPhase = phase == QStringLiteral("down")     ? ClipboardKeyPhase::down
                          : phase == QStringLiteral("repeat") ? ClipboardKeyPhase::repeat
                                                              : ClipboardKeyPhase::up;
    // The keypad flag says where the key is, not that a modifier is held.
    const bool modifierHeld = (modifiers & ~int(Qt::KeypadModifier)) != 0;
    // Enter on the keypad alone carries just the keypad flag, which the mask clears to 0, so no
    // modifier counts as held; with Shift, the Shift bit remains. The outcome keeps copying and
    // consuming apart, and the answer tells only whether the key was consumed, not whether copy()
    // was accepted.
    const auto outcome = ClipboardPageRules::rowKey(returnOrSpace, modifierHeld, keyPhase, controlsBusy());
    if (outcome.copies) copy(id);
    return outcome.consumed;
}

bool ClipboardModel::rowAction(const QString& id, const QString& name) {
    const auto* preview = item(id);
    if (!preview || controlsBusy()) return false;
    // Names are compared in the present language and must match what appendRows() offers. A
    // favourite row offers "取消收藏", so "收藏" finds no match there and the answer is false; a name
    // kept from before a language switch fails in the same way.
    if (name == translated(preview->favorite ? "取消收藏" : "收藏")) {
        toggleFavorite(id);
        return true;
    }
    if (name == translated("删除")) {
        deleteItem(id);
        return true;
    }
    return false;
}

// The view passes the state it shows, so that its binding follows it.
double ClipboardModel::scrollAreaHeight(bool fillsPanel, bool initialized, const QString& page, double contentHeight,
                                        double room) const {
    // An unknown page name is measured as the list, while changePage() ignores such a name.
    const auto mode = ClipboardPageRules::mode(page.toStdString()).value_or(ClipboardPageMode::list);
    return ClipboardPageRules::scrollAreaHeight(fillsPanel, initialized, mode, contentHeight, room);
}

double ClipboardModel::pageHeight(bool fillsPanel, double panelBodyHeight, double partsHeight) const {
    return ClipboardPageRules::pageHeight(fillsPanel, panelBodyHeight, partsHeight);
}

// Remakes both lists from the service's state but emits nothing; the callers send changed()
// afterwards. rows_ must be emptied first, since appendRows() only adds.
void ClipboardModel::rebuildRows() {
    rows_.clear();
    if (service_) appendRows();
    rowList_->publish(rows_);
    homeRowList_->publish(home().value(QStringLiteral("rows")).toList());
}

void ClipboardModel::appendRows() {
    for (const auto& preview : service_->state().items) {
        const QString id = QString::fromStdString(preview.id.uuidString());
        const QString time = savedTime(preview.createdAt);
        const QString favoriteAction = translated(preview.favorite ? "取消收藏" : "收藏");
        // The "id" text is what the view hands back to copy(), toggleFavorite() and deleteItem(),
        // where item() parses it. The action names are finished texts in the current language,
        // which is why a language switch has to rebuild the rows.
        rows_.append(QVariantMap{{QStringLiteral("id"), id},
                                 {QStringLiteral("text"), QString::fromStdString(preview.singleLine())},
                                 {QStringLiteral("time"), time},
                                 {QStringLiteral("accessibleValue"), translated("保存于 ") + time},
                                 {QStringLiteral("favorite"), preview.favorite},
                                 {QStringLiteral("favoriteAction"), favoriteAction},
                                 // The menu's entries, named for assistive technologies.
                                 {QStringLiteral("accessibleActions"), QStringList{favoriteAction, translated("删除")}},
                                 {QStringLiteral("objectName"), QStringLiteral("tessory.clipboard.row.") + id}});
    }
}

} // namespace tessory::app
