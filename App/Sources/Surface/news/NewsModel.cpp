/*
 * Turns the state of the daily news into two maps, one for the settings and one for the card, and
 * passes the user's choices back. refresh() rebuilds both from news_ and emits changed() when
 * either differs. The news_ observer, a language change and the preference setters lead there, the
 * setters through write(), which edits a copy and compares it with what was stored. Without news_
 * both maps stay empty.
 */
#include "Surface/news/NewsModel.hpp"

#include "Surface/news/WorkspaceNewsPresentation.hpp"
#include "TessoryPlatform/runtime/WallDate.hpp"
#include "TessoryPlatform/text/TimeLocale.hpp"

#include <QDesktopServices>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

namespace tessory::app {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// In the user's time locale, as workspaceNewsDateForm has it for the panel's language.
std::string localeDate(platform::SwiftDate date, bool english, const std::string& timeLocale) {
    const auto moment = workspaceNewsMoment(date);
    if (!moment) return {};
    return workspaceNewsDateText(*moment, workspaceNewsDateForm(english, timeLocale));
}

// The "url" given out here comes back to openArticle(), which compares it with the same conversion
// of article.url.
QVariantMap articleMap(const WorkspaceNewsCardArticle& article) {
    return {{"title", text(article.title)},
            {"summary", text(article.summary)},
            {"sourceLine", text(article.sourceLine)},
            {"url", text(article.url)},
            {"symbol", text(article.symbol)},
            {"iconRole", text(article.iconRole)}};
}

} // namespace

NewsModel::NewsModel(PreviewSurfaceModel& model, Dependencies dependencies, QObject* parent)
    : QObject(parent), model_(model), dependencies_(std::move(dependencies)), news_(model.workspaceDailyNews()) {
    if (!dependencies_.formatDate) {
        // The environment is read once, at the first date to write: a
        // running process's does not change, and a model that shows no date
        // never reads it.
        dependencies_.formatDate = [this, timeLocale = dependencies_.timeLocale](platform::SwiftDate date) mutable {
            if (!timeLocale) timeLocale = platform::processTimeLocaleName();
            return localeDate(date, english(), *timeLocale);
        };
    }
    if (!dependencies_.openUrl) dependencies_.openUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    if (news_) news_->setObserver([this] { refresh(); });
    refresh();
}

NewsModel::~NewsModel() {
    // news_ comes from the surface model and may live on after this object. The observer captured
    // `this`, so leaving it in place would let a later change call refresh() on a destroyed
    // NewsModel.
    if (news_) news_->setObserver({});
}

bool NewsModel::english() const { return model_.resolvedLanguage() == product::ProductLanguage::english; }

// Language is what the texts here take from the surface model, so its other changes are passed
// over; changes in the news arrive through the observer.
void NewsModel::modelChanged() {
    if (english() != shownInEnglish_) refresh();
}

