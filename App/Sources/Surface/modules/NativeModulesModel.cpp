/*
 * Turns three controllers, for pinned apps, music and weather, into QVariantMaps the views can
 * read, and passes the views' actions back to them. A controller's change callback runs the
 * matching refresh, which builds a whole new map, compares it with the stored one and emits its
 * signal only on a difference. The music and weather controllers can be made late, by the first
 * action that needs one; until then music shows a face without a controller. Asynchronous work
 * goes out through the run functions given in the dependencies.
 */
#include "Surface/modules/NativeModulesModel.hpp"

#include "Dashboard/cards/WorkspaceModuleFormat.hpp"
#include "NativeModules/music/WorkspaceMusicTransport.hpp"
#include "Surface/base/QtText.hpp"

#include "TessoryPlatform/files/PathResolution.hpp"
#include "TessoryProductModel/strings/ProductStrings.hpp"

#include <QDesktopServices>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace tessory::app {
namespace {

// The connection as it starts: cancelled before it ran, it ends without
// asking for access; once it runs, the stop source it was started with
// cancels what it awaits. `running` stays true until it ends, however it
// ends (a task dropped unstarted ends too).
platform::Task<> musicConnection(std::stop_token cancelled, std::shared_ptr<bool> running, platform::Task<> connect) {
    struct Ending {
        std::shared_ptr<bool> running;
        // Cleared in a destructor, so an early co_return, a normal end and an exception all reset
        // the flag; left true, it would make connectMusic() turn down later presses.
        ~Ending() { *running = false; }
    } ending{std::move(running)};
    if (cancelled.stop_requested()) co_return;
    co_await std::move(connect);
}

QString translated(std::string_view source, product::ProductLanguage language) {
    return qtText(product::ProductStrings::text(source, language).view());
}

const char* caseName(WorkspaceNativeState::Case stateCase) {
    switch (stateCase) {
    case WorkspaceNativeState::Case::unavailable: return "unavailable";
    case WorkspaceNativeState::Case::failed: return "failed";
    case WorkspaceNativeState::Case::idle: return "idle";
    case WorkspaceNativeState::Case::loading: return "loading";
    case WorkspaceNativeState::Case::ready: return "ready";
    }
    return "idle";
}

// A player may name a cover on this machine that is gone (or was never
// there): the views then draw their placeholder rather than ask for a file
// that cannot be opened.
QString shownArtwork(const std::optional<std::string>& artwork) {
    const QString text = qtText(artwork.value_or(""));
    const QUrl url(text);
    // Only a file URL is looked up on disk. A web address is returned as it stands, and no artwork
    // at all becomes an empty string, which is not a local file and so passes through too.
    if (url.isLocalFile() && !platform::resolvedPath(url.toLocalFile().toStdString())) return {};
    return text;
}

QString weatherAttributionMark(const std::string& mark) {
    const QUrl url(qtText(mark));
    // Stricter than shownArtwork(): a web address gives an empty string here, where a cover with
    // one would be kept.
    if (!url.isLocalFile() || !platform::resolvedPath(url.toLocalFile().toStdString())) return {};
    return url.toString();
}

QVariantList songList(const std::vector<WorkspaceMusicSong>& songs) {
    QVariantList list;
    for (const auto& song : songs) {
        list.append(QVariantMap{{QStringLiteral("id"), qtText(song.id)},
                                {QStringLiteral("title"), qtText(song.title)},
                                {QStringLiteral("artist"), qtText(song.artistName)},
                                {QStringLiteral("artwork"), shownArtwork(song.artwork)}});
    }
    return list;
}

double secondsSince1970(platform::WallTime time) {
    // Fractions survive: 1500 milliseconds past the clock's epoch become 1.5, not 1.
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

QVariantMap forecastMap(const WorkspaceWeatherForecast& forecast) {
    QVariantMap map;
    map.insert(QStringLiteral("date"), secondsSince1970(forecast.date));
    map.insert(QStringLiteral("symbol"), qtText(forecast.symbol));
    map.insert(QStringLiteral("celsius"), forecast.celsius);
    // The key is left out when there is no low, so a view has to test for it; a stored 0 would
    // read as a real temperature.
    if (forecast.lowCelsius) map.insert(QStringLiteral("lowCelsius"), *forecast.lowCelsius);
    return map;
}

// What the music service offers and how it names itself, the same for the
// face of a player not yet made and of a connected one.
void insertServiceFacts(QVariantMap& map, const WorkspaceMusicService& service, product::ProductLanguage language) {
    map.insert(QStringLiteral("serviceName"), translated(service.name, language));
    map.insert(QStringLiteral("connectTitle"), translated(service.connectTitle, language));
    map.insert(QStringLiteral("prompt"), translated(service.prompt, language));
    map.insert(QStringLiteral("hasLibrary"), service.library);
    map.insert(QStringLiteral("canSearch"), service.search);
    map.insert(QStringLiteral("hasRecommendations"), service.recommendations);
    map.insert(QStringLiteral("searchPlaceholder"), translated(service.searchPlaceholder, language));
}

} // namespace

NativeModulesModel::NativeModulesModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {
    // The callbacks capture this, which is why the destructor swaps them for empty ones: a
    // controller that lives on would otherwise call a model that is gone.
    if (dependencies_.apps) dependencies_.apps->setOnChange([this] { refreshApps(); });
    if (dependencies_.music) dependencies_.music->setOnChange([this] { refreshMusicMap(); });
    if (dependencies_.weather) dependencies_.weather->setOnChange([this] { refreshWeatherMap(); });
    apps_ = dependencies_.apps ? appsMap(*dependencies_.apps, language()) : QVariantMap{};
    music_ = dependencies_.music ? musicMap(*dependencies_.music, language()) : musicMapWithoutController(language());
    weather_ = dependencies_.weather ? weatherMap(*dependencies_.weather, language()) : QVariantMap{};
}

NativeModulesModel::~NativeModulesModel() {
    if (dependencies_.apps) dependencies_.apps->setOnChange({});
    if (dependencies_.music) dependencies_.music->setOnChange({});
    if (dependencies_.weather) dependencies_.weather->setOnChange({});
}

product::ProductLanguage NativeModulesModel::language() const {
    // Asked again for each map built, not kept, so a new language shows at the next refresh.
    // Without a language function the texts are simplified Chinese.
    return dependencies_.language ? dependencies_.language() : product::ProductLanguage::simplifiedChinese;
}

void NativeModulesModel::run(platform::Task<> task) const {
    if (dependencies_.run) dependencies_.run(std::move(task));
}

WorkspaceMusicController* NativeModulesModel::ensureMusic() {
    // Made at most once; a factory that returns nothing leaves the pointer empty and is asked
    // again next time. Callers must be ready for null, which also comes back when there is neither
    // a controller nor a factory.
    if (!dependencies_.music && dependencies_.makeMusic) {
        dependencies_.music = dependencies_.makeMusic();
        if (dependencies_.music) {
            dependencies_.music->setOnChange([this] { refreshMusicMap(); });
            refreshMusicMap();
        }
    }
    return dependencies_.music.get();
}

WorkspaceWeatherController* NativeModulesModel::ensureWeather() {
    // Same rule as ensureMusic(), with one difference for the views: before a controller is made
    // the weather map is empty and has no keys.
    if (!dependencies_.weather && dependencies_.makeWeather) {
        dependencies_.weather = dependencies_.makeWeather();
        if (dependencies_.weather) {
            dependencies_.weather->setOnChange([this] { refreshWeatherMap(); });
            refreshWeatherMap();
        }
    }
    return dependencies_.weather.get();
}

QVariantMap NativeModulesModel::stateMap(const WorkspaceNativeState& state, product::ProductLanguage language) {
    QVariantMap map;
    map.insert(QStringLiteral("case"), QString::fromLatin1(caseName(state.stateCase())));
    // The source key keeps the untranslated text and the text key the one in the chosen language;
    // an empty text is not looked up.
    map.insert(QStringLiteral("source"), qtText(state.text()));
    map.insert(QStringLiteral("text"), state.text().empty() ? QString() : translated(state.text(), language));
    // How a card's one-line notice shows the state.
    const auto notice = workspaceCompactNotice(
        state.stateCase() == WorkspaceNativeState::Case::unavailable ||
            state.stateCase() == WorkspaceNativeState::Case::failed,
        state.isLoading());
    map.insert(QStringLiteral("notice"), notice == WorkspaceCompactNotice::text       ? QStringLiteral("text")
                                         : notice == WorkspaceCompactNotice::progress ? QStringLiteral("progress")
                                                                                      : QStringLiteral("none"));
    return map;
}

QVariantMap NativeModulesModel::musicDetailNotice(bool showsRecommendations, bool suggestedSong,
                                                  const WorkspaceNativeState& recommendationState,
                                                  const WorkspaceNativeState& state, product::ProductLanguage language) {
    // Three outcomes: outside the recommendations the general state is shown; with a suggested
    // song the notice is idle, whatever the recommendations report; otherwise their own state is
    // shown. So recommendations that failed with no song to suggest give a notice map whose case
    // is failed.
    if (!showsRecommendations) return stateMap(state, language);
    if (suggestedSong) return stateMap(WorkspaceNativeState::idle(), language);
    return stateMap(recommendationState, language);
}

QString NativeModulesModel::musicRecommendationHelp(const WorkspaceNativeState& recommendationState, bool hasSongs,
                                                    bool personal, product::ProductLanguage language) {
    using Case = WorkspaceNativeState::Case;
    const auto stateCase = recommendationState.stateCase();
    // A failure replaces the title only when it has words of its own; a failed state with an empty
    // text falls through to the title, so the help is not blank because of it.
    if ((stateCase == Case::failed || stateCase == Case::unavailable) && !recommendationState.text().empty()) {
        return translated(recommendationState.text(), language);
    }
    return translated(std::string(workspaceMusicRecommendationTitle(hasSongs, personal)), language);
}

QVariantMap NativeModulesModel::musicMapWithoutController(product::ProductLanguage language) {
    // Holds the same keys as the map refreshMusicMap() stores for a live controller. A key added
    // to one has to be added to the other, or a view reads undefined until a player is made. The
    // service facts come from the media player service, as there is no controller to ask.
    const auto& service = WorkspaceMusicService::mediaPlayer();
    const auto idle = stateMap(WorkspaceNativeState::idle(), language);
    QVariantMap map;
    map.insert(QStringLiteral("connected"), false);
    map.insert(QStringLiteral("busy"), false);
    map.insert(QStringLiteral("state"), idle);
    map.insert(QStringLiteral("recommendationState"), idle);
    map.insert(QStringLiteral("title"), translated("尚未播放", language));
    map.insert(QStringLiteral("artist"), translated("在这里发现与播放音乐", language));
    map.insert(QStringLiteral("artwork"), QString());
    map.insert(QStringLiteral("isPlaying"), false);
    map.insert(QStringLiteral("hasCurrentEntry"), false);
    map.insert(QStringLiteral("seconds"), 0.0);
    map.insert(QStringLiteral("suggested"), false);
    map.insert(QStringLiteral("recommendationTitle"),
               translated(std::string(workspaceMusicRecommendationTitle(false, false)), language));
    map.insert(QStringLiteral("recommendationHelp"),
               musicRecommendationHelp(WorkspaceNativeState::idle(), false, false, language));
    map.insert(QStringLiteral("canPlay"), false);
    map.insert(QStringLiteral("canPause"), false);
    map.insert(QStringLiteral("canGoNext"), false);
    map.insert(QStringLiteral("canGoPrevious"), false);
    map.insert(QStringLiteral("playerName"), QString());
    insertServiceFacts(map, service, language);
    map.insert(QStringLiteral("songs"), QVariantList());
    map.insert(QStringLiteral("recommendedSongs"), QVariantList());
    map.insert(QStringLiteral("canLoadMore"), false);
    map.insert(QStringLiteral("transport"), QVariantMap{{QStringLiteral("previous"), false},
                                                        {QStringLiteral("playback"), false},
                                                        {QStringLiteral("next"), false},
                                                        {QStringLiteral("showsPause"), false},
                                                        {QStringLiteral("recommendations"), false},
                                                        {QStringLiteral("library"), false}});
    map.insert(QStringLiteral("query"), QString());
    map.insert(QStringLiteral("showsRecommendations"), false);
    map.insert(QStringLiteral("notice"), idle);
    return map;
}

QVariantMap NativeModulesModel::appsMap(const WorkspacePinnedAppsController& controller,
                                        product::ProductLanguage language) {
    QVariantList list;
    for (const auto& app : controller.apps()) {
        QVariantMap entry;
        entry.insert(QStringLiteral("id"), qtText(app.id.uuidString()));
        entry.insert(QStringLiteral("name"), qtText(app.name));
        entry.insert(QStringLiteral("bundleIdentifier"), qtText(app.bundleIdentifier));
        entry.insert(QStringLiteral("opening"), controller.openingIDs().contains(app.id));
        list.append(entry);
    }
    QVariantMap map;
    map.insert(QStringLiteral("list"), list);
    map.insert(QStringLiteral("state"), stateMap(controller.state(), language));
    map.insert(QStringLiteral("needsRecovery"), controller.configurationNeedsRecovery());
    map.insert(QStringLiteral("needsDefaultApps"), controller.needsDefaultApps());
    return map;
}

QVariantMap NativeModulesModel::musicMap(const WorkspaceMusicController& controller, product::ProductLanguage language) {
    QVariantMap map;
    map.insert(QStringLiteral("connected"), controller.connected());
    map.insert(QStringLiteral("busy"), controller.commandBusy());
    map.insert(QStringLiteral("state"), stateMap(controller.state(), language));
    map.insert(QStringLiteral("recommendationState"), stateMap(controller.recommendationState(), language));
    // The fallbacks are product texts; a track's own title and artist are not.
    const bool current = controller.playback().hasCurrentEntry;
    // A current entry wins: with a track loaded, suggested is false even if a song is suggested.
    // With neither, title and artist are the controller's fallbacks and go through translation,
    // while a track whose title happens to match a product text keeps it untouched.
    const bool suggested = !current && controller.suggestedSong().has_value();
    const auto title = controller.displayTitle();
    const auto artist = controller.displayArtist();
    map.insert(QStringLiteral("title"), current || suggested ? qtText(title) : translated(title, language));
    map.insert(QStringLiteral("artist"), current || suggested ? qtText(artist) : translated(artist, language));
    map.insert(QStringLiteral("artwork"), shownArtwork(controller.displayArtwork()));
    map.insert(QStringLiteral("isPlaying"), controller.playback().isPlaying);
    map.insert(QStringLiteral("hasCurrentEntry"), current);
    map.insert(QStringLiteral("seconds"), controller.playback().seconds);
    map.insert(QStringLiteral("suggested"), suggested);
    const auto& recommendations = controller.recommendations();
    const auto recommendationTitle = workspaceMusicRecommendationTitle(
        !recommendations.songs.empty(), recommendations.source == WorkspaceMusicRecommendations::Source::personal);
    map.insert(QStringLiteral("recommendationTitle"), translated(std::string(recommendationTitle), language));
    map.insert(QStringLiteral("recommendationHelp"),
               musicRecommendationHelp(controller.recommendationState(), !recommendations.songs.empty(),
                                       recommendations.source == WorkspaceMusicRecommendations::Source::personal,
                                       language));
    // The commands the player takes now, and what the provider offers at all.
    const auto& controls = controller.playback().controls;
    // Taken straight from the player; the transport map below also weighs the connection, a
    // running command and the service, so the two can differ for the same button.
    map.insert(QStringLiteral("canPlay"), controls.play);
    map.insert(QStringLiteral("canPause"), controls.pause);
    map.insert(QStringLiteral("canGoNext"), controls.next);
    map.insert(QStringLiteral("canGoPrevious"), controls.previous);
    map.insert(QStringLiteral("playerName"), qtText(controller.playback().playerName));
    const auto& service = controller.service();
    insertServiceFacts(map, service, language);
    // The lists of the detail: the browsed songs and the recommended ones.
    map.insert(QStringLiteral("songs"), songList(controller.songs()));
    map.insert(QStringLiteral("recommendedSongs"), songList(controller.recommendations().songs));
    map.insert(QStringLiteral("canLoadMore"), controller.canLoadMoreLibrary());
    const auto transport =
        workspaceMusicTransport(controller.playback(), controller.connected(), controller.commandBusy(), service);
    map.insert(QStringLiteral("transport"), QVariantMap{{QStringLiteral("previous"), transport.previous},
                                                        {QStringLiteral("playback"), transport.playback},
                                                        {QStringLiteral("next"), transport.next},
                                                        {QStringLiteral("showsPause"), transport.showsPause},
                                                        {QStringLiteral("recommendations"), transport.recommendations},
                                                        {QStringLiteral("library"), transport.library}});
    return map;
}

QVariantMap NativeModulesModel::weatherMap(const WorkspaceWeatherController& controller,
                                           product::ProductLanguage language) {
    QVariantMap map;
    map.insert(QStringLiteral("state"), stateMap(controller.state(), language));
    map.insert(QStringLiteral("city"), controller.city() ? qtText(controller.city()->name) : QString());
    map.insert(QStringLiteral("stale"), controller.isStale());
    map.insert(QStringLiteral("refreshInFlight"), controller.requestedRefreshInFlight());
    // Without a snapshot the forecast and attribution keys are missing altogether, not empty, so
    // the views have to test for them.
    if (const auto& snapshot = controller.snapshot()) {
        map.insert(QStringLiteral("current"), forecastMap(snapshot->current));
        QVariantList hourly, daily;
        for (const auto& hour : snapshot->hourly) hourly.append(forecastMap(hour));
        for (const auto& day : snapshot->daily) daily.append(forecastMap(day));
        map.insert(QStringLiteral("hourly"), hourly);
        map.insert(QStringLiteral("daily"), daily);
        map.insert(QStringLiteral("sourceName"), qtText(snapshot->sourceName));
        map.insert(QStringLiteral("attributionLegalURL"), qtText(snapshot->attributionLegalURL));
        // The service's mark, drawn only from a picture on this machine (as a
        // cover is): else its name stands in for it.
        map.insert(QStringLiteral("attributionMark"), weatherAttributionMark(snapshot->attributionMarkURL));
    }
    return map;
}

void NativeModulesModel::refresh() {
    // Each step reads the language anew and emits only if its map came out different, so calling
    // this with nothing changed is silent.
    refreshApps();
    refreshMusicMap();
    refreshWeatherMap();
}

void NativeModulesModel::refreshApps() {
    // With no controller the map stays as the constructor left it; music differs, as its face
    // without a player holds translated texts that must follow the language.
    if (!dependencies_.apps) return;
    auto next = appsMap(*dependencies_.apps, language());
    if (next == apps_) return;
    apps_ = std::move(next);
    emit appsChanged();
}

void NativeModulesModel::refreshMusicMap() {
    if (!dependencies_.music) {
        // Read again in the language now shown.
        auto face = musicMapWithoutController(language());
        if (face == music_) return;
        music_ = std::move(face);
        emit musicChanged();
        return;
    }
    auto next = musicMap(*dependencies_.music, language());
    // musicMap() is handed only the controller and cannot know what this model browses, so these
    // keys join here. They have to be in before the comparison: the stored map holds them, and
    // without them the two would never compare equal.
    next.insert(QStringLiteral("query"), musicQuery_);
    // The wish to see recommendations counts only if the service has them. prepareMusicDetail()
    // and playMusicSong() use the same test; should they part, the list a press acts on would not
    // be the list on show.
    const bool showsRecommendations = musicShowsRecommendations_ && dependencies_.music->service().recommendations;
    next.insert(QStringLiteral("showsRecommendations"), showsRecommendations);
    next.insert(QStringLiteral("notice"),
                musicDetailNotice(showsRecommendations, dependencies_.music->suggestedSong().has_value(),
                                  dependencies_.music->recommendationState(), dependencies_.music->state(), language()));
    if (next == music_) return;
    music_ = std::move(next);
    emit musicChanged();
}

void NativeModulesModel::refreshWeatherMap() {
    if (!dependencies_.weather) return;
    auto next = weatherMap(*dependencies_.weather, language());
    if (next == weather_) return;
    weather_ = std::move(next);
    emit weatherChanged();
}

void NativeModulesModel::openApp(const QString& id) {
    // A screen reader's press reaches here past a disabled icon's pointer.
    if (dependencies_.appOpenAllowed && !dependencies_.appOpenAllowed()) return;
    const auto uuid = platform::Uuid::parse(id.toStdString());
    // A text that is not a UUID is dropped without a word, here and in removeApp() and moveApp().
    if (dependencies_.apps && uuid) run(dependencies_.apps->open(*uuid));
}

void NativeModulesModel::removeApp(const QString& id) {
    const auto uuid = platform::Uuid::parse(id.toStdString());
    if (dependencies_.apps && uuid) dependencies_.apps->remove(*uuid);
}

void NativeModulesModel::moveApp(const QString& id, int destination) {
    const auto uuid = platform::Uuid::parse(id.toStdString());
    if (dependencies_.apps && uuid) dependencies_.apps->move(*uuid, destination);
}

void NativeModulesModel::reloadApps() {
    if (dependencies_.apps) dependencies_.apps->reloadConfiguration();
}

void NativeModulesModel::connectMusic() {
    // Connecting asks the system for access: never for a module that is off
    // or while utility actions are disabled.
    if (dependencies_.musicConnectionAllowed && !dependencies_.musicConnectionAllowed()) return;
    // One connection at a time: a second press while one runs starts none.
    if (musicConnectionRunning_ && *musicConnectionRunning_) return;
    // Comes after both checks, so a press that is turned down does not even create the controller.
    auto* music = ensureMusic();
    if (music == nullptr) return;
    std::stop_source stop;
    // Copies of a stop source share one state. The copy kept here lets cancelMusicConnection()
    // reach the token inside the task and the copy the runner gets below.
    musicConnection_ = stop;
    // A new flag for each connection, so the end of an earlier one cannot clear a later one's. It
    // is true before the task is handed over, which turns down a second press even if the runner
    // starts the task later.
    musicConnectionRunning_ = std::make_shared<bool>(true);
    auto connection = musicConnection(
        stop.get_token(), musicConnectionRunning_,
        dependencies_.permissionRequest ? dependencies_.permissionRequest(music->connect()) : music->connect());
    // A cancellable runner also gets the stop source. With plain run() a cancel is seen only at
    // the check before connecting starts; after that the token no longer stops the connection.
    if (dependencies_.runCancellable) {
        dependencies_.runCancellable(std::move(connection), std::move(stop));
    } else {
        run(std::move(connection));
    }
}

void NativeModulesModel::cancelMusicConnection() {
    // Asks and does not wait: the running flag stays true until the task ends, so connectMusic()
    // still refuses in between. With no connection kept, nothing happens.
    if (musicConnection_) musicConnection_->request_stop();
    musicConnection_.reset();
}

void NativeModulesModel::toggleMusic() {
    if (auto* music = ensureMusic()) run(music->togglePlayback());
}

void NativeModulesModel::skipMusic(bool forward) {
    if (auto* music = ensureMusic()) run(music->skip(forward));
}

void NativeModulesModel::refreshMusic() {
    auto* music = ensureMusic();
    if (music == nullptr) return;
    music->adoptExistingAuthorization();
    music->refreshPlayback();
}

void NativeModulesModel::setMusicBrowsing(const QString& query, bool showsRecommendations) {
    // Kept even without a controller. The face without a player ignores both values, and they
    // appear once ensureMusic() has made one.
    musicQuery_ = query;
    musicShowsRecommendations_ = showsRecommendations;
    refreshMusicMap();
}

void NativeModulesModel::prepareMusicDetail() {
    auto* music = ensureMusic();
    if (music == nullptr) return;
    // Loads what the stored query and choice stand for, so setMusicBrowsing() has to come first if
    // either is to change.
    const bool recommendations = musicShowsRecommendations_ && music->service().recommendations;
    run(music->prepareDetail(musicQuery_.toStdString(), recommendations));
}

void NativeModulesModel::searchMusic(const QString& query) {
    auto* music = ensureMusic();
    if (music == nullptr) return;
    // The map shows the new query before the search starts, and leaving the recommendations makes
    // playMusicSong() look in songs() for what is found.
    setMusicBrowsing(query, false);
    run(music->browse(query.toStdString(), false));
}

void NativeModulesModel::browseMusicLibrary() {
    auto* music = ensureMusic();
    if (music == nullptr) return;
    // Clears the query as well; otherwise the map would show the last search above the library's
    // songs.
    setMusicBrowsing({}, false);
    run(music->browse("", false));
}

void NativeModulesModel::showMusicRecommendations() {
    auto* music = ensureMusic();
    if (music == nullptr) return;
    setMusicBrowsing(musicQuery_, true);
    music->prepareRecommendations(true);
}

void NativeModulesModel::loadMoreMusic() {
    if (auto* music = ensureMusic()) run(music->browse("", true));
}

void NativeModulesModel::playMusicSong(const QString& id) {
    auto* music = ensureMusic();
    if (music == nullptr) return;
    const auto key = id.toStdString();
    const bool recommendations = musicShowsRecommendations_ && music->service().recommendations;
    // The id is looked up in the list on show, and the command follows that list:
    // playRecommendation() for a recommended song, play() for a browsed one.
    const auto& list = recommendations ? music->recommendations().songs : music->songs();
    const auto found = std::find_if(list.begin(), list.end(), [&key](const auto& song) { return song.id == key; });
    // The list may have been replaced since the view drew it; an id no longer in it plays nothing.
    if (found == list.end()) return;
    run(recommendations ? music->playRecommendation(*found) : music->play(*found));
}

void NativeModulesModel::prepareWeather() {
    if (auto* weather = ensureWeather()) run(weather->prepare());
}

void NativeModulesModel::refreshWeather() {
    if (auto* weather = ensureWeather()) run(weather->refresh(true));
}

bool NativeModulesModel::openWeatherAttribution() {
    // Takes the controller only if there is one: the page comes from a snapshot already fetched,
    // so none is made for this.
    auto* weather = dependencies_.weather ? dependencies_.weather.get() : nullptr;
    if (weather == nullptr || !weather->snapshot()) return false;
    // Only a web page is opened from what the service named.
    const QUrl page(qtText(weather->snapshot()->attributionLegalURL), QUrl::StrictMode);
    // QUrl gives the scheme in lower case, so HTTPS written in capitals passes, while a file or
    // mail address is turned down by its scheme and an https address with no host by the last
    // test.
    if (!page.isValid() || (page.scheme() != QLatin1String("https") && page.scheme() != QLatin1String("http")) ||
        page.host().isEmpty())
        return false;
    // True means the page was handed over, not that a browser opened it: what openUrl() reports is
    // not looked at.
    if (dependencies_.openUrl) dependencies_.openUrl(page);
    else QDesktopServices::openUrl(page);
    return true;
}

void NativeModulesModel::selectCity(const QString& name, double latitude, double longitude) {
    auto* weather = ensureWeather();
    if (weather == nullptr) return;
    // Each choice gets a fresh id, so the same city chosen twice arrives with two different ids;
    // name and coordinates go on as given.
    run(weather->selectCity(
        {.id = platform::Uuid::random(), .name = name.toStdString(), .latitude = latitude, .longitude = longitude}));
}

} // namespace tessory::app