void NewsModel::refresh() {
    shownInEnglish_ = english();
    QVariantMap settings;
    QVariantMap card;
    if (news_) {
        const auto& preferences = news_->preferences();
        const auto view = workspaceNewsSettingsPresentation({.preferences = preferences,
                                                             .busy = news_->busy(),
                                                             .status = news_->status(),
                                                             .connectionStatus = news_->connectionStatus(),
                                                             .hasKey = news_->hasKey(),
                                                             .draftEmpty = draftEmpty_,
                                                             .english = english()});
        QStringList hours;
        for (const auto& label : view.hourLabels) hours.append(text(label));
        settings = {
            {"title", text(view.title)},
            {"explanation", text(view.explanation)},
            {"keyPlaceholder", text(view.keyPlaceholder)},
            {"saveLabel", text(view.saveLabel)},
            {"testLabel", text(view.testLabel)},
            {"removeLabel", text(view.removeLabel)},
            {"keyState", text(view.keyState)},
            {"sectionTitle", text(view.sectionTitle)},
            {"displayLabel", text(view.displayLabel)},
            {"promotionsOption", text(view.promotionsOption)},
            {"dailyNewsOption", text(view.dailyNewsOption)},
            {"topicLabel", text(view.topicLabel)},
            {"regionLabel", text(view.regionLabel)},
            {"summaryLanguageLabel", text(view.summaryLanguageLabel)},
            {"sourcesLabel", text(view.sourcesLabel)},
            {"refreshDailyLabel", text(view.refreshDailyLabel)},
            {"localTimeLabel", text(view.localTimeLabel)},
            {"refreshLabel", text(view.refreshLabel)},
            {"statusLine", text(view.statusLine)},
            {"removalTitle", text(view.removalTitle)},
            {"removalButton", text(view.removalButton)},
            {"removalCancel", text(view.removalCancel)},
            {"hourLabels", hours},
            {"hourIndex", view.hourIndex},
            {"keyRowEnabled", view.keyRowEnabled},
            {"saveEnabled", view.saveEnabled},
            {"testEnabled", view.testEnabled},
            {"removeEnabled", view.removeEnabled},
            {"showsNewsSettings", view.showsNewsSettings},
            {"hourPickerEnabled", view.hourPickerEnabled},
            {"refreshEnabled", view.refreshEnabled},
            {"showsNews", preferences.showsNews},
            {"automaticallyRefreshes", preferences.automaticallyRefreshes},
            {"topic", text(preferences.topic)},
            {"region", text(preferences.region)},
            {"language", text(preferences.language)},
            {"nasa", preferences.sources.contains(WorkspaceNewsPreferences::Source::nasa)},
            {"guardian", preferences.sources.contains(WorkspaceNewsPreferences::Source::guardian)},
            {"storedRevision", storedRevision_},
        };
        const auto presentation =
            workspaceNewsCardPresentation(news_->edition(), news_->status(), english(), dependencies_.formatDate);
        QVariantList others;
        for (const auto& article : presentation.others) others.append(articleMap(article));
        // A missing update time becomes an empty string and a missing featured article an empty
        // map; hasEdition and hasFeatured tell these from real values.
        card = {
            {"title", text(presentation.title)},
            {"updatedAt", presentation.updatedAt ? text(*presentation.updatedAt) : QString()},
            {"hasEdition", presentation.updatedAt.has_value()},
            {"updatedAccessibilityLabel", text(presentation.updatedAccessibilityLabel)},
            {"hasFeatured", presentation.featured.has_value()},
            {"featured", presentation.featured ? articleMap(*presentation.featured) : QVariantMap()},
            {"featuredSymbolWeight", text(presentation.featuredSymbolWeight)},
            {"others", others},
            {"hint", text(presentation.hint)},
            {"statusLine", text(presentation.statusLine)},
            {"showsNews", preferences.showsNews},
        };
    }
    // The maps are compared whole, so an observer call that alters nothing shown emits nothing.
    // storedRevision is part of the settings map: raising it from 4 to 5 is enough to emit
    // changed(), even when each stored preference is as before.
    if (settings == settings_ && card == card_) return;
    settings_ = std::move(settings);
    card_ = std::move(card);
    emit changed();
}

// Reports the draft state each time the settings open, not just on a change, so the listener
// starts from the current value.
void NewsModel::settingsShown() {
    if (news_) news_->checkKeyPresence();
    if (dependencies_.credentialDraftChanged) dependencies_.credentialDraftChanged(!draftEmpty_);
}

// Leaving the settings drops the draft: it counts as empty from here on, and the listener is told
// so even if it already was.
void NewsModel::settingsHidden() {
    draftEmpty_ = true;
    if (dependencies_.credentialDraftChanged) dependencies_.credentialDraftChanged(false);
    refresh();
}

// The listener hears of changes alone, while refresh() runs each time because the settings
// presentation depends on draftEmpty_. The callback's sense is inverted: it gets true when there
// is a draft.
void NewsModel::setDraftEmpty(bool empty) {
    const bool was = draftEmpty_;
    draftEmpty_ = empty;
    if (was != empty && dependencies_.credentialDraftChanged) dependencies_.credentialDraftChanged(!empty);
    refresh();
}

void NewsModel::saveKey(const QString& typedKey) {
    if (!news_) return;
    // Kept in a named buffer because the string_view points into it for the whole call. The fill
    // has to come after saveKey(), which would otherwise be given zero bytes in place of the key.
    auto bytes = typedKey.toUtf8();
    news_->saveKey(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    bytes.fill('\0');
    setDraftEmpty(true);
}

void NewsModel::removeKey() {
    if (news_) news_->removeKey();
}

void NewsModel::testConnection() {
    if (news_) news_->spawn(news_->checkConnection());
}

void NewsModel::refreshEdition() {
    if (news_) news_->spawn(news_->refresh());
}

// The change is applied to a copy of the current preferences, so a setter that touches one field
// hands the others back as they were.
void NewsModel::write(const std::function<void(WorkspaceNewsPreferences&)>& change) {
    if (!news_) return;
    auto preferences = news_->preferences();
    change(preferences);
    // A field shows what was typed until the settings it reads change. When
    // the write is refused (a refresh runs) or stores less than was asked (a
    // topic cut to its length), what is stored may equal what the field read
    // before: the revision still moves, so the field reads it again and shows
    // what is stored, not the typed text.
    const bool written = writeWorkspaceNewsPreferences(*news_, preferences);
    // The preferences are fetched again because they may differ from what was asked. If they
    // match, the revision stays; refresh() follows in both cases, to carry a new revision into the
    // map.
    if (!written || news_->preferences() != preferences) ++storedRevision_;
    refresh();
}

void NewsModel::setShowsNews(bool on) {
    write([on](auto& preferences) { preferences.showsNews = on; });
}

void NewsModel::setTopic(const QString& topic) {
    write([value = topic.toStdString()](auto& preferences) { preferences.topic = value; });
}

void NewsModel::setRegion(const QString& region) {
    write([value = region.toStdString()](auto& preferences) { preferences.region = value; });
}

void NewsModel::setSummaryLanguage(const QString& language) {
    // Another code is dropped before write(), so nothing is stored and the revision does not move.
    if (language != QStringLiteral("zh-Hans") && language != QStringLiteral("en")) return;
    write([value = language.toStdString()](auto& preferences) { preferences.language = value; });
}

void NewsModel::setSource(const QString& source, bool on) {
    // A name that matches no source is ignored. Turning on a source that is already on, or off one
    // that is not, leaves the set unchanged.
    const auto parsed = platform::fromRaw<WorkspaceNewsPreferences::Source>(source.toStdString());
    if (!parsed) return;
    write([parsed, on](auto& preferences) {
        if (on) {
            preferences.sources.insert(*parsed);
        } else {
            preferences.sources.erase(*parsed);
        }
    });
}

void NewsModel::setAutomaticallyRefreshes(bool on) {
    write([on](auto& preferences) { preferences.automaticallyRefreshes = on; });
}

void NewsModel::setHour(int hour) {
    write([hour](auto& preferences) { preferences.hour = hour; });
}

void NewsModel::openArticle(const QString& url) {
    if (!news_ || !news_->edition() || !dependencies_.openUrl) return;
    // Case-sensitive, so an http link, a local file or a custom scheme is not opened even when an
    // article carries it.
    if (!url.startsWith(QStringLiteral("https://"))) return;
    // The address must equal that of an article in the present edition. A link kept from an
    // edition since replaced matches nothing, and the request has no effect.
    for (const auto& article : news_->edition()->articles) {
        if (text(article.url) == url) {
            dependencies_.openUrl(url);
            return;
        }
    }
}

} // namespace tessory::app
